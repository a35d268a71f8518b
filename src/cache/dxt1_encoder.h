// Contract: 16 opaque texels in, one DXT1 block out, decoding exactly to Dxt1Palette's colours.
// Rounding: end points fit in float, then the nearest 5:6:5 step; middles decode rounded down.
#pragma once

#include <cstddef>
#include <cstdint>

namespace maplens {

// Encodes 16 texels (red, green, blue, alpha, row by row) into one DXT1 block of 8 bytes and
// returns the block's summed squared error over red, green and blue. Alpha is not read: the block
// never selects transparent black. Solid blocks get the closest colour any one index can give;
// blocks of two 5:6:5 colours come out exact. Other blocks start from the extremes of their
// principal axis (and from an eighth of the spread inside them), refine the end points by least
// squares and then by one-step moves, and keep by error the best 4-colour or 3-colour block.
std::uint32_t EncodeDxt1Opaque(const std::uint8_t* rgba, std::uint8_t* block);
// The same for every processor: EncodeDxt1Opaque takes a build of the same fit for the processor's
// vector instructions where it has them, which must give the same blocks (the tests compare them).
std::uint32_t EncodeDxt1OpaquePortable(const std::uint8_t* rgba, std::uint8_t* block);

// EncodeDxt1Opaque for `count` blocks of 16 texels (64 bytes each, one after another) into
// `count` blocks of 8 bytes, and their errors into `errors` unless it is null: the same blocks,
// about three times sooner with AVX2 and twice without, as it fits several blocks at once, one
// to each lane of the vector instructions. The Portable one is its build for every processor.
void EncodeDxt1OpaqueBlocks(const std::uint8_t* rgba, std::size_t count, std::uint8_t* blocks,
                            std::uint32_t* errors = nullptr);
void EncodeDxt1OpaqueBlocksPortable(const std::uint8_t* rgba, std::size_t count,
                                    std::uint8_t* blocks, std::uint32_t* errors = nullptr);

// The four colours (red, green, blue, alpha) that the indices 0 to 3 of a DXT1 block select, as a
// decoder expands them: channels 5:6:5 widened by repeating their top bits, the middle colours
// (2a + b) / 3 and (a + 2b) / 3, or (a + b) / 2 in a 3-colour block (first end point not above
// the second), rounded down; index 3 of a 3-colour block is transparent black.
void Dxt1Palette(const std::uint8_t* block, std::uint8_t* palette);

}  // namespace maplens
