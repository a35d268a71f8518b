#include "package_scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <system_error>

#include "signature_search.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define MAPLENS_HAVE_AVX2_DISPATCH 1
#endif

namespace maplens {
namespace {

using Bytes = std::span<const std::uint8_t>;

// --- Summary ---------------------------------------------------------------------------------

// Eight 0xFF bytes open the run of properties that holds the map's texts.
constexpr std::array<std::uint8_t, 8> kMarkerRun = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::size_t kAcceptOffset = 22;   // info byte of a string property with a one-byte size
constexpr std::uint8_t kAcceptByte = 0x5D;  // "]"
constexpr std::size_t kTitleOffset = 24;    // the title's length byte, the first byte taken
constexpr int kRunsExamined = 29;           // the 29th rejected run is taken all the same
constexpr int kNearRetries = 14;            // after these, the search skips ahead
constexpr std::size_t kFarSkip = 10000;
constexpr std::size_t kMaxTitleField = 64;  // the title's zero byte lies closer than this
constexpr std::size_t kWindow = 1024;       // author and game type lie within this from the title
constexpr std::size_t kAuthorGap = 4;       // zero byte, then the next property's three bytes
constexpr std::size_t kGameTypeDrop = 7;    // "XGame.x" and the like

// Tried in this order; the first that occurs at all wins.
constexpr std::array<std::string_view, 6> kGameTypePrefixes = {"XGame.", "XGAME.", "Xgame.",
                                                               "xGame.", "xgame.", "Freeze."};

struct FileNameGameType {
    std::string_view prefix;
    std::string_view gameType;
};
constexpr std::array<FileNameGameType, 4> kFileNameGameTypes = {{
    {"DM", "DeathMatch"},
    {"CT", "CTFGame"},
    {"BR", "BombingRun"},
    {"DO", "DoubleDom"},
}};

std::size_t FindByte(Bytes data, std::size_t from, std::size_t end, std::uint8_t value) {
    if (from >= end) return kNotFound;
    const void* hit = std::memchr(data.data() + from, value, end - from);
    return hit == nullptr
               ? kNotFound
               : static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data.data());
}

std::string TakeBytes(Bytes data, std::size_t begin, std::size_t end) {
    return std::string(reinterpret_cast<const char*>(data.data()) + begin, end - begin);
}

std::string TrimBlanks(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) return {};
    const std::size_t end = text.find_last_not_of(' ');
    return std::string(text.substr(begin, end - begin + 1));
}

// Step A: the position of the accepted marker run, or kNotFound.
std::size_t FindMarkerRun(Bytes data, const PageMap* pages) {
    SignatureFinder runs(data, kMarkerRun, pages);
    std::size_t p = 0;
    int failures = 0;
    std::size_t first = kNotFound;
    for (;;) {
        const std::size_t h = runs.Find(p);
        if (h == kNotFound) return kNotFound;
        // A test byte past the end of the data does not match.
        if (h + kAcceptOffset < data.size() && data[h + kAcceptOffset] == kAcceptByte) return h;
        ++failures;
        if (failures == 1) first = h;
        if (failures == kRunsExamined) return first;
        p = h + (failures <= kNearRetries ? kAcceptOffset : kFarSkip);
    }
}

// Step C3 and C4: the game type named in the window after the author.
std::string ReadGameType(Bytes data, std::size_t from, std::size_t windowEnd) {
    const Bytes window = data.first(windowEnd);
    for (std::string_view prefix : kGameTypePrefixes) {
        SignatureFinder finder(
            window, {reinterpret_cast<const std::uint8_t*>(prefix.data()), prefix.size()});
        const std::size_t g = finder.Find(from);
        if (g == kNotFound) continue;
        std::size_t e = FindByte(data, g, windowEnd, 0);
        if (e == kNotFound) e = windowEnd;  // no zero byte: the text ends with the window
        if (e - g <= kGameTypeDrop) return {};
        return TrimBlanks(std::string_view(
            reinterpret_cast<const char*>(data.data()) + g + kGameTypeDrop, e - g - kGameTypeDrop));
    }
    return {};
}

std::string GameTypeFromFileName(std::string_view fileName) {
    if (fileName.size() < 2) return {};
    std::string firstTwo(fileName.substr(0, 2));
    for (char& c : firstTwo) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    for (const FileNameGameType& row : kFileNameGameTypes) {
        if (firstTwo == row.prefix) return std::string(row.gameType);
    }
    return {};
}

// --- Screenshots -------------------------------------------------------------------------------

