#include "signature_search.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MAPLENS_HAVE_SSE2 1
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define MAPLENS_HAVE_AVX2_DISPATCH 1
#endif

namespace maplens {
namespace {

constexpr std::size_t kBlock = 64;  // positions filtered at once
// A mapped package's next page is asked for this far ahead of the filter: the processor's own
// read-ahead stops at the end of a page, and a long search would wait at each one for memory.
// A hint only; it reads nothing past the data.
constexpr std::size_t kPrefetchAhead = 4096;

// How many reaches ahead a run of close starts asks for the bytes it will look at.
constexpr std::size_t kReachesAhead = 4;

thread_local std::uint64_t steps = 0;

// Scans blocks of 64 positions from `from` on, while a block starts at or before `lastBlock`.
// For each position p the filter bit says: data[p] == first and data[p + lastOffset] == last,
// and with `Led`, data[p - 1] <= lead (`from` at least 1 then): a flood of starts behind a wrong
// byte then costs no look at each of them.
// Returns the start of the first block with a bit set and its bits, or the first block start
// past `lastBlock` with no bits.
using BlockScan = std::size_t (*)(const std::uint8_t* data, std::size_t from, std::size_t lastBlock,
                                  std::uint8_t first, std::uint8_t last, std::size_t lastOffset,
                                  std::uint8_t lead, std::uint64_t* bits);

template <bool Led>
std::size_t ScanBlocksPortable(const std::uint8_t* data, std::size_t from, std::size_t lastBlock,
                               std::uint8_t first, std::uint8_t last, std::size_t lastOffset,
                               [[maybe_unused]] std::uint8_t lead, std::uint64_t* bits) {
    for (; from <= lastBlock; from += kBlock) {
        std::uint64_t found = 0;
#ifdef MAPLENS_HAVE_SSE2
        const __m128i f = _mm_set1_epi8(static_cast<char>(first));
        const __m128i l = _mm_set1_epi8(static_cast<char>(last));
        _mm_prefetch(reinterpret_cast<const char*>(data + from) + kPrefetchAhead, _MM_HINT_T0);
        for (std::size_t i = 0; i < kBlock; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from + i));
            const __m128i b =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from + i + lastOffset));
            __m128i both = _mm_and_si128(_mm_cmpeq_epi8(a, f), _mm_cmpeq_epi8(b, l));
            if constexpr (Led) {
                const __m128i before =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from + i - 1));
                both = _mm_and_si128(
                    both,
                    _mm_cmpeq_epi8(_mm_min_epu8(before, _mm_set1_epi8(static_cast<char>(lead))),
                                   before));
            }
            const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(both));
            found |= std::uint64_t{mask} << i;
        }
#else
        for (std::size_t i = 0; i < kBlock; ++i) {
            if (data[from + i] == first && data[from + i + lastOffset] == last &&
                (!Led || data[from + i - 1] <= lead)) {
                found |= std::uint64_t{1} << i;
            }
        }
#endif
        if (found != 0) {
            *bits = found;
            return from;
        }
    }
    *bits = 0;
    return from;
}

#ifdef MAPLENS_HAVE_AVX2_DISPATCH
template <bool Led>
__attribute__((target("avx2"))) std::size_t ScanBlocksAvx2(const std::uint8_t* data,
                                                           std::size_t from, std::size_t lastBlock,
                                                           std::uint8_t first, std::uint8_t last,
                                                           std::size_t lastOffset,
                                                           [[maybe_unused]] std::uint8_t lead,
                                                           std::uint64_t* bits) {
    const __m256i f = _mm256_set1_epi8(static_cast<char>(first));
    const __m256i l = _mm256_set1_epi8(static_cast<char>(last));
    [[maybe_unused]] const __m256i most = _mm256_set1_epi8(static_cast<char>(lead));
    for (; from <= lastBlock; from += kBlock) {
        const std::uint8_t* p = data + from;
        _mm_prefetch(reinterpret_cast<const char*>(p) + kPrefetchAhead, _MM_HINT_T0);
        const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + lastOffset));
        const __m256i b1 =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + lastOffset + 32));
        __m256i m0 = _mm256_and_si256(_mm256_cmpeq_epi8(a0, f), _mm256_cmpeq_epi8(b0, l));
        __m256i m1 = _mm256_and_si256(_mm256_cmpeq_epi8(a1, f), _mm256_cmpeq_epi8(b1, l));
        if constexpr (Led) {
            const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
            const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 31));
            m0 = _mm256_and_si256(m0, _mm256_cmpeq_epi8(_mm256_min_epu8(c0, most), c0));
            m1 = _mm256_and_si256(m1, _mm256_cmpeq_epi8(_mm256_min_epu8(c1, most), c1));
        }
        if (!_mm256_testz_si256(_mm256_or_si256(m0, m1), _mm256_or_si256(m0, m1))) {
            *bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(m0)) |
                    (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(m1))} << 32);
            return from;
        }
    }
    *bits = 0;
    return from;
}
#endif

