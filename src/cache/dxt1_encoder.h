// Contract: 16 opaque texels in, one DXT1 block out that decodes exactly to Dxt1Palette's colours
// (bit-replicated 5:6:5; middles (2a + b) / 3, (a + 2b) / 3 and (a + b) / 2 rounded down).
// Rounding: endpoints are fitted in floating point and rounded to the nearest 5:6:5 step; every
// error is the exact integer sum of squared red, green and blue differences of the decoded block.
#pragma once

#include <cstdint>

namespace maplens {

// Encodes 16 texels (red, green, blue, alpha, row by row) into one DXT1 block of 8 bytes and
// returns the block's summed squared error over red, green and blue. Alpha is not read: the block
// never selects transparent black. Solid blocks get the closest colour any one index can give;
// blocks of two 5:6:5 colours come out exact. Other blocks start from the end points of their
// principal axis, refine them by least squares, and keep the better of the 4-colour and the
// 3-colour block.
std::uint32_t EncodeDxt1Opaque(const std::uint8_t* rgba, std::uint8_t* block);

// The four colours (red, green, blue, alpha) that the indices 0 to 3 of a DXT1 block select, as a
// decoder expands them; index 3 of a 3-colour block is transparent black.
void Dxt1Palette(const std::uint8_t* block, std::uint8_t* palette);

}  // namespace maplens
