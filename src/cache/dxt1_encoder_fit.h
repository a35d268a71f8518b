// The encoder's fit, built twice from this one text: for every x86-64 processor
// (dxt1_encoder.cpp) and with AVX2 (dxt1_encoder_avx2.cpp), each into the namespace that
// MAPLENS_DXT1_FIT names. Both builds give the same blocks: every step is the same float or whole
// number operation, and neither build fuses a multiply into an add.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace maplens::MAPLENS_DXT1_FIT {
namespace {

constexpr int kTexels = 16;
constexpr int kChannels = 3;                       // red, green, blue
constexpr int kMaxStep[kChannels] = {31, 63, 31};  // 5:6:5
constexpr int kRefinements = 3;                    // least-squares passes per start
constexpr int kNudgePasses = 2;                    // rounds of one-step moves of the end points
constexpr float kInset = 1.0f / 8;                 // the second start, inside the extremes

int Expand(int channel, int step) {
    return channel == 1 ? (step << 2) | (step >> 4) : (step << 3) | (step >> 2);
}

// The texels as three planes of floats, so that the loops over them vectorise. Every value is a
// whole number from 0 to 255, and so is every sum of squares below: float holds them exactly.
struct Texels {
    alignas(16) float c[kChannels][kTexels];
};

// An end point as its 5:6:5 steps.
struct Endpoint {
    int step[kChannels] = {0, 0, 0};

    std::uint16_t Packed() const {
        return static_cast<std::uint16_t>(step[0] << 11 | step[1] << 5 | step[2]);
    }
    bool operator==(const Endpoint&) const = default;
};

// The nearest 5:6:5 step of each value from 0 to 255 in quarters: [0] for 5 bits, [1] for 6.
constexpr int kQuarters = 4;
struct StepTables {
    std::uint8_t nearest[2][255 * kQuarters + 1];