// The byte count 65536 of a DXT1 top level.
constexpr std::array<std::uint8_t, 3> kDxt1Size = {0x40, 0x80, 0x08};
// The leading number's top byte, then the byte count 131072: the top level of 16-byte blocks,
// and also the next level's record behind a top level of 4 bytes a pixel (256x128, 4 bytes a
// pixel), where it is the next-level signature.
constexpr std::array<std::uint8_t, 4> kBlockSize = {0x00, 0x40, 0x80, 0x10};
// The leading number's top byte, then the byte count 524288 (4 bytes per pixel).
constexpr std::array<std::uint8_t, 4> kPixelSize = {0x00, 0x40, 0x80, 0x40};
// Width 512 and the first two bytes of height 256: the end of a top level's record.
constexpr std::array<std::uint8_t, 6> kLevelTail = {0x00, 0x02, 0x00, 0x00, 0x00, 0x01};
// Width 1, height 1 and the two zero bytes: the end of the 1x1 level's record.
constexpr std::array<std::uint8_t, 10> kLastLevelTail = {0x01, 0x00, 0x00, 0x00, 0x01,
                                                         0x00, 0x00, 0x00, 0x00, 0x00};

// DXT1: the level tail follows 3 count bytes and 65536 pixel bytes; the last-level tail ends the
// complete chain of 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 8 + 8 + 8 bytes.
constexpr std::size_t kDxt1SearchAhead = 65000;
constexpr std::size_t kDxt1Chain = 87544;
constexpr std::size_t kDxt1TopAlt = 65541;
constexpr std::size_t kDxt1Top = 65539;
constexpr std::size_t kDxt1PixelsAt = 3;
constexpr std::uint8_t kDxt1MaxLeadByte = 2;

// 16-byte blocks: the last-level tail ends the chain of 131072 + 32768 + ... + 16 bytes.
constexpr std::size_t kBlocksSearchAhead = 174000;
constexpr std::size_t kBlocksChain = 174946;
constexpr std::size_t kBlocksPixelsAt = 4;

// 4 bytes per pixel: the level tail right behind the 524288 pixel bytes, or the next level's
// record 13 bytes further on.
constexpr std::size_t kPixelsSearchAhead = 524000;
constexpr std::size_t kPixelsNextLevel = 524305;
constexpr std::size_t kPixelsTop = 524292;
constexpr std::size_t kPixelsPixelsAt = 4;

// Passes of the screenshot search. Every search asks ForwardSearch, whose kept answers make a
// whole pass one walk over the data; the searches are shared by the passes, so that what one
// pass found missing (the block size signature is also the next-level signature) is not looked
// for again. After a rejected candidate the pass moves straight to the next position whose
// candidate could be accepted or could meet another end position: up to there every candidate
// would meet the same end positions and be rejected like this one, so a flood of size
// signatures costs a few steps instead of one for each.

// The smallest of `bound` and the positions end - distance that lie after k.
template <std::size_t N>
std::size_t NextPosition(std::size_t k, std::size_t end, const std::size_t (&distances)[N],
                         std::size_t bound) {
    std::size_t next = bound;
    for (std::size_t distance : distances) {
        if (end >= distance && end - distance > k) next = std::min(next, end - distance);
    }
    return next;
}

const PageMap* Pages(const SignaturePages* pages, PageMap SignaturePages::*member) {
    return pages == nullptr ? nullptr : &(pages->*member);
}

// DXT1 size signatures behind an accepted leading byte.
SignatureFinder Dxt1Candidates(Bytes data, const PageMap* pages) {
    SignatureFinder finder(data, kDxt1Size, pages);
    finder.RequireLeadingByteAtMost(kDxt1MaxLeadByte);
    return finder;
}

struct Searches {
    Searches(Bytes data, const SignaturePages* pages)
        : dxt1SizePages(Pages(pages, &SignaturePages::dxt1Sizes)),
          dxt1Sizes(Dxt1Candidates(data, dxt1SizePages)),
          blockSizes(data, kBlockSize, Pages(pages, &SignaturePages::blockSizes)),
          pixelSizePages(Pages(pages, &SignaturePages::pixelSizes)),
          pixelSizes(data, kPixelSize, pixelSizePages),
          levelTails(data, kLevelTail, Pages(pages, &SignaturePages::levelTails)),
          lastLevelTails(data, kLastLevelTail, Pages(pages, &SignaturePages::lastLevelTails)) {}

    const PageMap* dxt1SizePages;
    ForwardSearch dxt1Sizes;
    ForwardSearch blockSizes;  // also the next-level signature
    const PageMap* pixelSizePages;
    ForwardSearch pixelSizes;
    ForwardSearch levelTails;
    ForwardSearch lastLevelTails;
};

