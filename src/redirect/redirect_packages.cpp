/*
 * Turns a server's map rotation into the list of package files to offer, by a breadth-first walk
 * over what each package's tables say it needs. RotationMaps picks the starting names, and
 * SelectPackages queues them, then adds the needs of each package it can read. The sets from
 * InstalledPackages and ReadPackageList cut branches off that walk. Lists, file names and needs
 * are all matched through PackageKey, so a change to it shifts every one of these matches
 * together.
 */
#include "redirect/redirect_packages.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include "package/map_requirements.h"
#include "package/package_tables.h"
#include "package/text_encoding.h"

namespace maplens::redirect {
namespace {

namespace fs = std::filesystem;

// These three are compared with text FoldCase has lowered, so they must stay in lower case.
constexpr std::string_view kMapsKey = "maps";
constexpr std::string_view kMapListPart = "maplist";
constexpr std::string_view kMapExtension = ".ut2";
// A clean installation holds some ten thousand files in folders a few deep; a walk that meets
// more stops there instead of running on through whatever the folder holds.
constexpr std::size_t kMaxInstalledFiles = 200000;
// Entries directly in the folder have depth 0, so folders at depth 8 are seen but not entered.
constexpr int kMaxInstalledDepth = 8;

std::string_view Trim(std::string_view text) {
    // The carriage return is here because the readers split at line feeds only: a CRLF line would
    // otherwise keep it at its end.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// UTF-8 whatever the platform's own path encoding is; the bytes are copied because char8_t strings
// do not convert to std::string.
std::string PathText(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// A section whose name's last part (after its last dot) starts with "MapList".
bool IsMapListSection(std::string_view header) {
    // The caller has checked for the opening bracket. Without a closing one the count wraps to a
    // huge value and substr takes the rest of the line.
    std::string name = FoldCase(Trim(header.substr(1, header.find(']') - 1)));
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(0, dot + 1);
    return name.starts_with(kMapListPart);
}

// `Maps` or `Maps[N]`, the key of a rotation's line.
bool IsMapsKey(std::string_view key) {
    const std::string folded = FoldCase(Trim(key));
    if (folded == kMapsKey) return true;
    // The length test refuses an empty index: "maps[]" has 6 characters, "maps[0]" has 7. What
    // stands between the brackets is not checked.
    return folded.size() > kMapsKey.size() + 2 && folded.starts_with("maps[") &&
           folded.back() == ']';
}

}  // namespace

std::string PackageKey(std::string_view name) {
    name = Trim(name);
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    // With no dot the whole name is the key; a name such as ".ut2" gives an empty key, which
    // callers must skip.
    return FoldCase(name.substr(0, name.find('.')));
}

std::vector<std::string> ReadMapLists(std::string_view iniText) {
    std::vector<std::string> maps;
    std::set<std::string> seen;
    bool inSection = false;
    while (!iniText.empty()) {
        const std::size_t end = iniText.find('\n');
        const std::string_view line = Trim(iniText.substr(0, end));
        iniText.remove_prefix(end == std::string_view::npos ? iniText.size() : end + 1);
        if (line.starts_with('[')) {
            inSection = IsMapListSection(line);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inSection || equals == std::string_view::npos || !IsMapsKey(line.substr(0, equals)))
            continue;
        std::string_view value = Trim(line.substr(equals + 1));
        value = Trim(value.substr(0, value.find('?')));
        // Duplicates are judged by key, so "DM-Foo" and "dm-foo.ut2?x=1" are one map, kept in the
        // spelling met first.
        if (!value.empty() && seen.insert(PackageKey(value)).second) maps.emplace_back(value);
    }
    return maps;
}

std::set<std::string> ReadPackageList(std::string_view text) {
    std::set<std::string> names;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (std::string key = PackageKey(line); !key.empty()) names.insert(std::move(key));
    }
    return names;
}

std::set<std::string> InstalledPackages(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    std::size_t seen = 0;
    for (fs::recursive_directory_iterator
             it(folder, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        // Folders and links count towards this limit too, since it is tested before the entry's
        // kind.
        if (++seen > kMaxInstalledFiles) break;
        if (it.depth() >= kMaxInstalledDepth) it.disable_recursion_pending();
        // Kept apart from ec, which ends the loop: an entry whose kind cannot be read is skipped
        // and the walk goes on.
        std::error_code kindError;
        // Links are neither followed into nor counted: a clean installation holds none.
        if (it->is_symlink(kindError)) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(kindError)) continue;
        if (std::string key = PackageKey(PathText(it->path().filename())); !key.empty())
            names.insert(std::move(key));
    }
    return names;
}

Selection SelectPackages(GameFolder& game, const std::vector<std::string>& maps,
                         const std::set<std::string>& excluded) {
    Selection selection;
    selection.maps = maps.size();
    // By package key: the packages found, and those missing with who needs them.
    std::map<std::string, SelectedPackage> found;
    std::map<std::string, MissingPackage> missing;
    std::set<std::string> visited;
    struct Need {
        std::string name;      // as the one who needs it spells it (Windows-1250 for a package)
        std::string neededBy;  // empty for a map of the rotation
    };
    std::deque<Need> queue;
    for (const std::string& map : maps) queue.push_back({map, {}});
    while (!queue.empty()) {
        const Need need = std::move(queue.front());
        queue.pop_front();
        const std::string key = PackageKey(need.name);
        if (key.empty() || excluded.count(key) != 0) continue;
        // Marking a key on its first visit ends cycles of packages that need each other. A later
        // need of a missing package still adds its name: if A and B both need Foo, Foo's entry
        // lists both.
        if (!visited.insert(key).second) {
            auto gone = missing.find(key);
            if (gone != missing.end() && !need.neededBy.empty()) {
                gone->second.neededBy.push_back(need.neededBy);
            }
            continue;
        }
        // A map given by its path is that file, wherever it lies.
        std::optional<fs::path> file;
        // A path that is no regular file is reported missing; the game's folders are not searched
        // for it instead.
        if (need.neededBy.empty() && need.name.find_first_of("/\\") != std::string::npos) {
            std::error_code ec;
            const fs::path given(std::u8string(need.name.begin(), need.name.end()));
            if (fs::is_regular_file(given, ec)) file = given;
        } else {
            file = game.FindPackage(key);
        }
        if (!file) {
            MissingPackage& entry = missing[key];
            // A map of the rotation is named in the user's text; a package in the map's bytes.
            entry.name = need.neededBy.empty() ? need.name : Windows1250ToUtf8(need.name);
            if (!need.neededBy.empty()) entry.neededBy.push_back(need.neededBy);
            continue;
        }
        SelectedPackage& package = found[key];
        package.file = *file;
        PackageTables tables;
        // The package is already in found, so one with unreadable tables is still offered, with
        // its error set, but adds no needs to the queue.
        if (!ReadPackageTables(*file, tables, &package.error)) continue;
        const std::string name = PathText(file->filename());
        for (const NeededPackage& needed : ListNeededPackages(tables))
            queue.push_back({needed.name, name});
    }
    for (auto& [key, package] : found) selection.packages.push_back(std::move(package));
    // The map's key order is not file name order: key "dm-foo" precedes "dm-foo-2", but
    // "dm-foo-2.ut2" precedes "dm-foo.ut2" because '-' sorts before '.'.
    std::sort(selection.packages.begin(), selection.packages.end(),
              [](const SelectedPackage& a, const SelectedPackage& b) {
                  return FoldCase(PathText(a.file.filename())) <
                         FoldCase(PathText(b.file.filename()));
              });
    for (auto& [key, entry] : missing) {
        // One package can name the same need twice in different case; std::unique drops only
        // neighbours, hence the sort first.
        std::sort(entry.neededBy.begin(), entry.neededBy.end());
        entry.neededBy.erase(std::unique(entry.neededBy.begin(), entry.neededBy.end()),
                             entry.neededBy.end());
        selection.missing.push_back(std::move(entry));
    }
    return selection;
}

std::vector<std::string> RotationMaps(GameFolder& game) {
    if (const std::optional<fs::path>& ini = game.iniFile()) {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(*ini, ec);
        // An ini file that is too large, or whose size cannot be read, is passed over like one
        // without map lists, and the maps found are used.
        if (!ec && size <= kMaxIniBytes) {
            std::ifstream in(*ini, std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
            std::vector<std::string> maps = ReadMapLists(text);
            if (!maps.empty()) return maps;
        }
    }
    std::vector<std::string> maps;
    for (const fs::path& file : game.Packages()) {
        if (FoldCase(PathText(file.extension())) == kMapExtension)
            maps.push_back(PathText(file.filename()));
    }
    return maps;
}

}  // namespace maplens::redirect
