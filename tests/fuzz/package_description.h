// A package told in few bytes, as fuzz_package_scan takes its input: stretches of bytes as they
// are, and runs of one byte. The scanner's distances reach half a megabyte, but the bytes between
// its signatures matter little, so a package of a megabyte is a description of a few dozen bytes:
// each run stays fast and the kept corpus small. Any package can be described.
//
// Segments, one after the other until the description ends:
//   tag 0x00-0xBF   the next tag + 1 bytes as they are (fewer when the description ends)
//   tag 0xC0-0xFF   a run: three more bytes L1 L2 B give ((tag & 0x3F) << 16 | L1 << 8 | L2)
//                   bytes of the value B (missing bytes read as zero)
// The package ends at `capacity` bytes whatever the description says further on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

// The fuzzers' own helpers take no part in the coverage that steers them, and their loops over a
// megabyte of their own buffers go unchecked: they would cost more than the code under test.
#if defined(__clang__)
#define MAPLENS_FUZZ_HELPER __attribute__((no_sanitize("coverage", "address")))
#else
#define MAPLENS_FUZZ_HELPER
#endif

namespace maplens::fuzz {

inline constexpr std::uint8_t kLiteralTags = 0xC0;  // tags below this are stretches of bytes
inline constexpr std::size_t kLongestLiteral = kLiteralTags;
inline constexpr std::size_t kLongestRun = (std::size_t{0x3F} << 16) | 0xFFFF;
inline constexpr std::size_t kShortestRun = 6;  // shorter runs cost less as bytes

// Writes the package of `description` to `out`, at most `capacity` bytes; returns its length.
// (Raw pointers throughout: a helper's calls into the code under test would be counted.)
MAPLENS_FUZZ_HELPER inline std::size_t DecodePackage(std::span<const std::uint8_t> description,
                                                     std::uint8_t* out, std::size_t capacity) {
    const std::uint8_t* in = description.data();
    const std::uint8_t* const end = in + description.size();
    std::size_t length = 0;
    while (in < end && length < capacity) {
        const std::uint8_t tag = *in++;
        if (tag < kLiteralTags) {
            std::size_t count = std::size_t{tag} + 1;
            if (count > static_cast<std::size_t>(end - in))
                count = static_cast<std::size_t>(end - in);
            if (count > capacity - length) count = capacity - length;
            std::memcpy(out + length, in, count);
            in += count;
            length += count;
        } else {
            std::uint8_t more[3] = {0, 0, 0};  // missing bytes read as zero
            for (std::uint8_t& byte : more) byte = in < end ? *in++ : 0;
            std::size_t count =
                std::size_t{tag & 0x3Fu} << 16 | std::size_t{more[0]} << 8 | more[1];
            if (count > capacity - length) count = capacity - length;
            std::memset(out + length, more[2], count);
            length += count;
        }
    }
    return length;
}

// A description of `package`: runs of kShortestRun or more equal bytes become runs.
MAPLENS_FUZZ_HELPER inline std::vector<std::uint8_t> EncodePackage(
    std::span<const std::uint8_t> package) {
    const std::uint8_t* const bytes = package.data();
    const std::size_t size = package.size();
    std::vector<std::uint8_t> description;
    std::size_t literalStart = 0;
    const auto flushLiteral = [&](std::size_t end) {
        while (literalStart < end) {
            const std::size_t count =
                end - literalStart < kLongestLiteral ? end - literalStart : kLongestLiteral;
            description.push_back(static_cast<std::uint8_t>(count - 1));
            description.insert(description.end(), bytes + literalStart,
                               bytes + literalStart + count);
            literalStart += count;
        }
    };
    std::size_t p = 0;
    while (p < size) {
        std::size_t runEnd = p + 1;
        while (runEnd < size && bytes[runEnd] == bytes[p]) ++runEnd;
        if (runEnd - p < kShortestRun) {
            p = runEnd;
            continue;
        }
        flushLiteral(p);
        for (std::size_t at = p; at < runEnd;) {
            const std::size_t count = runEnd - at < kLongestRun ? runEnd - at : kLongestRun;
            description.insert(description.end(),
                               {static_cast<std::uint8_t>(kLiteralTags | (count >> 16)),
                                static_cast<std::uint8_t>(count >> 8),
                                static_cast<std::uint8_t>(count), bytes[p]});
            at += count;
        }
        p = literalStart = runEnd;
    }
    flushLiteral(size);
    return description;
}

}  // namespace maplens::fuzz
