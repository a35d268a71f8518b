/*
 * Looks values up by scanning the registry text from the top, line by line, without building a
 * tree of keys. FindWineGameFolder chooses the key; FindWineRegistryString follows which key the
 * scan is in and passes its value lines to ReadValueLine. Names and data go through Unescape, so
 * names are compared in decoded form. The input is only viewed, never changed, while results are
 * strings of their own.
 */
#include "platform/wine_registry.h"

#include <algorithm>

namespace maplens::platform {
namespace {

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";
// Single backslashes once compiled, because keys are compared after unescaping. The last one lets
// the game's name be appended directly.
constexpr std::string_view kAppsKey = "Software\\Unreal Technology\\Installed Apps\\";
constexpr std::string_view kAppsKey32 =
    "Software\\Wow6432Node\\Unreal Technology\\Installed Apps\\";
constexpr std::string_view kFolderValue = "Folder";

// The -1 also serves as the test for "not a hex digit".
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char16_t CEscape(char c) {
    switch (c) {
        case 'a':
            return u'\a';
        case 'b':
            return u'\b';
        case 'e':
            return 0x1B;
        case 'f':
            return u'\f';
        case 'n':
            return u'\n';
        case 'r':
            return u'\r';
        case 't':
            return u'\t';
        case 'v':
            return u'\v';
        default:
            return static_cast<unsigned char>(c);  // \\, \", \] and any other: itself
    }
}

// One character of unescaped text from `pos` on: a UTF-8 sequence, or a single byte taken as its
// Latin-1 character when it starts no valid sequence.
void AppendPlain(std::string_view line, std::size_t& pos, std::u16string& out) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(line[i]); };
    const unsigned lead = byte(pos);
    // C0, C1 and F5 to FF start no valid UTF-8 sequence, nor does a continuation byte, so they
    // count as single bytes.
    const int length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 1;
    if (length > 1 && pos + length <= line.size()) {
        // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
        char32_t code = lead & (0x7F >> length);
        bool valid = true;
        for (int i = 1; i < length; ++i) {
            const unsigned next = byte(pos + i);
            valid = valid && (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // A code below the smallest for its length is an overlong form; it is refused, as are
        // surrogates and codes past 0x10FFFF.
        const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (valid && code >= smallest && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
            // Above 0xFFFF a surrogate pair is needed: 0x1F600 less 0x10000 is 0xF600, which gives
            // 0xD83D and 0xDE00.
            if (code >= 0x10000) {
                code -= 0x10000;
                out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
                out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
            } else {
                out.push_back(static_cast<char16_t>(code));
            }
            pos += length;
            return;
        }
    }
    // Only one byte is used up, so the bytes after it are tried afresh, and the caller's loop
    // still moves on.
    out.push_back(static_cast<char16_t>(lead));
    ++pos;
}

// Decodes escaped text from `pos` up to the unescaped `end` character, leaving `pos` after it.
// No value when the line ends first.
std::optional<std::u16string> Unescape(std::string_view line, std::size_t& pos, char end) {
    std::u16string out;
    while (pos < line.size()) {
        const char c = line[pos];
        // Only an unescaped end character gets here; an escaped one is consumed together with its
        // backslash below.
        if (c == end) {
            ++pos;
            return out;
        }
        if (c != '\\') {
            AppendPlain(line, pos, out);
            continue;
        }
        if (++pos >= line.size()) return std::nullopt;
        const char escaped = line[pos];
        // Without a hex digit after it, the x is taken as a plain letter by the last branch.
        if (escaped == 'x' && pos + 1 < line.size() && HexValue(line[pos + 1]) >= 0) {
            unsigned code = 0;
            int digits = 0;
            // Stops after four digits, so the value fits one UTF-16 unit and a fifth digit is
            // ordinary text. Characters past 0xFFFF take two escapes, one for each surrogate.
            for (++pos; digits < 4 && pos < line.size() && HexValue(line[pos]) >= 0; ++digits)
                code = code * 16 + static_cast<unsigned>(HexValue(line[pos++]));
            out.push_back(static_cast<char16_t>(code));
        } else if (escaped >= '0' && escaped <= '7') {
            // `\101` gives 1 * 64 + 0 * 8 + 1 = 65, the letter A.
            unsigned code = 0;
            for (int digits = 0;
                 digits < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7'; ++digits)
                code = code * 8 + static_cast<unsigned>(line[pos++] - '0');
            out.push_back(static_cast<char16_t>(code));
        } else {
            out.push_back(CEscape(escaped));
            ++pos;
        }
    }
    return std::nullopt;
}

// Registry names match without regard to the case of ASCII letters.
bool SameName(const std::u16string& name, std::string_view wanted) {
    // UTF-16 units are counted against bytes, which agrees for the ASCII names looked up here.
    if (name.size() != wanted.size()) return false;
    const auto lower = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (lower(name[i]) != lower(static_cast<unsigned char>(wanted[i]))) return false;
    }
    return true;
}

// Calls `visit(line)` for each line of `file` (without its line end) until it returns false.
template <typename Visit>
void ForEachLine(std::string_view file, Visit visit) {
    std::size_t pos = 0;
    while (pos < file.size()) {
        std::size_t end = file.find('\n', pos);
        if (end == std::string_view::npos) end = file.size();
        std::string_view line = file.substr(pos, end - pos);
        // Takes files with Windows line ends too.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!visit(line)) return;
        pos = end + 1;
    }
}

// The data of a value line `"Name"=...` when its name is `valueName`: set to the string, or to
// no value for a value of another type or broken text. False when the line is another value.
bool ReadValueLine(std::string_view line, std::string_view valueName,
                   std::optional<std::u16string>& data) {
    std::size_t pos = 1;  // after the opening quote
    const std::optional<std::u16string> name = Unescape(line, pos, '"');
    // A name with broken text counts as another value, so the search goes on.
    if (!name || !SameName(*name, valueName)) return false;
    // From here on the name has matched: the result is true even without usable data, which ends
    // the caller's search.
    data.reset();
    if (pos >= line.size() || line[pos] != '=') return true;
    std::string_view rest = line.substr(pos + 1);
    if (rest.starts_with("str(2):")) rest.remove_prefix(7);  // REG_EXPAND_SZ
    if (!rest.starts_with('"')) return true;                 // a number or bytes, not a string
    std::size_t at = 1;
    data = Unescape(rest, at, '"');
    return true;
}

}  // namespace

bool IsWineRegistry(std::string_view file) {
    if (!file.starts_with(kHeader)) return false;
    const std::string_view rest = file.substr(kHeader.size());
    // The header must fill its line, so that "Version 20" does not pass as "Version 2".
    return rest.empty() || rest.front() == '\n' || rest.front() == '\r';
}

bool IsWin64Registry(std::string_view file) {
    bool win64 = false;
    ForEachLine(file, [&](std::string_view line) {
        // The architecture line counts only before the first key, so the scan stops there.
        if (line.starts_with('[')) return false;
        if (line == "#arch=win64") win64 = true;
        return true;
    });
    return win64;
}

std::optional<std::u16string> FindWineRegistryString(std::string_view file,
                                                     std::string_view keyPath,
                                                     std::string_view valueName) {
    if (!IsWineRegistry(file)) return std::nullopt;
    std::optional<std::u16string> result;
    bool inKey = false;
    ForEachLine(file, [&](std::string_view line) {
        if (line.starts_with('[')) {
            if (inKey) return false;  // the key ended without the value
            std::size_t pos = 1;
            const std::optional<std::u16string> key = Unescape(line, pos, ']');
            // A key line with broken text matches nothing, and its values are passed over.
            inKey = key && SameName(*key, keyPath);
            return true;
        }
        // Stops at the first value of that name, whether or not it held a string.
        if (inKey && line.starts_with('"') && ReadValueLine(line, valueName, result)) return false;
        return true;
    });
    return result;
}

std::optional<std::u16string> FindWineGameFolder(std::string_view file, std::string_view game) {
    if (IsWin64Registry(file)) {
        const std::string key32 = std::string(kAppsKey32) + std::string(game);
        // An entry that is missing or is no string falls through to the plain key; an empty string
        // counts as found and is returned.
        if (auto folder = FindWineRegistryString(file, key32, kFolderValue)) return folder;
    }
    const std::string key = std::string(kAppsKey) + std::string(game);
    return FindWineRegistryString(file, key, kFolderValue);
}

}  // namespace maplens::platform
