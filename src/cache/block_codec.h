// The block codec: a thin wrapper over libsquish. A block goes in as 8 (DXT1) or 16 (DXT3)
// bytes and comes out as 16 texels of red, green, blue and alpha, and back. Decoding is exact:
// colours expand 5:6:5 by bit replication and the two middle colours are (2a + b) / 3 rounded
// down; a DXT1 block whose first colour is not above the second has one middle colour (a + b) / 2
// and transparent black. A 16-byte block always takes four colours, so DXT5 blocks, whose colour
// half is the same, decode to their right colours as DXT3 (only their alpha differs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cache/dds_format.h"

namespace maplens {

constexpr std::size_t kTexelsPerBlock = 16;

// 16 texels, row by row, 4 bytes each: red, green, blue, alpha.
void DecodeBlock(BlockFormat format, const std::uint8_t* block, std::uint8_t* rgba);

// The colour fits: libsquish's three, from fastest to best, and our own.
enum class ColourFit {
    Range,             // end points from the colour range; fast
    Cluster,           // searches the orderings of the texels along the main axis
    IterativeCluster,  // cluster fit repeated from its own result; slowest
    LeastSquares,      // our encoder (dxt1_encoder.h); blocks with transparent texels take Cluster
};

// Encodes 16 texels (as DecodeBlock gives them) into one DXT1 block of 8 bytes. Texels with
// alpha below 128 may come out as transparent black; opaque input never does.
void EncodeDxt1Block(const std::uint8_t* rgba, ColourFit fit, std::uint8_t* block);

// The DXT1 block that decodes to the colours of the 16-byte block `block16` (DXT3 or DXT5; its
// alpha half is dropped), exactly. The colour half of a 16-byte block always takes four colours,
// which a DXT1 block gives when its first end point is above the second: below, the end points
// trade places and each index its partner (0 and 1, 2 and 3); equal end points make every texel
// that one colour, which index 0 gives in either mode.
void Dxt1BlockFromBlock16(const std::uint8_t* block16, std::uint8_t* block);

// Appends to `out` the DXT1 blocks of the whole 16-byte blocks in `blocks16`, one for each, in
// the same order: a level or a chain of levels becomes the same level or chain in DXT1.
void AppendDxt1FromBlocks16(std::span<const std::uint8_t> blocks16, std::vector<std::uint8_t>& out);

// An image as 4 bytes a pixel (red, green, blue, alpha), rows top to bottom without padding.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4

    void Resize(std::uint32_t w, std::uint32_t h) {
        width = w;
        height = h;
        pixels.resize(std::size_t{w} * h * 4);
    }
};

// Decodes one level of width x height from `blocks`, which must hold LevelBytes(format, width,
// height) bytes; false (and `out` untouched) when it does not.
bool DecodeLevel(BlockFormat format, std::span<const std::uint8_t> blocks, std::uint32_t width,
                 std::uint32_t height, RgbaImage& out);

// Encodes `image` as one DXT1 level of LevelBytes(Dxt1, width, height) bytes, appended to `out`.
// Blocks that reach past the image's edge ignore the texels outside it. With `threads` above 1
// the rows of blocks are shared out among up to that many threads (8 rows or more each), and the
// call returns when all are done; the blocks are the same whatever the number.
void EncodeDxt1Level(const RgbaImage& image, ColourFit fit, std::vector<std::uint8_t>& out,
                     int threads = 1);

// The next level of a mip chain: half the size (at least 1), each texel the rounded mean of the
// 2x2 (or 2x1) texels it covers.
RgbaImage HalveImage(const RgbaImage& image);

}  // namespace maplens
