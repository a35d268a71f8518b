// libFuzzer target over our DXT1 encoder: any 16 texels give a block that libsquish decodes to
// the colours our palette says, opaque, with the error the encoder reports; texels with alpha
// below 128 go to libsquish instead.
#include <squish.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cache/block_codec.h"
#include "cache/dxt1_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t texels[64] = {};
    std::memcpy(texels, data, size < 64 ? size : 64);
    // Short inputs repeat their bytes, so that few bytes make solid and two-colour blocks.
    for (std::size_t i = size; i > 0 && i < 64; ++i) texels[i] = texels[i % size];

    std::uint8_t block[8], decoded[64], palette[16];
    const std::uint32_t error = maplens::EncodeDxt1Opaque(texels, block);
    squish::Decompress(decoded, block, squish::kDxt1);
    maplens::Dxt1Palette(block, palette);
    std::uint32_t measured = 0;
    for (int i = 0; i < 16; ++i) {
        const int index = (block[4 + i / 4] >> (2 * (i % 4))) & 3;
        if (std::memcmp(decoded + i * 4, palette + index * 4, 4) != 0) __builtin_trap();
        if (decoded[i * 4 + 3] != 255) __builtin_trap();
        for (int ch = 0; ch < 3; ++ch) {
            const int d = decoded[i * 4 + ch] - texels[i * 4 + ch];
            measured += static_cast<std::uint32_t>(d * d);
        }
    }
    if (measured != error) __builtin_trap();

    maplens::EncodeDxt1Block(texels, maplens::ColourFit::LeastSquares, block);
    return 0;
}
