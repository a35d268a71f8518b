#include "cache/block_codec.h"

#include <squish.h>

#include <algorithm>
#include <cstring>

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
    }
    return squish::kColourClusterFit;
}

// Decoding is done here rather than by libsquish's per-block call, which costs twice the time
// for a 512x256 level; the arithmetic is the same and the tests hold the two equal bit for bit.

// A texel as it lies in memory (red, green, blue, alpha) read as one little-endian number.
constexpr std::uint32_t PackTexel(unsigned r, unsigned g, unsigned b, unsigned a) {
    return r | g << 8 | b << 16 | a << 24;
}

// The four colours of a colour block. In a 16-byte block the block always has four colours.
void BlockColours(const std::uint8_t* colourBlock, bool dxt1, std::uint32_t* colours) {
    const unsigned a = colourBlock[0] | colourBlock[1] << 8;
    const unsigned b = colourBlock[2] | colourBlock[3] << 8;
    // 5:6:5 expanded to 8 bits by repeating the top bits.
    const unsigned r0 = (a >> 11) << 3 | (a >> 13), g0 = (a >> 5 & 0x3F) << 2 | (a >> 9 & 3),
                   b0 = (a & 0x1F) << 3 | (a >> 2 & 7);
    const unsigned r1 = (b >> 11) << 3 | (b >> 13), g1 = (b >> 5 & 0x3F) << 2 | (b >> 9 & 3),
                   b1 = (b & 0x1F) << 3 | (b >> 2 & 7);
    colours[0] = PackTexel(r0, g0, b0, 255);
    colours[1] = PackTexel(r1, g1, b1, 255);
    if (dxt1 && a <= b) {
        colours[2] = PackTexel((r0 + r1) / 2, (g0 + g1) / 2, (b0 + b1) / 2, 255);
        colours[3] = 0;  // transparent black
    } else {
        colours[2] = PackTexel((2 * r0 + r1) / 3, (2 * g0 + g1) / 3, (2 * b0 + b1) / 3, 255);
        colours[3] = PackTexel((r0 + 2 * r1) / 3, (g0 + 2 * g1) / 3, (b0 + 2 * b1) / 3, 255);
    }
}

// One row of four texels of a block, with its alpha for a 16-byte block.
template <bool kDxt1>
void DecodeRow(const std::uint8_t* block, const std::uint32_t* colours, std::uint32_t row,
               std::uint32_t* line) {
    const unsigned indices = block[(kDxt1 ? 4 : 12) + row];
    line[0] = colours[indices & 3];
    line[1] = colours[indices >> 2 & 3];
    line[2] = colours[indices >> 4 & 3];
    line[3] = colours[indices >> 6];
    if constexpr (!kDxt1) {
        // Explicit alpha: four bits a texel, the low nibble first, repeated to 8 bits.
        const unsigned alpha = block[2 * row] | block[2 * row + 1] << 8;
        for (int col = 0; col < 4; ++col) {
            const unsigned value = alpha >> (4 * col) & 0xF;
            line[col] = (line[col] & 0x00FFFFFF) | (value | value << 4) << 24;
        }
    }
}

// Writes the texels of `block` that lie inside rows x cols into `target` (row stride `stride`).
template <bool kDxt1>
void DecodeBlockInto(const std::uint8_t* block, std::uint8_t* target, std::size_t stride,
                     std::uint32_t rows, std::uint32_t cols) {
    std::uint32_t colours[4];
    BlockColours(kDxt1 ? block : block + 8, kDxt1, colours);
    std::uint32_t line[4];
    if (rows == 4 && cols == 4) {
        for (std::uint32_t row = 0; row < 4; ++row) {
            DecodeRow<kDxt1>(block, colours, row, line);
            std::memcpy(target + row * stride, line, sizeof(line));
        }
        return;
    }
    for (std::uint32_t row = 0; row < rows; ++row) {
        DecodeRow<kDxt1>(block, colours, row, line);
        std::memcpy(target + row * stride, line, cols * 4);
    }
}

template <bool kDxt1>
void DecodeLevelBlocks(const std::uint8_t* block, std::uint32_t width, std::uint32_t height,
                       std::uint8_t* pixels) {
    constexpr std::size_t kBlockBytes = kDxt1 ? 8 : 16;
    const std::size_t stride = std::size_t{width} * 4;
    for (std::uint32_t by = 0; by < height; by += 4) {
        const std::uint32_t rows = std::min(4u, height - by);
        for (std::uint32_t bx = 0; bx < width; bx += 4, block += kBlockBytes) {
            DecodeBlockInto<kDxt1>(block, pixels + by * stride + std::size_t{bx} * 4, stride, rows,
                                   std::min(4u, width - bx));
        }
    }
}

}  // namespace

void DecodeBlock(BlockFormat format, const std::uint8_t* block, std::uint8_t* rgba) {
    if (format == BlockFormat::Dxt1) {
        DecodeBlockInto<true>(block, rgba, 16, 4, 4);
    } else {
        DecodeBlockInto<false>(block, rgba, 16, 4, 4);
    }
}

void EncodeDxt1Block(const std::uint8_t* rgba, ColourFit fit, std::uint8_t* block) {
    squish::Compress(rgba, block, squish::kDxt1 | SquishFit(fit));
}

bool DecodeLevel(BlockFormat format, std::span<const std::uint8_t> blocks, std::uint32_t width,
                 std::uint32_t height, RgbaImage& out) {
    if (width == 0 || height == 0 || blocks.size() < LevelBytes(format, width, height)) {
        return false;
    }
    out.Resize(width, height);
    if (format == BlockFormat::Dxt1) {
        DecodeLevelBlocks<true>(blocks.data(), width, height, out.pixels.data());
    } else {
        DecodeLevelBlocks<false>(blocks.data(), width, height, out.pixels.data());
    }
    return true;
}

void EncodeDxt1Level(const RgbaImage& image, ColourFit fit, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + LevelBytes(BlockFormat::Dxt1, image.width, image.height));
    std::uint8_t* block = out.data() + start;
    const std::size_t stride = std::size_t{image.width} * 4;
    const int flags = squish::kDxt1 | SquishFit(fit);
    std::uint8_t texels[kTexelsPerBlock * 4];
    for (std::uint32_t by = 0; by < image.height; by += 4) {
        for (std::uint32_t bx = 0; bx < image.width; bx += 4, block += 8) {
            int mask = 0;
            std::memset(texels, 0, sizeof(texels));
            for (std::uint32_t row = 0; row < 4; ++row) {
                for (std::uint32_t col = 0; col < 4; ++col) {
                    const std::uint32_t x = bx + col, y = by + row;
                    if (x >= image.width || y >= image.height) continue;
                    std::memcpy(texels + (row * 4 + col) * 4,
                                image.pixels.data() + y * stride + std::size_t{x} * 4, 4);
                    mask |= 1 << (row * 4 + col);
                }
            }
            squish::CompressMasked(texels, mask, block, flags);
        }
    }
}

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
                half.pixels[(std::size_t{y} * half.width + x) * 4 + channel] =
                    static_cast<std::uint8_t>((sum + count / 2) / count);
            }
        }
    }
    return half;
}

}  // namespace maplens
