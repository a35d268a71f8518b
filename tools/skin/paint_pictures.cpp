// The window icon, the about card and the start-up picture.
#include <algorithm>
#include <array>
#include <string_view>

#include "pixel_font.h"
#include "skin_art.h"

namespace maplens::skin {

namespace {

// The icon's sixteen colours.
constexpr std::array<Rgb, 16> kIconPalette = {{
    {0, 0, 0},        // pupil
    {255, 255, 255},  // catch light
    {44, 26, 26},     // lashes, lid crease
    {122, 72, 60},    // lid shadow
    {176, 118, 96},   // skin, dark
    {214, 158, 128},  // skin
    {240, 196, 168},  // skin, light
    {198, 186, 188},  // white of the eye in shade
    {242, 238, 234},  // white of the eye
    {218, 128, 128},  // inner corner
    {14, 28, 90},     // iris rim
    {28, 70, 156},    // iris, dark
    {46, 118, 206},   // iris
    {116, 178, 240},  // iris, light
    {10, 18, 44},     // iris round the pupil
    {128, 128, 142},  // shadow under the upper lid
}};

Rgb NearestIconColour(Rgb c) {
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < static_cast<int>(kIconPalette.size()); ++i) {
        const Rgb& p = kIconPalette[i];
        const int d = (p.r - c.r) * (p.r - c.r) * 3 + (p.g - c.g) * (p.g - c.g) * 4 +
                      (p.b - c.b) * (p.b - c.b) * 2;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return kIconPalette[best];
}

// The eye opening between the upper and the lower lid, across x = 1 .. 31.
double UpperLid(double x) {
    const double t = (x - 16) / 15;
    return 16.5 - 10.0 * (1 - t * t);
}
double LowerLid(double x) {
    const double t = (x - 16) / 15;
    return 16.5 + 6.5 * (1 - t * t);
}

Shape EyeOpening() {
    return {QRectF(1, 6, 30, 18),
            [](double x, double y) { return y > UpperLid(x) && y < LowerLid(x); }};
}

}  // namespace

Canvas PaintIcon() {
    constexpr int s = 32;
    Canvas icon(s, s);
    // Skin, lighter towards the middle of the brow and the cheek.
    for (int y = 0; y < s; ++y) {
        for (int x = 0; x < s; ++x) {
            const int dx = x - 16;
            const int dy = y - 15;
            const int falloff = std::min(255, (dx * dx + dy * dy * 2) / 3);
            icon.Put(x, y, Mix({240, 196, 168}, {176, 118, 96}, falloff));
        }
    }
    // Crease of the upper lid and the shadow round the eye.
    icon.Fill(StrokeShape({4, 9}, {16, 4}, 1.2), {122, 72, 60});
    icon.Fill(StrokeShape({16, 4}, {28, 9}, 1.2), {122, 72, 60});
    icon.Fill({QRectF(0, 4, 32, 24),
               [](double x, double y) { return y > UpperLid(x) - 2.5 && y < LowerLid(x) + 1.5; }},
              {176, 118, 96});

    // White of the eye, shaded under the upper lid.
    icon.Fill(EyeOpening(), [](double x, double y) {
        return y < UpperLid(x) + 2.0 ? Rgb{198, 186, 188} : Rgb{242, 238, 234};
    });
    icon.Fill(EllipseShape(3.5, 16.5, 2.0, 2.0), {218, 128, 128});

    // Iris and pupil, clipped by the lids.
    const Shape opening = EyeOpening();
    auto clipped = [&opening](const Shape& shape) {
        return Shape{shape.bounds, [&opening, shape](double x, double y) {
                         return shape.contains(x, y) && opening.contains(x, y);
                     }};
    };
    icon.Fill(clipped(EllipseShape(16, 15.5, 7.6, 7.6)), [](double x, double y) {
        const double dx = x - 16;
        const double dy = y - 15.5;
        const double r2 = dx * dx + dy * dy;
        if (r2 > 6.2 * 6.2) return Rgb{14, 28, 90};
        if (r2 < 3.6 * 3.6) return Rgb{10, 18, 44};
        // Lighter in the lower half, where the light falls through the iris.
        return dy > 1.5 ? Rgb{116, 178, 240} : (dy > -2.5 ? Rgb{46, 118, 206} : Rgb{28, 70, 156});
    });
    icon.Fill(clipped(EllipseShape(16, 15.5, 2.7, 2.7)), {0, 0, 0});
    icon.Fill(EllipseShape(19.0, 12.8, 1.5, 1.5), {255, 255, 255});

    // Upper lid line and lashes.
    for (double x = 1.5; x < 31; x += 1.0) {
        icon.Fill(StrokeShape({x, UpperLid(x)}, {x + 1, UpperLid(x + 1)}, 1.4), {44, 26, 26});
    }
    for (double x = 6; x <= 26; x += 3.3) {
        const double lean = (x - 16) / 6;
        icon.Fill(StrokeShape({x, UpperLid(x)}, {x + lean * 1.6, UpperLid(x) - 3.2}, 1.0),
                  {44, 26, 26});
    }

    for (int y = 0; y < s; ++y) {
        for (int x = 0; x < s; ++x) icon.Put(x, y, NearestIconColour(icon.At(x, y)));
    }
    return icon;
}

QImage PaintAppIcon(int size) {
    // Drawn on a grid of 32 units whatever the size.
    const double u = size / 32.0;
    Canvas icon(size, size, kNavy);
    const Shape tile = RoundedRectShape(0.5 * u, 0.5 * u, 31 * u, 31 * u, 6.5 * u);
    const Shape inside = RoundedRectShape(1.7 * u, 1.7 * u, 28.6 * u, 28.6 * u, 5.3 * u);

    // The tile: navy, darker towards the bottom, with a thin grey-blue border.
    icon.Fill(tile, [size](double, double y) {
        return Mix({8, 14, 92}, {2, 4, 30}, static_cast<int>(y * 255 / size));
    });
    icon.Fill(Minus(tile, inside), {104, 120, 184});

    // The eye: an almond between two lids across x = 3 .. 29 units.
    auto upperLid = [u](double x) {
        const double t = (x / u - 16) / 13;
        return (16 - 8.5 * (1 - t * t)) * u;
    };
    auto lowerLid = [u](double x) {
        const double t = (x / u - 16) / 13;
        return (16 + 8.5 * (1 - t * t)) * u;
    };
    const Shape opening{QRectF(3 * u, 7 * u, 26 * u, 18 * u), [=](double x, double y) {
                            return x > 3 * u && x < 29 * u && y > upperLid(x) && y < lowerLid(x);
                        }};
    icon.Fill(opening, [=](double x, double y) {
        // White of the eye, shaded under the upper lid.
        return y < upperLid(x) + 2.2 * u ? Rgb{186, 192, 212} : Rgb{244, 244, 250};
    });

    // Iris and pupil, clipped by the lids, and the catch light.
    auto clipped = [&opening](const Shape& shape) {
        return Shape{shape.bounds, [&opening, shape](double x, double y) {
                         return shape.contains(x, y) && opening.contains(x, y);
                     }};
    };
    icon.Fill(clipped(EllipseShape(16 * u, 16 * u, 7 * u, 7 * u)), [u](double x, double y) {
        const double dx = x / u - 16;
        const double dy = y / u - 16;
        const double r2 = dx * dx + dy * dy;
        if (r2 > 5.8 * 5.8) return Rgb{14, 28, 90};
        if (r2 < 3.4 * 3.4) return Rgb{10, 18, 44};
        // Lighter in the lower half, where the light falls through the iris.
        return dy > 1.5 ? Rgb{116, 178, 240} : (dy > -2.5 ? Rgb{46, 118, 206} : Rgb{28, 70, 156});
    });
    icon.Fill(clipped(EllipseShape(16 * u, 16 * u, 2.6 * u, 2.6 * u)), {0, 0, 0});
    icon.Fill(EllipseShape(18.6 * u, 13.4 * u, 1.4 * u, 1.4 * u), {255, 255, 255});

    // The lids' rims, light on the navy tile so that the eye reads at 16 pixels.
    const double rim = std::max(1.0, 1.1 * u);
    for (double x = 3; x < 29; x += 0.5) {
        icon.Fill(
            StrokeShape({x * u, upperLid(x * u)}, {(x + 0.5) * u, upperLid((x + 0.5) * u)}, rim),
            {210, 224, 255});
        icon.Fill(
            StrokeShape({x * u, lowerLid(x * u)}, {(x + 0.5) * u, lowerLid((x + 0.5) * u)}, rim),
            {150, 168, 220});
    }

    // Transparent outside the tile, its edge smoothed by the tile's coverage.
    const Mask coverage = ShapeMask(tile, size, size);
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const Rgb c = icon.At(x, y);
            image.setPixel(x, y, qRgba(c.r, c.g, c.b, coverage.At(x, y)));
        }
    }
    return image;
}

