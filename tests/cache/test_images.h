// Pictures and file helpers shared by the cache tests and benchmarks: a smooth gradient and a
// photo-like picture (soft shapes, edges and grain), both deterministic.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cmath>
#include <cstdint>
#include <vector>

#include "cache/block_codec.h"

namespace maplens::testing {

inline RgbaImage GradientImage(std::uint32_t width = 512, std::uint32_t height = 256) {
    RgbaImage image;
    image.Resize(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixels.data() + (std::size_t{y} * width + x) * 4;
            p[0] = static_cast<std::uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (height - 1));
            p[2] = static_cast<std::uint8_t>(255 - (x + y) * 255 / (width + height - 2));
            p[3] = 255;
        }
    }
    return image;
}

inline RgbaImage PhotoLikeImage(std::uint32_t width = 512, std::uint32_t height = 256) {
    RgbaImage image;
    image.Resize(width, height);
    std::uint32_t state = 12345;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            // Sky to ground, a sun, a hard horizon and some hills.
            double r = 90 + 100 * v, g = 140 + 60 * v, b = 230 - 120 * v;
            const double hill = 0.62 + 0.08 * std::sin(u * 9.0) + 0.04 * std::sin(u * 23.0 + 1.0);
            if (v > hill) {
                r = 60 + 50 * std::sin(u * 40 + v * 17);
                g = 110 + 40 * std::cos(u * 31 - v * 11);
                b = 40 + 20 * std::sin(u * 70);
            }
            const double dx = u - 0.75, dy = v - 0.25;
            if (dx * dx * 4 + dy * dy < 0.01) r = 250, g = 220, b = 120;
            state = state * 1103515245u + 12345u;
            const double grain = double((state >> 16) & 0x1F) - 16;
            std::uint8_t* p = image.pixels.data() + (std::size_t{y} * width + x) * 4;
            auto clamp = [](double c) {
                return static_cast<std::uint8_t>(c < 0 ? 0 : c > 255 ? 255 : c);
            };
            p[0] = clamp(r + grain);
            p[1] = clamp(g + grain);
            p[2] = clamp(b + grain);
            p[3] = 255;
        }
    }
    return image;
}

// Peak signal-to-noise ratio of the colour channels, in decibels (infinite when equal).
inline double Psnr(const RgbaImage& a, const RgbaImage& b) {
    double squared = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
        if (i % 4 == 3) continue;
        const double d = double(a.pixels[i]) - double(b.pixels[i]);
        squared += d * d;
        ++count;
    }
    if (squared == 0) return INFINITY;
    return 10 * std::log10(255.0 * 255.0 / (squared / count));
}

inline QByteArray ReadFileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline std::vector<std::uint8_t> ToVector(const QByteArray& bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace maplens::testing