// Runs of close end signatures. A pass rejects every candidate whose end position is an end
// signature standing close behind another one: its k + search-ahead lies past the one before, so
// the end lies nearer than the shortest accepted distance. The pass then steps over all the
// candidates that meet such a run instead of searching for each.
struct CloseEnds {
    std::size_t searchAhead;
    // Ends at most this far apart reject every candidate that meets them: the shortest accepted
    // distance less the search-ahead.
    std::size_t maxGap;
};
constexpr CloseEnds kDxt1LevelTails = {kDxt1SearchAhead, kDxt1Top - kDxt1SearchAhead};
constexpr CloseEnds kDxt1LastLevelTails = {kDxt1SearchAhead, kDxt1TopAlt - kDxt1SearchAhead};
constexpr CloseEnds kPixelsEnds = {kPixelsSearchAhead, kPixelsTop - kPixelsSearchAhead};

// After the candidate k was rejected against the end e, with none of the next candidates that
// meet e acceptable: the position behind the candidates that meet e and the close ends that
// follow it (up to `limit`), or kNotFound when none follows closely.
std::size_t BehindCloseEnds(std::size_t e, const CloseEnds& ends, const SignatureFinder& finder,
                            std::size_t limit, std::size_t* lastEnd = nullptr) {
    const std::size_t last = finder.LastOfRun(e, ends.maxGap, limit);
    if (lastEnd != nullptr) *lastEnd = last;
    return last == e ? kNotFound : last - ends.searchAhead + 1;
}

// A step over the candidates that meet a run of close level tails, where each candidate keeps its
// level tail as the end position the next one starts from. Those from `first` up to `end` (not
// included) met the tails from `firstTail` to `lastTail`. The run is followed at most
// search-ahead bytes behind its first tail: up to there every skipped candidate lies before the
// end position it inherits, so none of them looks for another kind of end.
struct TailSkip {
    bool pending = false;
    std::size_t first = 0;
    std::size_t end = 0;
    std::size_t firstTail = 0;
    std::size_t lastTail = 0;
};

void SkipCloseLevelTails(std::size_t k, std::size_t e, const CloseEnds& ends,
                         const SignatureFinder& tails, TailSkip& skip, std::size_t& from) {
    std::size_t lastTail = e;
    const std::size_t behind = BehindCloseEnds(e, ends, tails, e + ends.searchAhead - 1, &lastTail);
    if (behind == kNotFound) return;
    from = behind;
    skip = {true, k + 1, from, e, lastTail};
}

// The end position that a walk over every candidate would hold on meeting k, the first candidate
// behind a skip: the level tail of the last skipped candidate, one from the skip's first to its
// last tail. Only whether it lies before k matters (k then looks for the other kind of end; the
// tail lies too close to k to accept it), and that is in doubt only for a k between those tails:
// it lies at or after k exactly when a skipped candidate's k + search-ahead passes the last level
// tail before k.
std::size_t EndPositionAfterSkip(Bytes data, std::size_t k, const TailSkip& skip,
                                 const CloseEnds& ends, SignatureFinder sizes) {
    if (k <= skip.firstTail || k > skip.lastTail) return skip.lastTail;
    // Tails of the run lie at most maxGap apart, so one stands in that reach before k.
    SignatureFinder tails(data, kLevelTail);
    std::size_t before = skip.firstTail;
    for (std::size_t t = tails.Find(std::max(skip.firstTail, k - ends.maxGap)); t < k;
         t = tails.Find(t + 1)) {
        before = t;
    }
    const std::size_t lowest =
        before + 1 >= ends.searchAhead ? before + 1 - ends.searchAhead : std::size_t{0};
    const std::size_t c = sizes.Find(std::max(skip.first, lowest));
    if (c != kNotFound && c < skip.end) return skip.lastTail;
    return skip.firstTail;
}

