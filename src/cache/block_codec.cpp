/*
 * Converts textures between RGBA pixels and DXT blocks of 4x4 texels, and makes the half-size
 * pictures for smaller levels. Decoding goes through squish block by block; encoding sends opaque
 * blocks to our own DXT1 encoder when the least-squares fit is asked for, and the rest to squish.
 * DXT3 colour can also be carried over to DXT1 without decoding it. Level encoding splits the
 * picture into runs of block rows that threads fill side by side, each in its own stretch of an
 * output sized beforehand.
 */
#include "cache/block_codec.h"

#include <squish.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "cache/dxt1_encoder.h"

namespace maplens {
namespace {

int SquishFit(ColourFit fit) {
    switch (fit) {
        case ColourFit::Range:
            return squish::kColourRangeFit;
        case ColourFit::Cluster:
            return squish::kColourClusterFit;
        case ColourFit::IterativeCluster:
            return squish::kColourIterativeClusterFit;
        case ColourFit::LeastSquares:  // our fit falls back to the cluster fit
            return squish::kColourClusterFit;
    }
    return squish::kColourClusterFit;
}

// Every format other than Dxt1 is handled as DXT3.
int SquishFormat(BlockFormat format) {
    return format == BlockFormat::Dxt1 ? squish::kDxt1 : squish::kDxt3;
}

// Decodes blocks from left to right and top to bottom, `block` moving on by kBlockBytes each time.
// Each one is unpacked into `texels` first, since squish writes all 16 texels in a row, while in
// the picture the block's rows lie `stride` bytes apart and may be cut off by the edge.
template <std::size_t kBlockBytes>
void DecodeLevelBlocks(const std::uint8_t* block, std::uint32_t width, std::uint32_t height,
                       int flags, std::uint8_t* pixels) {
    const std::size_t stride = std::size_t{width} * 4;
    std::uint8_t texels[kTexelsPerBlock * 4];
    for (std::uint32_t by = 0; by < height; by += 4) {
        // At the bottom and right edges only part of a block lies in the picture: at width 10 the
        // block at bx 8 has 2 columns.
        const std::uint32_t rows = std::min(4u, height - by);
        for (std::uint32_t bx = 0; bx < width; bx += 4, block += kBlockBytes) {
            const std::uint32_t cols = std::min(4u, width - bx);
            std::uint8_t* target = pixels + by * stride + std::size_t{bx} * 4;
            squish::Decompress(texels, block, flags);
            if (rows == 4 && cols == 4) {
                // Whole blocks, nearly all of them: copies of a fixed size, which the compiler
                // turns into single stores (a copy of variable length costs as much as decoding).
                for (int row = 0; row < 4; ++row) {
                    std::memcpy(target + row * stride, texels + row * 16, 16);
                }
            } else {
                for (std::uint32_t row = 0; row < rows; ++row) {
                    std::memcpy(target + row * stride, texels + row * 16, cols * 4);
                }
            }
        }
    }
}

// DXT1 has no partial alpha, so the line is drawn at 128: a texel with alpha 127 counts as
// transparent, one with 128 as opaque.
bool HasTransparentTexel(const std::uint8_t* rgba) {
    bool transparent = false;
    for (std::size_t i = 0; i < kTexelsPerBlock; ++i) transparent |= rgba[i * 4 + 3] < 128;
    return transparent;
}

// Copies the block at (bx, by) into `texels`; texels past the edge repeat the nearest one inside
// (our fit) or are masked out: the mask returned has a bit for each texel inside.
int GatherBlock(const RgbaImage& image, std::uint32_t bx, std::uint32_t by, std::uint8_t* texels) {
    const std::size_t stride = std::size_t{image.width} * 4;
    if (bx + 4 <= image.width && by + 4 <= image.height) {
        // Whole blocks, nearly all of them: four copies of a fixed size.
        const std::uint8_t* source = image.pixels.data() + by * stride + std::size_t{bx} * 4;
        for (std::uint32_t row = 0; row < 4; ++row) {
            std::memcpy(texels + row * 16, source + row * stride, 16);
        }
        return 0xFFFF;
    }
    int mask = 0;
    for (std::uint32_t row = 0; row < 4; ++row) {
        for (std::uint32_t col = 0; col < 4; ++col) {
            const std::uint32_t x = std::min(bx + col, image.width - 1);
            const std::uint32_t y = std::min(by + row, image.height - 1);
            std::memcpy(texels + (row * 4 + col) * 4,
                        image.pixels.data() + y * stride + std::size_t{x} * 4, 4);
            // At width 6 the block at bx 4 has two columns inside, so with all four rows inside
            // the mask is 0x3333.
            if (x == bx + col && y == by + row) mask |= 1 << (row * 4 + col);
        }
    }
    return mask;
}

// Opaque blocks for our fit are gathered this many at a time, so that it can fit several at once.
constexpr std::size_t kGatheredBlocks = 64;

// Encodes the rows of blocks from `first` to before `end` into `block` onwards.
void EncodeBlockRows(const RgbaImage& image, ColourFit fit, std::uint32_t first, std::uint32_t end,
                     std::uint8_t* block) {
    const std::uint32_t across = (image.width + 3) / 4;
    const std::size_t count = std::size_t{end - first} * across;
    std::uint8_t gathered[kGatheredBlocks * kTexelsPerBlock * 4];
    std::uint8_t encoded[kGatheredBlocks * 8];
    std::uint8_t* targets[kGatheredBlocks];
    // Each turn gathers up to 64 opaque blocks, encodes them together and puts them in place.
    // Blocks for squish are written at once and take no room in the batch, so with another fit
    // `waiting` stays 0 and a single turn covers the whole range.
    for (std::size_t n = 0; n < count;) {
        std::size_t waiting = 0;
        for (; n < count && waiting < kGatheredBlocks; ++n) {
            // Block n counts from the start of this run: with 3 blocks across and `first` 2, n = 4
            // gives bx 4 and by 12.
            const std::uint32_t bx = static_cast<std::uint32_t>(n % across) * 4;
            const std::uint32_t by = (first + static_cast<std::uint32_t>(n / across)) * 4;
            std::uint8_t* texels = gathered + waiting * kTexelsPerBlock * 4;
            const int mask = GatherBlock(image, bx, by, texels);
            if (fit == ColourFit::LeastSquares && !HasTransparentTexel(texels)) {
                // The batch may skip blocks that went to squish, so each gathered block remembers
                // where its 8 bytes belong.
                targets[waiting++] = block + n * 8;
            } else {
                squish::CompressMasked(texels, mask, block + n * 8, squish::kDxt1 | SquishFit(fit));
            }
        }
        EncodeDxt1OpaqueBlocks(gathered, waiting, encoded);
        for (std::size_t w = 0; w < waiting; ++w) std::memcpy(targets[w], encoded + w * 8, 8);
    }
}

}  // namespace

void DecodeBlock(BlockFormat format, const std::uint8_t* block, std::uint8_t* rgba) {
    squish::Decompress(rgba, block, SquishFormat(format));
}

// Takes 16 whole texels, with no mask for an edge. A block with a transparent texel goes to squish
// even under the least-squares fit, as our encoder handles opaque blocks.
void EncodeDxt1Block(const std::uint8_t* rgba, ColourFit fit, std::uint8_t* block) {
    if (fit == ColourFit::LeastSquares && !HasTransparentTexel(rgba)) {
        EncodeDxt1Opaque(rgba, block);
    } else {
        squish::Compress(rgba, block, squish::kDxt1 | SquishFit(fit));
    }
}

// Keeps the colour half of a 16-byte block and drops its alpha. The colour half has the layout of
// a DXT1 block, but DXT1 reads the order of the two end colours as a mode: four colours when the
// first is greater, otherwise three and transparent black. The 16-byte formats use four colours in
// either order, so the end colours may have to be swapped to keep the picture.
void Dxt1BlockFromBlock16(const std::uint8_t* block16, std::uint8_t* block) {
    constexpr std::size_t kColourHalf = 8;  // the alpha comes first
    const std::uint8_t* colour = block16 + kColourHalf;
    const unsigned first = colour[0] | colour[1] << 8, second = colour[2] | colour[3] << 8;
    std::uint32_t indices = static_cast<std::uint32_t>(colour[4]) | colour[5] << 8 |
                            colour[6] << 16 | static_cast<std::uint32_t>(colour[7]) << 24;
    if (first > second) {
        std::memcpy(block, colour, 8);
        return;
    }
    // Equal end colours cannot be ordered, and index 3 would turn transparent in DXT1. All four
    // colours are the same here, so index 0 everywhere gives the same picture.
    if (first == second) {
        indices = 0;
    } else {
        // Swapping the ends also swaps the two colours between them, so the low bit of each index
        // flips: the index byte 0xE4 becomes 0xB1.
        indices ^= 0x55555555u;  // 0 <-> 1 and 2 <-> 3 in every 2-bit index
    }
    const std::uint8_t swapped[8] = {colour[2],
                                     colour[3],
                                     colour[0],
                                     colour[1],
                                     static_cast<std::uint8_t>(indices),
                                     static_cast<std::uint8_t>(indices >> 8),
                                     static_cast<std::uint8_t>(indices >> 16),
                                     static_cast<std::uint8_t>(indices >> 24)};
    std::memcpy(block, swapped, 8);
}

// Bytes after the last whole block are ignored: 40 bytes in append 16 bytes. `blocks16` must not
// point into `out`, whose resize may move its storage.
void AppendDxt1FromBlocks16(std::span<const std::uint8_t> blocks16,
                            std::vector<std::uint8_t>& out) {
    constexpr std::size_t kBlock16Bytes = 16, kDxt1BlockBytes = 8;
    const std::size_t blocks = blocks16.size() / kBlock16Bytes;
    std::size_t at = out.size();
    out.resize(at + blocks * kDxt1BlockBytes);
    for (std::size_t i = 0; i < blocks; ++i, at += kDxt1BlockBytes) {
        Dxt1BlockFromBlock16(blocks16.data() + i * kBlock16Bytes, out.data() + at);
    }
}

// The size is checked before anything is decoded, because the block loop itself has no bound on
// its input. On false `out` is left as it was.
bool DecodeLevel(BlockFormat format, std::span<const std::uint8_t> blocks, std::uint32_t width,
                 std::uint32_t height, RgbaImage& out) {
    if (width == 0 || height == 0 || blocks.size() < LevelBytes(format, width, height)) {
        return false;
    }
    out.Resize(width, height);
    if (format == BlockFormat::Dxt1) {
        DecodeLevelBlocks<8>(blocks.data(), width, height, squish::kDxt1, out.pixels.data());
    } else {
        DecodeLevelBlocks<16>(blocks.data(), width, height, squish::kDxt3, out.pixels.data());
    }
    return true;
}

// Appends the level behind what `out` already holds. The resize comes before any thread starts, as
// the parts write through pointers into `out`, which must not move meanwhile.
void EncodeDxt1Level(const RgbaImage& image, ColourFit fit, std::vector<std::uint8_t>& out,
                     int threads) {
    const std::size_t start = out.size();
    out.resize(start + LevelBytes(BlockFormat::Dxt1, image.width, image.height));
    const std::uint32_t blockRows = (image.height + 3) / 4;
    if (blockRows == 0 || image.width == 0) return;
    const std::uint32_t rowBytes = static_cast<std::uint32_t>((image.width + 3) / 4 * 8);
    // A thread takes at least 8 rows of blocks: for fewer, starting it costs more than it saves.
    const std::uint32_t parts =
        std::max(1u, std::min(static_cast<std::uint32_t>(std::max(threads, 1)), blockRows / 8));
    // Each part takes a run of whole rows of blocks and writes only its own bytes.
    auto part = [&](std::uint32_t n) {
        // One part's end is the next one's start, so no row is missed or done twice: 17 rows in 2
        // parts give 0 to 8 and 8 to 17.
        const std::uint32_t first = blockRows * n / parts, end = blockRows * (n + 1) / parts;
        EncodeBlockRows(image, fit, first, end, out.data() + start + std::size_t{first} * rowBytes);
    };
    std::vector<std::thread> helpers;
    // Part 0 is kept for the calling thread, so helpers start at 1. If a thread cannot be started,
    // n still names its part, and the loop below takes over from there.
    std::uint32_t n = 1;
    try {
        for (; n < parts; ++n) helpers.emplace_back(part, n);
    } catch (const std::system_error&) {
        // No thread to be had: the parts left run here.
    }
    for (std::uint32_t rest = n; rest < parts; ++rest) part(rest);
    part(0);
    // The helpers use this call's locals by reference, so all must end before it returns.
    for (std::thread& helper : helpers) helper.join();
}

// Averages each 2x2 group of pixels, alpha like the colours. A side of 1 stays 1, and the last
// column or row of a longer odd side is left out: width 5 gives 2, from columns 0 to 3. The
// picture must have at least one pixel.
RgbaImage HalveImage(const RgbaImage& image) {
    RgbaImage half;
    half.Resize(std::max(1u, image.width / 2), std::max(1u, image.height / 2));
    const std::uint32_t stepX = image.width > 1 ? 2 : 1;
    const std::uint32_t stepY = image.height > 1 ? 2 : 1;
    const std::size_t stride = std::size_t{image.width} * 4;
    for (std::uint32_t y = 0; y < half.height; ++y) {
        for (std::uint32_t x = 0; x < half.width; ++x) {
            for (int channel = 0; channel < 4; ++channel) {
                unsigned sum = 0;
                for (std::uint32_t dy = 0; dy < stepY; ++dy) {
                    for (std::uint32_t dx = 0; dx < stepX; ++dx) {
                        sum += image.pixels[(y * stepY + dy) * stride +
                                            std::size_t{x * stepX + dx} * 4 + channel];
                    }
                }
                const unsigned count = stepX * stepY;
                // Adding half the count rounds to the nearest value, halves upwards: a sum of 6
                // over 4 pixels gives 2.
                half.pixels[(std::size_t{y} * half.width + x) * 4 + channel] =
                    static_cast<std::uint8_t>((sum + count / 2) / count);
            }
        }
    }
    return half;
}

}  // namespace maplens
