/*
 * Checks the block codec in both directions and the conversion of 16-byte blocks to DXT1. Decoding
 * is compared byte for byte with reference pictures and with libsquish, which also supplies the
 * DXT3 and DXT5 test blocks. The encoding and conversion tests then read their results back
 * through the same decoder, so a fault in decoding can fail them too. The random generators have
 * fixed seeds, so a failing case comes back on the next run.
 */
#include "cache/block_codec.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <QImage>
#include <cstring>
#include <random>

#include "cache/dds_format.h"
#include "cache/test_images.h"

namespace maplens {
namespace {

using ::maplens::testing::GradientImage;
using ::maplens::testing::PhotoLikeImage;
using ::maplens::testing::Psnr;
using ::maplens::testing::ReadFileBytes;
using ::maplens::testing::ToVector;

// MAPLENS_TESTDATA_DIR must be a string literal, since it is joined to the folder name at compile
// time.
QString TestData(const char* name) {
    return QStringLiteral(MAPLENS_TESTDATA_DIR "/dds/") + QLatin1String(name);
}

// Decoding reference files: each DDS must decode to the pixels of its PNG exactly (the DXT1
// reference has no transparent texel, so alpha is 255 everywhere).
TEST(DecodeLevelTest, MatchesReferenceDecodesExactly) {
    const char* const files[] = {"dxt1-rgb-4bbp-noalpha_MipMaps-1",
                                 "dxt3-argb-8bbp-explicitalpha_MipMaps-1"};
    for (const char* base : files) {
        SCOPED_TRACE(base);
        const std::vector<std::uint8_t> dds =
            ToVector(ReadFileBytes(TestData(base) + QLatin1String(".dds")));
        DdsTopLevel top;
        ASSERT_EQ(ReadDdsTopLevel(dds, &top), DdsError::None);
        RgbaImage decoded;
        ASSERT_TRUE(DecodeLevel(top.format, top.blocks, top.width, top.height, decoded));

        const QImage reference =
            QImage(TestData(base) + QLatin1String(".png")).convertToFormat(QImage::Format_RGBA8888);
        // A PNG that fails to load gives a null image of width 0, so the test stops here before a
        // row of it is read.
        ASSERT_EQ(reference.width(), 256);
        ASSERT_EQ(decoded.width, 256u);
        ASSERT_EQ(decoded.height, 256u);
        int differing = 0;
        for (int y = 0; y < 256; ++y) {
            // Each row adds 0 or 1, so the total counts rows, not texels. The decoded rows lie
            // back to back at 1024 bytes each: row 3 starts at byte 3072.
            differing +=
                std::memcmp(reference.constScanLine(y),
                            decoded.pixels.data() + std::size_t(y) * 256 * 4, 256 * 4) != 0;
        }
        EXPECT_EQ(differing, 0) << "rows that differ";
    }
}

// Levels of any size, from random blocks, hold the texels libsquish's image decoder gives:
// whole blocks in place, partial blocks at the right and bottom edges cut off.
TEST(DecodeLevelTest, EqualsLibsquishImageDecodeAtAnySize) {
    std::mt19937 random(3);
    // The small sizes reach the edges: 13x7 takes 4x2 blocks, with one texel column used of the
    // last block column and three rows of the last block row.
    const std::uint32_t sizes[][2] = {{512, 256}, {13, 7}, {4, 4}, {1, 1}, {2, 9}};
    for (const BlockFormat format : {BlockFormat::Dxt1, BlockFormat::Dxt3}) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(::testing::Message() << size[0] << "x" << size[1]);
            std::vector<std::uint8_t> blocks(LevelBytes(format, size[0], size[1]));
            // Random end points come in both orders, so the DXT1 mode with three colours and
            // transparent black is compared as well.
            for (std::uint8_t& byte : blocks) byte = static_cast<std::uint8_t>(random());
            RgbaImage ours;
            ASSERT_TRUE(DecodeLevel(format, blocks, size[0], size[1], ours));
            std::vector<std::uint8_t> theirs(std::size_t{size[0]} * size[1] * 4);
            squish::DecompressImage(theirs.data(), size[0], size[1], blocks.data(),
                                    format == BlockFormat::Dxt1 ? squish::kDxt1 : squish::kDxt3);
            // Alpha is part of this comparison, unlike in the DXT5 test below.
            EXPECT_EQ(ours.pixels, theirs);
        }
    }
}

