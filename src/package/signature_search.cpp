#include "signature_search.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MAPLENS_HAVE_SSE2 1
#endif

namespace maplens {

SignatureFinder::SignatureFinder(std::span<const std::uint8_t> data,
                                 std::span<const std::uint8_t> signature)
    : data_(data), signature_(signature) {}

bool SignatureFinder::MatchesAt(std::size_t position) const {
    return std::memcmp(data_.data() + position, signature_.data(), signature_.size()) == 0;
}

std::size_t SignatureFinder::Find(std::size_t from) {
    const std::size_t length = signature_.size();
    if (length == 0 || length > data_.size()) return kNotFound;
    const std::size_t last = data_.size() - length;  // last position where a match fits
    if (from > last) return kNotFound;

#ifdef MAPLENS_HAVE_SSE2
    constexpr std::size_t kWidth = 16;
    // Sixteen positions from `chunk` are filtered at once; the loads reach chunk + length + 14,
    // which stays inside the data while chunk + 15 <= last.
    while (from + (kWidth - 1) <= last) {
        std::uint32_t bits;
        if (chunk_ != kNotFound && from >= chunk_ && from < chunk_ + kWidth) {
            bits = filter_ & (~0u << (from - chunk_));
        } else {
            const std::uint8_t* p = data_.data() + from;
            const __m128i first = _mm_set1_epi8(static_cast<char>(signature_.front()));
            const __m128i lastByte = _mm_set1_epi8(static_cast<char>(signature_.back()));
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + length - 1));
            chunk_ = from;
            filter_ = static_cast<std::uint32_t>(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, lastByte))));
            bits = filter_;
        }
        while (bits != 0) {
            const std::size_t position = chunk_ + static_cast<std::size_t>(std::countr_zero(bits));
            if (MatchesAt(position)) return position;
            bits &= bits - 1;
        }
        from = chunk_ + kWidth;
    }
#endif
    for (std::size_t position = from; position <= last; ++position) {
        if (data_[position] == signature_.front() && MatchesAt(position)) return position;
    }
    return kNotFound;
}

std::size_t ForwardSearch::FirstAtOrAfter(std::size_t from) {
    // The kept answer is the first occurrence at or after askedFrom_; for a later `from` that it
    // does not precede, it is the first occurrence at or after `from` as well. "None" stays none.
    if (askedFrom_ != kNotFound && from >= askedFrom_ &&
        (answer_ == kNotFound || answer_ >= from)) {
        return answer_;
    }
    askedFrom_ = from;
    answer_ = finder_.Find(from);
    return answer_;
}

}  // namespace maplens
