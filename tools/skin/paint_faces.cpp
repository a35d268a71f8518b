// Button faces, arrow faces, the scroll thumb, the row bar, the separator and the plain panels.
#include <vector>

#include "pixel_font.h"
#include "skin_art.h"

namespace maplens::skin {

namespace {

struct FaceColours {
    Rgb border;
    Rgb bevelLight;
    Rgb bevelDark;
    Rgb label;
};

constexpr FaceColours kNormalFace{{224, 224, 232}, {110, 120, 176}, {0, 0, 26}, {255, 255, 255}};
constexpr FaceColours kHoverFace{{255, 176, 24}, {200, 120, 40}, {40, 16, 0}, {0, 255, 0}};

constexpr int kFaceRadius = 6;

constexpr Rgb kArrowBorder{176, 184, 208};
constexpr Rgb kArrowGrey{168, 168, 168};
constexpr Rgb kArrowYellow{255, 255, 0};

// A vertical blend from top to bottom colour over [y0, y1).
auto VerticalGradient(double y0, double y1, Rgb top, Rgb bottom) {
    return [=](double, double y) {
        const double t = (y - y0) / (y1 - y0);
        return Mix(top, bottom, static_cast<int>(t * 255));
    };
}

}  // namespace

Canvas PaintButtonFace(std::string_view label, FaceState state) {
    const FaceColours& colours = state == FaceState::Hover ? kHoverFace : kNormalFace;
    constexpr int w = kButtonWidth;
    constexpr int h = kButtonHeight;
    Canvas face(w, h, kConsole);
    // Border, then the bevel: a light edge along the top and left, a dark one along the
    // bottom and right, then the navy face.
    face.Fill(RoundedRectShape(0, 0, w, h, kFaceRadius), colours.border);
    face.Fill(RoundedRectShape(1, 1, w - 2, h - 2, kFaceRadius - 1), colours.bevelDark);
    face.Fill(RoundedRectShape(1, 1, w - 3, h - 3, kFaceRadius - 1), colours.bevelLight);
    face.Fill(RoundedRectShape(2, 2, w - 4, h - 4, kFaceRadius - 2),
              VerticalGradient(2, h - 2, {10, 10, 92}, {0, 0, 48}));
    // A faint glass highlight over the upper half.
    face.Fill(RoundedRectShape(3, 3, w - 6, (h - 6) / 2, kFaceRadius - 3), {255, 255, 255}, 18);

    const int top = (h - kGlyphCapHeight) / 2;
    DrawCentredTextWithShadow(face, label, w / 2 + 1, top, colours.label, {0, 0, 0});
    return face;
}

Canvas PaintArrowFace(ArrowDirection direction, ArrowState state) {
    constexpr int s = kArrowSize;
    Canvas face(s, s, kNavy);
    for (int i = 0; i < s; ++i) {
        face.Put(i, 0, kArrowBorder);
        face.Put(i, s - 1, kArrowBorder);
        face.Put(0, i, kArrowBorder);
        face.Put(s - 1, i, kArrowBorder);
    }
    // The triangle is symmetric about the face's centre line x = 12.
    const double base = direction == ArrowDirection::Down ? 6.5 : 17.5;
    const double tip = direction == ArrowDirection::Down ? 18.0 : 6.0;
    const QPointF left(4.5, base);
    const QPointF right(19.5, base);
    const QPointF apex(12.0, tip);
    const Rgb colour = state == ArrowState::Yellow ? kArrowYellow : kArrowGrey;
    face.Fill(PolygonShape({left, right, apex}), Mix(kNavy, colour, 56));
    constexpr double kOutline = 1.7;
    face.Fill(Union(Union(StrokeShape(left, right, kOutline), StrokeShape(right, apex, kOutline)),
                    StrokeShape(apex, left, kOutline)),
              colour);
    return face;
}

Canvas PaintThumb() {
    Canvas thumb(24, 4, {112, 112, 120});
    const Rgb rows[] = {{150, 150, 158}, {128, 128, 136}, {104, 104, 112}, {72, 72, 80}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 24; ++x) thumb.Put(x, y, rows[y]);
        // Lighter ends.
        for (int x : {0, 1, 2, 21, 22, 23}) thumb.Put(x, y, Mix(rows[y], {240, 240, 248}, 150));
    }
    return thumb;
}

Canvas PaintRowBar() {
    constexpr int w = 236;
    constexpr int h = 6;
    Canvas bar(w, h, kListInside);
    bar.Fill(RoundedRectShape(0, 0, w, h, h / 2.0), [](double, double y) {
        // Silver-grey, bright along the top edge: mid-tone, so that the yellow text of the
        // selected row stays readable across it.
        const Rgb rows[] = {{128, 132, 146}, {190, 192, 204}, {158, 160, 174},
                            {130, 132, 146}, {104, 106, 120}, {72, 74, 90}};
        return rows[static_cast<int>(y)];
    });
    return bar;
}

Canvas PaintSeparator() {
    Canvas line(185, 3, {44, 56, 76});
    for (int x = 0; x < 185; ++x) {
        line.Put(x, 0, {30, 38, 54});
        line.Put(x, 2, {70, 84, 104});
    }
    return line;
}

Canvas PaintPanel(int width, int height) {
    constexpr Rgb kBorder{112, 128, 168};
    Canvas panel(width, height, kNavy);
    for (int x = 0; x < width; ++x) {
        panel.Put(x, 0, kBorder);
        panel.Put(x, height - 1, kBorder);
    }
    for (int y = 0; y < height; ++y) {
        panel.Put(0, y, kBorder);
        panel.Put(width - 1, y, kBorder);
    }
    return panel;
}

}  // namespace maplens::skin
