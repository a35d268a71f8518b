// The fit of dxt1_encoder_fit.h for several blocks at once, one block to each lane of a vector:
// 16 with AVX-512, 8 with AVX2, 4 with SSE2. Each lane takes exactly the steps of its block
// in EncodeOpaque, the same float operations in the same order. Where EncodeOpaque stops early
// for a block (an error of 0, end points that settle, indices that do not pin them down, a round
// of moves that gains nothing), its lane is masked off instead: it still computes, but nothing of
// it is kept. So each block is the one EncodeOpaque gives, bit for bit.
// The lanes are GCC's vector types: loops over the lanes, left to the vectoriser, came out
// scalar; and vectors wider than the processor's, split by the compiler, ran slower than one
// block at a time.
// Included after dxt1_encoder_fit.h, whose steps it uses.
#pragma once

#include <cstddef>

namespace maplens::MAPLENS_DXT1_FIT {
namespace {

// A group with fewer blocks than this left over takes EncodeOpaque one block at a time: the
// lanes cost as much for one block as for all.
constexpr int kFewestForLanes = 3;
constexpr std::size_t kBlockTexelBytes = kTexels * 4;
constexpr std::size_t kBlockBytes = 8;

// As many lanes as the processor's vectors hold.
#if defined(__AVX512F__)
constexpr int kLanes = 16;
#elif defined(__AVX__)
constexpr int kLanes = 8;
#else
constexpr int kLanes = 4;
#endif
using LaneFloat = float __attribute__((vector_size(kLanes * 4)));
// Whole numbers, and masks: -1 on, 0 off.
using LaneInt = std::int32_t __attribute__((vector_size(kLanes * 4)));

bool AnyLane(const LaneInt& mask) {
    // Two lanes to a step, in half the steps of lane by lane: it runs at every early exit.
    std::uint64_t pairs[kLanes / 2];
    std::memcpy(pairs, &mask, sizeof(pairs));
    std::uint64_t any = 0;
    for (const std::uint64_t pair : pairs) any |= pair;
    return any != 0;
}

// (2a + b) / 3 and (a + 2b) / 3 of two 8-bit values, by a multiply, which vectorises.
constexpr std::int32_t kThirdMultiplier = 683, kThirdShift = 11;
constexpr bool ThirdByMultiplyIsExact() {
    for (std::int32_t value = 0; value <= 3 * 255; ++value) {
        if ((value * kThirdMultiplier) >> kThirdShift != value / 3) return false;
    }
    return true;
}
static_assert(ThirdByMultiplyIsExact());

// The texels of a group of blocks, with what the fit needs of them more than once: for each texel
// four times its squared length, and for each channel the sum over the block.
struct LaneTexels {
    LaneFloat c[kChannels][kTexels];
    LaneFloat squared4[kTexels];
    LaneFloat sum[kChannels];
};

struct LaneEndpoint {
    LaneInt step[kChannels];
};

// A palette as each texel's key needs it: key k of texel x is 4 |x - p[k]|^2 + k, which is
// offset[k] + x . scale[k] + 4 |x|^2, scale[k] being -8 p[k] and offset[k] 4 |p[k]|^2 + k.
struct LanePalette {
    LaneFloat scale[4][kChannels];
    LaneFloat offset[4];
};

// The best block so far of each lane; its indices are found again at the end.
struct LaneCandidate {
    LaneEndpoint a{}, b{};
    LaneInt threeColour{};
    LaneInt error = LaneInt{} + 0x7FFFFFFF;
};

// One channel of MakePalette, each lane in its own mode: colour[k] for the indices k.
void PaletteChannelLanes(const LaneEndpoint& a, const LaneEndpoint& b, const LaneInt& threeColour,
                         int ch, LaneFloat colour[4]) {
    const LaneInt sa = a.step[ch], sb = b.step[ch];
    const LaneInt ea = ch == 1 ? (sa << 2) | (sa >> 4) : (sa << 3) | (sa >> 2);
    const LaneInt eb = ch == 1 ? (sb << 2) | (sb >> 4) : (sb << 3) | (sb >> 2);
    const LaneInt third = ((2 * ea + eb) * kThirdMultiplier) >> kThirdShift;
    const LaneInt twoThirds = ((ea + 2 * eb) * kThirdMultiplier) >> kThirdShift;
    colour[0] = __builtin_convertvector(ea, LaneFloat);
    colour[1] = __builtin_convertvector(eb, LaneFloat);
    colour[2] = __builtin_convertvector(threeColour ? (ea + eb) >> 1 : third, LaneFloat);
    colour[3] = __builtin_convertvector(threeColour ? ea : twoThirds, LaneFloat);
}

// MakePalette, each lane in its own mode, in the form the keys take.
void MakePaletteLanes(const LaneEndpoint& a, const LaneEndpoint& b, const LaneInt& threeColour,
                      LanePalette& p) {
    LaneFloat colour[4][kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
        LaneFloat channel[4];
        PaletteChannelLanes(a, b, threeColour, ch, channel);
        for (int k = 0; k < 4; ++k) colour[k][ch] = channel[k];
    }
    for (int k = 0; k < 4; ++k) {
        for (int ch = 0; ch < kChannels; ++ch) p.scale[k][ch] = colour[k][ch] * -8.0f;
        p.offset[k] = (colour[k][0] * colour[k][0] + colour[k][1] * colour[k][1] +
                       colour[k][2] * colour[k][2]) *
                          4.0f +
                      static_cast<float>(k);
    }
}

// AssignIndices for every lane: `total` gets the errors, and `index` the indices. The keys are
// the same as AssignIndices' because every step is exact: each value is a whole number of
// magnitude below 2^24. With `kColours` 3 (every lane a 3-colour block) index 3, which repeats
// index 0 and so is never nearest, is left out.
template <int kColours>
void AssignIndicesLanes(const LaneTexels& t, const LanePalette& p, LaneInt index[kTexels],
                        LaneInt& total) {
    total = LaneInt{};
    for (int i = 0; i < kTexels; ++i) {
        LaneFloat key[kColours];
        for (int k = 0; k < kColours; ++k) {
            key[k] = p.offset[k] + t.c[0][i] * p.scale[k][0] + t.c[1][i] * p.scale[k][1] +
                     t.c[2][i] * p.scale[k][2];
        }
        const LaneFloat low01 = key[1] < key[0] ? key[1] : key[0];
        const LaneFloat low23 =
            kColours == 4 ? (key[kColours - 1] < key[2] ? key[kColours - 1] : key[2]) : key[2];
        const LaneFloat nearest = (low23 < low01 ? low23 : low01) + t.squared4[i];
        const LaneInt packed = __builtin_convertvector(nearest, LaneInt);
        index[i] = packed & 3;
        total += packed >> 2;
    }
}

// Try for the lanes in `mask`, its error into `error` and its indices into `index`; the other
// lanes' candidates are dropped.
void TryLanes(const LaneTexels& t, const LaneEndpoint& a, const LaneEndpoint& b,
              const LaneInt& threeColour, const LaneInt& mask, LaneCandidate& best,
              LaneInt index[kTexels], LaneInt& error) {
    LanePalette palette;
    MakePaletteLanes(a, b, threeColour, palette);
    if (AnyLane(~threeColour)) {
        AssignIndicesLanes<4>(t, palette, index, error);
    } else {
        AssignIndicesLanes<3>(t, palette, index, error);
    }
    const LaneInt take = mask & (error < best.error);
    if (!AnyLane(take)) return;
    for (int ch = 0; ch < kChannels; ++ch) {
        best.a.step[ch] = take ? a.step[ch] : best.a.step[ch];
        best.b.step[ch] = take ? b.step[ch] : best.b.step[ch];
    }
    best.threeColour = take ? threeColour : best.threeColour;
    best.error = take ? error : best.error;
}

// Quantise for every lane; a colour must not be NaN.
void QuantiseLanes(const LaneFloat colour[kChannels], LaneEndpoint& e) {
    const StepTables& steps = Steps();
    for (int ch = 0; ch < kChannels; ++ch) {
        // std::clamp(colour, 0, 255), lane by lane.
        const LaneFloat high = colour[ch] > 255.0f ? LaneFloat{} + 255.0f : colour[ch];
        const LaneFloat clamped = colour[ch] < 0.0f ? LaneFloat{} : high;
        const LaneInt value = __builtin_convertvector(clamped * 4.0f + 0.5f, LaneInt);
        const std::uint8_t* nearest = steps.nearest[ch == 1 ? 1 : 0];
        for (int l = 0; l < kLanes; ++l) e.step[ch][l] = nearest[value[l]];
    }
}

// FitEndpoints for every lane; `fits` is on in the lanes whose fit holds. The counts and sums are
// whole numbers, exact in any order; the rest keeps FitEndpoints' order.
// `weight`, `rest` (1 - weight) and `bias` are each lane's, as its mode has them.
void FitEndpointsLanes(const LaneTexels& t, const LaneInt index[kTexels], const LaneFloat weight[4],
                       const LaneFloat rest[4], const LaneFloat bias[4], LaneFloat a[kChannels],
                       LaneFloat b[kChannels], LaneInt& fits) {
    // Index 3 takes what the others leave of the block's count and sums.
    LaneInt counted[4]{};
    LaneFloat count[4], sum[4][kChannels]{};
    for (int i = 0; i < kTexels; ++i) {
        for (int k = 0; k < 3; ++k) {
            const LaneInt at = index[i] == k;  // -1 where the texel's index is k
            counted[k] -= at;
            for (int ch = 0; ch < kChannels; ++ch) {
                sum[k][ch] +=
                    reinterpret_cast<LaneFloat>(reinterpret_cast<LaneInt>(t.c[ch][i]) & at);
            }
        }
    }
    counted[3] = kTexels - counted[0] - counted[1] - counted[2];
    for (int ch = 0; ch < kChannels; ++ch)
        sum[3][ch] = t.sum[ch] - sum[0][ch] - sum[1][ch] - sum[2][ch];
    for (int k = 0; k < 4; ++k) count[k] = __builtin_convertvector(counted[k], LaneFloat);
    LaneFloat aa{}, bb{}, ab{}, ax[kChannels]{}, bx[kChannels]{};
    for (int k = 0; k < 4; ++k) {
        const LaneFloat wa = weight[k], wb = rest[k];
        aa += count[k] * wa * wa;
        bb += count[k] * wb * wb;
        ab += count[k] * wa * wb;
        for (int ch = 0; ch < kChannels; ++ch) {
            const LaneFloat target = sum[k][ch] + count[k] * bias[k];
            ax[ch] += wa * target;
            bx[ch] += wb * target;
        }
    }
    const LaneFloat determinant = aa * bb - ab * ab;
    fits = ~(determinant < 0.5f);
    for (int ch = 0; ch < kChannels; ++ch) {
        a[ch] = (ax[ch] * bb - bx[ch] * ab) / determinant;
        b[ch] = (bx[ch] * aa - ax[ch] * ab) / determinant;
    }
}

// EncodeOpaque's three calls of Refine (from the inner start with 4 colours, then while the
// error is above 0 from the extremes with 4 colours and with 3), each lane on its own: a lane
// whose Refine returns goes on to its next call while the others are still at theirs, so that
// the group waits for its slowest lane once and not three times.
void RefineLanes(const LaneTexels& t, const LaneFloat inner[2][kChannels],
                 const LaneFloat start[2][kChannels], LaneCandidate& best) {
    static constexpr float kFourWeight[4] = {1, 0, 2.0f / 3, 1.0f / 3};
    static constexpr float kFourBias[4] = {0, 0, 1.0f / 3, 1.0f / 3};
    static constexpr float kThreeWeight[4] = {1, 0, 0.5f, 1};
    static constexpr float kThreeBias[4] = {0, 0, 0.25f, 0};
    // The calls in their order, and the mark of a lane past all three.
    constexpr std::int32_t kInner = 0, kExtremesThree = 2, kDone = 3;
    LaneEndpoint innerA, innerB, startA, startB;
    QuantiseLanes(inner[0], innerA);
    QuantiseLanes(inner[1], innerB);
    QuantiseLanes(start[0], startA);
    QuantiseLanes(start[1], startB);
    LaneInt call = LaneInt{} + kInner, pass{}, threeColour{};
    LaneEndpoint a = innerA, b = innerB;
    LaneInt index[kTexels];
    for (LaneInt active = LaneInt{} - 1; AnyLane(active); active = call < kDone) {
        LaneInt error;
        TryLanes(t, a, b, threeColour, active, best, index, error);
        LaneInt returns = (pass == kRefinements) | (error == 0);
        LaneFloat weight[4], rest[4], bias[4];
        for (int k = 0; k < 4; ++k) {
            weight[k] = threeColour ? LaneFloat{} + kThreeWeight[k] : LaneFloat{} + kFourWeight[k];
            rest[k] = threeColour ? LaneFloat{} + (1 - kThreeWeight[k])
                                  : LaneFloat{} + (1 - kFourWeight[k]);
            bias[k] = threeColour ? LaneFloat{} + kThreeBias[k] : LaneFloat{} + kFourBias[k];
        }
        LaneFloat fa[kChannels], fb[kChannels];
        LaneInt fits;
        FitEndpointsLanes(t, index, weight, rest, bias, fa, fb, fits);
        returns |= ~fits;
        // A fit that does not hold may have divided by 0: its lane looks nothing up.
        for (int ch = 0; ch < kChannels; ++ch) {
            fa[ch] = returns ? LaneFloat{} : fa[ch];
            fb[ch] = returns ? LaneFloat{} : fb[ch];
        }
        LaneEndpoint na, nb;
        QuantiseLanes(fa, na);
        QuantiseLanes(fb, nb);
        LaneInt moved{};
        for (int ch = 0; ch < kChannels; ++ch) {
            moved |= (na.step[ch] != a.step[ch]) | (nb.step[ch] != b.step[ch]);
        }
        returns |= ~moved;
        // Lanes whose call goes on take the new end points; lanes whose call returns take the
        // next call's start, or skip the later calls once their block is exact.
        const LaneInt next = best.error > 0 ? call + 1 : LaneInt{} + kDone;
        call = active & returns ? next : call;
        pass = returns ? LaneInt{} : pass + 1;
        threeColour = call == kExtremesThree;
        for (int ch = 0; ch < kChannels; ++ch) {
            a.step[ch] = returns ? startA.step[ch] : na.step[ch];
            b.step[ch] = returns ? startB.step[ch] : nb.step[ch];
        }
    }
}

// Nudge for the lanes whose best block is not yet exact. A move changes one channel of one end
// point, and so of the palette: each texel's distances to the palette are kept as their three
// channels' parts, 4 (x - p[k])^2 for the best block so far, and a move finds only its own
// channel's part anew. Only the error counts here, which is the sum of each texel's least
// distance, whichever index has it. Every part and sum is a whole number below 2^24, so the
// errors are AssignIndices' to the bit.
void NudgeLanes(const LaneTexels& t, LaneCandidate& best) {
    LaneInt active = best.error > 0;
    if (!AnyLane(active)) return;
    LaneFloat twice[kChannels][kTexels], part[kChannels][4][kTexels];
    for (int ch = 0; ch < kChannels; ++ch) {
        LaneFloat colour[4];
        PaletteChannelLanes(best.a, best.b, best.threeColour, ch, colour);
        for (int i = 0; i < kTexels; ++i) {
            twice[ch][i] = t.c[ch][i] * 2.0f;
            for (int k = 0; k < 4; ++k) {
                const LaneFloat d = twice[ch][i] - colour[k] * 2.0f;
                part[ch][k][i] = d * d;
            }
        }
    }
    for (int pass = 0; pass < kNudgePasses && AnyLane(active); ++pass) {
        const LaneInt before = best.error;
        for (int end = 0; end < 2; ++end) {
            for (int ch = 0; ch < kChannels; ++ch) {
                // The distances but for this channel's part, which no move of this channel changes.
                const int c1 = ch == 0 ? 1 : 0, c2 = ch == 2 ? 1 : 2;
                LaneFloat others[4][kTexels];
                for (int k = 0; k < 4; ++k) {
                    for (int i = 0; i < kTexels; ++i) {
                        others[k][i] = part[c1][k][i] + part[c2][k][i];
                    }
                }
                // The moves down and up, from the same block: where the move down is kept, the
                // move up from it would give back the block before, no better, which Nudge
                // would try and not keep.
                LaneEndpoint a[2] = {best.a, best.a}, b[2] = {best.b, best.b};
                LaneInt inRange[2];
                LaneFloat colour[2][4];
                for (int up = 0; up < 2; ++up) {
                    LaneInt& step = (end == 0 ? a[up] : b[up]).step[ch];
                    const LaneInt next = step + (up ? 1 : -1);
                    inRange[up] = active & (next >= 0) & (next <= kMaxStep[ch]);
                    step = inRange[up] ? next : step;
                    PaletteChannelLanes(a[up], b[up], best.threeColour, ch, colour[up]);
                    for (int k = 0; k < 4; ++k) colour[up][k] *= 2.0f;
                }
                if (!AnyLane(inRange[0] | inRange[1])) continue;
                LaneFloat total[2] = {};
                for (int i = 0; i < kTexels; ++i) {
                    for (int up = 0; up < 2; ++up) {
                        LaneFloat distance[4];
                        for (int k = 0; k < 4; ++k) {
                            const LaneFloat d = twice[ch][i] - colour[up][k];
                            distance[k] = others[k][i] + d * d;
                        }
                        const LaneFloat low01 =
                            distance[1] < distance[0] ? distance[1] : distance[0];
                        const LaneFloat low23 =
                            distance[3] < distance[2] ? distance[3] : distance[2];
                        total[up] += low23 < low01 ? low23 : low01;
                    }
                }
                // Try's keeping of the better block, down first.
                LaneInt kept[2];
                for (int up = 0; up < 2; ++up) {
                    const LaneInt error = __builtin_convertvector(total[up], LaneInt) >> 2;
                    kept[up] = inRange[up] & (error < best.error);
                    if (up == 1) kept[1] &= ~kept[0];
                    best.a.step[ch] = kept[up] ? a[up].step[ch] : best.a.step[ch];
                    best.b.step[ch] = kept[up] ? b[up].step[ch] : best.b.step[ch];
                    best.error = kept[up] ? error : best.error;
                }
                if (!AnyLane(kept[0] | kept[1])) continue;
                // The moved channel's parts, found again for the lanes that keep a move.
                for (int k = 0; k < 4; ++k) {
                    const LaneFloat c = kept[0] ? colour[0][k] : colour[1][k];
                    for (int i = 0; i < kTexels; ++i) {
                        const LaneFloat d = twice[ch][i] - c;
                        part[ch][k][i] = kept[0] | kept[1] ? d * d : part[ch][k][i];
                    }
                }
            }
        }
        active &= best.error != before;
    }
}

// PrincipalAxis for every lane, where a lane without an axis gets the grey diagonal that
// EncodeOpaque falls back to.
void PrincipalAxisLanes(const LaneTexels& t, const LaneFloat mean[kChannels],
                        LaneFloat axis[kChannels]) {
    LaneFloat cov[kChannels][kChannels]{};
    for (int i = 0; i < kTexels; ++i) {
        const LaneFloat d[kChannels] = {t.c[0][i] - mean[0], t.c[1][i] - mean[1],
                                        t.c[2][i] - mean[2]};
        for (int r = 0; r < kChannels; ++r) {
            for (int c = r; c < kChannels; ++c) cov[r][c] += d[r] * d[c];
        }
    }
    for (int r = 0; r < kChannels; ++r) {
        for (int c = 0; c < r; ++c) cov[r][c] = cov[c][r];
    }
    // The row of the channel that varies most, the first of equals.
    LaneFloat v[kChannels] = {cov[0][0], cov[0][1], cov[0][2]};
    LaneFloat rowVariance = cov[0][0];
    for (int ch = 1; ch < kChannels; ++ch) {
        const LaneInt wider = cov[ch][ch] > rowVariance;
        rowVariance = wider ? cov[ch][ch] : rowVariance;
        for (int c = 0; c < kChannels; ++c) v[c] = wider ? cov[ch][c] : v[c];
    }
    const LaneInt spread = ~(rowVariance <= 0.0f);
    LaneInt settled{};
    for (int iteration = 0; iteration < 8; ++iteration) {
        LaneFloat next[kChannels], size[kChannels];
        for (int r = 0; r < kChannels; ++r) {
            next[r] = cov[r][0] * v[0] + cov[r][1] * v[1] + cov[r][2] * v[2];
            size[r] = reinterpret_cast<LaneFloat>(reinterpret_cast<LaneInt>(next[r]) & 0x7FFFFFFF);
        }
        const LaneFloat larger01 = size[0] < size[1] ? size[1] : size[0];
        const LaneFloat largest = larger01 < size[2] ? size[2] : larger01;
        settled |= largest <= 0.0f;
        for (int r = 0; r < kChannels; ++r) v[r] = settled ? v[r] : next[r] / largest;
    }
    const LaneFloat squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    LaneFloat length;
    for (int l = 0; l < kLanes; ++l) length[l] = std::sqrt(squared[l]);
    const LaneInt found = spread & (length > 0.0f);
    for (int r = 0; r < kChannels; ++r) axis[r] = found ? v[r] / length : LaneFloat{} + 0.57735f;
}

// EncodeOpaque's steps after its test for a solid block, for a group of blocks that are not.
void EncodeGroup(const std::uint8_t* const rgba[kLanes], std::uint8_t* const block[kLanes],
                 std::uint32_t error[kLanes]) {
    LaneTexels t;
    for (int l = 0; l < kLanes; ++l) {
        for (int i = 0; i < kTexels; ++i) {
            for (int ch = 0; ch < kChannels; ++ch) t.c[ch][i][l] = rgba[l][i * 4 + ch];
        }
    }
    LaneFloat mean[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
        mean[ch] = LaneFloat{};
        for (int i = 0; i < kTexels; ++i) mean[ch] += t.c[ch][i];
        t.sum[ch] = mean[ch];
        mean[ch] /= static_cast<float>(kTexels);
    }
    for (int i = 0; i < kTexels; ++i) {
        t.squared4[i] =
            (t.c[0][i] * t.c[0][i] + t.c[1][i] * t.c[1][i] + t.c[2][i] * t.c[2][i]) * 4.0f;
    }
    LaneFloat axis[kChannels];
    PrincipalAxisLanes(t, mean, axis);
    LaneFloat low{}, high{};
    for (int i = 0; i < kTexels; ++i) {
        const LaneFloat along = (t.c[0][i] - mean[0]) * axis[0] + (t.c[1][i] - mean[1]) * axis[1] +
                                (t.c[2][i] - mean[2]) * axis[2];
        low = along < low ? along : low;     // std::min(low, along)
        high = high < along ? along : high;  // std::max(high, along)
    }
    const LaneFloat inset = (high - low) * kInset;
    LaneFloat start[2][kChannels], inner[2][kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
        start[0][ch] = mean[ch] + axis[ch] * high;
        start[1][ch] = mean[ch] + axis[ch] * low;
        inner[0][ch] = mean[ch] + axis[ch] * (high - inset);
        inner[1][ch] = mean[ch] + axis[ch] * (low + inset);
    }
    LaneCandidate best;
    RefineLanes(t, inner, start, best);
    NudgeLanes(t, best);
    // The indices of each lane's best block, as its Try found them.
    LanePalette palette;
    MakePaletteLanes(best.a, best.b, best.threeColour, palette);
    LaneInt index[kTexels], bestError;
    AssignIndicesLanes<4>(t, palette, index, bestError);
    for (int l = 0; l < kLanes; ++l) {
        Candidate c;
        for (int ch = 0; ch < kChannels; ++ch) {
            c.a.step[ch] = best.a.step[ch][l];
            c.b.step[ch] = best.b.step[ch][l];
        }
        c.threeColour = best.threeColour[l] != 0;
        c.error = best.error[l];
        for (int i = 0; i < kTexels; ++i) c.index[i] = index[i][l];
        WriteBlock(c, block[l]);
        error[l] = static_cast<std::uint32_t>(c.error);
    }
}

}  // namespace

void EncodeOpaqueBlocks(const std::uint8_t* rgba, std::size_t count, std::uint8_t* blocks,
                        std::uint32_t* errors) {
    const std::uint8_t* groupTexels[kLanes];
    std::uint8_t* groupBlocks[kLanes];
    std::uint32_t groupErrors[kLanes];
    std::size_t groupAt[kLanes];
    int waiting = 0;
    auto encodeWaiting = [&] {
        // Lanes that no block fills repeat the first block, into a block of their own.
        std::uint8_t spare[kLanes][kBlockBytes];
        for (int l = waiting; l < kLanes; ++l) {
            groupTexels[l] = groupTexels[0];
            groupBlocks[l] = spare[l];
        }
        EncodeGroup(groupTexels, groupBlocks, groupErrors);
        if (errors != nullptr) {
            for (int l = 0; l < waiting; ++l) errors[groupAt[l]] = groupErrors[l];
        }
        waiting = 0;
    };
    for (std::size_t n = 0; n < count; ++n) {
        const std::uint8_t* texels = rgba + n * kBlockTexelBytes;
        std::uint8_t* block = blocks + n * kBlockBytes;
        if (IsSolid(texels)) {
            const std::uint32_t error = EncodeOpaque(texels, block);
            if (errors != nullptr) errors[n] = error;
            continue;
        }
        groupTexels[waiting] = texels;
        groupBlocks[waiting] = block;
        groupAt[waiting] = n;
        if (++waiting == kLanes) encodeWaiting();
    }
    if (waiting >= kFewestForLanes) {
        encodeWaiting();
    } else {
        for (int l = 0; l < waiting; ++l) {
            const std::uint32_t error = EncodeOpaque(groupTexels[l], groupBlocks[l]);
            if (errors != nullptr) errors[groupAt[l]] = error;
        }
    }
}

}  // namespace maplens::MAPLENS_DXT1_FIT
