/*
 * Matches the lines of cache.ini against the `.uxx` files that lie beside it and gives each line
 * an entry that is either sound or carries a problem and its reason. ReadDownloadCache drives
 * this: it reads the ini text up to a limit, parses it, lists the folder once, then finds each
 * line's file and compares the GUID in the package header with the one in the key. Names are
 * compared in folded case throughout. A failure stays with its own entry, so one bad line does not
 * stop the rest, and FindEntry later passes over entries with a problem.
 */
#include "downloads/download_cache.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "install/game_install.h"
#include "platform/files.h"

namespace maplens {
namespace {

constexpr std::string_view kCacheSection = "[cache]";
constexpr std::string_view kCacheExtension = ".uxx";
constexpr std::size_t kGuidDigits = 32;
// "-N" after the digits: a number of a few digits.
constexpr std::size_t kMaxSuffixDigits = 9;

struct TypeOfExtension {
    std::string_view extension;
    const char* type;
};
// Extensions are in lower case because they are compared with folded names. The leading dot keeps
// them apart, so that `.u` does not match `x.ut2` and the order of the rows does not matter.
constexpr TypeOfExtension kTypes[] = {
    {".ut2", "map"},           {".u", "code"},         {".utx", "textures"},
    {".uax", "sounds"},        {".umx", "music"},      {".ogg", "music"},
    {".usx", "static meshes"}, {".ukx", "animations"}, {".int", "texts"},
};

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Going through char8_t makes the path take the bytes as UTF-8 on each platform; a plain char
// string would be read in the platform's own narrow encoding.
std::filesystem::path TextPath(std::string_view text) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// The GUID a key names: its 32 digits, alone or followed by "-N".
std::optional<PackageGuid> KeyGuid(std::string_view key) {
    if (key.size() < kGuidDigits) return std::nullopt;
    const std::string_view suffix = key.substr(kGuidDigits);
    if (!suffix.empty()) {
        // The limit counts the dash: at most 1 + 9 characters, so `-12` is accepted, while a lone
        // `-` or ten digits make the whole key no GUID.
        if (suffix.size() < 2 || suffix.size() > 1 + kMaxSuffixDigits || suffix[0] != '-')
            return std::nullopt;
        for (const char c : suffix.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
        }
    }
    return ParseGuid(key.substr(0, kGuidDigits));
}

// A name for a report: the bytes as they are, or escaped where they are no text.
std::string Shown(std::string_view name) {
    std::string shown;
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up would be negative, pass the test below 0x20 and
        // give a wrong index into kDigits. As unsigned they are left as they are, which keeps
        // UTF-8 names whole; byte 0x1B becomes `\x1B`.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += kDigits[byte >> 4];
            shown += kDigits[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown;
}

// cache.ini's text, at most kMaxCacheIniBytes of it; false when it cannot be read.
bool ReadIniText(const std::filesystem::path& folder, std::string* text, bool* cut) {
    QByteArray bytes;
    const QString path = platform::FromFileSystemPath(folder / kCacheIniName);
    // The ini may be spelled in another letter case on a case-sensitive file system. When the
    // search finds nothing, the plain name is tried, and its failure to open is what makes this
    // return false.
    const QString found = platform::FindFileIgnoringCase(platform::FromFileSystemPath(folder),
                                                         QString::fromLatin1(kCacheIniName));
    // One byte more than the limit is asked for, so that a file of exactly 16 MiB can be told from
    // a larger one: only the latter gives more than kMaxCacheIniBytes and sets `cut`.
    if (!platform::ReadRegularFile(found.isEmpty() ? path : found,
                                   static_cast<qint64>(kMaxCacheIniBytes) + 1, &bytes)) {
        return false;
    }
    *cut = bytes.size() > static_cast<qsizetype>(kMaxCacheIniBytes);
    if (*cut) bytes.truncate(static_cast<qsizetype>(kMaxCacheIniBytes));
    *text = bytes.toStdString();
    return true;
}

}  // namespace

std::vector<CacheIniLine> ReadCacheIni(std::string_view text) {
    std::vector<CacheIniLine> lines;
    bool inSection = false;
    std::size_t number = 0;
    while (!text.empty()) {
        // Counted before anything is skipped, so blank lines, comments and other sections are
        // included and the number matches what a text editor shows.
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        // The npos case is needed: npos + 1 would wrap to 0, remove nothing and repeat the last
        // line forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.starts_with('[')) {
            // The whole trimmed line must be the header, so `[CACHE]` opens the section and
            // `[Cache] x` closes it. A second `[Cache]` further down opens it again.
            inSection = FoldCase(line) == kCacheSection;
            continue;
        }
        if (!inSection || line.starts_with(';')) continue;
        // The first equals sign splits the line, so a later one belongs to the real name:
        // `K=a=b.utx` gives the name `a=b.utx`.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        CacheIniLine entry;
        entry.line = number;
        entry.key = std::string(Trim(line.substr(0, equals)));
        entry.name = std::string(Trim(line.substr(equals + 1)));
        entry.guid = KeyGuid(entry.key);
        lines.push_back(std::move(entry));
    }
    return lines;
}

const char* CacheProblemName(CacheProblem problem) {
    switch (problem) {
        case CacheProblem::None:
            return "";
        case CacheProblem::Refused:
            return "refused";
        case CacheProblem::MissingFile:
            return "missing-file";
        case CacheProblem::NotAFile:
            return "not-a-file";
        case CacheProblem::Unreadable:
            return "unreadable";
        case CacheProblem::GuidDiffers:
            return "guid-differs";
    }
    return "";
}

const char* DownloadType(std::string_view name) {
    const std::string folded = FoldCase(name);
    for (const TypeOfExtension& type : kTypes) {
        // The name must be longer than the extension: `.ut2` alone has no base name and counts as
        // "other".
        if (folded.size() > type.extension.size() && folded.ends_with(type.extension))
            return type.type;
    }
    return "other";
}

bool CacheEntry::IsMap() const {
    return std::string_view(DownloadType(name)) == "map";
}

DownloadCache ReadDownloadCache(const std::filesystem::path& folder) {
    DownloadCache cache;
    cache.folder = folder;
    std::string text;
    bool cut = false;
    // Not fatal: `text` stays empty, so there are no entries, but the folder is still listed and
    // its `.uxx` files end up in `unnamed`.
    if (!ReadIniText(folder, &text, &cut)) {
        cache.problems.push_back("the cache has no cache.ini that can be read");
    } else if (cut) {
        cache.problems.push_back("cache.ini is larger than " +
                                 std::to_string(kMaxCacheIniBytes >> 20) +
                                 " MiB; the rest is not read");
    }
    const std::vector<CacheIniLine> lines = ReadCacheIni(text);

    // The folder's `.uxx` files by their names in lower case; links and other files apart.
    QStringList links;
    const QStringList names =
        platform::RegularFileNames(platform::FromFileSystemPath(folder), &links);
    std::unordered_map<std::string, std::string> files;  // folded name -> name as listed
    for (const QString& name : names) {
        const std::string text8 = name.toStdString();
        // Where two listed names differ only in letter case, try_emplace keeps the one listed
        // first.
        const std::string folded = FoldCase(text8);
        if (folded.ends_with(kCacheExtension)) files.try_emplace(folded, text8);
    }
    std::unordered_set<std::string> linked;
    for (const QString& name : links) linked.insert(FoldCase(name.toStdString()));

    // Folded names of the files that some line claims. What is left over at the end becomes
    // `unnamed`.
    std::unordered_set<std::string> named;
    cache.entries.reserve(lines.size());
    for (const CacheIniLine& line : lines) {
        CacheEntry entry;
        entry.key = line.key;
        entry.name = line.name;
        if (!line.guid) {
            entry.problem = CacheProblem::Refused;
            entry.reason = "line " + std::to_string(line.line) + ": the key " + Shown(line.key) +
                           " is no GUID";
            cache.entries.push_back(std::move(entry));
            continue;
        }
        // The file of the key, else of its 32 digits alone.
        const std::string byKey = FoldCase(line.key) + std::string(kCacheExtension);
        // For a key with `-2`, the file with the suffix is tried first, then the one of the bare
        // digits. Without a suffix both candidates name the same file.
        const std::string byGuid = FoldCase(GuidText(*line.guid)) + std::string(kCacheExtension);
        std::string found;
        for (const std::string& candidate : {byKey, byGuid}) {
            if (const auto it = files.find(candidate); it != files.end()) {
                found = candidate;
                entry.fileName = it->second;
                break;
            }
        }
        // Done before the real name is checked, so that a file whose line is refused for its name
        // is not also listed as one that no line names.
        if (!found.empty()) named.insert(found);
        // The real name later becomes the name under which the file is installed, so it is checked
        // before the package is opened. A refused entry keeps `fileName`, but its `file` stays
        // empty.
        if (!IsPlainFileName(line.name)) {
            entry.problem = CacheProblem::Refused;
            entry.reason = "line " + std::to_string(line.line) + ": the name " + Shown(line.name) +
                           " is no plain file name";
        } else if (found.empty()) {
            const bool isLink = linked.count(byKey) != 0 || linked.count(byGuid) != 0;
            std::error_code ec;
            // The key found no regular file, but something else may bear its name, such as a
            // directory. symlink_status looks at the link itself rather than its target, and with
            // `ec` an error does not throw but counts as not existing, which gives MissingFile.
            const bool other = std::filesystem::exists(
                std::filesystem::symlink_status(folder / TextPath(line.key + ".uxx"), ec));
            entry.problem = isLink || other ? CacheProblem::NotAFile : CacheProblem::MissingFile;
            // A link usually makes `other` true as well, so it is tested first to get its own
            // wording.
            entry.reason = isLink  ? "its file is a symbolic link, which is not followed"
                           : other ? "its file is no regular file"
                                   : "its file " + line.key + ".uxx is missing";
        } else {
            // Set before the header is read, so entries that turn out Unreadable or GuidDiffers
            // have a path too. A filled `file` is therefore no sign of a sound entry; `problem`
            // must be None.
            entry.file = folder / TextPath(entry.fileName);
            PackageHeader header;
            std::string error;
            if (!ReadPackageHeader(entry.file, header, &error)) {
                entry.problem = CacheProblem::Unreadable;
                entry.reason = error;
            } else if (!header.guid) {
                entry.problem = CacheProblem::Unreadable;
                entry.reason = "its header holds no GUID";
            } else {
                // Kept even when it differs from the key's, so the entry tells what the file
                // really holds.
                entry.guid = header.guid;
                if (*header.guid != *line.guid) {
                    entry.problem = CacheProblem::GuidDiffers;
                    entry.reason = "its package's GUID is " + GuidText(*header.guid);
                }
            }
        }
        cache.entries.push_back(std::move(entry));
    }
    for (const QString& name : names) {
        const std::string text8 = name.toStdString();
        const std::string folded = FoldCase(text8);
        if (folded.ends_with(kCacheExtension) && named.count(folded) == 0)
            cache.unnamed.push_back(text8);
    }
    return cache;
}

// The pointer leads into `cache.entries` and is valid only while that cache lives and its entries
// are not changed.
const CacheEntry* FindEntry(const DownloadCache& cache, std::string_view name) {
    const std::string wanted = FoldCase(name);
    for (const CacheEntry& entry : cache.entries) {
        if (entry.problem == CacheProblem::None && FoldCase(entry.name) == wanted) return &entry;
    }
    return nullptr;
}

std::vector<std::filesystem::path> DownloadCacheFolders(const GameFolder& game,
                                                        const std::filesystem::path& home) {
    // Both paths are normalized because path equality compares text: `/a/./b` and `/a/b` would
    // otherwise be listed as two folders. The game's folder is listed whether or not it exists;
    // the per-user one must be a directory.
    std::vector<std::filesystem::path> folders = {game.CacheFolder().lexically_normal()};
    if (!home.empty()) {
        std::error_code ec;
        const std::filesystem::path own = (home / ".ut2004" / "Cache").lexically_normal();
        if (std::filesystem::is_directory(own, ec) &&
            std::find(folders.begin(), folders.end(), own) == folders.end()) {
            folders.push_back(own);
        }
    }
    return folders;
}

}  // namespace maplens
