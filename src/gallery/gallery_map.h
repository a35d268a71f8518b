// What the gallery page shows of one map: its card and its detail view. The texts are UTF-8 made
// from package bytes and file names; they are never markup, and the page escapes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace maplens::gallery {

// A package a map needs, as a requirements check reports it.
struct NeededPackage {
    std::string name;
    bool missing = false;  // the game's folder lacks it
};

// What a map needs from the game: the packages it names and whether it was made for a newer
// version of the game than the one installed.
struct MapRequirements {
    std::vector<NeededPackage> packages;
    bool newerThanGame = false;

    bool LacksSomething() const {
        if (newerThanGame) return true;
        for (const NeededPackage& package : packages)
            if (package.missing) return true;
        return false;
    }
};

struct GalleryMap {
    std::string fileName;  // the package's file name, without folder
    std::string title;
    std::string author;
    std::string gameType;
    std::uint64_t size = 0;  // bytes of the package
    // Paths relative to the page, "/"-separated: the card's picture (empty when the map has no
    // screenshot) and the large screenshots in the order of the package.
    std::string thumbnail;
    std::vector<std::string> pictures;
    // Absent while no requirements check runs: the page then shows neither mark nor list.
    std::optional<MapRequirements> requirements;
};

}  // namespace maplens::gallery
