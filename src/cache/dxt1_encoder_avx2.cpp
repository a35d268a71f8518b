// The encoder's fit built with AVX2 (see CMakeLists.txt), which EncodeDxt1Opaque and
// EncodeDxt1OpaqueBlocks take where the processor has it.
#define MAPLENS_DXT1_FIT avx2_fit
#include "cache/dxt1_encoder_fit.h"
#include "cache/dxt1_encoder_lanes.h"
