// A small software canvas for the skin generator. Every pixel comes from integer arithmetic or
// from the basic floating-point operations (+ - * /), never from library curves, fonts or the
// raster engine's blend routines, so the generator writes the same bytes on every machine.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <functional>
#include <vector>

namespace maplens::skin {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const Rgb&) const = default;
};

// t = 0 gives a, t = 255 gives b.
Rgb Mix(Rgb a, Rgb b, int t);
// Multiplies each component by percent / 100, clamped to 0..255.
Rgb Scaled(Rgb c, int percent);

// A region of the plane: the pixels it can touch and a point test in pixel units (pixel x
// spans x .. x + 1).
struct Shape {
    QRectF bounds;
    std::function<bool(double x, double y)> contains;
};

Shape RectShape(double x, double y, double width, double height);
Shape EllipseShape(double cx, double cy, double rx, double ry);
Shape RoundedRectShape(double x, double y, double width, double height, double radius);
// Even-odd rule.
Shape PolygonShape(std::vector<QPointF> points);
// A capsule of the given width around the segment a-b.
Shape StrokeShape(QPointF a, QPointF b, double width);
Shape Union(Shape a, Shape b);
Shape Minus(Shape a, Shape b);

// Coverage of each pixel, 0..255.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<int> value;
    int At(int x, int y) const { return value[static_cast<size_t>(y) * width + x]; }
    int& At(int x, int y) { return value[static_cast<size_t>(y) * width + x]; }
};

// Samples 4 x 4 points per pixel.
Mask ShapeMask(const Shape& shape, int width, int height);
// Two box-blur passes of the given radius in each direction.
Mask Blurred(const Mask& mask, int radius);

class Canvas {
  public:
    Canvas(int width, int height, Rgb fill = {});

    int Width() const { return width_; }
    int Height() const { return height_; }

    Rgb At(int x, int y) const { return pixels_[Index(x, y)]; }
    // All writers clip to the canvas.
    void Put(int x, int y, Rgb c);
    void Blend(int x, int y, Rgb c, int alpha);
    // Adds light: each component grows by c * amount / 255, saturating.
    void AddLight(int x, int y, Rgb c, int amount);

    void FillRect(int x, int y, int width, int height, Rgb c, int alpha = 255);
    void Fill(const Shape& shape, Rgb c, int alpha = 255);
    // paint gives the colour at a pixel's centre.
    void Fill(const Shape& shape, const std::function<Rgb(double x, double y)>& paint,
              int alpha = 255);
    // Adds light of colour c through the mask, scaled by strength / 255.
    void Glow(const Mask& mask, Rgb c, int strength);

    // Copies another canvas with its top-left corner at (x, y).
    void Draw(const Canvas& source, int x, int y);

    // One-pixel lines between pixel centres, Bresenham's walk.
    void Line(int x0, int y0, int x1, int y1, Rgb c, int alpha = 255);

    QImage ToImage() const;

  private:
    size_t Index(int x, int y) const { return static_cast<size_t>(y) * width_ + x; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    int width_;
    int height_;
    std::vector<Rgb> pixels_;
};

// A fixed pseudo-random sequence (splitmix64), the same on every platform.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint32_t Next();
    // 0 .. n - 1.
    int Below(int n);
    // 0 .. 1.
    double Unit();

  private:
    uint64_t state_;
};

// Smooth value noise in 0 .. 1 with unit cells; Fractal sums `octaves` halving octaves.
double ValueNoise(double x, double y, uint32_t seed);
double FractalNoise(double x, double y, int octaves, uint32_t seed);

}  // namespace maplens::skin
