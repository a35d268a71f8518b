/*
 * Puts 4x4 texel blocks, random or cut from test pictures, through the DXT1 encoder and judges the
 * resulting 8 bytes by decoding them. Libsquish serves as an independent decoder, as the measure
 * of quality for whole levels and as the expected result for blocks with transparency. The error
 * the encoder reports is recomputed from the decoded texels, so a wrong report fails even when the
 * block itself is good. For solid colours an exhaustive search supplies the least error that can
 * be reached.
 */
#include "cache/dxt1_encoder.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "cache/block_codec.h"
#include "cache/dds_format.h"
#include "cache/test_images.h"

namespace maplens {
namespace {

using ::maplens::testing::BusyImage;
using ::maplens::testing::GradientImage;
using ::maplens::testing::PhotoLikeImage;
using ::maplens::testing::Psnr;

using Texels = std::array<std::uint8_t, 64>;

// Sums over the 48 colour bytes of 16 RGBA texels and leaves out alpha, every fourth byte. The
// largest sum, 48 x 255 x 255 = 3121200, fits an int easily.
int SquaredError(const std::uint8_t* a, const std::uint8_t* b) {
    int sum = 0;
    for (int i = 0; i < 64; ++i) {
        if (i % 4 != 3) sum += (a[i] - b[i]) * (a[i] - b[i]);
    }
    return sum;
}

// Cuts the picture into whole blocks, row by row; texels left over at the right and bottom edges
// are dropped. A 128x64 picture gives 32 x 16 = 512 blocks.
std::vector<Texels> PictureBlocks(const RgbaImage& image) {
    std::vector<Texels> blocks;
    for (std::uint32_t by = 0; by + 4 <= image.height; by += 4) {
        for (std::uint32_t bx = 0; bx + 4 <= image.width; bx += 4) {
            Texels& t = blocks.emplace_back();
            for (int row = 0; row < 4; ++row) {
                // A row of a block is 16 bytes, but the next one lies a full picture width further
                // on.
                std::memcpy(t.data() + row * 16,
                            image.pixels.data() + ((by + row) * image.width + bx) * 4, 16);
            }
        }
    }
    return blocks;
}

// Blocks of random texels, of 2 to 4 random colours and of texels spread along a random line.
std::vector<Texels> RandomBlocks(int count) {
    std::mt19937 random(7);
    std::vector<Texels> blocks(count);
    for (int n = 0; n < count; ++n) {
        Texels& t = blocks[n];
        std::uint8_t colours[4][3];
        for (auto& colour : colours) {
            for (auto& c : colour) c = static_cast<std::uint8_t>(random());
        }
        for (int i = 0; i < 16; ++i) {
            // The number of colours to pick from cycles with n: among the blocks that use the
            // pick, n = 1 has two, n = 4 three, n = 7 four, and n = 10 two again.
            const std::uint8_t* pick = colours[random() % (2 + n / 3 % 3)];
            const int along = static_cast<int>(random() % 256);
            for (int ch = 0; ch < 3; ++ch) {
                switch (n % 3) {
                    case 0:
                        t[i * 4 + ch] = static_cast<std::uint8_t>(random());
                        break;
                    case 1:
                        t[i * 4 + ch] = pick[ch];
                        break;
                    default:
                        // The three channels share one weight, which keeps the texels on a line
                        // between the first two colours, apart from rounding. The weights add up
                        // to 255, so the result stays within a byte.
                        t[i * 4 + ch] = static_cast<std::uint8_t>(
                            (colours[0][ch] * along + colours[1][ch] * (255 - along)) / 255);
                }
            }
            t[i * 4 + 3] = 255;
        }
    }
    return blocks;
}

// What our palette says each texel of `block` is.
Texels ColoursByPalette(const std::uint8_t* block) {
    std::uint8_t palette[16];
    Dxt1Palette(block, palette);
    // Two bits per texel, the first texel lowest: a byte 4 of 0xE4 gives the first row the indices
    // 0, 1, 2, 3. The last byte is widened before its shift, since 128 or more moved up by 24
    // would not fit an int.
    const std::uint32_t indices =
        block[4] | block[5] << 8 | block[6] << 16 | std::uint32_t{block[7]} << 24;
    Texels colours;
    for (int i = 0; i < 16; ++i)
        std::memcpy(colours.data() + i * 4, palette + ((indices >> (2 * i)) & 3) * 4, 4);
    return colours;
}

// The block decodes through libsquish to what our palette says, opaque, with the error the
// encoder reported; both colour modes occur.
TEST(Dxt1EncoderTest, DecodesThroughLibsquishToItsOwnPalette) {
    struct Source {
        const char* name;
        std::vector<Texels> blocks;
    };
    const Source sources[] = {
        {"random", RandomBlocks(3000)},
        {"photo-like", PictureBlocks(PhotoLikeImage(128, 64))},
        {"gradient", PictureBlocks(GradientImage(128, 64))},
        {"busy", PictureBlocks(BusyImage(128, 64))},
    };
    int threeColour = 0, fourColour = 0;
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        for (std::size_t n = 0; n < source.blocks.size(); ++n) {
            SCOPED_TRACE(n);
            const Texels& texels = source.blocks[n];
            std::uint8_t block[8];
            const std::uint32_t error = EncodeDxt1Opaque(texels.data(), block);
            Texels decoded;
            squish::Decompress(decoded.data(), block, squish::kDxt1);
            ASSERT_EQ(decoded, ColoursByPalette(block));
            // In the three-colour mode index 3 means transparent black, so an opaque block must
            // not use it there.
            for (int i = 0; i < 16; ++i) ASSERT_EQ(decoded[i * 4 + 3], 255);
            ASSERT_EQ(error,
                      static_cast<std::uint32_t>(SquaredError(texels.data(), decoded.data())));
            (block[0] | block[1] << 8) > (block[2] | block[3] << 8) ? ++fourColour : ++threeColour;
        }
    }
    // The order of the two 5:6:5 end points selects the mode, equal ones counting as three-colour.
    // Without these counts, an encoder that kept to one mode would pass with the other untested.
    EXPECT_GT(threeColour, 100);
    EXPECT_GT(fourColour, 100);
}

// The fit chosen for this processor gives the blocks and errors of the fit built for every
// processor, bit for bit: a cache file is the same whichever machine wrote it.
TEST(Dxt1EncoderTest, EveryBuildOfTheFitGivesTheSameBlocks) {
    std::vector<Texels> blocks = RandomBlocks(3000);
    for (const RgbaImage& image : {PhotoLikeImage(), GradientImage(), BusyImage()}) {
        const std::vector<Texels> picture = PictureBlocks(image);
        blocks.insert(blocks.end(), picture.begin(), picture.end());
    }
    for (std::size_t n = 0; n < blocks.size(); ++n) {
        std::uint8_t chosen[8], portable[8];
        const std::uint32_t chosenError = EncodeDxt1Opaque(blocks[n].data(), chosen);
        const std::uint32_t portableError = EncodeDxt1OpaquePortable(blocks[n].data(), portable);
        ASSERT_EQ(chosenError, portableError) << "block " << n;
        ASSERT_EQ(0, std::memcmp(chosen, portable, sizeof(chosen))) << "block " << n;
    }
}

// The least error that one index of either colour mode gives for a solid colour, by trying every
// pair of end points for each channel (a solid block's channels are independent).
int BestSolidError(const std::uint8_t* rgb) {
    // Starts above any reachable total, so that the first mode tried replaces it.
    int best = 1 << 30;
    for (const bool threeColour : {false, true}) {
        int total = 0;
        for (int ch = 0; ch < 3; ++ch) {
            // Green has six bits in 5:6:5, red and blue five.
            const int bits = ch == 1 ? 6 : 5;
            int channelBest = 256;
            for (int a = 0; a < (1 << bits); ++a) {
                for (int b = 0; b < (1 << bits); ++b) {
                    // Widens an end point to 8 bits by repeating its top bits below: for five bits
                    // the shifts are 3 and 2, so 31 becomes 255; for six they are 2 and 4.
                    const int ea = a << (8 - bits) | a >> (2 * bits - 8);
                    const int eb = b << (8 - bits) | b >> (2 * bits - 8);
                    // One formula per mode is enough. Equal end points give the end point itself,
                    // and as both orders of a pair are tried, the other third is covered too.
                    const int value = threeColour ? (ea + eb) / 2 : (2 * ea + eb) / 3;
                    channelBest = std::min(channelBest, std::abs(value - rgb[ch]));
                }
            }
            total += channelBest * channelBest;
        }
        // The channels are added up within one mode before the modes are compared, because a block
        // has a single mode for all three.
        best = std::min(best, total);
    }
    // The sixteen texels are alike, so each contributes the same error.
    return best * 16;
}

TEST(Dxt1EncoderTest, SolidBlocksTakeTheClosestColourOneIndexGives) {
    std::mt19937 random(11);
    std::vector<std::array<std::uint8_t, 3>> colours = {{0, 0, 0}, {255, 255, 255}, {255, 4, 8},
                                                        {1, 2, 3}, {128, 128, 128}, {254, 1, 127}};
    // The search tries 1024 + 4096 + 1024 pairs in each of two modes for a colour, which is
    // affordable for a few dozen of them.
    for (int i = 0; i < 60; ++i) {
        colours.push_back({std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random())});
    }
    for (const auto& colour : colours) {
        SCOPED_TRACE(::testing::Message()
                     << int(colour[0]) << "," << int(colour[1]) << "," << int(colour[2]));
        Texels texels;
        for (int i = 0; i < 16; ++i) {
            std::memcpy(texels.data() + i * 4, colour.data(), 3);
            texels[i * 4 + 3] = 255;
        }
        std::uint8_t block[8];
        const std::uint32_t error = EncodeDxt1Opaque(texels.data(), block);
        Texels decoded;
        squish::Decompress(decoded.data(), block, squish::kDxt1);
        EXPECT_EQ(error, static_cast<std::uint32_t>(SquaredError(texels.data(), decoded.data())));
        // Equality works both ways: a larger error means a closer colour was missed, a smaller one
        // that the error or the search is wrong.
        EXPECT_EQ(error, static_cast<std::uint32_t>(BestSolidError(colour.data())));
    }
}

