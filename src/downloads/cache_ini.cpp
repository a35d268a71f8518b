/*
 * Turns the text of cache.ini into its `[Cache]` entries in one forward pass. ReadCacheIni cuts a
 * line at a time off the front of its view, tracks whether it stands in the right section and
 * splits at the equals sign, while KeyGuid decides whether the key names a package. A key that
 * fails still yields an entry, with an empty guid, so a caller can report it by its line number.
 */
#include "downloads/cache_ini.h"

#include "package/game_packages.h"

namespace maplens {
namespace {

constexpr std::string_view kCacheSection = "[cache]";
constexpr std::size_t kGuidDigits = 32;
// "-N" after the digits: a number of a few digits.
constexpr std::size_t kMaxSuffixDigits = 9;

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The GUID a key names: its 32 digits, alone or followed by "-N".
std::optional<PackageGuid> KeyGuid(std::string_view key) {
    if (key.size() < kGuidDigits) return std::nullopt;
    const std::string_view suffix = key.substr(kGuidDigits);
    if (!suffix.empty()) {
        // A dash and one to nine digits: `-2` and `-000000001` pass, `-` and `-1234567890` do not.
        if (suffix.size() < 2 || suffix.size() > 1 + kMaxSuffixDigits || suffix[0] != '-')
            return std::nullopt;
        for (const char c : suffix.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
        }
    }
    return ParseGuid(key.substr(0, kGuidDigits));
}

}  // namespace

std::vector<CacheIniLine> ReadCacheIni(std::string_view text) {
    std::vector<CacheIniLine> lines;
    bool inSection = false;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        // On a last line without a break `end` is npos, and npos + 1 wraps to 0: nothing would be
        // removed and the loop would never end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.starts_with('[')) {
            inSection = FoldCase(line) == kCacheSection;
            continue;
        }
        if (!inSection || line.starts_with(';')) continue;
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

}  // namespace maplens
