/*
 * Joins the maps of several download caches into one list of names and carries the install of one
 * of them from question to report. Read fills the caches and the names, and Entry and CacheOf then
 * search the caches in that same order, so the first cache that holds a sound entry wins.
 * InstallDownloadedMap plans from that pair, settles conflicts through the asker, installs, and
 * checks the map again for the report.
 */
#include "downloads/downloaded_maps.h"

#include <algorithm>
#include <unordered_set>

namespace maplens {

void DownloadedMaps::Read(const std::vector<std::filesystem::path>& folders) {
    // Replacing the caches invalidates the pointers that Entry and CacheOf gave out before.
    caches_.clear();
    names_.clear();
    for (const std::filesystem::path& folder : folders)
        caches_.push_back(ReadDownloadCache(folder));
    std::unordered_set<std::string> seen;
    for (const DownloadCache& cache : caches_) {
        for (const CacheEntry& entry : cache.entries) {
            if (entry.problem != CacheProblem::None || !entry.IsMap()) continue;
            if (seen.insert(FoldCase(entry.name)).second) names_.push_back(entry.name);
        }
    }
}

const CacheEntry* DownloadedMaps::Entry(std::string_view name) const {
    for (const DownloadCache& cache : caches_) {
        if (const CacheEntry* entry = FindEntry(cache, name)) return entry;
    }
    return nullptr;
}

const DownloadCache* DownloadedMaps::CacheOf(std::string_view name) const {
    for (const DownloadCache& cache : caches_) {
        if (FindEntry(cache, name)) return &cache;
    }
    return nullptr;
}

bool InstallDownloadedMap(const DownloadedMaps& maps, std::string_view name,
                          GameInstaller& installer, InstallAsker& asker, bool confirm) {
    const CacheEntry* map = maps.Entry(name);
    const DownloadCache* cache = maps.CacheOf(name);
    // Entry finds any sound entry by its name, packages included, so a name such as `Foo.utx` has
    // to be turned away here.
    if (map == nullptr || cache == nullptr || !map->IsMap()) {
        asker.Report({std::string(name) + " is not among the downloaded maps."});
        return false;
    }
    MapInstall install = PlanMapInstall(*cache, *map, installer);
    const std::string title = MapTitle(map->name);
    if (!install.error.empty()) {
        asker.Report({title + " cannot be installed: " + install.error + "."});
        return false;
    }
    // A package the game has in another version: the map was made against the downloaded one,
    // and the game refuses servers that have the other. The player may go without it.
    for (std::size_t i = 0; i < install.plan.files.size(); ++i) {
        const PlannedFile& file = install.plan.files[i];
        if (file.state != InstallState::Conflict) continue;
        // The map is the last planned file; with three files that is i == 2. Its conflict stays in
        // the plan and is left to Install and the report.
        if (i + 1 == install.plan.files.size()) break;  // the map itself: no going without it
        if (!asker.Ask(file.source.name + ": " + file.reason + ". Install " + title +
                       " without it? The map may not load as it was made.")) {
            asker.Report({title + " was not installed."});
            return false;
        }
        install.plan.Skip(i, "you chose to go without it");
    }
    const PlannedFile& mapFile = install.plan.files.back();
    const bool copies =
        std::any_of(install.plan.files.begin(), install.plan.files.end(),
                    [](const PlannedFile& f) { return f.state == InstallState::New; });
    // Nothing to copy and nothing blocked: the function ends without a question or a report, and
    // the result depends only on whether the map is there already.
    if (!copies && !install.plan.Blocked()) return mapFile.state == InstallState::Installed;
    // `confirm` silences only this question; conflicts were asked about above in either case. A
    // blocked plan is not asked about either but goes on to Install, so that its results reach the
    // report.
    if (confirm && !install.plan.Blocked() && !asker.Ask(InstallQuestion(install))) return false;

    const std::vector<InstalledFile> results = installer.Install(install.plan);
    // Relies on the results keeping the plan's order, with the map last.
    const InstalledFile& mapResult = results.back();
    const bool inGame = mapResult.outcome == InstallOutcome::Copied ||
                        mapResult.outcome == InstallOutcome::AlreadyInstalled;
    MapRequirements after;
    std::string error;
    RequirementChecker checker(installer.game().systemFolder());
    // The installed copy is checked when there is one; if the map did not get in or that check
    // fails, the downloaded file is checked instead.
    if (!inGame || !checker.Check(mapResult.destination, after, &error)) {
        checker.Check(map->file, after, &error);
    }
    asker.Report(InstallReport(results, after));
    return inGame;
}

}  // namespace maplens
