/*
 * Checks the test for a bitmap file cut short and the two ways to encode a 24-bit bitmap. The
 * first part runs on headers made by hand with a chosen number of pixel bytes behind them, the
 * second compares the two EncodeBmp24 overloads with each other.
 */
#include "cache/bmp_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cache/test_images.h"

namespace maplens {
namespace {

using ::maplens::testing::GradientImage;

// The 54 bytes of a bitmap's headers with the given size and depth, and `pixelBytes` zero bytes
// of pixels behind them.
std::vector<std::uint8_t> Bitmap(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                                 std::size_t pixelBytes, std::uint32_t pixelOffset = 54) {
    // Header fields not set below stay zero. The structs are then copied byte for byte, so their
    // layout in memory has to be the one in the file.
    BmpFileHeader file{};
    file.type = kBmpMagic;
    file.pixelOffset = pixelOffset;
    BmpInfoHeader info{};
    info.size = sizeof(BmpInfoHeader);
    info.width = width;
    info.height = height;
    info.planes = 1;
    info.bitCount = bitCount;
    std::vector<std::uint8_t> bytes(kBmpHeadersSize + pixelBytes, 0);
    std::memcpy(bytes.data(), &file, sizeof(file));
    std::memcpy(bytes.data() + sizeof(file), &info, sizeof(info));
    return bytes;
}

TEST(BmpPixelsCompleteTest, TellsWhetherTheRowsAreAllThere) {
    // The largest signed 32-bit value. -kMax - 1 is the smallest, -2147483648, a top-down height
    // whose sign cannot be turned within 32 bits.
    constexpr std::int32_t kMax = 0x7FFFFFFF;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        bool complete;
    };
    // The limit at 24 bits comes from 5 * 3 = 15 bytes a row, padded to 16, times 3 rows: 48 bytes
    // are enough and 47 are not.
    const Case cases[] = {
        {"as the cache writes it", EncodeBmp24(GradientImage(5, 3)), true},
        {"24 bits, rows padded to 16 bytes", Bitmap(5, 3, 24, 48), true},
        {"one byte short", Bitmap(5, 3, 24, 47), false},
        {"top-down rows", Bitmap(5, -3, 24, 48), true},
        {"top-down, one byte short", Bitmap(5, -3, 24, 47), false},
        {"1 bit, 4 bytes a row", Bitmap(1, 2, 1, 8), true},
        {"pixels start past the end", Bitmap(1, 1, 24, 4, 1000), false},
        // Rows times row bytes pass 2^63: the 54-byte file is refused, not wrapped around.
        {"2147483647 x 2147483647 at 24 bits", Bitmap(kMax, kMax, 24, 0), false},
        {"2147483647 x -2147483648 at 32 bits", Bitmap(kMax, -kMax - 1, 32, 0), false},
        {"2147483647 x 2147483647 at 65535 bits", Bitmap(kMax, kMax, 65535, 0), false},
        // Left to the reader, which refuses them itself.
        {"width 0", Bitmap(0, 3, 24, 0), true},
        {"height 0", Bitmap(3, 0, 24, 0), true},
        {"shorter than the headers", std::vector<std::uint8_t>(20, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BmpPixelsComplete(c.file), c.complete);
    }
}

TEST(EncodeBmp24Test, PackedPixelsGiveTheSameFile) {
    // 5 pixels a row: rows padded to 16 bytes.
    for (const RgbaImage& image : {GradientImage(5, 3), GradientImage(16, 8)}) {
        SCOPED_TRACE(image.width);
        std::vector<std::uint32_t> argb;
        // Turns the bytes R, G, B, A into one number with alpha on top: 10, 20, 30, 255 becomes
        // 0xFF0A141E. The widening to 32 unsigned bits comes before the shift, so that alpha's
        // high bit does not land in a sign bit.
        for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
            const std::uint8_t* p = image.pixels.data() + i;
            argb.push_back(std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 |
                           std::uint32_t{p[1]} << 8 | p[2]);
        }
        EXPECT_EQ(EncodeBmp24(image.width, image.height, argb), EncodeBmp24(image));
    }
}

}  // namespace
}  // namespace maplens
