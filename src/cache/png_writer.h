// PNG files of screenshots, made fast: 8-bit RGB, each row filtered by its left neighbour (the
// "Sub" filter, which turns the smooth colours of the game's pictures into small numbers) and
// deflated at the level asked for. Qt's own writer tries every filter on every row, which costs
// ten times the deflating at the level the large screenshots take.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace maplens {

// A PNG of `width` x `height` pixels of 4 bytes each (red, green, blue and one byte not written),
// rows `stride` bytes apart. `level` is zlib's, 1 (fastest) to 9 (smallest). Empty when the size
// is 0 or too large for a PNG.
QByteArray EncodeRgbPng(const std::uint8_t* pixels, int width, int height, std::size_t stride,
                        int level);

}  // namespace maplens