Canvas PaintAboutCard() {
    constexpr int w = 390;
    constexpr int h = 277;
    constexpr Rgb kWhite{255, 255, 255};
    constexpr Rgb kPink{255, 196, 214};
    constexpr Rgb kShadow{0, 0, 0};
    Canvas card(w, h, {0, 0, 40});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) card.Put(x, y, Mix({0, 0, 52}, {0, 0, 24}, y * 255 / h));
    }
    for (int x = 0; x < w; ++x) {
        card.Put(x, 0, {64, 72, 128});
        card.Put(x, h - 1, {64, 72, 128});
    }
    for (int y = 0; y < h; ++y) {
        card.Put(0, y, {64, 72, 128});
        card.Put(w - 1, y, {64, 72, 128});
    }
    // The band from y 72 to 97 stays clear: the BETA label lies over it.
    struct Line {
        std::string_view text;
        int top;
        int scale;
        Rgb colour;
    };
    const Line lines[] = {
        {"Map Lens", 16, 4, kWhite},
        {"version 1.2 Beta", 50, 2, kPink},
        {"by", 110, 2, kWhite},
        {"Mira Kestrel", 132, 2, kPink},
        {"and the Lantern Works team", 158, 1, kWhite},
        {"mira.kestrel@example.org", 200, 1, kPink},
        {"http://www.example.org/maplens", 218, 1, kPink},
        {"Free for players, with thanks to every mapper", 246, 1, kWhite},
    };
    for (const Line& line : lines) {
        DrawCentredTextWithShadow(card, line.text, w / 2, line.top, line.colour, kShadow,
                                  line.scale);
    }
    return card;
}