// Two colours that 5:6:5 holds exactly, in any arrangement, come back exactly.
TEST(Dxt1EncoderTest, TwoExactColoursComeBackExactly) {
    std::mt19937 random(5);
    for (int n = 0; n < 500; ++n) {
        SCOPED_TRACE(n);
        std::uint8_t colours[2][3];
        for (auto& colour : colours) {
            const int r = random() % 32, g = random() % 64, b = random() % 32;
            // The same widening as a decoder does, so the 8-bit value survives the trip through
            // 5:6:5: 16 becomes 132, and its top five bits are 16 again.
            colour[0] = static_cast<std::uint8_t>(r << 3 | r >> 2);
            colour[1] = static_cast<std::uint8_t>(g << 2 | g >> 4);
            colour[2] = static_cast<std::uint8_t>(b << 3 | b >> 2);
        }
        Texels texels;
        for (int i = 0; i < 16; ++i) {
            // The picks may all fall on one colour, or the two colours may be equal; such a solid
            // block must come back exactly as well.
            std::memcpy(texels.data() + i * 4, colours[random() % 2], 3);
            texels[i * 4 + 3] = 255;
        }
        std::uint8_t block[8];
        EXPECT_EQ(EncodeDxt1Opaque(texels.data(), block), 0u);
        Texels decoded;
        squish::Decompress(decoded.data(), block, squish::kDxt1);
        EXPECT_EQ(decoded, texels);
    }
}

