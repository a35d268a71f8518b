// The Windows bitmap as the cache writes it: the 14-byte file header, the 40-byte information
// header, then 24-bit rows of blue, green and red, bottom row first, each padded to 4 bytes.
// Bitmaps are read through Qt's image reader, which takes every depth and compression.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cache/block_codec.h"

namespace maplens {

constexpr std::uint16_t kBmpMagic = 0x4D42;  // "BM"

#pragma pack(push, 1)
struct BmpFileHeader {
    std::uint16_t type;  // kBmpMagic
    std::uint32_t fileSize;
    std::uint16_t reserved1;
    std::uint16_t reserved2;
    std::uint32_t pixelOffset;  // from the start of the file
};

struct BmpInfoHeader {
    std::uint32_t size;  // 40
    std::int32_t width;
    std::int32_t height;        // positive: bottom row first
    std::uint16_t planes;       // 1
    std::uint16_t bitCount;     // 24
    std::uint32_t compression;  // 0: none
    std::uint32_t imageSize;
    std::int32_t xPixelsPerMeter;
    std::int32_t yPixelsPerMeter;
    std::uint32_t colorsUsed;
    std::uint32_t colorsImportant;
};
#pragma pack(pop)

static_assert(sizeof(BmpFileHeader) == 14, "bitmap file header size mismatch");
static_assert(sizeof(BmpInfoHeader) == 40, "bitmap information header size mismatch");

constexpr std::size_t kBmpHeadersSize = sizeof(BmpFileHeader) + sizeof(BmpInfoHeader);

// False when `file` is an uncompressed bitmap whose rows end before its headers say (a file cut
// short); true otherwise, the headers' other checks being left to the reader. Qt's reader would
// fill the missing rows and report success.
bool BmpPixelsComplete(std::span<const std::uint8_t> file);

// The whole bitmap file of `image` at 24 bits a pixel; alpha is dropped.
std::vector<std::uint8_t> EncodeBmp24(const RgbaImage& image);

// The same for a picture held as 0xAARRGGBB numbers, row after row from the top (a 32-bit
// QImage's pixels); `pixels` holds width x height numbers.
std::vector<std::uint8_t> EncodeBmp24(std::uint32_t width, std::uint32_t height,
                                      std::span<const std::uint32_t> pixels);

}  // namespace maplens