    StepTables() {
        for (int wide = 0; wide < 2; ++wide) {
            const int channel = wide;  // green is the 6-bit channel
            for (int value = 0; value <= 255 * kQuarters; ++value) {
                int best = 0;
                for (int step = 1; step <= kMaxStep[channel]; ++step) {
                    if (std::abs(Expand(channel, step) * kQuarters - value) <
                        std::abs(Expand(channel, best) * kQuarters - value)) {
                        best = step;
                    }
                }
                nearest[wide][value] = static_cast<std::uint8_t>(best);
            }
        }
    }
};

const StepTables& Steps() {
    static const StepTables tables;
    return tables;
}

// The nearest 5:6:5 step of each channel of a colour fitted in floating point (rounded to a
// quarter first).
Endpoint Quantise(const float colour[kChannels]) {
    const StepTables& steps = Steps();
    Endpoint e;
    for (int ch = 0; ch < kChannels; ++ch) {
        const int value = static_cast<int>(std::clamp(colour[ch], 0.0f, 255.0f) * kQuarters + 0.5f);
        e.step[ch] = steps.nearest[ch == 1 ? 1 : 0][value];
    }
    return e;
}

// The colours a block of end points `a` and `b` decodes to, per channel, in the order of the
// indices. A 3-colour block's fourth entry repeats the first: it is never strictly nearer, so
// the transparent index is never chosen.
struct Palette {
    alignas(16) float c[4][kChannels];
};

Palette MakePalette(const Endpoint& a, const Endpoint& b, bool threeColour) {
    Palette p;
    for (int ch = 0; ch < kChannels; ++ch) {
        const int ea = Expand(ch, a.step[ch]), eb = Expand(ch, b.step[ch]);
        p.c[0][ch] = static_cast<float>(ea);
        p.c[1][ch] = static_cast<float>(eb);
        if (threeColour) {
            p.c[2][ch] = static_cast<float>((ea + eb) / 2);
            p.c[3][ch] = static_cast<float>(ea);
        } else {
            p.c[2][ch] = static_cast<float>((2 * ea + eb) / 3);
            p.c[3][ch] = static_cast<float>((ea + 2 * eb) / 3);
        }
    }
    return p;
}

// Gives each texel the index of its nearest palette colour (the lower index on a tie) and
// returns the summed squared error. Each distance carries its index in two low bits, so that one
// minimum gives both; at most 4 * 3 * 255 * 255 + 3, the keys stay exact in a float.
int AssignIndices(const Texels& t, const Palette& p, std::int32_t index[kTexels]) {
    auto key = [&t, &p](int k, int i) {
        const float r = t.c[0][i] - p.c[k][0], g = t.c[1][i] - p.c[k][1], b = t.c[2][i] - p.c[k][2];
        return (r * r + g * g + b * b) * 4 + static_cast<float>(k);
    };
    alignas(16) std::int32_t error[kTexels];
    for (int i = 0; i < kTexels; ++i) {
        const float nearest =
            std::min(std::min(key(0, i), key(1, i)), std::min(key(2, i), key(3, i)));
        const std::int32_t packed = static_cast<std::int32_t>(nearest);
        index[i] = packed & 3;
        error[i] = packed >> 2;
    }
    std::int32_t total = 0;
    for (int i = 0; i < kTexels; ++i) total += error[i];
    return total;
}

// The end points that fit the texels best in the least-squares sense, their indices held fixed.
// Index k stands for weight[k] * a + (1 - weight[k]) * b, less `bias[k]` (the mean loss of the
// decoder's rounding down). False when the indices do not pin both end points down.
bool FitEndpoints(const Texels& t, const std::int32_t index[kTexels], const float weight[4],
                  const float bias[4], float a[kChannels], float b[kChannels]) {
    float count[4] = {0, 0, 0, 0};
    float sum[4][kChannels] = {};
    for (int i = 0; i < kTexels; ++i) {
        const int k = index[i];
        count[k] += 1;
        for (int ch = 0; ch < kChannels; ++ch) sum[k][ch] += t.c[ch][i];
    }
    float aa = 0, bb = 0, ab = 0, ax[kChannels] = {}, bx[kChannels] = {};
    for (int k = 0; k < 4; ++k) {
        const float wa = weight[k], wb = 1 - weight[k];
        aa += count[k] * wa * wa;
        bb += count[k] * wb * wb;
        ab += count[k] * wa * wb;
        for (int ch = 0; ch < kChannels; ++ch) {
            const float target = sum[k][ch] + count[k] * bias[k];
            ax[ch] += wa * target;
            bx[ch] += wb * target;
        }
    }
    const float determinant = aa * bb - ab * ab;
    if (determinant < 0.5f) return false;  // 0, or at least 15 / 9 (one index apart)
    for (int ch = 0; ch < kChannels; ++ch) {
        a[ch] = (ax[ch] * bb - bx[ch] * ab) / determinant;
        b[ch] = (bx[ch] * aa - ax[ch] * ab) / determinant;
    }
    return true;
}

struct Candidate {
    Endpoint a, b;
    bool threeColour = false;
    int error = 0x7FFFFFFF;
    std::int32_t index[kTexels] = {};
};

// Keeps in `best` the candidate with the smaller error (the earlier one on a tie).
int Try(const Texels& t, const Endpoint& a, const Endpoint& b, bool threeColour, Candidate& best,
        std::int32_t index[kTexels]) {
    const int error = AssignIndices(t, MakePalette(a, b, threeColour), index);
    if (error < best.error) {
        best.a = a;
        best.b = b;
        best.threeColour = threeColour;
        best.error = error;
        std::memcpy(best.index, index, sizeof(best.index));
    }
    return error;
}

// Starting from the end points `a` and `b`, alternates the choice of indices and the
// least-squares fit of the end points, a few passes or until the end points settle.
void Refine(const Texels& t, const float startA[kChannels], const float startB[kChannels],
            bool threeColour, Candidate& best) {
    static constexpr float kFourWeight[4] = {1, 0, 2.0f / 3, 1.0f / 3};
    static constexpr float kFourBias[4] = {0, 0, 1.0f / 3, 1.0f / 3};
    static constexpr float kThreeWeight[4] = {1, 0, 0.5f, 1};
    static constexpr float kThreeBias[4] = {0, 0, 0.25f, 0};
    Endpoint a = Quantise(startA), b = Quantise(startB);
    std::int32_t index[kTexels];
    for (int pass = 0;; ++pass) {
        if (Try(t, a, b, threeColour, best, index) == 0 || pass == kRefinements) return;
        float fa[kChannels], fb[kChannels];
        if (!FitEndpoints(t, index, threeColour ? kThreeWeight : kFourWeight,
                          threeColour ? kThreeBias : kFourBias, fa, fb)) {
            return;
        }
        const Endpoint na = Quantise(fa), nb = Quantise(fb);
        if (na == a && nb == b) return;
        a = na;
        b = nb;
    }
}

// Moves each channel of each end point of `best` one step up or down where that lowers the
// error, for a few rounds: the least-squares fit rounds each channel on its own, which is not
// always best once the indices are chosen again.
void Nudge(const Texels& t, Candidate& best) {
    std::int32_t index[kTexels];
    for (int pass = 0; pass < kNudgePasses; ++pass) {
        const int before = best.error;
        for (int end = 0; end < 2; ++end) {
            for (int ch = 0; ch < kChannels; ++ch) {
                for (int delta : {-1, 1}) {
                    Endpoint a = best.a, b = best.b;
                    int& step = (end == 0 ? a : b).step[ch];
                    step += delta;
                    if (step < 0 || step > kMaxStep[ch]) continue;
                    Try(t, a, b, best.threeColour, best, index);
                }
            }
        }
        if (best.error == before) break;
    }
}

// The best solid colour of one channel that a single index can give: end points and the error
// for the 4-colour block's index 2, (2a + b) / 3, and the 3-colour block's index 2, (a + b) / 2.
struct SolidFit {
    std::uint8_t a = 0, b = 0, error = 255;
};

struct SolidTables {
    SolidFit four[2][256];  // [0]: 5 bits, [1]: 6 bits
    SolidFit three[2][256];