template <bool Led>
BlockScan ChooseBlockScan() {
#ifdef MAPLENS_HAVE_AVX2_DISPATCH
    if (__builtin_cpu_supports("avx2")) return ScanBlocksAvx2<Led>;
#endif
    return ScanBlocksPortable<Led>;
}

// Indexed by whether a leading byte is required.
const BlockScan kScanBlocks[2] = {ChooseBlockScan<false>(), ChooseBlockScan<true>()};

}  // namespace

std::uint64_t SearchSteps() {
    return steps;
}

void PageMap::Reset(std::size_t size) {
    pages_ = (size + (std::size_t{1} << kPageBits) - 1) >> kPageBits;
    words_.assign((pages_ + 63) / 64, 0);
}

void PageMap::Mark(std::size_t position) {
    const std::size_t page = position >> kPageBits;
    if (page < pages_) words_[page / 64] |= std::uint64_t{1} << (page % 64);
}

void PageMap::MarkStarts(std::span<const std::uint8_t> bytes, std::size_t offset,
                         std::size_t starts, std::span<const std::uint8_t> signature) {
    SignatureFinder finder(bytes, signature);
    std::size_t at = finder.Find(0);
    while (at != kNotFound && at < starts) {
        Mark(offset + at);
        // One start marks its page; the search goes on at the next one.
        at = finder.Find(((((offset + at) >> kPageBits) + 1) << kPageBits) - offset);
    }
}

std::size_t PageMap::NextMarked(std::size_t from) const {
    std::size_t page = from >> kPageBits;
    if (page >= pages_) return kNotFound;
    std::size_t word = page / 64;
    std::uint64_t bits = words_[word] & (~std::uint64_t{0} << (page % 64));
    while (bits == 0) {
        ++steps;
        if (++word == words_.size()) return kNotFound;
        bits = words_[word];
    }
    page = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
    if (page >= pages_) return kNotFound;
    return std::max(from, page << kPageBits);
}

std::size_t PageMap::RunEnd(std::size_t from) const {
    const std::size_t next = (from >> kPageBits) + 1;
    std::size_t page = next;
    if (next % 64 != 0) {
        const std::uint64_t unmarked = ~words_[next / 64] & (~std::uint64_t{0} << (next % 64));
        page = unmarked != 0 ? next / 64 * 64 + static_cast<std::size_t>(std::countr_zero(unmarked))
                             : (next / 64 + 1) * 64;
    }
    return page >= pages_ ? kNotFound : page << kPageBits;
}

SignatureFinder::SignatureFinder(std::span<const std::uint8_t> data,
                                 std::span<const std::uint8_t> signature, const PageMap* pages)
    : data_(data), signature_(signature), pages_(pages) {}

// Called for every candidate of the filter, in floods millions of times: kept inside the loops.
[[gnu::always_inline]] inline bool SignatureFinder::MatchesAt(std::size_t position) const {
    ++steps;
    if (leadLimited_ && (position == 0 || data_[position - 1] > leadLimit_)) return false;
    const std::uint8_t* p = data_.data() + position;
    for (std::size_t i = 0; i < signature_.size(); ++i) {
        if (p[i] != signature_[i]) return false;
    }
    return true;
}

std::size_t SignatureFinder::Find(std::size_t from) {
    if (pages_ == nullptr) return FindUpTo(from, kNotFound);
    // Run by run of marked pages; a start found past a run's end is as good as one in it, as
    // the unmarked pages between hold none. The run last found serves the next call too.
    for (;;) {
        if (from < runBegin_ || from >= runEnd_) {
            from = pages_->NextMarked(from);
            if (from == kNotFound) return kNotFound;
            ++steps;
            runBegin_ = from;
            runEnd_ = pages_->RunEnd(from);  // kNotFound: to the end of the data
        }
        const std::size_t found = FindUpTo(from, runEnd_ == kNotFound ? kNotFound : runEnd_ - 1);
        if (found != kNotFound || runEnd_ == kNotFound) return found;
        from = runEnd_;
    }
}