void Dxt1Pass(Bytes data, std::size_t start, Searches& searches, TextureFormat& format,
              TextureOffsets& offsets) {
    ForwardSearch& sizes = searches.dxt1Sizes;
    ForwardSearch& lastLevelTails = searches.lastLevelTails;
    ForwardSearch& levelTails = searches.levelTails;
    const SignatureFinder levelTailRuns(data, kLevelTail);
    const SignatureFinder lastLevelTailRuns(data, kLastLevelTail);
    TailSkip skip;
    std::size_t from = start + 1;
    std::size_t e = kNotFound;
    for (;;) {
        const std::size_t k = sizes.FirstAtOrAfter(from);
        if (k == kNotFound) return;
        if (skip.pending) {
            e = EndPositionAfterSkip(data, k, skip, kDxt1LevelTails,
                                     Dxt1Candidates(data, searches.dxt1SizePages));
            skip.pending = false;
        }
        if (e == kNotFound || k > e) e = lastLevelTails.FirstAtOrAfter(k + kDxt1SearchAhead);
        // No last-level tail behind k + 65000: none behind any later candidate either, so
        // nothing more can be accepted in this pass.
        if (e == kNotFound) return;
        if (e - k != kDxt1Chain && e - k != kDxt1TopAlt) {
            e = levelTails.FirstAtOrAfter(k + kDxt1SearchAhead);
        }
        if (e != kNotFound && (e - k == kDxt1Chain || e - k == kDxt1TopAlt || e - k == kDxt1Top)) {
            offsets.push_back(k + kDxt1PixelsAt);
            format = TextureFormat::Dxt1;
            from = e + 1;
        } else if (e == kNotFound) {
            // No level tail from here on. The next candidates meet the last-level tail `end`
            // until they lie 65000 bytes before it, and only its own distances can accept them.
            const std::size_t end = lastLevelTails.FirstAtOrAfter(k + kDxt1SearchAhead);
            if (end == kNotFound) return;
            const std::size_t beyond = end - kDxt1SearchAhead + 1;
            from = NextPosition(k, end, {kDxt1Chain, kDxt1TopAlt}, beyond);
            // Nor does any later candidate find a level tail, so each one looks for its
            // last-level tail afresh and the run may be followed to its end.
            if (from == beyond) {
                const std::size_t behind =
                    BehindCloseEnds(end, kDxt1LastLevelTails, lastLevelTailRuns, kNotFound);
                if (behind != kNotFound) from = behind;
            }
        } else {
            // The level tail e stays the end position of the next candidates until they lie
            // 65000 bytes before it.
            const std::size_t beyond = e - kDxt1SearchAhead + 1;
            from = NextPosition(k, e, {kDxt1Chain, kDxt1TopAlt, kDxt1Top}, beyond);
            if (from == beyond)
                SkipCloseLevelTails(k, e, kDxt1LevelTails, levelTailRuns, skip, from);
        }
    }
}

void BlocksPass(std::size_t start, Searches& searches, TextureFormat& format,
                TextureOffsets& offsets) {
    ForwardSearch& sizes = searches.blockSizes;
    ForwardSearch& lastLevelTails = searches.lastLevelTails;
    std::size_t from = start + 1;
    std::size_t e = kNotFound;
    for (;;) {
        const std::size_t k = sizes.FirstAtOrAfter(from);
        if (k == kNotFound) return;
        if (e == kNotFound || k > e) e = lastLevelTails.FirstAtOrAfter(k + kBlocksSearchAhead);
        if (e == kNotFound) return;  // as in the DXT1 pass: nothing later can be accepted
        if (e - k == kBlocksChain) {
            offsets.push_back(k + kBlocksPixelsAt);
            format = TextureFormat::Blocks16;
            from = e + 1;
        } else {
            // Candidates up to e are measured against e.
            from = NextPosition(k, e, {kBlocksChain}, e + 1);
        }
    }
}

