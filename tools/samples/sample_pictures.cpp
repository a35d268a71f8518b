// The screenshots of the sample maps, drawn pixel by pixel: gradients, discs and ridges. Every
// picture is 512x256 and opaque.
#include <algorithm>
#include <cmath>
#include <functional>

#include "samples/sample_maps.h"

namespace maplens::samples {
namespace {

constexpr std::uint32_t kWidth = 512;
constexpr std::uint32_t kHeight = 256;
constexpr double kPi = 3.14159265358979323846;

struct Colour {
    double r, g, b;  // 0 to 255
};

Colour Mix(Colour a, Colour b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour Add(Colour a, Colour b, double amount) {
    return {a.r + b.r * amount, a.g + b.g * amount, a.b + b.b * amount};
}

double Smooth(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// A repeatable number from 0 to 1 for a pixel.
double Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double(h ^ (h >> 16)) / 4294967295.0;
}

// Distance from (u, v) to (cu, cv) with u stretched to the picture's 2:1 shape.
double Distance(double u, double v, double cu, double cv) {
    const double du = (u - cu) * 2, dv = v - cv;
    return std::sqrt(du * du + dv * dv);
}

// Stars: a few bright pixels on the given sky.
Colour Stars(Colour sky, std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    const double h = Hash(x, y, seed);
    return h > 0.996 ? Add(sky, {255, 255, 240}, (h - 0.996) / 0.004) : sky;
}

using Scene = std::function<Colour(double u, double v, std::uint32_t x, std::uint32_t y)>;

RgbaImage Paint(const Scene& scene) {
    RgbaImage image;
    image.Resize(kWidth, kHeight);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const Colour c = scene((x + 0.5) / kWidth, (y + 0.5) / kHeight, x, y);
            std::uint8_t* p = image.pixels.data() + (std::size_t{y} * kWidth + x) * 4;
            p[0] = static_cast<std::uint8_t>(std::clamp(c.r, 0.0, 255.0));
            p[1] = static_cast<std::uint8_t>(std::clamp(c.g, 0.0, 255.0));
            p[2] = static_cast<std::uint8_t>(std::clamp(c.b, 0.0, 255.0));
            p[3] = 255;
        }
    }
    return image;
}

// Sunset over a lake behind a mountain ridge.
Colour Sunset(double u, double v, std::uint32_t x, std::uint32_t y) {
    const double horizon = 0.68;
    const double ridge = 0.56 + 0.06 * std::sin(u * 7 + 1) + 0.025 * std::sin(u * 23 + 0.5);
    const double sun = Distance(u, v, 0.5, 0.5);
    if (v < horizon) {
        Colour sky = Mix({40, 20, 80}, {250, 140, 60}, Smooth(0.0, horizon, v));
        sky = Add(sky, {255, 200, 120}, 0.9 * std::exp(-sun * 6));
        if (sun < 0.09) sky = Mix(sky, {255, 240, 190}, Smooth(0.09, 0.07, sun));
        if (v < 0.3) sky = Stars(sky, x, y, 1);
        if (v > ridge) return Mix({60, 25, 60}, {25, 10, 35}, Smooth(ridge, horizon, v));
        return sky;
    }
    // The lake: the sky mirrored, darkened, broken into ripples.
    const double mirrored = 2 * horizon - v;
    const double ripple = 0.5 + 0.5 * std::sin(v * 180 + std::sin(u * 40) * 2);
    Colour water = Mix({40, 20, 80}, {250, 140, 60}, Smooth(0.0, horizon, mirrored));
    water = Add(water, {255, 200, 120},
                0.7 * std::exp(-Distance(u, mirrored, 0.5, 0.5) * 5) * (0.6 + 0.4 * ripple));
    return Mix(water, {20, 10, 40}, 0.35 + 0.3 * Smooth(horizon, 1.0, v));
}

// Two snow peaks over a frozen plain, a flag on each side.
Colour GlacierPeaks(double u, double v, std::uint32_t x, std::uint32_t y) {
    Colour c = Mix({90, 150, 220}, {210, 230, 250}, Smooth(0.0, 0.7, v));
    const auto peak = [](double u, double top, double centre, double width) {
        return top + std::abs(u - centre) / width;
    };
    const double left = peak(u, 0.18, 0.32, 0.45), right = peak(u, 0.28, 0.7, 0.4);
    if (v > std::min(left, right)) {
        const bool leftFace = left < right ? u < 0.32 : u < 0.7;
        c = leftFace ? Colour{235, 245, 255} : Colour{150, 180, 215};
        c = Mix(c, {120, 140, 170}, Smooth(0.5, 0.75, v) * 0.5);
    }
    if (v > 0.72) {
        c = Mix({225, 238, 250}, {170, 200, 230}, Smooth(0.72, 1.0, v));
        c = Add(c, {30, 30, 30}, Hash(x / 3, y / 2, 7) - 0.5);
    }
    // Flags: a pole and a cloth, red on the left, blue on the right.
    for (const auto& [pole, cloth] :
         {std::pair{0.12, Colour{220, 40, 40}}, std::pair{0.86, Colour{40, 80, 230}}}) {
        if (std::abs(u - pole) < 0.003 && v > 0.55 && v < 0.8) c = {60, 60, 70};
        const double wave = 0.01 * std::sin((u - pole) * 120);
        if (u > pole && u < pole + 0.06 && v > 0.55 + wave && v < 0.62 + wave) c = cloth;
    }
    return c;
}

// An ice cave: dark blue walls, glowing crystals.
Colour IceCave(double u, double v, std::uint32_t, std::uint32_t) {
    const double light = std::exp(-Distance(u, v, 0.5, 0.45) * 2.2);
    Colour c = Mix({5, 15, 40}, {60, 150, 200}, light);
    const double crystals[][3] = {{0.2, 0.7, 0.12},
                                  {0.35, 0.8, 0.08},
                                  {0.62, 0.75, 0.14},
                                  {0.82, 0.68, 0.1},
                                  {0.5, 0.3, 0.06}};
    for (const auto& k : crystals) {
        // A diamond: |du| / half width + |dv| / half height below 1.
        const double shape = std::abs(u - k[0]) / (k[2] * 0.35) + std::abs(v - k[1]) / k[2];
        if (shape < 1) {
            const double shade = u < k[0] ? 1.0 : 0.7;
            c = Mix({120 * shade, 230 * shade, 255 * shade}, {230, 255, 255}, 1 - shape);
        }
    }
    if (v > 0.85) c = Mix(c, {10, 30, 60}, Smooth(0.85, 1.0, v));
    return c;
}

// A ringed planet in a nebula.
Colour RingedPlanet(double u, double v, std::uint32_t x, std::uint32_t y) {
    Colour c = Stars({8, 6, 20}, x, y, 3);
    c = Add(c, {180, 40, 160}, 0.6 * std::exp(-Distance(u, v, 0.25, 0.3) * 4));
    c = Add(c, {30, 160, 170}, 0.5 * std::exp(-Distance(u, v, 0.8, 0.75) * 3.5));
    const double du = (u - 0.58) * 2, dv = v - 0.5;
    const double r = std::sqrt(du * du + dv * dv);
    // The ring: an ellipse band, drawn behind the planet on top and in front of it below.
    const double ring = std::sqrt(du * du + (dv * 4) * (dv * 4));
    const bool onRing = ring > 0.42 && ring < 0.58;
    if (onRing && dv < 0) c = Mix({200, 180, 140}, {120, 100, 80}, (ring - 0.42) / 0.16);
    if (r < 0.3) {
        const double lit = std::clamp(0.3 - du * 2 - dv * 1.5, 0.0, 1.0);
        c = Mix({60, 40, 30}, {230, 170, 110}, lit);
        c = Add(c, {20, 10, 0}, std::sin(dv * 60) * 0.8);
    }
    if (onRing && dv >= 0 && !(r < 0.3 && dv < 0)) {
        c = Mix({200, 180, 140}, {120, 100, 80}, (ring - 0.42) / 0.16);
    }
    return c;
}

// A neon arena floor running to a glowing horizon, the ball above it.
Colour NeonArena(double u, double v, std::uint32_t x, std::uint32_t y) {
    const double horizon = 0.45;
    Colour c;
    if (v < horizon) {
        c = Mix({10, 5, 30}, {200, 60, 160}, Smooth(0.1, horizon, v));
        c = Stars(c, x, y, 5);
    } else {
        // Perspective: depth falls with the distance below the horizon.
        const double depth = 0.08 / (v - horizon + 0.001);
        const double gx = (u - 0.5) * depth * 8, gz = depth * 4;
        const double lineX = std::abs(gx - std::round(gx)), lineZ = std::abs(gz - std::round(gz));
        const double glow = std::max(Smooth(0.06, 0.0, lineX), Smooth(0.08, 0.0, lineZ));
        c = Mix({15, 5, 35}, {40, 230, 255}, glow * std::exp(-depth * 0.15));
        c = Add(c, {200, 60, 160}, std::exp(-(v - horizon) * 18));
    }
    const double ball = Distance(u, v, 0.5, 0.32);
    if (ball < 0.1) {
        const double lit = std::clamp(1 - Distance(u, v, 0.48, 0.29) / 0.1, 0.0, 1.0);
        c = Mix({120, 110, 20}, {255, 250, 180}, lit);
    } else {
        c = Add(c, {255, 230, 90}, 0.5 * std::exp(-(ball - 0.1) * 25));
    }
    return c;
}

// The view through a station's round window: rings of light around a core.
Colour StationCore(double u, double v, std::uint32_t, std::uint32_t) {
    const double r = Distance(u, v, 0.5, 0.5);
    const double angle = std::atan2(v - 0.5, (u - 0.5) * 2);
    if (r > 0.47) {
        // The hull around the window: brushed metal with rivets.
        const double rivet = std::abs(std::sin(angle * 12)) > 0.98 && r < 0.52 ? 1 : 0;
        return Mix({70, 75, 85}, {150, 155, 165}, 0.3 + 0.2 * std::sin(u * 300) + rivet * 0.5);
    }
    const double hue = (angle + kPi) / (2 * kPi);
    const double bands = 0.5 + 0.5 * std::cos(r * 70);
    const Colour rainbow = {127 + 127 * std::cos(2 * kPi * hue),
                            127 + 127 * std::cos(2 * kPi * (hue - 0.33)),
                            127 + 127 * std::cos(2 * kPi * (hue - 0.67))};
    Colour c = Mix({5, 5, 15}, rainbow, bands * Smooth(0.45, 0.1, r));
    return Add(c, {255, 255, 230}, std::exp(-r * 18));
}

}  // namespace

RgbaImage SamplePicture(const SampleMap& map, int index) {
    // Each map draws its own scenes, in turn.
    static const Scene dm[] = {Sunset};
    static const Scene ctf[] = {GlacierPeaks, IceCave};
    static const Scene br[] = {RingedPlanet, NeonArena, StationCore};
    static const Scene all[] = {Sunset,       GlacierPeaks, IceCave,
                                RingedPlanet, NeonArena,    StationCore};
    switch (map.kind) {
        case TextureFormat::Dxt1:
            return Paint(dm[index % std::size(dm)]);
        case TextureFormat::Blocks16:
            return Paint(ctf[index % std::size(ctf)]);
        case TextureFormat::Rgba32:
            return Paint(br[index % std::size(br)]);
        default:
            return Paint(all[index % std::size(all)]);
    }
}

}  // namespace maplens::samples
