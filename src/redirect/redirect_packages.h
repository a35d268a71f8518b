// Which packages a server's redirect holds: the maps of the server's rotation (those given, else
// those its map lists name, else every map the game finds) and every package they need, followed
// through packages that need packages, less those every player has (a clean installation's
// packages, or a list of names). Plain C++; no Qt.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "package/game_packages.h"

namespace maplens::redirect {

// The package name a file name or a name from a list stands for, in lower case: the part
// before its first dot ("DM-Foo.ut2" and "dm-foo" are both "dm-foo").
std::string PackageKey(std::string_view name);

// The maps of the server's map lists in the ini text `iniText`: the values of the `Maps=` lines
// (also `Maps[N]=`) of each section whose name ends in a part that starts with "MapList"
// ([XInterface.MapListDeathMatch]), as the game keeps its rotations. A value's options after a
// '?' are left out. Each map once, in the order of the lines.
std::vector<std::string> ReadMapLists(std::string_view iniText);

// The packages a list names, one a line, with or without extension; blank lines and lines
// starting with ';' or '#' name none. As PackageKey gives them.
std::set<std::string> ReadPackageList(std::string_view text);

// The packages of a clean installation of the game under `folder` (its folders walked without
// following links, up to a depth and a count no installation reaches), as PackageKey gives them.
std::set<std::string> InstalledPackages(const std::filesystem::path& folder);

// One package the redirect holds.
struct SelectedPackage {
    std::filesystem::path file;
    // Why its tables could not be read, when they could not: the packages it needs are then
    // unknown. Empty when they were read.
    std::string error;
};

// A package a map needs that the game lacks, and the packages (maps first) that need it.
struct MissingPackage {
    std::string name;  // as the first package that needs it spells it, in UTF-8
    std::vector<std::string> neededBy;
};

struct Selection {
    std::vector<SelectedPackage> packages;  // ordered by file name without regard to case
    std::vector<MissingPackage> missing;    // ordered by name without regard to case
    std::size_t maps = 0;                   // how many maps the rotation names
};

// The maps `maps` (names, with or without extension, or paths of map files: a name with a slash
// or backslash) and what they need of `game`, less
// `excluded` (PackageKey names), whose own needs are not followed either: every player has them.
// A map the game lacks is missing, needed by no package.
Selection SelectPackages(GameFolder& game, const std::vector<std::string>& maps,
                         const std::set<std::string>& excluded);

// The maps of the rotation of `game`: those its ini file's map lists name, else every map
// (`.ut2` package) the game finds.
std::vector<std::string> RotationMaps(GameFolder& game);

}  // namespace maplens::redirect
