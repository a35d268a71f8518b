// Where the game finds a package by its name: in the folders that the `Paths=` lines of the
// `[Core.System]` section of its ini file (System/UT2003.ini, or UT2004.ini for that game)
// name, relative to the System folder and in their order (`../Textures/*.utx`: the name stands
// for the star), or, without that file or section, in the game's usual folders. Names, folders
// and files compare without regard to case, as the game's own file system does. The paths are
// walked once for all packages: an index of every package they hold, made anew when a folder
// changed. Plain C++; no Qt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace maplens {

// The text in ASCII lower case: how package and object names compare.
std::string FoldCase(std::string_view text);

// The two games that load the same map packages.
enum class GameKind { UT2003, UT2004 };

// The game's program found in a System folder: `ut2003.exe` or `UT2004.exe` in any letter case,
// or a native Linux program of UT2004 (an executable ELF file whose name starts with "ut2004").
struct GameProgram {
    GameKind kind = GameKind::UT2003;
    std::filesystem::path file;
    bool native = false;  // an ELF program, started without Wine
};

// The game whose program `systemFolder` holds; UT2004's before UT2003's when a folder holds
// both, the Windows program before a native one. None when it holds neither.
std::optional<GameProgram> FindGameProgram(const std::filesystem::path& systemFolder);

// The game's ini file in its System folder: "UT2003.ini" or "UT2004.ini".
const char* GameIniName(GameKind kind);

// The game's usual package paths, used when its ini file names none.
const std::vector<std::string>& DefaultPackagePaths(GameKind kind = GameKind::UT2003);

// The values of the `Paths=` lines of the `[Core.System]` section of an ini file's text, in
// order; empty when there are none.
std::vector<std::string> ReadPackagePaths(std::string_view iniText);
// The values of the lines of `key` (in any letter case) of the `[Core.System]` section, in order.
std::vector<std::string> ReadCoreSystemValues(std::string_view iniText, std::string_view key);

// The file in `folder` whose name equals `name` without regard to case; the exact name first.
std::optional<std::filesystem::path> FindFileCaseBlind(const std::filesystem::path& folder,
                                                       std::string_view name);

// An ini file of the game is a few tens of kilobytes; a larger one is not read.
inline constexpr std::uintmax_t kMaxIniBytes = 4 << 20;

// One installation of the game, by its System folder. Each folder it searches is listed once.
// The game is the one whose program the folder holds; a folder without one is taken as UT2003's,
// unless it holds only UT2004.ini.
class GameFolder {
  public:
    explicit GameFolder(std::filesystem::path systemFolder);

    GameKind kind() const { return kind_; }
    const std::filesystem::path& systemFolder() const { return systemFolder_; }
    // The file of the package `name` (without extension), as the game would find it.
    std::optional<std::filesystem::path> FindPackage(std::string_view name);
    // The folder a file named `fileName` (a package's file name with its extension) is put in
    // for the game to find it: the folder of the first of the game's paths whose pattern the
    // name fits, else of the first of the game's usual paths whose pattern it fits. None when
    // no pattern fits. The folder need not exist.
    std::optional<std::filesystem::path> FolderForFile(std::string_view fileName) const;
    // The folder the game keeps what it downloads from servers in: the `CachePath=` of the
    // `[Core.System]` section of its ini file, relative to the System folder, by default
    // ../Cache; found without regard to case. It need not exist.
    const std::filesystem::path& CacheFolder() const { return cacheFolder_; }
    // The file version of the game's own System/Engine.u; none when it cannot be read.
    std::optional<std::uint16_t> Version();
    // For a game folder kept while packages come and go: each folder is listed again at its
    // next search when it changed since (its time tells).
    void Revalidate() { ++generation_; }

  private:
    // One `Paths=` entry: a folder and a file pattern around the name's star, in lower case.
    struct SearchPath {
        std::filesystem::path folder;
        std::string before;
        std::string after;
    };
    using Files = std::unordered_map<std::string, std::filesystem::path>;  // by folded name
    struct Listing {
        Files files;
        std::filesystem::file_time_type time;  // the folder's, when it was listed
        unsigned checked = 0;                  // the generation that last compared it
    };
    // The search paths the lines give, each line's first time only.
    std::vector<SearchPath> SearchPaths(const std::vector<std::string>& lines) const;
    const Files& List(const std::filesystem::path& folder);
    // Makes packages_ hold what the folders hold in this generation: each folder compared once,
    // and the index made anew when any was listed since it was last made.
    void Index();

    std::filesystem::path systemFolder_;
    GameKind kind_ = GameKind::UT2003;
    std::vector<SearchPath> paths_;       // in the order of the lines, each line's first time only
    std::vector<SearchPath> usualPaths_;  // the game's usual paths, in their order
    std::filesystem::path cacheFolder_;
    std::map<std::filesystem::path, Listing> listings_;
    unsigned listed_ = 0;  // how many times a folder was listed and found changed
    // By folded package name, the file the first of the paths that holds the package gives.
    Files packages_;
    bool indexed_ = false;
    unsigned indexedGeneration_ = 0;
    unsigned indexedListings_ = 0;  // listed_ when packages_ was made
    unsigned generation_ = 0;
    bool versionRead_ = false;
    std::optional<std::uint16_t> version_;
};

}  // namespace maplens