// Blocks made by a DXT5 encoder and decoded as DXT3 (as the cache labels 16-byte blocks) keep
// their colours: both kinds hold the same colour block behind 8 bytes of alpha.
TEST(DecodeLevelTest, Dxt5BlocksDecodeToTheirColoursAsDxt3) {
    RgbaImage source = PhotoLikeImage(64, 32);
    // Starts at the first alpha byte and steps by a texel: byte 3 gets 21, byte 7 gets 49, and
    // larger products wrap in the cast.
    for (std::size_t i = 3; i < source.pixels.size(); i += 4) {
        source.pixels[i] = static_cast<std::uint8_t>(i * 7);  // varied alpha, as DXT5 carries it
    }
    // DXT3 and DXT5 both take 16 bytes a block, so this size serves the DXT5 encoder too: 16x8
    // blocks, 2048 bytes.
    std::vector<std::uint8_t> blocks(LevelBytes(BlockFormat::Dxt3, 64, 32));
    squish::CompressImage(source.pixels.data(), 64, 32, blocks.data(), squish::kDxt5);
    std::vector<std::uint8_t> expected(source.pixels.size());
    squish::DecompressImage(expected.data(), 64, 32, blocks.data(), squish::kDxt5);

    RgbaImage decoded;
    ASSERT_TRUE(DecodeLevel(BlockFormat::Dxt3, blocks, 64, 32, decoded));
    int wrongColours = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Every fourth byte is alpha and is left out, because the two formats read the 8 alpha
        // bytes differently.
        if (i % 4 != 3) wrongColours += expected[i] != decoded.pixels[i];
    }
    EXPECT_EQ(wrongColours, 0);
}

TEST(DecodeLevelTest, RefusesTooFewBlocksAndCropsPartialBlocks) {
    RgbaImage image;
    // 6x5 texels need 2x2 blocks of 8 bytes, 32 in all, so 31 bytes are one too few.
    std::vector<std::uint8_t> blocks(LevelBytes(BlockFormat::Dxt1, 6, 5) - 1);
    EXPECT_FALSE(DecodeLevel(BlockFormat::Dxt1, blocks, 6, 5, image));
    EXPECT_EQ(image.width, 0u);

    // A 6x5 image from a 8x8 encoding: the texels inside the image are those of the blocks.
    const RgbaImage source = GradientImage(8, 8);
    // 8x8 also makes 2x2 blocks, so the same bytes can be decoded at both sizes.
    std::vector<std::uint8_t> encoded;
    EncodeDxt1Level(source, ColourFit::Cluster, encoded);
    RgbaImage full, cropped;
    ASSERT_TRUE(DecodeLevel(BlockFormat::Dxt1, encoded, 8, 8, full));
    ASSERT_TRUE(DecodeLevel(BlockFormat::Dxt1, encoded, 6, 5, cropped));
    ASSERT_EQ(cropped.pixels.size(), 6u * 5 * 4);
    for (int y = 0; y < 5; ++y) {
        // The strides differ: row 2 starts at byte 48 in the cropped image and at byte 64 in the
        // full one. Only the 24 bytes they share are compared.
        EXPECT_EQ(
            std::memcmp(cropped.pixels.data() + y * 6 * 4, full.pixels.data() + y * 8 * 4, 6 * 4),
            0)
            << y;
    }
}

