/*
 * Works out which game a system folder belongs to and where that game looks for packages, then
 * answers lookups by name without regard to letter case. The constructor settles the game, its ini
 * and the search paths once. Lookups go through two caches: List keeps each folder's files, and
 * Index builds from them one map of package name to file. Both trust what they hold while
 * generation_ stays the same; after it changes, folders are checked again and the map is rebuilt
 * only if some listing changed. The order of the search paths is their priority throughout.
 */
#include "package/game_packages.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <tuple>

#include "package/package_tables.h"

namespace maplens {
namespace {

// The four bytes an ELF file starts with.
constexpr char kElfMagic[] = {'\x7f', 'E', 'L', 'F'};
constexpr char kEngineFileName[] = "Engine.u";
// Must stay in lower case: it is compared with a folded line.
constexpr std::string_view kPackageSection = "[core.system]";
constexpr std::string_view kPathsKey = "paths";
constexpr std::string_view kCachePathKey = "cachepath";
constexpr std::string_view kDefaultCachePath = "../Cache";

std::string_view Trim(std::string_view text) {
    // The carriage return counts as blank, so lines ending in CR LF need no other care.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Goes through UTF-8 whatever the platform's own narrow encoding is; TextPath is the way back, and
// the two must stay a pair.
std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

std::filesystem::path TextPath(std::string_view text) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// `relative` below `base`, each folder found without regard to case; ".." goes up.
std::filesystem::path ResolveFolder(const std::filesystem::path& base,
                                    const std::filesystem::path& relative) {
    std::filesystem::path folder =
        (relative.is_absolute() ? relative.root_path() : base).lexically_normal();
    // A base such as "Game/System/" has an empty last part. Without this step the first ".." would
    // take off only the slash and stay in System.
    if (!folder.has_filename() && folder != folder.root_path()) folder = folder.parent_path();
    for (const std::filesystem::path& part : relative.relative_path()) {
        if (part == "." || part.empty()) continue;
        if (part == ".." && folder.has_filename()) {
            folder = folder.parent_path();
            continue;
        }
        std::error_code ec;
        // The spelling as given wins if such a folder exists, which also saves listing the parent.
        if (part == ".." || std::filesystem::is_directory(folder / part, ec)) {
            folder /= part;
            continue;
        }
        const std::optional<std::filesystem::path> found =
            FindFileCaseBlind(folder, PathText(part));
        // A part not found is kept as spelt, so a folder the game lacks still gets a path; listing
        // it later just yields no files.
        folder = found ? *found : folder / part;
    }
    return folder;
}

// An executable regular file (for someone) that starts as an ELF file does. A pipe or a
// device of that name is never opened: opening a pipe would wait for a writer.
bool IsNativeProgram(const std::filesystem::path& file) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return false;
    using std::filesystem::perms;
    // One execute bit of the three is enough; whether the current user may run it is not asked.
    if ((status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) ==
        perms::none)
        return false;
    std::ifstream in(file, std::ios::binary);
    char magic[sizeof kElfMagic] = {};
    // A file shorter than the magic fails the read and so counts as no program.
    return in.read(magic, sizeof magic) && std::equal(magic, magic + sizeof magic, kElfMagic);
}

// A missing, unreadable or too large file gives empty text, which the constructor treats like an
// ini without the wanted lines.
std::string ReadSmallFile(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxIniBytes) return std::string();
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Folds ASCII letters only; the bytes of other UTF-8 characters pass unchanged, so "É" and "é"
// stay different. Names used as keys or compared here must be folded on both sides.
std::string FoldCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The order of preference does not depend on the order of the listing: ut2004.exe returns at once,
// while a native UT2004 program and ut2003.exe are only remembered until the folder is done, the
// native one going first.
std::optional<GameProgram> FindGameProgram(const std::filesystem::path& systemFolder) {
    std::optional<GameProgram> ut2003, native;
    std::error_code ec;
    // A folder that cannot be listed ends the loop without an exception, and whatever was found up
    // to then decides.
    for (std::filesystem::directory_iterator it(systemFolder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = FoldCase(PathText(it->path().filename()));
        std::error_code kindError;
        if (name == "ut2004.exe" && it->is_regular_file(kindError)) {
            return GameProgram{GameKind::UT2004, it->path(), false};
        }
        if (name == "ut2003.exe" && !ut2003 && it->is_regular_file(kindError)) {
            ut2003 = GameProgram{GameKind::UT2003, it->path(), false};
        } else if (name.starts_with("ut2004") && !native && IsNativeProgram(it->path())) {
            native = GameProgram{GameKind::UT2004, it->path(), true};
        }
    }
    if (native) return native;
    return ut2003;
}

const char* GameIniName(GameKind kind) {
    return kind == GameKind::UT2004 ? "UT2004.ini" : "UT2003.ini";
}

// The order matters, as an earlier pattern wins when two folders hold a package of the same name.
// The lists are built on first use and live on, so the reference stays valid.
const std::vector<std::string>& DefaultPackagePaths(GameKind kind) {
    static const std::vector<std::string> ut2003 = {
        "../System/*.u",  "../Maps/*.ut2",         "../Textures/*.utx",   "../Sounds/*.uax",
        "../Music/*.umx", "../StaticMeshes/*.usx", "../Animations/*.ukx", "../Saves/*.uvx",
    };
    static const std::vector<std::string> ut2004 = {
        "../System/*.u",  "../Maps/*.ut2",         "../Textures/*.utx",   "../Sounds/*.uax",
        "../Music/*.umx", "../StaticMeshes/*.usx", "../Animations/*.ukx",
    };
    return kind == GameKind::UT2004 ? ut2004 : ut2003;
}

std::vector<std::string> ReadPackagePaths(std::string_view iniText) {
    return ReadCoreSystemValues(iniText, kPathsKey);
}

// Gives the values in the text's order, repeats included and empty ones left out. A section that
// appears twice is read both times.
std::vector<std::string> ReadCoreSystemValues(std::string_view iniText, std::string_view key) {
    const std::string foldedKey = FoldCase(key);
    std::vector<std::string> paths;
    bool inSection = false;
    while (!iniText.empty()) {
        const std::size_t end = iniText.find('\n');
        const std::string_view line = Trim(iniText.substr(0, end));
        // The last line may lack a newline; then everything left is removed, which ends the loop.
        iniText.remove_prefix(end == std::string_view::npos ? iniText.size() : end + 1);
        if (line.starts_with('[')) {
            inSection = FoldCase(line) == kPackageSection;
            continue;
        }
        // Only the first '=' splits the line, so a value may hold more of them. A line such as
        // ";Paths=x" has the key ";paths" and matches nothing.
        const std::size_t equals = line.find('=');
        if (!inSection || equals == std::string_view::npos) continue;
        if (FoldCase(Trim(line.substr(0, equals))) != foldedKey) continue;
        const std::string_view value = Trim(line.substr(equals + 1));
        if (!value.empty()) paths.emplace_back(value);
    }
    return paths;
}

// Finds folders as well as files, which ResolveFolder relies on. Where several names differ only
// in case, the exact spelling wins, then the first one listed.
std::optional<std::filesystem::path> FindFileCaseBlind(const std::filesystem::path& folder,
                                                       std::string_view name) {
    std::error_code ec;
    const std::filesystem::path exact = folder / TextPath(name);
    if (std::filesystem::exists(exact, ec)) return exact;
    const std::string wanted = FoldCase(name);
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (FoldCase(PathText(it->path().filename())) == wanted) return it->path();
    }
    return std::nullopt;
}

GameFolder::GameFolder(std::filesystem::path systemFolder)
    : systemFolder_(std::move(systemFolder)) {
    std::optional<std::filesystem::path> ini;
    // A program found decides the game, and only that game's ini is looked for. Without one the
    // ini decides, UT2003's first; with neither, kind_ keeps its initial value.
    if (const std::optional<GameProgram> program = FindGameProgram(systemFolder_)) {
        kind_ = program->kind;
        ini = FindFileCaseBlind(systemFolder_, GameIniName(kind_));
    } else if (!(ini = FindFileCaseBlind(systemFolder_, GameIniName(GameKind::UT2003)))) {
        ini = FindFileCaseBlind(systemFolder_, GameIniName(GameKind::UT2004));
        if (ini) kind_ = GameKind::UT2004;
    }
    const std::string iniText = ini ? ReadSmallFile(*ini) : std::string();
    std::vector<std::string> lines = ReadPackagePaths(iniText);
    iniFile_ = ini;
    // One Paths line in the ini is enough to replace the whole default list; the two are not
    // merged here.
    if (lines.empty()) lines = DefaultPackagePaths(kind_);
    const std::vector<std::string> cachePaths = ReadCoreSystemValues(iniText, kCachePathKey);
    std::string cachePath = cachePaths.empty() ? std::string(kDefaultCachePath) : cachePaths[0];
    for (char& c : cachePath) {
        if (c == '\\') c = '/';
    }
    cacheFolder_ = ResolveFolder(systemFolder_, TextPath(cachePath));
    paths_ = SearchPaths(lines);
    // Kept apart from paths_ because only FolderForFile falls back on them; Index does not search
    // them.
    usualPaths_ = SearchPaths(DefaultPackagePaths(kind_));
}

// Turns "..\Maps\*.ut2" into the folder Maps beside the system folder, an empty `before` and
// ".ut2" as `after`.
std::vector<GameFolder::SearchPath> GameFolder::SearchPaths(
    const std::vector<std::string>& lines) const {
    std::vector<SearchPath> paths;
    // A line given again adds nothing: the first time it was given finds whatever it holds.
    // Each folder's text is found on disk once, however many lines name it.
    std::map<std::string, std::filesystem::path> folders;
    std::set<std::tuple<std::filesystem::path, std::string, std::string>> seen;
    for (std::string line : lines) {
        // The game writes its paths with Windows separators.
        for (char& c : line) {
            if (c == '\\') c = '/';
        }
        const std::size_t slash = line.rfind('/');
        // Only the pattern is folded, to match the folded file names; the folder keeps its case,
        // which ResolveFolder deals with.
        const std::string pattern =
            FoldCase(slash == std::string::npos ? line : line.substr(slash + 1));
        const std::size_t star = pattern.find('*');
        if (star == std::string::npos) continue;  // names no package
        // A pattern without a slash has no folder text, which resolves to the system folder
        // itself.
        const std::string folderText = slash == std::string::npos ? "" : line.substr(0, slash);
        auto [folder, added] = folders.try_emplace(folderText);
        if (added) folder->second = ResolveFolder(systemFolder_, TextPath(folderText));
        SearchPath path;
        path.folder = folder->second;
        path.before = pattern.substr(0, star);
        path.after = pattern.substr(star + 1);
        if (!seen.emplace(path.folder, path.before, path.after).second) continue;
        paths.push_back(std::move(path));
    }
    return paths;
}

// Tells where a file of this name belongs, not whether it is there: the folder comes from the
// pattern alone and may not exist. The game's own paths are tried before the usual ones.
std::optional<std::filesystem::path> GameFolder::FolderForFile(std::string_view fileName) const {
    const std::string name = FoldCase(fileName);
    for (const std::vector<SearchPath>* paths : {&paths_, &usualPaths_}) {
        for (const SearchPath& path : *paths) {
            // The star stands for at least one character: ".ut2" alone is no map's name.
            if (name.size() > path.before.size() + path.after.size() &&
                name.starts_with(path.before) && name.ends_with(path.after)) {
                return path.folder;
            }
        }
    }
    return std::nullopt;
}

const GameFolder::Files& GameFolder::List(const std::filesystem::path& folder) {
    auto [it, added] = listings_.try_emplace(folder);
    Listing& listing = it->second;
    // Within one generation a folder is looked at once, and later calls do not touch the disk.
    if (!added && listing.checked == generation_) return listing.files;
    std::error_code timeError;
    const std::filesystem::file_time_type time =
        std::filesystem::last_write_time(folder, timeError);
    listing.checked = generation_;
    if (!added && !timeError && time == listing.time) return listing.files;
    // This time was read before the listing starts, so a file added meanwhile leaves the folder
    // with a newer time and the next generation lists it again.
    listing.time = time;
    Files files;
    std::error_code ec;
    for (std::filesystem::directory_iterator entry(folder, ec), end; !ec && entry != end;
         entry.increment(ec)) {
        std::error_code kindError;
        if (!entry->is_regular_file(kindError)) continue;
        // Of two spellings of one name, the first listed is taken.
        files.try_emplace(FoldCase(PathText(entry->path().filename())), entry->path());
    }
    // A folder without a time (one the game lacks) is listed again each generation; only a
    // listing that differs makes the index anew.
    if (added || files != listing.files) {
        listing.files = std::move(files);
        // Counts changes over all folders; Index compares it with the count it was built from.
        ++listed_;
    }
    return listing.files;
}

void GameFolder::Index() {
    if (indexed_ && indexedGeneration_ == generation_) return;
    // All folders are listed before the count is compared, since it is these calls that raise it
    // when something changed.
    for (const SearchPath& path : paths_) List(path.folder);
    indexedGeneration_ = generation_;
    if (indexed_ && indexedListings_ == listed_) return;
    // Every file of each path's folder that fits its pattern is the package its star stands
    // for, unless an earlier path gave that package already: the game takes the first.
    packages_.clear();
    for (const SearchPath& path : paths_) {
        const std::size_t around = path.before.size() + path.after.size();
        for (const auto& [name, file] : List(path.folder)) {
            // The length is tested first so that the two ends cannot overlap and the subtraction
            // below cannot wrap.
            if (name.size() < around || !name.starts_with(path.before) ||
                !name.ends_with(path.after)) {
                continue;
            }
            // With ".ut2" as the end, "dm-foo.ut2" gives the key "dm-foo" (10 - 4 = 6 characters).
            // The extension is gone, so files of different kinds share one set of names.
            packages_.try_emplace(name.substr(path.before.size(), name.size() - around), file);
        }
    }
    indexed_ = true;
    indexedListings_ = listed_;
}

// `name` is the package's name without its extension, in any letter case.
std::optional<std::filesystem::path> GameFolder::FindPackage(std::string_view name) {
    Index();
    const auto found = packages_.find(FoldCase(name));
    if (found == packages_.end()) return std::nullopt;
    return found->second;
}

// Unlike FindPackage, takes the full file name and looks in this one folder, which need not be on
// a search path.
std::optional<std::filesystem::path> GameFolder::FindFile(const std::filesystem::path& folder,
                                                          std::string_view name) {
    const Files& files = List(folder);
    const auto found = files.find(FoldCase(name));
    if (found == files.end()) return std::nullopt;
    return found->second;
}

std::vector<std::filesystem::path> GameFolder::Packages() {
    Index();
    // The copy puts the files in order of their folded names, and lets the loop below move paths
    // out without emptying packages_.
    std::map<std::string, std::filesystem::path> sorted(packages_.begin(), packages_.end());
    std::vector<std::filesystem::path> files;
    files.reserve(sorted.size());
    for (auto& [name, file] : sorted) files.push_back(std::move(file));
    return files;
}

std::vector<std::filesystem::path> GameFolder::SearchFolders() const {
    std::vector<std::filesystem::path> folders;
    for (const SearchPath& path : paths_) {
        // Several patterns may share a folder; it is given once, at the place of its first
        // pattern.
        if (std::find(folders.begin(), folders.end(), path.folder) == folders.end())
            folders.push_back(path.folder);
    }
    return folders;
}

std::optional<std::uint16_t> GameFolder::Version() {
    if (versionRead_) return version_;
    // Set before the attempt, so a missing or unreadable engine package is remembered too and not
    // tried again, even in a later generation.
    versionRead_ = true;
    const Files& files = List(systemFolder_);
    const auto engine = files.find(FoldCase(kEngineFileName));
    if (engine == files.end()) return version_;
    PackageHeader header;
    std::string error;
    if (ReadPackageHeader(engine->second, header, &error)) version_ = header.fileVersion;
    return version_;
}

}  // namespace maplens
