// Forward search for a short byte signature. The filter compares the signature's first and last
// bytes at sixteen positions at a time and checks the rest only where both match; the filter of
// the last sixteen positions is kept, so that asking again just behind a hit costs almost nothing
// (a package can hold millions of candidates in a row).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace maplens {

inline constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

class SignatureFinder {
  public:
    SignatureFinder(std::span<const std::uint8_t> data, std::span<const std::uint8_t> signature);

    // The first position at or after `from` where the whole signature stands in the data;
    // kNotFound when there is none (a signature that would run past the end does not occur).
    std::size_t Find(std::size_t from);

  private:
    bool MatchesAt(std::size_t position) const;

    std::span<const std::uint8_t> data_;
    std::span<const std::uint8_t> signature_;
    std::size_t chunk_ = kNotFound;  // first position the cached filter covers
    std::uint64_t filter_ = 0;       // bit i: first and last byte match at chunk_ + i
};

// First occurrence at or after a position, remembering what earlier searches found: the answer
// to the last query is reused while it is still at or after the position asked for, and the
// position from which on the signature is known not to occur answers "none" at once. Queries
// that never go backwards therefore cost one pass over the data however often nothing is found,
// and a search shared by several passes is not repeated.
class ForwardSearch {
  public:
    ForwardSearch(std::span<const std::uint8_t> data, std::span<const std::uint8_t> signature)
        : finder_(data, signature) {}

    std::size_t FirstAtOrAfter(std::size_t from);

  private:
    SignatureFinder finder_;
    std::size_t askedFrom_ = kNotFound;
    std::size_t answer_ = kNotFound;
    std::size_t noneFrom_ = kNotFound;  // no occurrence at or after this position
};

}  // namespace maplens
