// A downloaded map installed into the game with the packages it needs that the download cache
// holds: the map's imports say which packages it needs, the cache's real names say which of them
// it holds, and the installer puts each where the game finds it (see install/game_install.h).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "downloads/download_cache.h"
#include "install/game_install.h"
#include "package/map_requirements.h"

namespace maplens {

struct MapInstall {
    std::string map;  // the map's real name, as cache.ini gives it
    // The packages it needs that the cache holds, then the map itself: the map comes last, so
    // that an install cut short never leaves the map without what it needs.
    InstallPlan plan;
    std::string error;  // the map's tables could not be read: nothing is planned

    // The packages the install would copy: those the game lacks.
    int PackagesToCopy() const;
};

// Plans the install of the cache's map `map` into the installer's game. Of two entries of a
// package, the later in cache.ini is taken: the game writes each new download at the end.
MapInstall PlanMapInstall(const DownloadCache& cache, const CacheEntry& map,
                          GameInstaller& installer);

// The map's name without its extension: "DM-Foo".
std::string MapTitle(const std::string& realName);

// "Install DM-Foo and the 3 packages it needs from the downloads into the game?"; "… and the
// package it needs …" for one, "Install DM-Foo from the downloads into the game?" for none.
std::string InstallQuestion(const MapInstall& install);

// After an install: a line per file saying what was copied where, what was skipped or refused
// and why, then what the map still lacks (`after`, the check of the map against the game once
// installed).
std::vector<std::string> InstallReport(const std::vector<InstalledFile>& results,
                                       const MapRequirements& after);

}  // namespace maplens
