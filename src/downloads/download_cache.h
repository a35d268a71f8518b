// The game's download cache: what the game fetched from servers, under names that say nothing.
//
// The folder holds `cache.ini` and one `.uxx` file per download. `cache.ini` has a `[Cache]`
// section of lines `KEY=RealName.ext`, where KEY is the package's GUID as the engine prints it
// (32 hexadecimal digits), or those digits followed by `-N`; the file is `KEY.uxx`, or the 32
// digits alone with `.uxx`, in any letter case. Other sections, comments (`;`), blank lines,
// CRLF or LF and a missing last line break are all read; nothing here is ever written: the game
// owns the folder, and Map Lens only reads it.
//
// Every line and file is outside input. A real name must be a plain file name (no folder, drive
// letter, NUL or control byte) or the entry is refused; a `.uxx` that is a symbolic link or no
// regular file (a pipe) is never opened; a file whose header holds another GUID than its key,
// a line whose file is missing and a `.uxx` that no line names are each reported. The reader
// takes at most kMaxCacheIniBytes of cache.ini and reads 52 bytes of each package: time linear
// in what the folder holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/game_packages.h"
#include "package/package_tables.h"

namespace maplens {

// A real cache.ini of a server regular is some hundreds of kilobytes; the rest of a larger one is
// not read, and the cache says so.
inline constexpr std::size_t kMaxCacheIniBytes = 16 << 20;

inline constexpr char kCacheIniName[] = "cache.ini";

// One line of the `[Cache]` section, as written.
struct CacheIniLine {
    std::size_t line = 0;             // from 1
    std::string key;                  // as written, trimmed
    std::string name;                 // the real name, trimmed
    std::optional<PackageGuid> guid;  // the key's 32 digits; none when the key is no GUID
};

// The `[Cache]` lines of cache.ini's text, in order; a section name in any letter case. A line
// without `=` is no entry and is left out.
std::vector<CacheIniLine> ReadCacheIni(std::string_view text);

// What the cache holds of an entry.
enum class CacheProblem {
    None,
    Refused,      // the key is no GUID, or the real name no plain file name
    MissingFile,  // no `.uxx` of the key
    NotAFile,     // the `.uxx` is a symbolic link or no regular file: not followed, not opened
    Unreadable,   // the `.uxx` is no package whose header can be read
    GuidDiffers,  // the package's GUID is not its key's
};
// "", "refused", "missing-file", "not-a-file", "unreadable", "guid-differs".
const char* CacheProblemName(CacheProblem problem);

// The kind of file a real name's extension says it is: "map", "code", "textures", "sounds",
// "music", "static meshes", "animations", "texts", "other".
const char* DownloadType(std::string_view name);

struct CacheEntry {
    std::string key;
    std::string name;                 // the real name, as cache.ini gives it
    std::string fileName;             // the `.uxx` as the folder lists it; empty when missing
    std::filesystem::path file;       // the `.uxx`; empty when missing
    std::optional<PackageGuid> guid;  // the package's own, from its header
    CacheProblem problem = CacheProblem::None;
    std::string reason;  // the problem in words

    bool IsMap() const;
};

struct DownloadCache {
    std::filesystem::path folder;
    std::vector<CacheEntry> entries;    // in cache.ini's order
    std::vector<std::string> unnamed;   // `.uxx` files no line names, as listed
    std::vector<std::string> problems;  // cache.ini missing, too large or unreadable
};

// Reads the cache in `folder`: cache.ini, the folder's listing, and each named package's header.
DownloadCache ReadDownloadCache(const std::filesystem::path& folder);

// The first entry without a problem whose real name is `name` in any letter case; nullptr when
// there is none.
const CacheEntry* FindEntry(const DownloadCache& cache, std::string_view name);

// The game's download caches: the folder its ini's CachePath= names, and the per-user folder
// `~/.ut2004/Cache` where a native UT2004 keeps its downloads, when that folder exists. Each
// folder once.
std::vector<std::filesystem::path> DownloadCacheFolders(const GameFolder& game,
                                                        const std::filesystem::path& home);

}  // namespace maplens