// On each test picture the level is at most 0.1 dB worse than libsquish's cluster fit, and the
// number of threads does not change a byte.
TEST(Dxt1EncoderTest, LevelQualityMatchesClusterFitWhateverTheThreads) {
    struct Case {
        const char* name;
        RgbaImage image;
    };
    // The odd size reaches the partial blocks that PictureBlocks leaves out: 37x11 takes 10 x 3
    // blocks, the last column one texel wide and the last row three high.
    const Case cases[] = {
        {"photo-like", PhotoLikeImage(128, 64)},
        {"gradient", GradientImage(128, 64)},
        {"busy", BusyImage(128, 64)},
        {"odd size", PhotoLikeImage(37, 11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> cluster, ours, oursThreaded;
        EncodeDxt1Level(c.image, ColourFit::Cluster, cluster);
        EncodeDxt1Level(c.image, ColourFit::LeastSquares, ours);
        // Only the thread count differs from the call before, so a difference in the bytes can
        // come only from how the work is split.
        EncodeDxt1Level(c.image, ColourFit::LeastSquares, oursThreaded, 3);
        EXPECT_EQ(ours, oursThreaded);
        RgbaImage clusterDecoded, oursDecoded;
        ASSERT_TRUE(
            DecodeLevel(BlockFormat::Dxt1, cluster, c.image.width, c.image.height, clusterDecoded));
        ASSERT_TRUE(
            DecodeLevel(BlockFormat::Dxt1, ours, c.image.width, c.image.height, oursDecoded));
        // The bound is one-sided: a higher PSNR is better, and beating the cluster fit is welcome.
        EXPECT_GE(Psnr(c.image, oursDecoded), Psnr(c.image, clusterDecoded) - 0.1);
    }
}

// A block with a transparent texel is left to libsquish's cluster fit, which keeps it
// transparent.
TEST(Dxt1EncoderTest, TransparentTexelsFallBackToLibsquish) {
    Texels texels;
    for (int i = 0; i < 16; ++i) {
        // Red climbs from 0 to 240 in steps of 16, so the opaque texels are far from solid; texel
        // 5 alone is transparent.
        const std::uint8_t texel[4] = {std::uint8_t(i * 16), 200, 30,
                                       std::uint8_t(i == 5 ? 0 : 255)};
        std::memcpy(texels.data() + i * 4, texel, 4);
    }
    std::uint8_t ours[8], theirs[8];
    // Asking for least squares must still give the cluster fit's bytes here, because the
    // transparent texel overrides the requested fit.
    EncodeDxt1Block(texels.data(), ColourFit::LeastSquares, ours);
    EncodeDxt1Block(texels.data(), ColourFit::Cluster, theirs);
    EXPECT_EQ(std::memcmp(ours, theirs, 8), 0);
    Texels decoded;
    DecodeBlock(BlockFormat::Dxt1, ours, decoded.data());
    // Equal bytes alone would not show that the transparency survived, so the alpha of texel 5 is
    // read back after decoding.
    EXPECT_EQ(decoded[5 * 4 + 3], 0);
}

}  // namespace
}  // namespace maplens
