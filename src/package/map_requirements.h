// What a map needs of the game: the packages it imports from and the objects it takes from each,
// whether the game has them, and whether the game is old enough to load the map at all.
//
// The map's top-level imports (outer none, class "Package") are the packages it needs; an
// import whose chain of outers ends at one of them is an object needed from that package, by its
// path (Package.Group.Name) and class name. A needed package found in the game is read in turn:
// each object the map needs of it must be among its exports, with the same path and class name,
// else the object is missing. A package found that cannot be read has none of the objects, and
// the reader's error says why. Names compare without regard to case. Plain C++; no Qt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "package/game_packages.h"
#include "package/package_tables.h"

namespace maplens {

struct NeededObject {
    std::string className;
    std::string path;                 // Package.Group.Name, as the map spells it
    std::vector<std::string> within;  // the names below the package, in lower case
    std::string foldedClass;          // the class name in lower case
};

struct NeededPackage {
    std::string name;  // as the map spells it
    std::vector<NeededObject> objects;
};

// The packages the map's imports name, each once, ordered by name without regard to case.
std::vector<NeededPackage> ListNeededPackages(const PackageTables& map);

// A package's exports by path and class name, without regard to case.
class PackageExports {
  public:
    explicit PackageExports(const PackageTables& tables);
    bool Has(const NeededObject& object) const;

  private:
    std::uint32_t NameId(std::string_view folded) const;  // kNoName when the package lacks it
    static constexpr std::uint32_t kNoName = 0xFFFFFFFF;

    std::unordered_map<std::string, std::uint32_t> nameIds_;
    // (outer's node << 32 | name id) -> node; node 0 is the package itself.
    std::unordered_map<std::uint64_t, std::uint32_t> nodes_;
    // node << 32 | class name id
    std::unordered_set<std::uint64_t> objects_;
};

// The names of a package and its objects are the map's Windows-1250 bytes decoded, in UTF-8:
// every user of the check shows the same text.
struct RequiredPackage {
    std::string name;
    std::optional<std::filesystem::path> file;  // none: the game lacks the package
    // Why the package's file could not be read, when it could not; each object the map needs of
    // it is then missing. Empty when it was read.
    std::string error;
    std::vector<std::string> missing;  // "ClassName Package.Group.Name", sorted
};

struct MapRequirements {
    std::uint16_t version = 0;                 // the map's file version
    std::optional<std::uint16_t> gameVersion;  // none without a game
    bool newerThanGame = false;
    std::vector<RequiredPackage> needs;
    // Every package found, nothing missing and the map not newer than the game.
    bool complete = false;
};

// Checks maps against one installation of the game, or against none (every package then goes
// unfound). Each package of the game is read once, however many maps need it.
class RequirementChecker {
  public:
    explicit RequirementChecker(std::optional<std::filesystem::path> systemFolder);

    bool HasGame() const { return game_.has_value(); }
    // False, with `error` saying why, when the map's tables cannot be read.
    bool Check(const std::filesystem::path& map, MapRequirements& requirements, std::string* error);
    // The same for a map's tables already read.
    MapRequirements Check(const PackageTables& map);
    // For a checker that lives on while packages come and go: a folder of the game is listed
    // again when it changed, and a package read before is read again when its size or time
    // has changed.
    void Refresh();

  private:
    struct ReadPackage {
        std::unique_ptr<PackageExports> exports;  // nullptr when it could not be read
        std::string error;                        // and why
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time;
        unsigned checked = 0;  // the refresh at which size and time were last compared
    };
    // The package file, read when first asked for or when it changed since.
    const ReadPackage& Read(const std::filesystem::path& file);

    std::optional<GameFolder> game_;
    std::unordered_map<std::string, ReadPackage> read_;
    unsigned refresh_ = 0;
};

}  // namespace maplens