void PixelsPass(Bytes data, std::size_t start, Searches& searches, TextureFormat& format,
                TextureOffsets& offsets) {
    ForwardSearch& sizes = searches.pixelSizes;
    ForwardSearch& nextLevels = searches.blockSizes;
    ForwardSearch& levelTails = searches.levelTails;
    const SignatureFinder levelTailRuns(data, kLevelTail);
    const SignatureFinder nextLevelRuns(data, kBlockSize);
    TailSkip skip;
    std::size_t from = start + 1;
    std::size_t e = kNotFound;
    for (;;) {
        const std::size_t k = sizes.FirstAtOrAfter(from);
        if (k == kNotFound) return;
        if (skip.pending) {
            e = EndPositionAfterSkip(data, k, skip, kPixelsEnds,
                                     SignatureFinder(data, kPixelSize, searches.pixelSizePages));
            skip.pending = false;
        }
        if (e == kNotFound || k > e) e = nextLevels.FirstAtOrAfter(k + kPixelsSearchAhead);
        if (e == kNotFound || (e - k != kPixelsNextLevel && e - k != kPixelsTop)) {
            e = levelTails.FirstAtOrAfter(k + kPixelsSearchAhead);
        }
        if (e != kNotFound && (e - k == kPixelsNextLevel || e - k == kPixelsTop)) {
            offsets.push_back(k + kPixelsPixelsAt);
            format = TextureFormat::Rgba32;
            from = e + 1;
        } else if (e == kNotFound) {
            // No level tail from here on: the next candidates meet the next-level signature
            // `end` until they lie 524000 bytes before it; without one nothing is accepted.
            const std::size_t end = nextLevels.FirstAtOrAfter(k + kPixelsSearchAhead);
            if (end == kNotFound) return;
            const std::size_t beyond = end - kPixelsSearchAhead + 1;
            from = NextPosition(k, end, {kPixelsNextLevel, kPixelsTop}, beyond);
            // Nor does any later candidate find a level tail, so each one looks for its
            // next-level signature afresh and the run may be followed to its end.
            if (from == beyond) {
                const std::size_t behind =
                    BehindCloseEnds(end, kPixelsEnds, nextLevelRuns, kNotFound);
                if (behind != kNotFound) from = behind;
            }
        } else {
            // The level tail e stays the end position until the candidates lie 524000 bytes
            // before it.
            const std::size_t beyond = e - kPixelsSearchAhead + 1;
            from = NextPosition(k, e, {kPixelsNextLevel, kPixelsTop}, beyond);
            if (from == beyond) SkipCloseLevelTails(k, e, kPixelsEnds, levelTailRuns, skip, from);
        }
    }
}

}  // namespace

// --- SignaturePages -----------------------------------------------------------------------------

void SignaturePages::Reset(std::size_t size) {
    for (PageMap* map :
         {&markerRuns, &dxt1Sizes, &blockSizes, &pixelSizes, &levelTails, &lastLevelTails}) {
        map->Reset(size);
    }
}

namespace {

// Each signature's own search over the starts `from` up to `to` (not included) of a piece.
void MarkEachSignature(SignaturePages& pages, Bytes bytes, std::size_t offset, std::size_t from,
                       std::size_t to) {
    if (from >= to) return;
    // Only the bytes that the signatures at those starts reach: a search of the rest would find
    // nothing to mark.
    const Bytes rest =
        bytes.subspan(from, std::min(bytes.size() - from, to - from + SignaturePages::kOverlap));
    const std::size_t at = offset + from;
    pages.markerRuns.MarkStarts(rest, at, to - from, kMarkerRun);
    pages.dxt1Sizes.MarkStarts(rest, at, to - from, kDxt1Size);
    pages.blockSizes.MarkStarts(rest, at, to - from, kBlockSize);
    pages.pixelSizes.MarkStarts(rest, at, to - from, kPixelSize);
    pages.levelTails.MarkStarts(rest, at, to - from, kLevelTail);
    pages.lastLevelTails.MarkStarts(rest, at, to - from, kLastLevelTail);
}

#ifdef MAPLENS_HAVE_AVX2_DISPATCH
// All six signatures in one pass, 32 starts at a time. Two bytes of each signature, compared at
// every start, let through only the lanes where one of them may stand (the three size signatures
// share the bytes 0x40 0x80, the two tails a 0x01 four bytes behind another); such a lane then
// compares the whole signatures that its page has not yet shown, so that a flood of one of them
// costs each lane a few compares more, never a look at each candidate.
constexpr std::size_t kLane = 32;
constexpr std::size_t kPrefetchAhead = 4096;
// The bytes a lane's loads reach from its first start: the longest signature's.
constexpr std::size_t kLaneReach = kLane + kLastLevelTail.size() - 1;

enum SignatureBit : unsigned {
    kMarkerRunBit = 1,
    kDxt1SizeBit = 2,
    kBlockSizeBit = 4,
    kPixelSizeBit = 8,
    kLevelTailBit = 16,
    kLastLevelTailBit = 32,
};

__attribute__((target("avx2"))) inline __m256i Load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) inline __m256i Is(__m256i bytes, std::uint8_t value) {
    return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(value)));
}
__attribute__((target("avx2"))) inline bool None(__m256i mask) {
    return _mm256_testz_si256(mask, mask) != 0;
}
// Marks the page at `at` in the map of `bit` when `found` holds a start and the page is not yet
// marked there.
__attribute__((target("avx2"))) inline void MarkFound(PageMap* const* maps, unsigned& unmarked,
                                                      unsigned bit, __m256i found, std::size_t at) {
    if ((unmarked & bit) == 0 || None(found)) return;
    maps[std::countr_zero(bit)]->Mark(at);
    unmarked &= ~bit;
}

