/*
 * Checks a bitmap file for missing pixel rows and builds 24-bit bitmap files from pictures held in
 * memory. The check reads only the headers and compares the bytes left after the pixel offset with
 * what the rows need; it answers true wherever it cannot judge. Both encoders get headers and
 * zeroed rows from one helper, then write the colours in, turning the picture's top-down rows into
 * the file's bottom-up order.
 */
#include "cache/bmp_format.h"

#include <cstring>

namespace maplens {

namespace {

constexpr std::uint32_t kCoreHeaderSize = 12;  // the old header: 16-bit width and height
constexpr std::uint32_t kBiRgb = 0;            // uncompressed
constexpr std::uint32_t kBiBitfields = 3;      // uncompressed with colour masks
constexpr std::uint32_t kBiAlphaBitfields = 6;

// The caller checks the bounds first. Copying the bytes lets a value stand at an unaligned offset,
// as the 4-byte pixel offset at byte 10 does.
template <typename T>
T ReadAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

}  // namespace

bool BmpPixelsComplete(std::span<const std::uint8_t> file) {
    constexpr std::size_t kInfoOffset = sizeof(BmpFileHeader);
    // 18 bytes reach the end of the information header's size field, the last of the two values
    // read next.
    if (file.size() < kInfoOffset + 4) return true;  // too short for any reader
    const auto pixelOffset = ReadAt<std::uint32_t>(file, 10);
    const auto infoSize = ReadAt<std::uint32_t>(file, kInfoOffset);
    std::int64_t width, height;
    std::uint32_t bitCount, compression = kBiRgb;
    // The size field tells the layouts apart: the old header has unsigned 16-bit sides and its bit
    // count at byte 10, so 26 bytes of file are enough for it.
    if (infoSize == kCoreHeaderSize) {
        if (file.size() < kInfoOffset + kCoreHeaderSize) return true;
        width = ReadAt<std::uint16_t>(file, kInfoOffset + 4);
        height = ReadAt<std::uint16_t>(file, kInfoOffset + 6);
        bitCount = ReadAt<std::uint16_t>(file, kInfoOffset + 10);
    } else {
        if (file.size() < kBmpHeadersSize) return true;
        const auto info = ReadAt<BmpInfoHeader>(file, kInfoOffset);
        width = info.width;
        height = info.height;
        bitCount = info.bitCount;
        compression = info.compression;
    }
    // The length of compressed rows does not follow from width and height, so nothing can be said
    // about them here.
    if (compression != kBiRgb && compression != kBiBitfields && compression != kBiAlphaBitfields) {
        return true;
    }
    // Past this line width and bit count are at least 1, so a row takes at least 4 bytes and the
    // division below never divides by zero.
    if (width <= 0 || height == 0 || bitCount == 0) return true;
    // Width and height come from the file: up to 2^31 each, so rows times row bytes can pass
    // 2^63. Compared by division, nothing overflows.
    const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
    // Bits are rounded up to whole 32-bit words: 100 pixels at 24 bits are 2400 bits, 75 words,
    // 300 bytes. With 100 such rows, 29999 bytes left hold only 99 and the file is incomplete.
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
    // Must come before the subtraction, which is unsigned and would wrap to a huge count.
    if (pixelOffset > file.size()) return false;
    const std::uint64_t available = file.size() - pixelOffset;
    return rows <= available / rowBytes;
}

namespace {

// The headers of a width x height bitmap at 24 bits a pixel and zero bytes for its rows, each
// `rowBytes` long.
std::vector<std::uint8_t> Bmp24Frame(std::uint32_t width, std::uint32_t height,
                                     std::size_t& rowBytes) {
    // Rounds up to a multiple of 4: 5 pixels take 15 bytes and give 16, 4 pixels take 12 and stay
    // at 12.
    rowBytes = (std::size_t{width} * 3 + 3) & ~std::size_t{3};
    const std::size_t pixelBytes = rowBytes * height;

    BmpFileHeader file{};
    file.type = kBmpMagic;
    file.fileSize = static_cast<std::uint32_t>(kBmpHeadersSize + pixelBytes);
    file.pixelOffset = static_cast<std::uint32_t>(kBmpHeadersSize);
    BmpInfoHeader info{};
    info.size = sizeof(BmpInfoHeader);
    info.width = static_cast<std::int32_t>(width);
    info.height = static_cast<std::int32_t>(height);
    info.planes = 1;
    info.bitCount = 24;
    info.imageSize = static_cast<std::uint32_t>(pixelBytes);
    info.xPixelsPerMeter = 2835;  // 72 dots per inch
    info.yPixelsPerMeter = 2835;

    // The zeros matter: the encoders write three bytes a pixel and leave the padding at the row
    // ends as it is here.
    std::vector<std::uint8_t> bytes(kBmpHeadersSize + pixelBytes, 0);
    std::memcpy(bytes.data(), &file, sizeof(file));
    std::memcpy(bytes.data() + sizeof(file), &info, sizeof(info));
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp24(const RgbaImage& image) {
    std::size_t rowBytes;
    std::vector<std::uint8_t> bytes = Bmp24Frame(image.width, image.height, rowBytes);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* source = image.pixels.data() + std::size_t{y} * image.width * 4;
        // Picture row 0 goes to the last row of the file: with a height of 3, rows 0, 1 and 2 land
        // in 2, 1 and 0.
        std::uint8_t* target = bytes.data() + kBmpHeadersSize + (image.height - 1 - y) * rowBytes;
        for (std::uint32_t x = 0; x < image.width; ++x, source += 4, target += 3) {
            // The source holds red, green, blue and alpha; red and blue change places and the
            // fourth byte is skipped.
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
        }
    }
    return bytes;
}

std::vector<std::uint8_t> EncodeBmp24(std::uint32_t width, std::uint32_t height,
                                      std::span<const std::uint32_t> pixels) {
    std::size_t rowBytes;
    std::vector<std::uint8_t> bytes = Bmp24Frame(width, height, rowBytes);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t* source = pixels.data() + std::size_t{y} * width;
        std::uint8_t* target = bytes.data() + kBmpHeadersSize + (height - 1 - y) * rowBytes;
        for (std::uint32_t x = 0; x < width; ++x, target += 3) {
            const std::uint32_t argb = source[x];
            // Each cast keeps the low 8 bits: 0xFF102030 is stored as 30, 20, 10 (hex), and the
            // alpha in the top byte is never reached.
            target[0] = static_cast<std::uint8_t>(argb);        // blue
            target[1] = static_cast<std::uint8_t>(argb >> 8);   // green
            target[2] = static_cast<std::uint8_t>(argb >> 16);  // red
        }
    }
    return bytes;
}

}  // namespace maplens
