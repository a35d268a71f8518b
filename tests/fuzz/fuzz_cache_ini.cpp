// libFuzzer target over the cache.ini reader: any text gives entries whose keys and names are
// trimmed pieces of one line each, in the order of their lines, whose GUID is there exactly when
// the key is 32 hexadecimal digits, alone or with "-N", and reads as those digits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "downloads/cache_ini.h"
#include "package/game_packages.h"

namespace {

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool Trimmed(std::string_view text) {
    return text.empty() || (!Blank(text.front()) && !Blank(text.back()));
}

bool Hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The key's form, checked the slow way.
bool IsGuidKey(std::string_view key) {
    if (key.size() < 32) return false;
    for (std::size_t i = 0; i < 32; ++i) {
        if (!Hex(key[i])) return false;
    }
    if (key.size() == 32) return true;
    if (key[32] != '-' || key.size() < 34 || key.size() > 42) return false;
    for (std::size_t i = 33; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t lines = 1;
    for (const char c : text) lines += c == '\n';
    std::size_t previous = 0, bytes = 0;
    for (const maplens::CacheIniLine& entry : maplens::ReadCacheIni(text)) {
        if (entry.line <= previous || entry.line > lines) __builtin_trap();
        previous = entry.line;
        for (const std::string* part : {&entry.key, &entry.name}) {
            if (part->find('\n') != std::string::npos || !Trimmed(*part)) __builtin_trap();
        }
        if (entry.key.find('=') != std::string::npos) __builtin_trap();
        if (entry.guid.has_value() != IsGuidKey(entry.key)) __builtin_trap();
        if (entry.guid && maplens::FoldCase(maplens::GuidText(*entry.guid)) !=
                              maplens::FoldCase(entry.key.substr(0, 32)))
            __builtin_trap();
        bytes += entry.key.size() + entry.name.size();
    }
    // What the entries hold comes from the text, each byte once.
    if (bytes > size) __builtin_trap();
    return 0;
}