TEST(EncodeDxt1LevelTest, ReencodesCloseToTheSource) {
    struct Case {
        const char* name;
        RgbaImage image;
        double minimumPsnr;
    };
    // DXT1 loses detail, so closeness is judged by a least PSNR for each picture. The size 37x11
    // is a multiple of 4 in neither direction, which brings partial blocks into the encoder.
    const Case cases[] = {
        {"gradient", GradientImage(), 36.0},
        {"photo-like", PhotoLikeImage(), 30.0},
        {"odd size", PhotoLikeImage(37, 11), 24.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> blocks;
        EncodeDxt1Level(c.image, ColourFit::Cluster, blocks);
        ASSERT_EQ(blocks.size(), LevelBytes(BlockFormat::Dxt1, c.image.width, c.image.height));
        RgbaImage decoded;
        ASSERT_TRUE(DecodeLevel(BlockFormat::Dxt1, blocks, c.image.width, c.image.height, decoded));
        EXPECT_GT(Psnr(c.image, decoded), c.minimumPsnr);
        // Opaque input never turns into transparent black.
        for (std::size_t i = 3; i < decoded.pixels.size(); i += 4)
            ASSERT_EQ(decoded.pixels[i], 255);
    }
}

TEST(EncodeDxt1BlockTest, SolidColourRoundTrips) {
    std::uint8_t texels[64];
    // Red 255 is 31 in five bits, green 4 is 1 in six bits and blue 8 is 1 in five bits. Each
    // widens back to the same byte, so an exact match can be asked for.
    for (int i = 0; i < 16; ++i) std::memcpy(texels + i * 4, "\xFF\x04\x08\xFF", 4);  // 5:6:5 exact
    std::uint8_t block[8], decoded[64];
    for (const ColourFit fit :
         {ColourFit::Range, ColourFit::Cluster, ColourFit::IterativeCluster}) {
        EncodeDxt1Block(texels, fit, block);
        DecodeBlock(BlockFormat::Dxt1, block, decoded);
        EXPECT_EQ(std::memcmp(texels, decoded, 64), 0);
    }
}

// The colours of a decoded block, alpha left out, and whether every texel is opaque.
std::vector<std::uint8_t> Colours(BlockFormat format, const std::uint8_t* block, bool* opaque) {
    // Sixteen texels of four bytes; the result keeps three of each, 48 bytes.
    std::uint8_t texels[64];
    DecodeBlock(format, block, texels);
    std::vector<std::uint8_t> colours;
    *opaque = true;
    for (int i = 0; i < 16; ++i) {
        colours.insert(colours.end(), texels + i * 4, texels + i * 4 + 3);
        *opaque = *opaque && texels[i * 4 + 3] == 255;
    }
    return colours;
}

// DXT1 reads the order of the end points as a mode: first above second gives four colours,
// otherwise three and a transparent index. The colour part of a 16-byte block has four colours in
// either order, so a plain copy of it would change colours in the second case.
TEST(Dxt1FromBlocks16Test, DecodesToTheColoursOfEveryOrderOfEndPoints) {
    const struct {
        const char* name;
        int order;  // the first end point's place beside the second: above, below, equal
    } orders[] = {
        {"first above", 1}, {"first below (still four colours)", -1}, {"equal (one colour)", 0}};
    std::mt19937 random(7);
    for (const auto& order : orders) {
        SCOPED_TRACE(order.name);
        for (int trial = 0; trial < 2000; ++trial) {
            std::uint8_t block16[16];
            for (std::uint8_t& byte : block16) byte = static_cast<std::uint8_t>(random());
            std::uint16_t a = static_cast<std::uint16_t>(random()),
                          b = static_cast<std::uint16_t>(random());
            if (order.order == 0) b = a;
            // Flipping the lowest bit makes equal end points differ, so that the swap below can
            // put them in the wanted order.
            if (a == b && order.order != 0) b = static_cast<std::uint16_t>(a ^ 1);
            // Swaps only when the order is wrong: 5 and 9 become 9 and 5 for order 1, but stay as
            // they are for order -1.
            if ((order.order > 0) != (a > b) && order.order != 0) std::swap(a, b);
            // The colour block starts at byte 8, behind the alpha, with its end points low byte
            // first: 0x1234 is stored as 0x34, 0x12. Bytes 12 to 15 keep their random indices.
            block16[8] = static_cast<std::uint8_t>(a),
            block16[9] = static_cast<std::uint8_t>(a >> 8);
            block16[10] = static_cast<std::uint8_t>(b),
            block16[11] = static_cast<std::uint8_t>(b >> 8);

            std::uint8_t block[8];
            Dxt1BlockFromBlock16(block16, block);
            bool opaque16 = false, opaque = false;
            // The alpha of the 16-byte block is random, so its opaque flag is not checked.
            const auto expected = Colours(BlockFormat::Dxt3, block16, &opaque16);
            ASSERT_EQ(Colours(BlockFormat::Dxt1, block, &opaque), expected) << "trial " << trial;
            EXPECT_TRUE(opaque) << "trial " << trial;  // never the transparent index
        }
    }
}

TEST(Dxt1FromBlocks16Test, ChainOfAPictureKeepsItsColoursAtEveryLevel) {
    const RgbaImage source = PhotoLikeImage(64, 32);
    for (const int flags : {squish::kDxt3, squish::kDxt5}) {
        SCOPED_TRACE(flags);
        std::vector<std::uint8_t> chain;
        RgbaImage level = source;
        // The step after the last level halves a 1x1 image, which stays 1x1.
        for (int i = 0; i < FullMipCount(64, 32); ++i, level = HalveImage(level)) {
            std::vector<std::uint8_t> blocks(
                LevelBytes(BlockFormat::Dxt3, level.width, level.height));
            squish::CompressImage(level.pixels.data(), int(level.width), int(level.height),
                                  blocks.data(), flags);
            chain.insert(chain.end(), blocks.begin(), blocks.end());
        }
        std::vector<std::uint8_t> dxt1 = {0xAB};  // appended after what is there
        AppendDxt1FromBlocks16(chain, dxt1);
        ASSERT_EQ(dxt1.size(), 1 + MipChainBytes(BlockFormat::Dxt1, 64, 32, FullMipCount(64, 32)));
        EXPECT_EQ(dxt1[0], 0xAB);
        // The two offsets move separately, as a DXT1 block is half the size; the DXT1 one starts
        // past the byte put there beforehand.
        std::size_t at16 = 0, at = 1;
        // The sides stop at 1 on their own: 4x2 is followed by 2x1, then 1x1, where the loop
        // breaks.
        for (std::uint32_t w = 64, h = 32;; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
            RgbaImage expected, decoded;
            ASSERT_TRUE(
                DecodeLevel(BlockFormat::Dxt3, std::span(chain).subspan(at16), w, h, expected));
            // The span runs to the end of the chain, so DecodeLevel has to accept more bytes than
            // the level needs.
            ASSERT_TRUE(DecodeLevel(BlockFormat::Dxt1, std::span(dxt1).subspan(at), w, h, decoded));
            EXPECT_EQ(decoded.pixels.size(), expected.pixels.size());
            int wrongColours = 0;
            for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
                // The converted alpha must be 255 whatever the source held, while colours must
                // equal those of the 16-byte blocks.
                wrongColours +=
                    i % 4 == 3 ? decoded.pixels[i] != 255 : decoded.pixels[i] != expected.pixels[i];
            }
            EXPECT_EQ(wrongColours, 0) << w << "x" << h;
            at16 += LevelBytes(BlockFormat::Dxt3, w, h);
            at += LevelBytes(BlockFormat::Dxt1, w, h);
            if (w == 1 && h == 1) break;
        }
    }
}

TEST(HalveImageTest, AveragesAndStopsAtOne) {
    RgbaImage image;
    image.Resize(2, 1);
    const std::uint8_t pixels[] = {10, 20, 30, 255, 11, 21, 31, 255};
    std::memcpy(image.pixels.data(), pixels, sizeof(pixels));
    const RgbaImage half = HalveImage(image);
    ASSERT_EQ(half.width, 1u);
    ASSERT_EQ(half.height, 1u);
    // The mean of 10 and 11 is 10.5 and becomes 11, so halves round up; cutting them off would
    // give 10.
    const std::vector<std::uint8_t> expected = {11, 21, 31, 255};  // rounded means
    EXPECT_EQ(half.pixels, expected);
    // With both sides at 1 there is nothing to average, and the texel must come back unchanged.
    const RgbaImage one = HalveImage(half);
    EXPECT_EQ(one.pixels, expected);
}

}  // namespace
}  // namespace maplens