// Lanes from `from` up to `to` (not included), each starting at a multiple of kLane of the
// package, so that a lane lies in one page; the piece holds kLaneReach bytes from each lane on.
__attribute__((target("avx2"))) void MarkLanesAvx2(SignaturePages& pages, const std::uint8_t* bytes,
                                                   std::size_t offset, std::size_t from,
                                                   std::size_t to) {
    PageMap* const maps[] = {&pages.markerRuns, &pages.dxt1Sizes,  &pages.blockSizes,
                             &pages.pixelSizes, &pages.levelTails, &pages.lastLevelTails};
    constexpr std::size_t kPage = std::size_t{1} << PageMap::kPageBits;
    std::size_t page = kNotFound;
    unsigned unmarked = 0;  // the signatures this page has not shown yet
    std::size_t p = from;
    while (p < to) {
        const std::size_t at = offset + p;
        if (at / kPage != page) {
            page = at / kPage;
            unmarked = 0;
            for (unsigned i = 0; i < std::size(maps); ++i) {
                if (!maps[i]->IsMarked(at)) unmarked |= 1u << i;
            }
        }
        if (unmarked == 0) {
            // Nothing left to learn of this page.
            p = (page + 1) * kPage - offset;
            continue;
        }
        const std::uint8_t* q = bytes + p;
        p += kLane;
        _mm_prefetch(reinterpret_cast<const char*>(q) + kPrefetchAhead, _MM_HINT_T0);
        const __m256i a0 = Load(q), a1 = Load(q + 1), a2 = Load(q + 2), a4 = Load(q + 4),
                      a5 = Load(q + 5);
        const __m256i at1Is40 = Is(a1, 0x40);
        const __m256i sizes = _mm256_or_si256(_mm256_and_si256(Is(a0, 0x40), Is(a1, 0x80)),
                                              _mm256_and_si256(at1Is40, Is(a2, 0x80)));
        const __m256i levelTail = _mm256_and_si256(Is(a1, 0x02), Is(a5, 0x01));
        const __m256i lastLevelTail = _mm256_and_si256(Is(a0, 0x01), Is(a4, 0x01));
        const __m256i markerRun = _mm256_and_si256(Is(a0, 0xFF), Is(a4, 0xFF));
        if (None(_mm256_or_si256(_mm256_or_si256(sizes, markerRun),
                                 _mm256_or_si256(levelTail, lastLevelTail))))
            continue;
        // Only the signatures the page has not shown are compared, each behind a look at its
        // own part of the filter: in a flood of one of them, the lanes that pass the filter cost
        // a few compares for the others, not their whole signatures.
        const __m256i a3 = Load(q + 3);
        if ((unmarked & (kDxt1SizeBit | kBlockSizeBit | kPixelSizeBit)) != 0 && !None(sizes)) {
            if ((unmarked & kDxt1SizeBit) != 0) {
                MarkFound(
                    maps, unmarked, kDxt1SizeBit,
                    _mm256_and_si256(_mm256_and_si256(Is(a0, 0x40), Is(a1, 0x80)), Is(a2, 0x08)),
                    at);
            }
            if ((unmarked & (kBlockSizeBit | kPixelSizeBit)) != 0) {
                // The block and pixel sizes share their first three bytes.
                const __m256i both =
                    _mm256_and_si256(_mm256_and_si256(Is(a0, 0x00), at1Is40), Is(a2, 0x80));
                if (!None(both)) {
                    MarkFound(maps, unmarked, kBlockSizeBit, _mm256_and_si256(both, Is(a3, 0x10)),
                              at);
                    MarkFound(maps, unmarked, kPixelSizeBit, _mm256_and_si256(both, Is(a3, 0x40)),
                              at);
                }
            }
        }
        if ((unmarked & (kLevelTailBit | kLastLevelTailBit)) != 0 &&
            !None(_mm256_or_si256(levelTail, lastLevelTail))) {
            const __m256i zeros23 = _mm256_and_si256(Is(a2, 0x00), Is(a3, 0x00));
            if ((unmarked & kLevelTailBit) != 0 && !None(levelTail)) {
                MarkFound(maps, unmarked, kLevelTailBit,
                          _mm256_and_si256(_mm256_and_si256(levelTail, Is(a0, 0x00)),
                                           _mm256_and_si256(zeros23, Is(a4, 0x00))),
                          at);
            }
            if ((unmarked & kLastLevelTailBit) != 0 && !None(lastLevelTail)) {
                const __m256i zeros56789 = _mm256_and_si256(
                    _mm256_and_si256(
                        _mm256_and_si256(Is(a5, 0x00), Is(Load(q + 6), 0x00)),
                        _mm256_and_si256(Is(Load(q + 7), 0x00), Is(Load(q + 8), 0x00))),
                    Is(Load(q + 9), 0x00));
                MarkFound(
                    maps, unmarked, kLastLevelTailBit,
                    _mm256_and_si256(
                        _mm256_and_si256(lastLevelTail, _mm256_and_si256(zeros23, Is(a1, 0x00))),
                        zeros56789),
                    at);
            }
        }
        if ((unmarked & kMarkerRunBit) != 0 && !None(markerRun)) {
            const __m256i inner = _mm256_and_si256(_mm256_and_si256(Is(a1, 0xFF), Is(a2, 0xFF)),
                                                   _mm256_and_si256(Is(a3, 0xFF), Is(a5, 0xFF)));
            MarkFound(
                maps, unmarked, kMarkerRunBit,
                _mm256_and_si256(_mm256_and_si256(markerRun, inner),
                                 _mm256_and_si256(Is(Load(q + 6), 0xFF), Is(Load(q + 7), 0xFF))),
                at);
        }
    }
}

