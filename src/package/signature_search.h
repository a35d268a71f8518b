// Forward search for a short byte signature. The filter compares the signature's first and last
// bytes at sixteen positions at a time and checks the rest only where both match; the filter of
// the last sixteen positions is kept, so that asking again just behind a hit costs almost nothing
// (a package can hold millions of candidates in a row).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace maplens {

inline constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// The steps the searches of the calling thread have made so far: queries asked, blocks of
// positions filtered, candidates compared and page map words walked. A search's cost is this
// count; it grows with the data searched, never faster, whatever the data hold.
std::uint64_t SearchSteps();

// The pages (4096 bytes) of some data where a signature starts: a page without its mark holds no
// start of it. A search given the map steps over unmarked pages without touching them, which is
// what makes a search of a mapped package cheap: the map is made by one plain read, and a page of
// a mapping costs several times its read to touch. A search looks at most one group of 64 pages
// of the map ahead of where it stands, so that a map marked all over costs no more than the data.
class PageMap {
  public:
    static constexpr int kPageBits = 12;

    // No page of data of `size` bytes marked.
    void Reset(std::size_t size);
    // Marks the pages where `signature` starts in `bytes`, a piece of the data beginning at
    // `offset`, among the piece's first `starts` positions (the rest of the piece overlaps the
    // next one).
    void MarkStarts(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t starts,
                    std::span<const std::uint8_t> signature);
    void Mark(std::size_t position);
    // Whether the page of `position` is marked.
    bool IsMarked(std::size_t position) const {
        const std::size_t page = position >> kPageBits;
        return page < pages_ && (words_[page / 64] >> (page % 64) & 1) != 0;
    }
    // `from` when its page is marked, else the first position of the next marked page;
    // kNotFound when no page from there on is marked.
    std::size_t NextMarked(std::size_t from) const;
    // The first position of the first page after `from`'s that is unmarked or opens the next
    // group of 64 pages; kNotFound when that lies past the end.
    std::size_t RunEnd(std::size_t from) const;

  private:
    std::vector<std::uint64_t> words_;
    std::size_t pages_ = 0;
};

class SignatureFinder {
  public:
    // With `pages`, the map of the pages of `data` where the signature starts.
    SignatureFinder(std::span<const std::uint8_t> data, std::span<const std::uint8_t> signature,
                    const PageMap* pages = nullptr);

    // From now on, a start counts only behind a byte of at most `limit` (none at position 0):
    // a flood of starts behind other bytes is then passed over inside the search.
    void RequireLeadingByteAtMost(std::uint8_t limit) {
        leadLimited_ = true;
        leadLimit_ = limit;
    }

    // The first position at or after `from` where the whole signature stands in the data;
    // kNotFound when there is none (a signature that would run past the end does not occur).
    std::size_t Find(std::size_t from);

    // The signature starting at `start`, and the starts that follow it at most `maxGap` bytes
    // apart, one after the other: the last of them at or before `limit`. Looks only at the bytes
    // from `start` to that last start plus `maxGap`, without the page map, and keeps nothing for
    // Find.
    std::size_t LastOfRun(std::size_t start, std::size_t maxGap, std::size_t limit) const;

  private:
    // Find for starts up to `lastStart`; may also return a later one.
    std::size_t FindUpTo(std::size_t from, std::size_t lastStart);
    bool MatchesAt(std::size_t position) const;
    // The last start from `from` up to `to`, both included; kNotFound when there is none.
    std::size_t LatestIn(std::size_t from, std::size_t to) const;

    std::span<const std::uint8_t> data_;
    std::span<const std::uint8_t> signature_;
    const PageMap* pages_;
    bool leadLimited_ = false;
    std::uint8_t leadLimit_ = 0;
    std::size_t chunk_ = kNotFound;  // first position the cached filter covers
    std::uint64_t filter_ = 0;       // bit i: first and last byte match at chunk_ + i
    // Marked pages from runBegin_ up to runEnd_ (kNotFound: to the end), found by the last call.
    std::size_t runBegin_ = kNotFound;
    std::size_t runEnd_ = kNotFound;
};

// First occurrence at or after a position, remembering what earlier searches found: the answer
// to the last query is reused while it is still at or after the position asked for, and the
// position from which on the signature is known not to occur answers "none" at once. Queries
// that never go backwards therefore cost one pass over the data however often nothing is found,
// and a search shared by several passes is not repeated.
class ForwardSearch {
  public:
    ForwardSearch(std::span<const std::uint8_t> data, std::span<const std::uint8_t> signature,
                  const PageMap* pages = nullptr)
        : finder_(data, signature, pages) {}
    explicit ForwardSearch(SignatureFinder finder) : finder_(finder) {}

    std::size_t FirstAtOrAfter(std::size_t from);

  private:
    SignatureFinder finder_;
    std::size_t askedFrom_ = kNotFound;
    std::size_t answer_ = kNotFound;
    std::size_t noneFrom_ = kNotFound;  // no occurrence at or after this position
};

}  // namespace maplens
