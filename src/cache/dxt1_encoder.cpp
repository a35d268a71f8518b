/*
 * Forwards each public call to one build of the fit. The dispatching functions pick the build from
 * the processor's features on their first call and keep it; the Portable functions and the palette
 * go straight to the build compiled here.
 */
#include "cache/dxt1_encoder.h"

// Must precede the two includes, whose code lands in the namespace it names; a name shared with
// another build would define the same functions twice.
#define MAPLENS_DXT1_FIT portable_fit
#include "cache/dxt1_encoder_fit.h"
#include "cache/dxt1_encoder_lanes.h"

namespace maplens {

#ifdef MAPLENS_HAVE_AVX2_FIT
namespace avx2_fit {
std::uint32_t EncodeOpaque(const std::uint8_t* rgba, std::uint8_t* block);
void EncodeOpaqueBlocks(const std::uint8_t* rgba, std::size_t count, std::uint8_t* blocks,
                        std::uint32_t* errors);
}  // namespace avx2_fit
namespace avx512_fit {
void EncodeOpaqueBlocks(const std::uint8_t* rgba, std::size_t count, std::uint8_t* blocks,
                        std::uint32_t* errors);
}  // namespace avx512_fit
#endif

namespace {

using EncodeFunction = std::uint32_t (*)(const std::uint8_t* rgba, std::uint8_t* block);
using EncodeBlocksFunction = void (*)(const std::uint8_t* rgba, std::size_t count,
                                      std::uint8_t* blocks, std::uint32_t* errors);

// The AVX2 build where the processor has it, for many blocks the AVX-512 one: the same blocks,
// sooner.
EncodeFunction ChooseEncode() {
#ifdef MAPLENS_HAVE_AVX2_FIT
    if (__builtin_cpu_supports("avx2")) return avx2_fit::EncodeOpaque;
#endif
    return portable_fit::EncodeOpaque;
}

EncodeBlocksFunction ChooseEncodeBlocks() {
#ifdef MAPLENS_HAVE_AVX2_FIT
    // Tested before AVX2, which such processors also pass. All four subsets are required, as one
    // missing could mean an illegal instruction.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl")) {
        return avx512_fit::EncodeOpaqueBlocks;
    }
    if (__builtin_cpu_supports("avx2")) return avx2_fit::EncodeOpaqueBlocks;
#endif
    return portable_fit::EncodeOpaqueBlocks;
}

}  // namespace

std::uint32_t EncodeDxt1Opaque(const std::uint8_t* rgba, std::uint8_t* block) {
    // A local static is initialised once, even when several threads make the first call together.
    static const EncodeFunction encode = ChooseEncode();
    return encode(rgba, block);
}

std::uint32_t EncodeDxt1OpaquePortable(const std::uint8_t* rgba, std::uint8_t* block) {
    return portable_fit::EncodeOpaque(rgba, block);
}

void EncodeDxt1OpaqueBlocks(const std::uint8_t* rgba, std::size_t count, std::uint8_t* blocks,
                            std::uint32_t* errors) {
    static const EncodeBlocksFunction encode = ChooseEncodeBlocks();
    encode(rgba, count, blocks, errors);
}

void EncodeDxt1OpaqueBlocksPortable(const std::uint8_t* rgba, std::size_t count,
                                    std::uint8_t* blocks, std::uint32_t* errors) {
    portable_fit::EncodeOpaqueBlocks(rgba, count, blocks, errors);
}

// Reads only the two end points and writes 16 bytes; equal end points count as 3-colour, so index
// 3 gives four zeros.
void Dxt1Palette(const std::uint8_t* block, std::uint8_t* palette) {
    portable_fit::DecodePalette(block, palette);
}

}  // namespace maplens
