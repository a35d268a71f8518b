/*
 * Draws antialiased pictures in plain integer RGB and hands them over as a QImage. A Shape is a
 * bounding rectangle plus a test for a point; filling it or turning it into a Mask samples that
 * test 16 times per pixel, within the bounds only. Masks can be blurred and then added to a Canvas
 * as light. The canvas methods that change pixels do so through Put, Blend or AddLight, which
 * ignore positions outside, so callers need not clip. Noise and random numbers depend only on seed
 * and position or call order, so pictures are repeatable.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace maplens::skin {

namespace {

constexpr int kSamplesPerAxis = 4;  // 16 coverage samples per pixel

int Clamp255(int v) {
    return std::clamp(v, 0, 255);
}

// Counts the samples of pixel (px, py) inside the shape, 0 .. 16.
int CoveredSamples(const Shape& shape, int px, int py) {
    int count = 0;
    for (int sy = 0; sy < kSamplesPerAxis; ++sy) {
        for (int sx = 0; sx < kSamplesPerAxis; ++sx) {
            // Samples sit at the centres of a 4x4 grid, at 0.125, 0.375, 0.625 and 0.875 of the
            // pixel, so none lies on a pixel edge.
            const double x = px + (sx + 0.5) / kSamplesPerAxis;
            const double y = py + (sy + 0.5) / kSamplesPerAxis;
            if (shape.contains(x, y)) ++count;
        }
    }
    return count;
}

// The pixel rectangle [x0, x1) x [y0, y1) that the shape can touch, clipped to the canvas.
struct PixelSpan {
    int x0, y0, x1, y1;
};

// Bounds from 2.3 to 10.0 give the columns 2 to 10; the spare one at the end costs only a few
// samples. A shape wholly outside yields an empty or reversed span, over which the callers' loops
// do not run.
PixelSpan SpanOf(const QRectF& bounds, int width, int height) {
    return {std::max(0, static_cast<int>(std::floor(bounds.left()))),
            std::max(0, static_cast<int>(std::floor(bounds.top()))),
            std::min(width, static_cast<int>(std::ceil(bounds.right())) + 1),
            std::min(height, static_cast<int>(std::ceil(bounds.bottom())) + 1)};
}

// One box-blur pass along x (horizontal) or y.
Mask BoxPass(const Mask& in, int radius, bool horizontal) {
    // Sums are read from `in` and results go to the copy, so pixels already blurred do not feed
    // into later ones.
    Mask out = in;
    const int window = 2 * radius + 1;
    const int lines = horizontal ? in.height : in.width;
    const int length = horizontal ? in.width : in.height;
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) { return horizontal ? in.At(i, line) : in.At(line, i); };
        // The sum of the window around pixel 0. From then on each step drops one value and takes
        // in one, so the cost per pixel does not grow with the radius.
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            if (i >= 0 && i < length) sum += at(i);
        }
        for (int i = 0; i < length; ++i) {
            (horizontal ? out.At(i, line) : out.At(line, i)) = sum / window;
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            if (leaving >= 0) sum -= at(leaving);
            if (entering < length) sum += at(entering);
        }
    }
    return out;
}

uint32_t Hash(int x, int y, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B9u;
    h ^= static_cast<uint32_t>(x) * 0x85EBCA6Bu;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<uint32_t>(y) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Keeps the upper 24 bits and divides by 2 to the 24th, so the result is at least 0 and below 1.
double HashUnit(int x, int y, uint32_t seed) {
    return (Hash(x, y, seed) >> 8) / 16777216.0;
}

// Flat at both ends, which hides the grid lines in the noise. Expects t from 0 to 1; 0.25 gives
// about 0.156.
double SmoothStep(double t) {
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace

Rgb Mix(Rgb a, Rgb b, int t) {
    t = Clamp255(t);
    // Adding 127 rounds to the nearest value instead of down. The ends are exact: t 0 gives u and
    // t 255 gives v.
    auto mix = [t](int u, int v) { return (u * (255 - t) + v * t + 127) / 255; };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

Rgb Scaled(Rgb c, int percent) {
    return {Clamp255(c.r * percent / 100), Clamp255(c.g * percent / 100),
            Clamp255(c.b * percent / 100)};
}

// Shapes

Shape RectShape(double x, double y, double width, double height) {
    // The right and bottom edges are excluded, so two rectangles side by side never both claim a
    // sample on their common edge.
    return {QRectF(x, y, width, height), [=](double px, double py) {
                return px >= x && px < x + width && py >= y && py < y + height;
            }};
}

// Both radii must be above zero, as the test divides by them.
Shape EllipseShape(double cx, double cy, double rx, double ry) {
    return {QRectF(cx - rx, cy - ry, 2 * rx, 2 * ry), [=](double px, double py) {
                const double dx = (px - cx) / rx;
                const double dy = (py - cy) / ry;
                return dx * dx + dy * dy <= 1.0;
            }};
}

Shape RoundedRectShape(double x, double y, double width, double height, double radius) {
    return {QRectF(x, y, width, height), [=](double px, double py) {
                if (px < x || px >= x + width || py < y || py >= y + height) return false;
                // Distance into the corner square, 0 when outside the corner squares.
                const double dx = std::max({x + radius - px, px - (x + width - radius), 0.0});
                // For a box from 0 to 100 with radius 10, the point (4, 2) gives dx 6 and dy 8,
                // and 36 + 64 is just within 100. Along a straight side one of the two is 0, so
                // the point passes.
                const double dy = std::max({y + radius - py, py - (y + height - radius), 0.0});
                return dx * dx + dy * dy <= radius * radius;
            }};
}

Shape PolygonShape(std::vector<QPointF> points) {
    QRectF bounds;
    if (!points.empty()) {
        double x0 = points[0].x(), x1 = x0, y0 = points[0].y(), y1 = y0;
        for (const QPointF& p : points) {
            x0 = std::min(x0, p.x());
            x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y());
            y1 = std::max(y1, p.y());
        }
        bounds = QRectF(x0, y0, x1 - x0, y1 - y0);
    }
    return {bounds, [points = std::move(points)](double px, double py) {
                bool inside = false;
                // Counts the edges crossed to the right of the point; an odd number means inside,
                // so areas covered twice become holes. With no points the loop does not run and
                // nothing is inside.
                for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
                    const QPointF& a = points[i];
                    const QPointF& b = points[j];
                    // One end must be strictly below py and the other not. A corner shared by two
                    // edges is thus not counted twice in passing, and horizontal edges drop out
                    // before the division by their height.
                    if ((a.y() > py) != (b.y() > py)) {
                        const double cross =
                            a.x() + (py - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
                        if (px < cross) inside = !inside;
                    }
                }
                return inside;
            }};
}

Shape StrokeShape(QPointF a, QPointF b, double width) {
    const double half = width / 2;
    // Normalized because b may lie left of or above a, then widened by half the stroke so that the
    // ends are not cut off.
    const QRectF bounds = QRectF(a, b).normalized().adjusted(-half, -half, half, half);
    return {bounds, [=](double px, double py) {
                const double vx = b.x() - a.x();
                const double vy = b.y() - a.y();
                const double wx = px - a.x();
                const double wy = py - a.y();
                const double length2 = vx * vx + vy * vy;
                double t = length2 > 0 ? (wx * vx + wy * vy) / length2 : 0.0;
                // t is the nearest place along the segment, 0 at a and 1 at b. Clamping it makes
                // the ends round, and a stroke with a equal to b becomes a disc.
                t = std::clamp(t, 0.0, 1.0);
                const double dx = wx - t * vx;
                const double dy = wy - t * vy;
                return dx * dx + dy * dy <= half * half;
            }};
}

Shape Union(Shape a, Shape b) {
    const QRectF bounds = a.bounds.united(b.bounds);
    return {bounds, [a = std::move(a), b = std::move(b)](double x, double y) {
                return a.contains(x, y) || b.contains(x, y);
            }};
}

Shape Minus(Shape a, Shape b) {
    // Taking b away can only shrink the shape, so the bounds of a are enough.
    const QRectF bounds = a.bounds;
    return {bounds, [a = std::move(a), b = std::move(b)](double x, double y) {
                return a.contains(x, y) && !b.contains(x, y);
            }};
}

// Masks

Mask ShapeMask(const Shape& shape, int width, int height) {
    Mask mask{width, height, std::vector<int>(static_cast<size_t>(width) * height, 0)};
    const PixelSpan span = SpanOf(shape.bounds, width, height);
    constexpr int kSamples = kSamplesPerAxis * kSamplesPerAxis;
    for (int y = span.y0; y < span.y1; ++y) {
        for (int x = span.x0; x < span.x1; ++x) {
            // Full coverage gives 255, and 8 samples of 16 give 127.
            mask.At(x, y) = CoveredSamples(shape, x, y) * 255 / kSamples;
        }
    }
    return mask;
}

// Two box blurs in each direction come close to a soft bell shape and spread up to twice the
// radius. What would spread past the mask's edge is lost, so leave that much margin around the
// shape.
Mask Blurred(const Mask& mask, int radius) {
    Mask out = mask;
    for (int pass = 0; pass < 2; ++pass) {
        out = BoxPass(out, radius, true);
        out = BoxPass(out, radius, false);
    }
    return out;
}

// Canvas

Canvas::Canvas(int width, int height, Rgb fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}

void Canvas::Put(int x, int y, Rgb c) {
    if (Inside(x, y)) pixels_[Index(x, y)] = c;
}

void Canvas::Blend(int x, int y, Rgb c, int alpha) {
    if (Inside(x, y)) pixels_[Index(x, y)] = Mix(pixels_[Index(x, y)], c, alpha);
}

// Brightens and never covers: 200 plus 100 at full amount stops at 255, and black adds nothing.
void Canvas::AddLight(int x, int y, Rgb c, int amount) {
    if (!Inside(x, y)) return;
    Rgb& p = pixels_[Index(x, y)];
    p = {Clamp255(p.r + c.r * amount / 255), Clamp255(p.g + c.g * amount / 255),
         Clamp255(p.b + c.b * amount / 255)};
}

void Canvas::FillRect(int x, int y, int width, int height, Rgb c, int alpha) {
    for (int py = y; py < y + height; ++py) {
        for (int px = x; px < x + width; ++px) Blend(px, py, c, alpha);
    }
}

void Canvas::Fill(const Shape& shape, Rgb c, int alpha) {
    Fill(
        shape, [c](double, double) { return c; }, alpha);
}

// The paint function gets the pixel's centre in canvas coordinates, and is called once for each
// pixel the shape touches, not per sample.
void Canvas::Fill(const Shape& shape, const std::function<Rgb(double x, double y)>& paint,
                  int alpha) {
    const PixelSpan span = SpanOf(shape.bounds, width_, height_);
    constexpr int kSamples = kSamplesPerAxis * kSamplesPerAxis;
    for (int y = span.y0; y < span.y1; ++y) {
        for (int x = span.x0; x < span.x1; ++x) {
            const int covered = CoveredSamples(shape, x, y);
            if (covered == 0) continue;
            // Edge pixels get their share of the opacity: alpha 200 with 8 of 16 samples covered
            // blends at 100.
            Blend(x, y, paint(x + 0.5, y + 0.5), alpha * covered / kSamples);
        }
    }
}

// Mask and canvas share their top left corner, and only the part common to both is lit. A mask
// value of 128 at strength 128 adds 64.
void Canvas::Glow(const Mask& mask, Rgb c, int strength) {
    for (int y = 0; y < std::min(height_, mask.height); ++y) {
        for (int x = 0; x < std::min(width_, mask.width); ++x) {
            const int amount = mask.At(x, y) * strength / 255;
            if (amount > 0) AddLight(x, y, c, amount);
        }
    }
}

void Canvas::Draw(const Canvas& source, int x, int y) {
    for (int sy = 0; sy < source.Height(); ++sy) {
        for (int sx = 0; sx < source.Width(); ++sx) Put(x + sx, y + sy, source.At(sx, sy));
    }
}

// Bresenham's line, both ends included. Each pixel is blended once, so a translucent line has an
// even tone.
void Canvas::Line(int x0, int y0, int x1, int y1, Rgb c, int alpha) {
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int stepX = x0 < x1 ? 1 : -1;
    const int stepY = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    while (true) {
        Blend(x0, y0, c, alpha);
        if (x0 == x1 && y0 == y1) break;
        // Both tests use the error from before either step, so one round can move diagonally. From
        // (0, 0) to (3, 1) the pixels are (0, 0), (1, 0), (2, 1) and (3, 1).
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y0 += stepY;
        }
    }
}

QImage Canvas::ToImage() const {
    QImage image(width_, height_, QImage::Format_RGB888);
    // 96 dots per inch in the file header, whatever the screen.
    constexpr int kDotsPerMetre = 3780;
    image.setDotsPerMeterX(kDotsPerMetre);
    image.setDotsPerMeterY(kDotsPerMetre);
    for (int y = 0; y < height_; ++y) {
        // Asked for on each row because QImage pads rows to a multiple of 4 bytes, so they need
        // not follow each other directly.
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width_; ++x) {
            const Rgb& p = pixels_[Index(x, y)];
            line[3 * x] = static_cast<uchar>(p.r);
            line[3 * x + 1] = static_cast<uchar>(p.g);
            line[3 * x + 2] = static_cast<uchar>(p.b);
        }
    }
    return image;
}

// Random numbers and noise

uint32_t Random::Next() {
    // The state moves on by an odd constant and so takes every 64-bit value before repeating; the
    // lines below only scramble a copy of it.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

// n must be above zero; the result runs from 0 to n - 1.
int Random::Below(int n) {
    return static_cast<int>(Next() % static_cast<uint32_t>(n));
}

double Random::Unit() {
    return (Next() >> 8) / 16777216.0;
}

double ValueNoise(double x, double y, uint32_t seed) {
    // Floor, not a plain cast, so that -0.3 falls in cell -1 with a fraction of 0.7 and the noise
    // runs on smoothly across zero.
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    const double tx = SmoothStep(x - fx);
    const double ty = SmoothStep(y - fy);
    const double top = HashUnit(ix, iy, seed) * (1 - tx) + HashUnit(ix + 1, iy, seed) * tx;
    const double bottom =
        HashUnit(ix, iy + 1, seed) * (1 - tx) + HashUnit(ix + 1, iy + 1, seed) * tx;
    return top * (1 - ty) + bottom * ty;
}

// Each octave doubles the frequency and halves the weight. Three octaves weigh 0.5, 0.25 and
// 0.125, and dividing by their total of 0.875 brings the result back to the range of a single one.
// Needs at least one octave, or it divides zero by zero.
double FractalNoise(double x, double y, int octaves, uint32_t seed) {
    double sum = 0;
    double weight = 0.5;
    double total = 0;
    for (int i = 0; i < octaves; ++i) {
        // A seed of its own for each octave keeps the layers from repeating the same pattern at
        // different scales.
        sum += ValueNoise(x, y, seed + static_cast<uint32_t>(i) * 101u) * weight;
        total += weight;
        x *= 2;
        y *= 2;
        weight /= 2;
    }
    return sum / total;
}

}  // namespace maplens::skin