    SolidTables() {
        for (int wide = 0; wide < 2; ++wide) {
            const int channel = wide ? 1 : 0;
            for (int sa = 0; sa <= kMaxStep[channel]; ++sa) {
                for (int sb = 0; sb <= kMaxStep[channel]; ++sb) {
                    const int ea = Expand(channel, sa), eb = Expand(channel, sb);
                    Keep(four[wide][(2 * ea + eb) / 3], sa, sb, 0);
                    Keep(three[wide][(ea + eb) / 2], sa, sb, 0);
                }
            }
            // Spread each reachable value to its neighbours.
            for (SolidFit* table : {four[wide], three[wide]}) {
                for (int value = 0; value < 256; ++value) {
                    for (int other = 0; other < 256; ++other) {
                        if (table[other].error == 0) {
                            Keep(table[value], table[other].a, table[other].b,
                                 std::abs(value - other));
                        }
                    }
                }
            }
        }
    }

    static void Keep(SolidFit& fit, int a, int b, int error) {
        if (error < fit.error) fit = {std::uint8_t(a), std::uint8_t(b), std::uint8_t(error)};
    }
};

const SolidTables& Solid() {
    static const SolidTables tables;
    return tables;
}

// The end points of a solid block: the colour mode whose index 2 comes closest over the three
// channels.
void SolidEndpoints(const std::uint8_t* rgb, Endpoint& a, Endpoint& b, bool& threeColour) {
    const SolidTables& tables = Solid();
    int fourError = 0, threeError = 0;
    for (int ch = 0; ch < kChannels; ++ch) {
        const int wide = ch == 1 ? 1 : 0;
        fourError += tables.four[wide][rgb[ch]].error * tables.four[wide][rgb[ch]].error;
        threeError += tables.three[wide][rgb[ch]].error * tables.three[wide][rgb[ch]].error;
    }
    threeColour = threeError < fourError;
    for (int ch = 0; ch < kChannels; ++ch) {
        const int wide = ch == 1 ? 1 : 0;
        const SolidFit& fit =
            threeColour ? tables.three[wide][rgb[ch]] : tables.four[wide][rgb[ch]];
        a.step[ch] = fit.a;
        b.step[ch] = fit.b;
    }
}

// The direction of greatest spread of the texels around `mean`, by power iteration on their
// covariance; false when they do not spread at all.
bool PrincipalAxis(const Texels& t, const float mean[kChannels], float axis[kChannels]) {
    float cov[kChannels][kChannels] = {};
    for (int i = 0; i < kTexels; ++i) {
        const float d[kChannels] = {t.c[0][i] - mean[0], t.c[1][i] - mean[1], t.c[2][i] - mean[2]};
        for (int r = 0; r < kChannels; ++r) {
            for (int c = r; c < kChannels; ++c) cov[r][c] += d[r] * d[c];
        }
    }
    for (int r = 0; r < kChannels; ++r) {
        for (int c = 0; c < r; ++c) cov[r][c] = cov[c][r];
    }
    // Start from the row of the channel that varies most.
    int row = 0;
    for (int ch = 1; ch < kChannels; ++ch) {
        if (cov[ch][ch] > cov[row][row]) row = ch;
    }
    if (cov[row][row] <= 0) return false;
    float v[kChannels] = {cov[row][0], cov[row][1], cov[row][2]};
    for (int iteration = 0; iteration < 8; ++iteration) {
        float next[kChannels];
        for (int r = 0; r < kChannels; ++r) {
            next[r] = cov[r][0] * v[0] + cov[r][1] * v[1] + cov[r][2] * v[2];
        }
        const float largest = std::max({std::abs(next[0]), std::abs(next[1]), std::abs(next[2])});
        if (largest <= 0) break;
        for (int r = 0; r < kChannels; ++r) v[r] = next[r] / largest;
    }
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0)) return false;
    for (int r = 0; r < kChannels; ++r) axis[r] = v[r] / length;
    return true;
}