std::size_t SignatureFinder::FindUpTo(std::size_t from, std::size_t lastStart) {
    const std::size_t length = signature_.size();
    if (length == 0 || length > data_.size()) return kNotFound;
    // The last position where a match fits, and the last one looked at.
    const std::size_t last = data_.size() - length;
    const std::size_t lastLooked = std::min(last, lastStart);
    // Nothing stands before the first position to lead a start there.
    if (leadLimited_ && from == 0) from = 1;
    if (from > lastLooked) return kNotFound;

    // Bits of the block kept from the last call that lie at or after `from`.
    if (chunk_ != kNotFound && from >= chunk_ && from < chunk_ + kBlock) {
        std::uint64_t bits = filter_ & (~std::uint64_t{0} << (from - chunk_));
        while (bits != 0) {
            const std::size_t position = chunk_ + static_cast<std::size_t>(std::countr_zero(bits));
            if (MatchesAt(position)) return position;
            bits &= bits - 1;
        }
        from = chunk_ + kBlock;
    }
    // Whole blocks: the last-byte loads of a block reach from + 63 + length - 1, inside the data
    // while from + 63 <= last.
    if (last >= kBlock - 1) {
        const std::size_t lastBlock = std::min(last - (kBlock - 1), lastLooked);
        while (from <= lastBlock) {
            std::uint64_t bits;
            const std::size_t scanned = from;
            from = kScanBlocks[leadLimited_](data_.data(), from, lastBlock, signature_.front(),
                                             signature_.back(), length - 1, leadLimit_, &bits);
            steps += (from - scanned) / kBlock + 1;
            if (bits == 0) break;
            chunk_ = from;
            filter_ = bits;
            while (bits != 0) {
                const std::size_t position =
                    from + static_cast<std::size_t>(std::countr_zero(bits));
                if (MatchesAt(position)) return position;
                bits &= bits - 1;
            }
            from += kBlock;
        }
    }
    for (std::size_t position = from; position <= lastLooked; ++position) {
        ++steps;
        if (data_[position] == signature_.front() && MatchesAt(position)) return position;
    }
    return kNotFound;
}

std::size_t SignatureFinder::LastOfRun(std::size_t start, std::size_t maxGap,
                                       std::size_t limit) const {
    const std::size_t length = signature_.size();
    if (length == 0 || length > data_.size()) return start;
    const std::size_t lastStart = data_.size() - length;
    std::size_t last = start;
    // The positions from `last` up to `known` hold no start but `last`.
    std::size_t known = start;
    for (;;) {
        // Every start from `last` up to `bound` belongs to the run, and so does every one that
        // follows the latest of them closely enough: the run goes on from the latest start in
        // reach, looked for from the far end, so that a flood of starts costs one block of them
        // for each reach, not a look at every block.
        const std::size_t bound = std::min({last + maxGap, limit, lastStart});
        if (bound <= known) return last;
#ifdef MAPLENS_HAVE_SSE2
        // In a flood the run moves on by nearly a reach each time, to bytes the processor cannot
        // guess: those a few reaches on are asked for now.
        const std::size_t ahead = maxGap <= (lastStart - bound) / kReachesAhead
                                      ? bound + kReachesAhead * maxGap
                                      : lastStart;
        _mm_prefetch(reinterpret_cast<const char*>(data_.data() + ahead), _MM_HINT_T0);
#endif
        const std::size_t latest = LatestIn(known + 1, bound);
        if (latest == kNotFound) return last;
        last = latest;
        known = bound;
    }
}

std::size_t SignatureFinder::LatestIn(std::size_t from, std::size_t to) const {
    const std::size_t length = signature_.size();
    std::size_t position = to;
    // Whole blocks from the far end back while they begin at or after `from`; a block that ends
    // at `to` reaches no further than a start at `to` does, inside the data.
    while (position + 1 >= from + kBlock) {
        const std::size_t block = position + 1 - kBlock;
        std::uint64_t bits;
        kScanBlocks[leadLimited_](data_.data(), block, block, signature_.front(), signature_.back(),
                                  length - 1, leadLimit_, &bits);
        ++steps;
        while (bits != 0) {
            const int top = 63 - std::countl_zero(bits);
            if (MatchesAt(block + static_cast<std::size_t>(top))) {
                return block + static_cast<std::size_t>(top);
            }
            bits &= ~(std::uint64_t{1} << top);
        }
        position = block - 1;
    }
    // Fewer than a block of positions left.
    for (std::size_t p = position + 1; p-- > from;) {
        ++steps;
        if (data_[p] == signature_.front() && MatchesAt(p)) return p;
    }
    return kNotFound;
}

std::size_t ForwardSearch::FirstAtOrAfter(std::size_t from) {
    ++steps;
    if (noneFrom_ != kNotFound && from >= noneFrom_) return kNotFound;
    // The kept answer is the first occurrence at or after askedFrom_; for a later `from` that it
    // does not precede, it is the first occurrence at or after `from` as well.
    if (askedFrom_ != kNotFound && from >= askedFrom_ && answer_ != kNotFound && answer_ >= from) {
        return answer_;
    }
    askedFrom_ = from;
    answer_ = finder_.Find(from);
    if (answer_ == kNotFound) noneFrom_ = std::min(noneFrom_, from);
    return answer_;
}

}  // namespace maplens
