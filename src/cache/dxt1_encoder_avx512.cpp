// The encoder's many-block fit built with AVX-512 (see CMakeLists.txt), which
// EncodeDxt1OpaqueBlocks takes where the processor has it: 16 blocks to a vector.
#define MAPLENS_DXT1_FIT avx512_fit
#include "cache/dxt1_encoder_fit.h"
#include "cache/dxt1_encoder_lanes.h"