void WriteBlock(const Candidate& c, std::uint8_t* block) {
    std::uint16_t first = c.a.Packed(), second = c.b.Packed();
    // What each index becomes once the end points are in the order their mode needs.
    std::array<std::uint32_t, 4> map = {0, 1, 2, 3};
    if (c.threeColour) {
        if (first > second) {
            std::swap(first, second);
            map = {1, 0, 2, 3};
        }
    } else if (first < second) {
        std::swap(first, second);
        map = {1, 0, 3, 2};
    } else if (first == second) {
        map = {0, 0, 0, 0};  // a 3-colour block after all, every entry but the last the same colour
    }
    std::uint32_t indices = 0;
    for (int i = 0; i < kTexels; ++i) indices |= map[c.index[i]] << (2 * i);
    block[0] = static_cast<std::uint8_t>(first);
    block[1] = static_cast<std::uint8_t>(first >> 8);
    block[2] = static_cast<std::uint8_t>(second);
    block[3] = static_cast<std::uint8_t>(second >> 8);
    for (int i = 0; i < 4; ++i) block[4 + i] = static_cast<std::uint8_t>(indices >> (8 * i));
}

bool IsSolid(const std::uint8_t* rgba) {
    bool solid = true;
    for (int i = 0; i < kTexels; ++i) {
        for (int ch = 0; ch < kChannels; ++ch) solid = solid && rgba[i * 4 + ch] == rgba[ch];
    }
    return solid;
}

}  // namespace

std::uint32_t EncodeOpaque(const std::uint8_t* rgba, std::uint8_t* block) {
    Texels t;
    for (int i = 0; i < kTexels; ++i) {
        for (int ch = 0; ch < kChannels; ++ch) t.c[ch][i] = rgba[i * 4 + ch];
    }

    Candidate best;
    std::int32_t index[kTexels];
    if (IsSolid(rgba)) {
        Endpoint a, b;
        bool threeColour;
        SolidEndpoints(rgba, a, b, threeColour);
        Try(t, a, b, threeColour, best, index);
        WriteBlock(best, block);
        return static_cast<std::uint32_t>(best.error);
    }

    float mean[kChannels] = {0, 0, 0};
    for (int ch = 0; ch < kChannels; ++ch) {
        for (int i = 0; i < kTexels; ++i) mean[ch] += t.c[ch][i];
        mean[ch] /= kTexels;
    }
    float axis[kChannels];
    if (!PrincipalAxis(t, mean, axis)) {
        axis[0] = axis[1] = axis[2] = 0.57735f;
    }
    float low = 0, high = 0;
    for (int i = 0; i < kTexels; ++i) {
        const float along = (t.c[0][i] - mean[0]) * axis[0] + (t.c[1][i] - mean[1]) * axis[1] +
                            (t.c[2][i] - mean[2]) * axis[2];
        low = std::min(low, along);
        high = std::max(high, along);
    }
    float start[2][kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
        start[0][ch] = mean[ch] + axis[ch] * high;
        start[1][ch] = mean[ch] + axis[ch] * low;
    }
    // The extremes make a poor start when a texel or two stray from the rest: a second start
    // lies an eighth of the spread inside them.
    const float inset = (high - low) * kInset;
    float inner[2][kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
        inner[0][ch] = mean[ch] + axis[ch] * (high - inset);
        inner[1][ch] = mean[ch] + axis[ch] * (low + inset);
    }
    Refine(t, inner[0], inner[1], false, best);
    if (best.error > 0) Refine(t, start[0], start[1], false, best);
    if (best.error > 0) Refine(t, start[0], start[1], true, best);
    if (best.error > 0) Nudge(t, best);
    WriteBlock(best, block);
    return static_cast<std::uint32_t>(best.error);
}

void DecodePalette(const std::uint8_t* block, std::uint8_t* palette) {
    const int first = block[0] | block[1] << 8, second = block[2] | block[3] << 8;
    Endpoint a, b;
    a.step[0] = first >> 11, a.step[1] = (first >> 5) & 63, a.step[2] = first & 31;
    b.step[0] = second >> 11, b.step[1] = (second >> 5) & 63, b.step[2] = second & 31;
    const bool threeColour = first <= second;
    const Palette p = MakePalette(a, b, threeColour);
    for (int k = 0; k < 4; ++k) {
        for (int ch = 0; ch < kChannels; ++ch) {
            palette[k * 4 + ch] = static_cast<std::uint8_t>(p.c[k][ch]);
        }
        palette[k * 4 + 3] = 255;
    }
    if (threeColour) std::memset(palette + 12, 0, 4);  // transparent black
}

}  // namespace maplens::MAPLENS_DXT1_FIT
