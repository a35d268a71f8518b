// libFuzzer target over the DDS reader as ConvertTexture loads a cache file: the header checks and
// the top level's DXT1 or DXT3 blocks, then the bitmap writer that DdsToBmp runs next. (The DXT1
// encoder has a target of its own.)
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cache/bmp_format.h"
#include "cache/texture_service.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    maplens::RgbaImage image;
    if (!maplens::DecodeDdsTexture(std::span<const std::uint8_t>(data, size), image)) return 0;
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() != std::size_t{image.width} * image.height * 4) {
        __builtin_trap();  // a decoded picture is whole
    }
    const std::vector<std::uint8_t> bitmap = maplens::EncodeBmp24(image);
    if (bitmap.size() < maplens::kBmpHeadersSize + std::size_t{image.width} * image.height * 3) {
        __builtin_trap();
    }
    return 0;
}