const bool kMarkLanes = __builtin_cpu_supports("avx2");
#endif

}  // namespace

void SignaturePages::Mark(std::span<const std::uint8_t> bytes, std::size_t offset,
                          std::size_t starts) {
#ifdef MAPLENS_HAVE_AVX2_DISPATCH
    if (kMarkLanes) {
        // The starts before the first whole lane and behind the last one, one signature at a time.
        const std::size_t first = std::min(starts, (kLane - offset % kLane) % kLane);
        std::size_t end = first;
        if (bytes.size() >= kLaneReach) {
            const std::size_t lanesEnd = std::min(starts, bytes.size() - kLaneReach + kLane);
            if (lanesEnd > first) end = first + (lanesEnd - first) / kLane * kLane;
        }
        MarkEachSignature(*this, bytes, offset, 0, first);
        MarkLanesAvx2(*this, bytes.data(), offset, first, end);
        MarkEachSignature(*this, bytes, offset, end, starts);
        return;
    }
#endif
    MarkEachSignature(*this, bytes, offset, 0, starts);
}

// --- PackageData -------------------------------------------------------------------------------

std::uint8_t* PackageData::Reserve(std::size_t size) {
    if (size > capacity_) {
        buffer_.reset();
        capacity_ = 0;
        // Grown to the next power of two, up to the batch's size: packages of a collection differ
        // a little in size, and each growth frees the buffer and faults the new one's pages in
        // again. The pages no package reaches are never touched.
        const std::size_t grown = size <= kBatchReadUpTo ? std::bit_ceil(size) : size;
        // Left uninitialised: the read fills it, and zeroing would touch every page once more.
        buffer_.reset(new std::uint8_t[grown]);
        capacity_ = grown;
    }
    return buffer_.get();
}

void PackageData::Clear() {
    mapped_.Close();
    marked_ = false;
    data_ = nullptr;
    size_ = 0;
}

void PackageData::Assign(std::span<const std::uint8_t> bytes) {
    Clear();
    if (bytes.empty()) return;
    data_ = Reserve(bytes.size());
    std::memcpy(buffer_.get(), bytes.data(), bytes.size());
    size_ = bytes.size();
}

bool PackageData::Take(const std::filesystem::path& path, std::size_t mapAbove,
                       std::string* error) {
    Clear();
    auto fail = [&](std::string message) {
        Clear();
        if (error != nullptr) *error = std::move(message);
        return false;
    };
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return fail("the package does not exist");
    if (std::filesystem::is_directory(status)) return fail("the path is a folder, not a package");
    const std::uintmax_t fileSize = std::filesystem::file_size(path, ec);
    if (ec) return fail("the package cannot be read: " + ec.message());
    // Bounded by what the mapping can address, not by a size of its own.
    if (fileSize > static_cast<std::size_t>(-1)) return fail("the file is too large to be read");

    if (fileSize > mapAbove && mapped_.Open(path, nullptr)) {
        data_ = mapped_.data();
        size_ = mapped_.size();
        return true;
    }
    // A small package, or a file system that maps no files: read whole.
    std::string why;
    if (!ReadWhole(path, static_cast<std::size_t>(fileSize), &why)) return fail(why);
    return true;
}

