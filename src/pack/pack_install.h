// A pack's maps and its install into the game. The pack is read once, member by member, without
// anything written to disk: each map is scanned and its needs read from its bytes, each package's
// exports and GUID from its bytes, and the files the game takes are held in memory for the
// installer (install/game_install.h), which plans them and copies them whole, never over a file.
//
// Where a file goes is the installer's choice by its extension (the game's paths, else its usual
// folders), whatever folder it had in the pack. Left out of the plan, and shown as such: an
// installer's own System/Manifest.ini and Manifest.int, and every file no folder of the game
// takes (readmes, screenshots, the pack's own notes). The maps come last in the plan, after the
// packages they need. Plain C++; no Qt.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "install/game_install.h"
#include "pack/pack_reader.h"
#include "package/map_requirements.h"
#include "package/package_scan.h"

namespace maplens {

// A map of a pack, as the scanner finds it; `scan` holds a copy of its bytes until the call
// returns.
using PackMapFound = std::function<void(const std::string& member, PackageScan& scan)>;

// Reads the pack's maps (members ending ".ut2") and hands each, scanned, to `found`, in the
// pack's order. Refused members go to `refused` as "member: why" when it is given. False, with
// `error`, when the pack cannot be read.
bool ScanPackMaps(const std::filesystem::path& pack, PackKind kind, const PackMapFound& found,
                  std::vector<std::string>* refused, std::string* error,
                  const PackLimits& limits = {});

// The pack's maps by member name, without reading their bytes: a walk over the members alone.
bool ListPackMaps(const std::filesystem::path& pack, PackKind kind,
                  std::vector<std::string>* members, std::vector<std::string>* refused,
                  std::string* error, const PackLimits& limits = {});

// Scans the map `member` of the pack into `scan`, its bytes kept in `scan.data`, as ScanPackage
// scans a package file: true when a screenshot was found; an error in `scan.error` when the pack
// or the member cannot be read.
bool ScanPackMap(const std::filesystem::path& pack, PackKind kind, const std::string& member,
                 PackageScan& scan, const PackLimits& limits = {});

// The tables of the map `member` of the pack.
bool ReadPackMapTables(const std::filesystem::path& pack, PackKind kind, const std::string& member,
                       PackageTables& tables, std::string* error, const PackLimits& limits = {});

struct PackNote {
    std::string member;
    std::string reason;
};

// What a map of the pack needs once the pack is installed: its needs against the game, where
// the pack's own packages stand in for those the game lacks.
struct PackMapCheck {
    std::string member;
    MapRequirements requirements;
    std::vector<bool> fromPack;  // per need: the pack brings the package
    std::string error;           // the map's tables could not be read
};

// "complete" (every package there, nothing lacking), "missing" (a package neither the game
// nor the pack has), or "partly missing" (every package there, but objects of them lacking, or
// the map newer than the game).
const char* MapNeedsState(const PackMapCheck& check);

struct PackInstall {
    InstallPlan plan;                  // the files the game takes, their bytes in memory
    std::vector<std::string> members;  // the member of each file of the plan
    std::vector<PackNote> skipped;     // left out: not for the game
    std::vector<PackNote> refused;     // members the reader refused
    std::vector<PackMapCheck> maps;    // each map's needs after the install
    std::string error;                 // the pack could not be read: nothing is planned

    // False when the pack could not be read, or a member was refused, or a file conflicts.
    bool Clean() const;
};

// Reads the pack and plans its install into the installer's game. Writes nothing.
PackInstall PlanPackInstall(const std::filesystem::path& pack, PackKind kind,
                            GameInstaller& installer, const PackLimits& limits = {});

// Copies the plan's new files, one answer per file of the plan. A pack that could not be read,
// or with a member refused (an unsafe name, a link, ...), installs nothing: it is not the pack
// its maker meant, and what its maps need may be the member that was refused. A conflict holds
// the whole install back as the installer does.
std::vector<InstalledFile> InstallPack(GameInstaller& installer, const PackInstall& install);

}  // namespace maplens

namespace maplens {

// The package a redirect's `.uz2` file holds, scanned as ScanPackage scans a package file: true
// when a screenshot was found; an error in `scan.error` when it cannot be read.
bool ScanUz2Package(const std::filesystem::path& file, PackageScan& scan);

// The tables of the package a `.uz2` file holds.
bool ReadUz2PackageTables(const std::filesystem::path& file, PackageTables& tables,
                          std::string* error);

// A package file, or the package a `.uz2` file holds, by the file's name: what the commands that
// take a map (info, thumbnail, export, deps) read.
bool ScanPackageFile(const std::filesystem::path& file, PackageScan& scan);
bool ReadPackageFileTables(const std::filesystem::path& file, PackageTables& tables,
                           std::string* error);

}  // namespace maplens
