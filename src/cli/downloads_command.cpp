/*
 * Lists the entries of the game's download caches with their standing against the game, or
 * installs named maps out of them. Both ways use one GameInstaller and one list of caches read at
 * the start; when names are given the listing is not printed. Listing has the installer plan each
 * entry that has no problem and turns the planned state into the status. Installing finds the map
 * in a cache, plans it with its needs, then prints the plan on a dry run or carries it out and
 * prints the results.
 */
#include <algorithm>

#include "cli/commands.h"
#include "cli/scan_report.h"
#include "downloads/download_cache.h"
#include "downloads/download_install.h"
#include "install/game_install.h"

namespace maplens::cli {
namespace {

// A path in the system's own form, as JSON.
std::string JsonPath(std::filesystem::path path) {
    if (path.empty()) return "null";
    // The path is taken by value because make_preferred rewrites it in place; the caller's path
    // stays as it was.
    const std::u8string text = path.make_preferred().u8string();
    return JsonString(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

std::string JsonOrNull(const std::string& text) {
    return text.empty() ? "null" : JsonString(text);
}

// {"key", "file", "name", "type", "guid", "status", "installedAs"} of one entry; "reason" after
// them when the entry has a problem or a conflict, then "cache".
std::string EntryReport(const CacheEntry& entry, GameInstaller& installer,
                        const std::filesystem::path& cache) {
    std::string status, reason = entry.reason;
    std::filesystem::path installedAs;
    // An entry with a problem is not planned: the problem's name is its status and installedAs
    // stays null.
    if (entry.problem != CacheProblem::None) {
        status = CacheProblemName(entry.problem);
    } else {
        const PlannedFile planned =
            installer.PlanFile(InstallSource::FromFile(entry.name, entry.file, entry.guid));
        status = InstallStateName(planned.state);
        // For a file the game lacks, the entry's own reason stands. For any other state the plan's
        // reason replaces it, and an empty one drops the field from the line.
        if (planned.state != InstallState::New) reason = planned.reason;
        // For a new file the destination is where it would go, not where it is, so it is left out
        // of installedAs.
        if (planned.state == InstallState::Installed || planned.state == InstallState::Conflict)
            installedAs = planned.destination;
    }
    std::string out = "{\"key\": " + JsonString(entry.key);
    out += ", \"file\": " + JsonOrNull(entry.fileName);
    out += ", \"name\": " + JsonString(entry.name);
    out += ", \"type\": " + JsonString(DownloadType(entry.name));
    out += ", \"guid\": " + (entry.guid ? JsonString(GuidText(*entry.guid)) : "null");
    out += ", \"status\": " + JsonString(status);
    out += ", \"installedAs\": " + JsonPath(installedAs);
    if (!reason.empty()) out += ", \"reason\": " + JsonString(reason);
    out += ", \"cache\": " + JsonPath(cache) + "}";
    return out;
}

// One line per file of a map's install: {"install": MAP, "file": NAME, "status": ..., "to":
// ..., "reason": ...}; "status" is the plan's state on a dry run, else what was done.
std::string FileReport(const std::string& map, const std::string& name, const char* status,
                       const std::filesystem::path& to, const std::string& reason) {
    std::string out = "{\"install\": " + JsonString(map) + ", \"file\": " + JsonString(name);
    out += ", \"status\": " + JsonString(status);
    out += ", \"to\": " + JsonPath(to);
    if (!reason.empty()) out += ", \"reason\": " + JsonString(reason);
    return out + "}";
}

// Installs the map `name` with its needs; false on a conflict or a failure.
bool InstallMap(const std::vector<DownloadCache>& caches, const std::string& name, bool dryRun,
                GameInstaller& installer, const PrintLine& print) {
    const CacheEntry* map = nullptr;
    const DownloadCache* holder = nullptr;
    // The first cache that holds the name wins and later ones are not searched. It is remembered
    // because the plan below looks to that cache for the packages the map needs.
    for (const DownloadCache& cache : caches) {
        if ((map = FindEntry(cache, name))) {
            holder = &cache;
            break;
        }
    }
    // An entry of that name that is not a map gets the same error as a name that was not found.
    if (map == nullptr || !map->IsMap()) {
        print("{\"install\": " + JsonString(name) +
              ", \"error\": \"the downloads hold no map of that name that can be installed\"}");
        return false;
    }
    const MapInstall install = PlanMapInstall(*holder, *map, installer);
    if (!install.error.empty()) {
        print("{\"install\": " + JsonString(name) + ", \"error\": " + JsonString(install.error) +
              "}");
        return false;
    }
    bool well = true;
    if (dryRun) {
        for (const PlannedFile& file : install.plan.files) {
            print(FileReport(map->name, file.source.name, InstallStateName(file.state),
                             file.destination, file.reason));
            well = well && file.state != InstallState::Conflict;
        }
        return well;
    }
    for (const InstalledFile& file : installer.Install(install.plan)) {
        print(FileReport(map->name, file.name, InstallOutcomeName(file.outcome), file.destination,
                         file.reason));
        // `well` can go from true to false but not back, so one bad file marks the whole map while
        // the remaining files still get their lines.
        well = well && file.outcome != InstallOutcome::Conflict &&
               file.outcome != InstallOutcome::Failed && file.outcome != InstallOutcome::NotCopied;
    }
    return well;
}

}  // namespace

int Downloads(const std::filesystem::path& systemFolder, const std::filesystem::path& home,
              const std::vector<std::string>& install, bool dryRun, const PrintLine& print) {
    if (systemFolder.empty()) {
        print("{\"error\": \"no game found: give its System folder with --game\"}");
        return 1;
    }
    GameInstaller installer(systemFolder);
    std::vector<DownloadCache> caches;
    // The folders are worked out from the installer's game, so the installer has to be built
    // first.
    for (const std::filesystem::path& folder : DownloadCacheFolders(installer.game(), home))
        caches.push_back(ReadDownloadCache(folder));

    int status = 0;
    if (!install.empty()) {
        // A map that fails sets the status, and the names after it are still tried.
        for (const std::string& name : install) {
            if (!InstallMap(caches, name, dryRun, installer, print)) status = 1;
        }
        return status;
    }
    for (const DownloadCache& cache : caches) {
        for (const std::string& problem : cache.problems) {
            print("{\"cache\": " + JsonPath(cache.folder) + ", \"error\": " + JsonString(problem) +
                  "}");
        }
        for (const CacheEntry& entry : cache.entries)
            print(EntryReport(entry, installer, cache.folder));
        for (const std::string& file : cache.unnamed) {
            print("{\"file\": " + JsonString(file) +
                  ", \"status\": \"unnamed\", \"cache\": " + JsonPath(cache.folder) + "}");
        }
    }
    return status;
}

}  // namespace maplens::cli