bool PackageData::ReadWhole(const std::filesystem::path& path, std::size_t size,
                            std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "the package cannot be opened: " + std::generic_category().message(errno);
        return false;
    }
    std::uint8_t* target = nullptr;
    try {
        target = Reserve(size);
    } catch (const std::bad_alloc&) {
        *error = "not enough memory to read the package";
        return false;
    }
    in.read(reinterpret_cast<char*>(target), static_cast<std::streamsize>(size));
    if (static_cast<std::size_t>(in.gcount()) != size) {
        *error = "the package could not be read to its end";
        return false;
    }
    data_ = target;
    size_ = size;
    return true;
}

bool PackageData::Load(const std::filesystem::path& path, std::string* error) {
    std::string why;
    if (!Take(path, loadMapAbove_, &why)) {
        if (error != nullptr) *error = std::move(why);
        return false;
    }
    if (size_ <= kMapAbove) return true;
    MarkSignatures();
    marked_ = true;
    return true;
}

void PackageData::MarkSignatures() {
    // Straight from the mapping, the one read of a mapped package, or from the buffer just read;
    // the pages the searches come back to are in place by then.
    pages_.Reset(size_);
    pages_.Mark(bytes(), 0, size_);
}

// --- Scanner -----------------------------------------------------------------------------------

std::string CleanLabelText(std::string_view bytes) {
    std::string cleaned(bytes);
    for (char& c : cleaned) {
        const auto value = static_cast<std::uint8_t>(c);
        if (value < 32 || value > 129) c = ' ';
    }
    return TrimBlanks(cleaned);
}

SummaryResult ReadMapSummary(std::span<const std::uint8_t> data, std::string_view fileName,
                             const SignaturePages* pages) {
    SummaryResult result;
    result.textureSearchStart = 0;

    const std::size_t h = FindMarkerRun(data, Pages(pages, &SignaturePages::markerRuns));
    if (h != kNotFound) {
        const std::size_t f = h + kTitleOffset;
        // The title's first two characters must be printable; missing bytes do not count as such.
        if (f + 2 < data.size() && data[f + 1] >= 32 && data[f + 2] >= 32) {
            const std::size_t n = FindByte(data, f, data.size(), 0);
            if (n == kNotFound) {
                result.textureSearchStart = std::nullopt;
            } else {
                result.textureSearchStart = n;
                const std::size_t d = n - f;
                if (d > 0 && d < kMaxTitleField) {
                    const std::size_t windowEnd = std::min(data.size(), f + kWindow);
                    result.summary.title = CleanLabelText(TakeBytes(data, f, n));
                    // The author starts behind the three bytes of the next property; a field
                    // without its zero byte ends with the window.
                    const std::size_t a = std::min(n + kAuthorGap, windowEnd);
                    std::size_t m = FindByte(data, a, windowEnd, 0);
                    if (m == kNotFound) m = windowEnd;
                    result.summary.author = CleanLabelText(TakeBytes(data, a, m));
                    result.summary.gameType = ReadGameType(data, m, windowEnd);
                }
            }
        }
    }

    if (result.summary.gameType.empty()) result.summary.gameType = GameTypeFromFileName(fileName);
    return result;
}

void LocateScreenshotTextures(std::span<const std::uint8_t> data,
                              std::optional<std::size_t> searchStart, TextureFormat& format,
                              TextureOffsets& offsets, const SignaturePages* pages) {
    format = TextureFormat::None;
    if (!searchStart) return;
    Searches searches(data, pages);
    Dxt1Pass(data, *searchStart, searches, format, offsets);
    if (offsets.empty()) BlocksPass(*searchStart, searches, format, offsets);
    if (offsets.empty()) PixelsPass(data, *searchStart, searches, format, offsets);
}

bool ScanPackage(const std::filesystem::path& packagePath, PackageScan& scan) {
    scan.offsets.clear();
    scan.data.Clear();
    scan.summary = {};
    scan.format = TextureFormat::None;
    scan.error.clear();
    if (!scan.data.Load(packagePath, &scan.error)) return false;

    const std::u8string name = packagePath.filename().u8string();
    SummaryResult found =
        ReadMapSummary(scan.data.bytes(),
                       std::string_view(reinterpret_cast<const char*>(name.data()), name.size()),
                       scan.data.pages());
    scan.summary = std::move(found.summary);
    LocateScreenshotTextures(scan.data.bytes(), found.textureSearchStart, scan.format, scan.offsets,
                             scan.data.pages());
    if (!scan.data.Intact()) {
        scan.offsets.clear();
        scan.summary = {};
        scan.format = TextureFormat::None;
        scan.data.Clear();
        scan.error = kPackageCutShort;
        return false;
    }
    return !scan.offsets.empty();
}

}  // namespace maplens