Canvas PaintStartupPicture() {
    constexpr int w = 512;
    constexpr int h = 256;
    Canvas picture(w, h);
    // Purple nebula: two layers of fractal noise, dark where both are thin.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double cloud = FractalNoise(x / 96.0, y / 96.0, 5, 17);
            const double veil = FractalNoise(x / 40.0 + 7.3, y / 40.0 + 2.1, 4, 29);
            const double density = std::clamp(cloud * 1.6 - 0.45 + (veil - 0.5) * 0.5, 0.0, 1.0);
            const int t = static_cast<int>(density * 255);
            Rgb c = Mix({10, 0, 18}, {64, 0, 64}, std::min(255, t * 2));
            if (t > 128) c = Mix(c, {170, 70, 200}, (t - 128) * 2);
            if (t > 210) c = Mix(c, {255, 190, 240}, (t - 210) * 4);
            picture.Put(x, y, c);
        }
    }
    // Stars, a few of them large with a soft halo.
    Random random(2003);
    for (int i = 0; i < 420; ++i) {
        const int x = random.Below(w);
        const int y = random.Below(h);
        const int brightness = 60 + random.Below(196);
        picture.AddLight(x, y, {255, 255, 255}, brightness);
        if (i % 23 == 0) {
            for (int d = 1; d <= 3; ++d) {
                const int fade = brightness / (d + 1);
                picture.AddLight(x - d, y, {200, 200, 255}, fade);
                picture.AddLight(x + d, y, {200, 200, 255}, fade);
                picture.AddLight(x, y - d, {200, 200, 255}, fade);
                picture.AddLight(x, y + d, {200, 200, 255}, fade);
            }
        }
    }

    // Title logo: the pixel font at a large scale, its corners rounded by a blur and a soft
    // threshold, filled with a chrome gradient, outlined and glowing.
    constexpr std::string_view kTitle = "MAP LENS";
    constexpr int kScale = 8;
    const int left = (w - TextWidth(kTitle, kScale)) / 2;
    constexpr int kTop = 76;
    Mask blocks{w, h, std::vector<int>(static_cast<size_t>(w) * h, 0)};
    ForEachTextPixel(kTitle, left, kTop, kScale, [&](int x, int y) {
        for (int dy = 0; dy < kScale; ++dy) {
            for (int dx = 0; dx < kScale; ++dx) blocks.At(x + dx, y + dy) = 255;
        }
    });
    const Mask soft = Blurred(blocks, 2);
    const Mask wide = Blurred(blocks, 4);
    const Mask halo = Blurred(blocks, 14);
    picture.Glow(halo, {200, 110, 255}, 255);

    // A lens ring round the title and a flare streak through its middle.
    const double centreX = w / 2.0;
    const double centreY = kTop + 28;
    const Shape ring =
        Minus(EllipseShape(centreX, centreY, 214, 64), EllipseShape(centreX, centreY, 211.5, 62));
    picture.Glow(Blurred(ShapeMask(ring, w, h), 2), {170, 140, 255}, 220);
    picture.Glow(ShapeMask(ring, w, h), {255, 230, 255}, 40);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5 - centreX) / 250;
            const double dy = (y + 0.5 - centreY) / 2.5;
            const double along = std::max(0.0, 1 - dx * dx);
            picture.AddLight(x, y, {190, 160, 255}, static_cast<int>(150 * along / (1 + dy * dy)));
        }
    }
    auto ramp = [](int v, int from, int to) {
        return std::clamp((v - from) * 255 / (to - from), 0, 255);
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            picture.Blend(x, y, {16, 0, 40}, ramp(wide.At(x, y), 40, 90));
            const int letter = ramp(soft.At(x, y), 100, 156);
            if (letter == 0) continue;
            const int row = y - kTop;  // 0 .. 56 across the letters
            Rgb chrome;
            if (row < 26) {
                chrome = Mix({250, 250, 255}, {140, 160, 225}, row * 255 / 26);
            } else if (row < 30) {
                chrome = Mix({40, 44, 110}, {70, 60, 150}, (row - 26) * 64);
            } else {
                chrome = Mix({70, 60, 150}, {230, 170, 255}, std::min(255, (row - 30) * 255 / 26));
            }
            picture.Blend(x, y, chrome, letter);
        }
    }
    DrawCentredTextWithShadow(picture, "BROWSE  PREVIEW  PLAY", w / 2, 182, {236, 214, 255},
                              {20, 0, 30}, 2);
    return picture;
}

}  // namespace maplens::skin
