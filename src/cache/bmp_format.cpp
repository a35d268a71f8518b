#include "cache/bmp_format.h"

#include <cstring>

namespace maplens {

std::vector<std::uint8_t> EncodeBmp24(const RgbaImage& image) {
    const std::size_t rowBytes = (std::size_t{image.width} * 3 + 3) & ~std::size_t{3};
    const std::size_t pixelBytes = rowBytes * image.height;

    BmpFileHeader file{};
    file.type = kBmpMagic;
    file.fileSize = static_cast<std::uint32_t>(kBmpHeadersSize + pixelBytes);
    file.pixelOffset = static_cast<std::uint32_t>(kBmpHeadersSize);
    BmpInfoHeader info{};
    info.size = sizeof(BmpInfoHeader);
    info.width = static_cast<std::int32_t>(image.width);
    info.height = static_cast<std::int32_t>(image.height);
    info.planes = 1;
    info.bitCount = 24;
    info.imageSize = static_cast<std::uint32_t>(pixelBytes);
    info.xPixelsPerMeter = 2835;  // 72 dots per inch
    info.yPixelsPerMeter = 2835;

    std::vector<std::uint8_t> bytes(kBmpHeadersSize + pixelBytes, 0);
    std::memcpy(bytes.data(), &file, sizeof(file));
    std::memcpy(bytes.data() + sizeof(file), &info, sizeof(info));
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* source = image.pixels.data() + std::size_t{y} * image.width * 4;
        std::uint8_t* target = bytes.data() + kBmpHeadersSize + (image.height - 1 - y) * rowBytes;
        for (std::uint32_t x = 0; x < image.width; ++x, source += 4, target += 3) {
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
        }
    }
    return bytes;
}

}  // namespace maplens
