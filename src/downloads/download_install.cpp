/*
 * Plans the install of one cached map and puts the plan and its outcome into words. PlanMapInstall
 * reads the map's tables, looks up each package they need among the cache's sound entries and
 * hands the sources to the installer, with the map as the last one. That order is a rule the other
 * code leans on: PackagesToCopy leaves out the last planned file as the map, and InstallQuestion
 * builds its sentence on that count. InstallReport runs after the install, on its results and a
 * new check of the map.
 */
#include "downloads/download_install.h"

#include <algorithm>

namespace maplens {
namespace {

// u8string gives UTF-8 on each platform, and its char8_t bytes have to be copied to become a plain
// string for the messages.
std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// The package name a real name stands for: the name less its last extension, in lower case.
std::string PackageOf(std::string_view realName) {
    // Only the last dot counts: `Foo.Bar.utx` stands for the package `foo.bar`. A name without a
    // dot is taken whole.
    const std::size_t dot = realName.rfind('.');
    return FoldCase(dot == std::string_view::npos ? realName : realName.substr(0, dot));
}

}  // namespace

int MapInstall::PackagesToCopy() const {
    // An empty plan, as after a failed read of the tables, has no last file, and `end() - 1` would
    // be undefined.
    if (plan.files.empty()) return 0;
    return static_cast<int>(
        std::count_if(plan.files.begin(), plan.files.end() - 1,
                      [](const PlannedFile& file) { return file.state == InstallState::New; }));
}

MapInstall PlanMapInstall(const DownloadCache& cache, const CacheEntry& map,
                          GameInstaller& installer) {
    MapInstall install;
    install.map = map.name;
    PackageTables tables;
    // On failure `plan` stays empty, so callers must look at `error` before they touch the planned
    // files.
    if (!ReadPackageTables(map.file, tables, &install.error)) return install;

    std::vector<InstallSource> sources;
    for (const NeededPackage& needed : ListNeededPackages(tables)) {
        const std::string wanted = FoldCase(needed.name);
        const CacheEntry* held = nullptr;
        for (const CacheEntry& entry : cache.entries) {
            // Maps are left out because `Foo.ut2` and `Foo.utx` both reduce to `foo`, and the map
            // must not stand in for the package.
            if (entry.problem == CacheProblem::None && !entry.IsMap() &&
                PackageOf(entry.name) == wanted) {
                // No break here: a later match replaces an earlier one, so of entries 4 and 9 for
                // one package, 9 is used.
                held = &entry;
            }
        }
        // A needed package that the cache does not hold is passed over without an error;
        // InstallReport names it if the map still lacks it afterwards.
        if (held) sources.push_back(InstallSource::FromFile(held->name, held->file, held->guid));
    }
    sources.push_back(InstallSource::FromFile(map.name, map.file, map.guid));
    install.plan = installer.Plan(std::move(sources));
    return install;
}

std::string MapTitle(const std::string& realName) {
    const std::size_t dot = realName.rfind('.');
    return dot == std::string::npos ? realName : realName.substr(0, dot);
}

std::string InstallQuestion(const MapInstall& install) {
    const int packages = install.PackagesToCopy();
    std::string question = "Install " + MapTitle(install.map);
    if (packages == 1) {
        question += " and the package it needs";
    } else if (packages > 1) {
        question += " and the " + std::to_string(packages) + " packages it needs";
    }
    return question + " from the downloads into the game?";
}

std::vector<std::string> InstallReport(const std::vector<InstalledFile>& results,
                                       const MapRequirements& after) {
    std::vector<std::string> lines;
    for (const InstalledFile& file : results) {
        const std::string where = PathText(file.destination.parent_path());
        switch (file.outcome) {
            case InstallOutcome::Copied:
                lines.push_back(file.name + " was installed into " + where + ".");
                break;
            case InstallOutcome::AlreadyInstalled:
                lines.push_back(file.name + " was installed already (" +
                                PathText(file.destination) + ").");
                break;
            case InstallOutcome::Skipped:
                lines.push_back(file.name + " was skipped: " + file.reason + ".");
                break;
            case InstallOutcome::Refused:
                lines.push_back(file.name + " was refused: " + file.reason + ".");
                break;
            case InstallOutcome::Conflict:
                lines.push_back(file.name + " was not installed: " + file.reason + ".");
                break;
            case InstallOutcome::Failed:
                lines.push_back(file.name + " could not be installed: " + file.reason + ".");
                break;
            case InstallOutcome::NotCopied:
                lines.push_back(file.name + " was not installed: " + file.reason + ".");
                break;
        }
    }
    std::vector<std::string> lacks;
    // Two kinds of lack: a package without a file is listed by name alone, one whose file is there
    // but lacks objects with their number, as in `Foo (3 objects)`.
    for (const RequiredPackage& package : after.needs) {
        if (!package.file) {
            lacks.push_back(package.name);
        } else if (!package.missing.empty()) {
            lacks.push_back(package.name + " (" + std::to_string(package.missing.size()) +
                            " objects)");
        }
    }
    if (after.newerThanGame) lines.push_back("The map is newer than the game.");
    if (lacks.empty()) {
        lines.push_back("The map lacks nothing.");
    } else {
        std::string line = "The map still lacks:";
        for (std::size_t i = 0; i < lacks.size(); ++i) line += (i ? ", " : " ") + lacks[i];
        lines.push_back(line + ".");
    }
    return lines;
}

}  // namespace maplens
