/*
 * Finds a map's title, author and game type in raw package bytes, then the offsets of its texture
 * data, by matching byte patterns at fixed distances. ReadMapSummary comes first: its
 * textureSearchStart is the s of LocateScreenshotTextures, where nullopt means no search. Both
 * search through FirstAt, where a start past the data finds nothing.
 */
#include "package/reference_scan.h"

#include <optional>
#include <string>
#include <vector>

namespace maplens::reference {
namespace {

using Bytes = std::span<const std::uint8_t>;
using Position = std::optional<std::size_t>;

// The first occurrence of `sequence` at or after p that lies wholly before `end`.
Position FirstAt(Bytes data, std::size_t p, const std::vector<std::uint8_t>& sequence,
                 std::size_t end) {
    // `end` must not exceed data.size(), being the only bound on the reads below. With three bytes
    // to match and `end` 10, the last q tried is 7.
    for (std::size_t q = p; q + sequence.size() <= end; ++q) {
        bool equal = true;
        for (std::size_t i = 0; i < sequence.size() && equal; ++i)
            equal = data[q + i] == sequence[i];
        if (equal) return q;
    }
    return std::nullopt;
}

Position First(Bytes data, std::size_t p, const std::vector<std::uint8_t>& sequence) {
    return FirstAt(data, p, sequence, data.size());
}

std::vector<std::uint8_t> Text(std::string_view text) {
    return {text.begin(), text.end()};
}

std::string Trim(std::string text) {
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string Clean(Bytes data, std::size_t begin, std::size_t end) {
    std::string text;
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint8_t b = data[i];
        // A byte below 32 before the title goes away in the trim; one inside the text stays as a
        // space.
        text.push_back(b < 32 || b > 129 ? ' ' : static_cast<char>(b));
    }
    return Trim(text);
}

}  // namespace

SummaryResult ReadMapSummary(Bytes data, std::string_view fileName) {
    SummaryResult result;
    // Every return passes through here, so a package without a readable summary can still get a
    // type: "ctf-b.ut2" gives CTFGame. A type read from the data is kept.
    auto stepD = [&] {
        if (result.summary.gameType.empty() && fileName.size() >= 2) {
            std::string two(fileName.substr(0, 2));
            for (char& c : two) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (two == "DM") result.summary.gameType = "DeathMatch";
            if (two == "CT") result.summary.gameType = "CTFGame";
            if (two == "BR") result.summary.gameType = "BombingRun";
            if (two == "DO") result.summary.gameType = "DoubleDom";
        }
        return result;
    };

    // Step A.
    std::size_t p = 0;
    int failures = 0;
    std::size_t first = 0;
    std::size_t h = 0;
    const std::vector<std::uint8_t> run(8, 0xFF);
    for (;;) {
        const Position found = First(data, p, run);
        if (!found) {
            result.textureSearchStart = 0;
            return stepD();
        }
        h = *found;
        if (h + 22 < data.size() && data[h + 22] == 0x5D) break;
        failures += 1;
        if (failures == 1) first = h;
        // The 29th rejection falls back to the first run, without its 0x5D. If the runs give out
        // sooner, `first` goes unused.
        if (failures == 29) {
            h = first;
            break;
        }
        // A run rejected at 100 resumes at 122 for the first 14 failures, and at 10100 after that.
        p = failures <= 14 ? h + 22 : h + 10000;
    }

    // Step B.
    const std::size_t f = h + 24;
    if (f + 1 >= data.size() || f + 2 >= data.size() || data[f + 1] < 32 || data[f + 2] < 32) {
        result.textureSearchStart = 0;
        return stepD();
    }
    const Position zero = First(data, f, {0});
    if (!zero) {
        result.textureSearchStart = std::nullopt;
        return stepD();
    }
    const std::size_t n = *zero;
    const std::size_t d = n - f;
    result.textureSearchStart = n;
    // The texture start is already set, so a refused title length does not stop the texture
    // search.
    if (d == 0 || d >= 64) return stepD();

    // Step C.
    const std::size_t windowEnd = std::min(data.size(), f + 1024);
    result.summary.title = Clean(data, f, n);
    const std::size_t a = n + 4;
    std::size_t m = windowEnd;
    if (a < windowEnd) {
        const Position authorEnd = FirstAt(data, a, {0}, windowEnd);
        m = authorEnd ? *authorEnd : windowEnd;
        result.summary.author = Clean(data, a, m);
    }
    // List order decides, not position: a later "XGame." wins over an earlier "xgame.".
    for (std::string_view prefix : {"XGame.", "XGAME.", "Xgame.", "xGame.", "xgame.", "Freeze."}) {
        const Position g = FirstAt(data, m, Text(prefix), windowEnd);
        if (!g) continue;
        const Position textEnd = FirstAt(data, *g, {0}, windowEnd);
        const std::size_t e = textEnd ? *textEnd : windowEnd;
        std::string text(reinterpret_cast<const char*>(data.data()) + *g, e - *g);
        // Seven characters go whatever the prefix: "XGame.xDeathMatch" gives DeathMatch,
        // "Freeze.Foo" gives Foo. Shorter text leaves the type to stepD.
        result.summary.gameType = text.size() > 7 ? Trim(text.substr(7)) : std::string();
        break;
    }
    return stepD();
}

// The first pass that yields offsets ends the search, so formats never mix. `offsets` must come in
// empty: it is not cleared here, and old entries would stop the search after pass 1.
void LocateScreenshotTextures(Bytes data, std::optional<std::size_t> s, TextureFormat& format,
                              TextureOffsets& offsets) {
    format = TextureFormat::None;
    if (!s) return;
    const std::vector<std::uint8_t> dxt1Size = {0x40, 0x80, 0x08};
    const std::vector<std::uint8_t> blockSize = {0x00, 0x40, 0x80, 0x10};
    const std::vector<std::uint8_t> pixelSize = {0x00, 0x40, 0x80, 0x40};
    const std::vector<std::uint8_t> levelTail = {0x00, 0x02, 0x00, 0x00, 0x00, 0x01};
    const std::vector<std::uint8_t> lastLevelTail = {0x01, 0x00, 0x00, 0x00, 0x01,
                                                     0x00, 0x00, 0x00, 0x00, 0x00};
    const std::vector<std::uint8_t> nextLevel = {0x00, 0x40, 0x80, 0x10};

    // Pass 1.
    std::size_t from = *s + 1;
    Position e;
    for (;;) {
        const Position found = First(data, from, dxt1Size);
        if (!found) break;
        const std::size_t k = *found;
        if (!(data[k - 1] == 0 || data[k - 1] == 1 || data[k - 1] == 2)) {
            from = k + 1;
            continue;
        }
        // An end left by an earlier candidate is used again unless k has passed it, even if nearer
        // than k + 65000: with e at 70000, k = 2000 measures 68000.
        if (!e || k > *e) e = First(data, k + 65000, lastLevelTail);
        if (!e) {
            from = k + 1;
            continue;
        }
        // The distance 65539 is accepted only through this second search. If it fails, e is empty
        // and the next candidate searches afresh.
        if (*e - k != 87544 && *e - k != 65541) e = First(data, k + 65000, levelTail);
        if (e && (*e - k == 87544 || *e - k == 65541 || *e - k == 65539)) {
            offsets.push_back(k + 3);
            format = TextureFormat::Dxt1;
            from = *e + 1;
        } else {
            from = k + 1;
        }
    }
    if (!offsets.empty()) return;

    // Pass 2.
    from = *s + 1;
    e.reset();
    for (;;) {
        const Position found = First(data, from, blockSize);
        if (!found) break;
        const std::size_t k = *found;
        if (!e || k > *e) e = First(data, k + 174000, lastLevelTail);
        if (!e) {
            from = k + 1;
            continue;
        }
        // Only one distance counts, with no second signature to try: k = 1000 needs its end at
        // 175946.
        if (*e - k == 174946) {
            offsets.push_back(k + 4);
            format = TextureFormat::Blocks16;
            from = *e + 1;
        } else {
            from = k + 1;
        }
    }
    if (!offsets.empty()) return;

    // Pass 3.
    from = *s + 1;
    e.reset();
    for (;;) {
        const Position found = First(data, from, pixelSize);
        if (!found) break;
        const std::size_t k = *found;
        if (!e || k > *e) e = First(data, k + 524000, nextLevel);
        // Unlike in the passes above, an empty e does not drop the candidate yet: the level tail
        // is still tried.
        if (!e || (*e - k != 524305 && *e - k != 524292)) e = First(data, k + 524000, levelTail);
        if (e && (*e - k == 524305 || *e - k == 524292)) {
            offsets.push_back(k + 4);
            format = TextureFormat::Rgba32;
            from = *e + 1;
        } else {
            from = k + 1;
        }
    }
}

}  // namespace maplens::reference
