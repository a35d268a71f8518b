// Pictures and file helpers shared by the cache tests and benchmarks: a smooth gradient, a
// photo-like picture (soft shapes, edges and grain) and a busy one (hard edges, many colours in a
// block), all deterministic.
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

// Hard-edged rectangles, thin lines and dots of unrelated colours over a checkerboard: most blocks
// hold three or more colours that lie on no common line.
inline RgbaImage BusyImage(std::uint32_t width = 512, std::uint32_t height = 256) {
    RgbaImage image;
    image.Resize(width, height);
    std::uint32_t state = 987654321;
    auto next = [&state](std::uint32_t range) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    };
    auto paint = [&image](std::uint32_t x, std::uint32_t y, const std::uint8_t* rgb) {
        if (x >= image.width || y >= image.height) return;
        std::uint8_t* p = image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
        p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2], p[3] = 255;
    };
    const std::uint8_t light[3] = {200, 190, 60}, dark[3] = {30, 40, 120};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) paint(x, y, ((x / 3 + y / 5) % 2) ? light : dark);
    }
    const std::uint32_t shapes = width * height / 8;
    for (std::uint32_t s = 0; s < shapes; ++s) {
        const std::uint8_t rgb[3] = {std::uint8_t(next(256)), std::uint8_t(next(256)),
                                     std::uint8_t(next(256))};
        const std::uint32_t x0 = next(width), y0 = next(height);
        switch (next(3)) {
            case 0: {  // a rectangle of 1 to 5 texels a side
                const std::uint32_t w = 1 + next(5), h = 1 + next(5);
                for (std::uint32_t y = y0; y < y0 + h; ++y) {
                    for (std::uint32_t x = x0; x < x0 + w; ++x) paint(x, y, rgb);
                }
                break;
            }
            case 1:  // a diagonal line
                for (std::uint32_t i = 0; i < 12; ++i) paint(x0 + i, y0 + i / 2, rgb);
                break;
            default:  // a dot
                paint(x0, y0, rgb);
                break;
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
