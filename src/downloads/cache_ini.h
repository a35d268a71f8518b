// cache.ini of the game's download cache: a `[Cache]` section of lines `KEY=RealName.ext`, KEY
// being a package's GUID as the engine prints it (32 hexadecimal digits), alone or followed by
// `-N`. The section name in any letter case; other sections, comments (`;`), blank lines, CRLF or
// LF and a missing last line break are read past. A line without `=` is no entry. Time linear in
// the text; nothing is sized by anything the text claims. Plain C++; no Qt.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace maplens
