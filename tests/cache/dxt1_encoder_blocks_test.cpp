// EncodeDxt1OpaqueBlocks fits several blocks at once, each in a lane of its own that is masked off
// where the single-block fit stops early; these tests hold it, in both builds, to the blocks and
// errors of the single-block fit, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "cache/block_codec.h"
#include "cache/dxt1_encoder.h"
#include "cache/test_images.h"

namespace maplens {
namespace {

using ::maplens::testing::BusyImage;
using ::maplens::testing::GradientImage;
using ::maplens::testing::PhotoLikeImage;

constexpr std::size_t kBlockTexelBytes = 64, kBlockBytes = 8;

// The many-block path of each build; where the processor lacks AVX2 both are the portable one.
struct Build {
    const char* name;
    void (*encode)(const std::uint8_t*, std::size_t, std::uint8_t*, std::uint32_t*);
};
const Build kBuilds[] = {
    {"chosen for this processor", EncodeDxt1OpaqueBlocks},
    {"portable", EncodeDxt1OpaqueBlocksPortable},
};

// Encodes `texels` (whole blocks, one after another) with each build in calls of `run` blocks and
// compares every block and error with the single-block fit's.
void ExpectSameAsOneByOne(const std::vector<std::uint8_t>& texels, std::size_t run,
                          const std::vector<const char*>* kinds = nullptr) {
    const std::size_t count = texels.size() / kBlockTexelBytes;
    std::vector<std::uint8_t> reference(count * kBlockBytes);
    std::vector<std::uint32_t> referenceErrors(count);
    for (std::size_t n = 0; n < count; ++n) {
        referenceErrors[n] = EncodeDxt1OpaquePortable(texels.data() + n * kBlockTexelBytes,
                                                      reference.data() + n * kBlockBytes);
    }
    for (const Build& build : kBuilds) {
        SCOPED_TRACE(build.name);
        std::vector<std::uint8_t> blocks(count * kBlockBytes, 0xEE);
        std::vector<std::uint32_t> errors(count, 0xEEEEEEEE);
        for (std::size_t at = 0; at < count; at += run) {
            const std::size_t blocksNow = std::min(run, count - at);
            build.encode(texels.data() + at * kBlockTexelBytes, blocksNow,
                         blocks.data() + at * kBlockBytes, errors.data() + at);
        }
        for (std::size_t n = 0; n < count; ++n) {
            ASSERT_EQ(0, std::memcmp(blocks.data() + n * kBlockBytes,
                                     reference.data() + n * kBlockBytes, kBlockBytes))
                << "block " << n << (kinds ? " (" : "") << (kinds ? (*kinds)[n] : "")
                << (kinds ? ")" : "");
            ASSERT_EQ(errors[n], referenceErrors[n]) << "block " << n;
        }
    }
}

// Every block of `image`, the edge ones with their texels past the edge repeating the nearest
// one inside, as the level encoder gathers them.
std::vector<std::uint8_t> PictureBlocks(const RgbaImage& image) {
    std::vector<std::uint8_t> texels;
    for (std::uint32_t by = 0; by < image.height; by += 4) {
        for (std::uint32_t bx = 0; bx < image.width; bx += 4) {
            for (std::uint32_t i = 0; i < 16; ++i) {
                const std::uint32_t x = std::min(bx + i % 4, image.width - 1);
                const std::uint32_t y = std::min(by + i / 4, image.height - 1);
                const std::uint8_t* p =
                    image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
                texels.insert(texels.end(), p, p + 4);
            }
        }
    }
    return texels;
}

struct Picture {
    const char* name;
    RgbaImage image;
};

std::vector<Picture> TestPictures() {
    std::vector<Picture> pictures;
    pictures.push_back({"photo-like", PhotoLikeImage()});
    pictures.push_back({"gradient", GradientImage()});
    pictures.push_back({"busy", BusyImage()});
    pictures.push_back({"odd photo-like", PhotoLikeImage(37, 11)});
    pictures.push_back({"odd gradient", GradientImage(13, 7)});
    pictures.push_back({"odd busy", BusyImage(61, 30)});
    pictures.push_back({"one texel", PhotoLikeImage(1, 1)});
    return pictures;
}

TEST(Dxt1EncoderBlocksTest, PicturesGiveTheBlocksOfTheSingleBlockFit) {
    for (const Picture& picture : TestPictures()) {
        SCOPED_TRACE(picture.name);
        const std::vector<std::uint8_t> texels = PictureBlocks(picture.image);
        // In one call, and in calls that leave groups short of a full vector.
        for (const std::size_t run :
             {texels.size() / kBlockTexelBytes, std::size_t{5}, std::size_t{2}}) {
            SCOPED_TRACE(run);
            ExpectSameAsOneByOne(texels, run);
        }
    }
}

// The level encoder gives each block of a picture the single-block fit's block, whatever the
// number of threads.
TEST(Dxt1EncoderBlocksTest, LevelGivesTheBlocksOfTheSingleBlockFit) {
    for (const Picture& picture : TestPictures()) {
        SCOPED_TRACE(picture.name);
        const std::vector<std::uint8_t> texels = PictureBlocks(picture.image);
        std::vector<std::uint8_t> reference(texels.size() / kBlockTexelBytes * kBlockBytes);
        for (std::size_t n = 0; n < reference.size() / kBlockBytes; ++n) {
            EncodeDxt1OpaquePortable(texels.data() + n * kBlockTexelBytes,
                                     reference.data() + n * kBlockBytes);
        }
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(threads);
            std::vector<std::uint8_t> level;
            EncodeDxt1Level(picture.image, ColourFit::LeastSquares, level, threads);
            EXPECT_EQ(level, reference);
        }
    }
}

// Random blocks of the shapes where the single-block fit takes its different ways out: each kind
// names the way it tends to take.
TEST(Dxt1EncoderBlocksTest, RandomBlocksGiveTheBlocksOfTheSingleBlockFit) {
    using Texels = std::array<std::uint8_t, kBlockTexelBytes>;
    using Colour = std::array<std::uint8_t, 3>;
    std::mt19937 random(2024);
    auto byte = [&random] { return static_cast<std::uint8_t>(random()); };
    auto colour = [&byte] { return Colour{byte(), byte(), byte()}; };
    auto fill = [](Texels& t, const Colour& c) {
        for (int i = 0; i < 16; ++i) std::memcpy(t.data() + i * 4, c.data(), 3);
    };
    auto nudged = [&random](std::uint8_t value, int spread) {
        const int moved = value + static_cast<int>(random() % (2 * spread + 1)) - spread;
        return static_cast<std::uint8_t>(std::clamp(moved, 0, 255));
    };
    struct Kind {
        const char* name;
        std::function<void(Texels&)> make;
    };
    const Kind kinds[] = {
        {"random colours",  // every stage and both rounds of moves
         [&](Texels& t) {
             for (int i = 0; i < 16; ++i) std::memcpy(t.data() + i * 4, colour().data(), 3);
         }},
        {"two colours",  // often exact after the first start
         [&](Texels& t) {
             const Colour two[2] = {colour(), colour()};
             for (int i = 0; i < 16; ++i)
                 std::memcpy(t.data() + i * 4, two[random() % 2].data(), 3);
         }},
        {"two 5:6:5 colours",  // exact: every later stage masked off
         [&](Texels& t) {
             Colour two[2];
             for (Colour& c : two) {
                 const int r = random() % 32, g = random() % 64, b = random() % 32;
                 c = {std::uint8_t(r << 3 | r >> 2), std::uint8_t(g << 2 | g >> 4),
                      std::uint8_t(b << 3 | b >> 2)};
             }
             for (int i = 0; i < 16; ++i)
                 std::memcpy(t.data() + i * 4, two[random() % 2].data(), 3);
         }},
        {"three or four colours",
         [&](Texels& t) {
             const Colour some[4] = {colour(), colour(), colour(), colour()};
             const int used = 3 + static_cast<int>(random() % 2);
             for (int i = 0; i < 16; ++i)
                 std::memcpy(t.data() + i * 4, some[random() % used].data(), 3);
         }},
        {"near solid",  // end points that settle at once, fits that do not hold
         [&](Texels& t) {
             const Colour c = colour();
             const int spread = 1 + static_cast<int>(random() % 3);
             for (int i = 0; i < 16; ++i) {
                 for (int ch = 0; ch < 3; ++ch) t[i * 4 + ch] = nudged(c[ch], spread);
             }
         }},
        {"one stray texel",  // the inset start, and indices that pin one end point only
         [&](Texels& t) {
             fill(t, colour());
             std::memcpy(t.data() + (random() % 16) * 4, colour().data(), 3);
         }},
        {"all equal but one channel",  // a principal axis along one channel
         [&](Texels& t) {
             fill(t, colour());
             const int ch = static_cast<int>(random() % 3);
             for (int i = 0; i < 16; ++i) {
                 if (random() % 2) t[i * 4 + ch] = byte();
             }
         }},
        {"along a line",  // the gradient of a smooth picture
         [&](Texels& t) {
             const Colour a = colour(), b = colour();
             for (int i = 0; i < 16; ++i) {
                 const int along = static_cast<int>(random() % 256);
                 for (int ch = 0; ch < 3; ++ch)
                     t[i * 4 + ch] =
                         static_cast<std::uint8_t>((a[ch] * along + b[ch] * (255 - along)) / 255);
             }
         }},
        {"solid",  // left to the single-block path inside the many-block one
         [&](Texels& t) { fill(t, colour()); }},
    };
    constexpr int kBlocks = 300000;
    std::vector<std::uint8_t> texels(kBlocks * kBlockTexelBytes);
    std::vector<const char*> names(kBlocks);
    for (int n = 0; n < kBlocks; ++n) {
        // Kinds drawn at random, so that the lanes of one group leave at different points.
        const Kind& kind = kinds[random() % std::size(kinds)];
        Texels t;
        for (int i = 0; i < 16; ++i) t[i * 4 + 3] = 255;
        kind.make(t);
        std::memcpy(texels.data() + n * kBlockTexelBytes, t.data(), t.size());
        names[n] = kind.name;
    }
    ExpectSameAsOneByOne(texels, 1000, &names);

    // Calls of every size around the lanes' widths (4, 8 and 16) and their multiples, so that a
    // call ends in a group short of a full vector, or in one just full; over the blocks as drawn,
    // and sorted by kind, so that slow blocks come in a run before blocks that are done at once.
    constexpr int kFewBlocks = 3000;
    std::vector<int> byKind(kFewBlocks);
    for (int n = 0; n < kFewBlocks; ++n) byKind[n] = n;
    std::stable_sort(byKind.begin(), byKind.end(),
                     [&names](int x, int y) { return std::strcmp(names[x], names[y]) < 0; });
    std::vector<std::uint8_t> drawn(texels.begin(), texels.begin() + kFewBlocks * kBlockTexelBytes);
    std::vector<std::uint8_t> sorted(drawn.size());
    std::vector<const char*> drawnNames(names.begin(), names.begin() + kFewBlocks), sortedNames;
    for (int n = 0; n < kFewBlocks; ++n) {
        std::memcpy(sorted.data() + n * kBlockTexelBytes,
                    texels.data() + byKind[n] * kBlockTexelBytes, kBlockTexelBytes);
        sortedNames.push_back(names[byKind[n]]);
    }
    for (const std::size_t run : {3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, 129, 257}) {
        SCOPED_TRACE(run);
        ExpectSameAsOneByOne(drawn, run, &drawnNames);
        ExpectSameAsOneByOne(sorted, run, &sortedNames);
    }
}

}  // namespace
}  // namespace maplens
