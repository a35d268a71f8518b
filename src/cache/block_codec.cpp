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

int SquishFormat(BlockFormat format) {
    return format == BlockFormat::Dxt1 ? squish::kDxt1 : squish::kDxt3;
}

template <std::size_t kBlockBytes>
void DecodeLevelBlocks(const std::uint8_t* block, std::uint32_t width, std::uint32_t height,
                       int flags, std::uint8_t* pixels) {
    const std::size_t stride = std::size_t{width} * 4;
    std::uint8_t texels[kTexelsPerBlock * 4];
    for (std::uint32_t by = 0; by < height; by += 4) {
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

}  // namespace

void DecodeBlock(BlockFormat format, const std::uint8_t* block, std::uint8_t* rgba) {
    squish::Decompress(rgba, block, SquishFormat(format));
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
        DecodeLevelBlocks<8>(blocks.data(), width, height, squish::kDxt1, out.pixels.data());
    } else {
        DecodeLevelBlocks<16>(blocks.data(), width, height, squish::kDxt3, out.pixels.data());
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
