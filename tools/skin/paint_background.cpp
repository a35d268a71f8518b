// The window background: a dark blue science-fiction corridor seen from its middle, with the
// light frames that the window's controls sit in. Layout places are in pixels (twips / 15).
#include <QRect>
#include <algorithm>
#include <cmath>

#include "skin_art.h"

namespace maplens::skin {

namespace {

constexpr int kWidth = 550;
constexpr int kHeight = 460;

// Corridor: its vanishing point, and the half-size of its cross-section at depth 1.
constexpr double kVanishX = 275;
constexpr double kVanishY = 236;
constexpr double kHalfWidth = 300;
constexpr double kHalfHeight = 250;
constexpr double kBayLength = 0.75;  // depth between two ribs
constexpr double kFarEnd = 9;        // depth of the lit doorway at the end

// Frames, each the rectangle of its outer line.
const QRect kPathBar(12, 6, 506, 26);        // the folder path, LabelDir at 16,10 497x17
const QRect kFolderSquare(517, 3, 32, 31);   // Image1 at 522,7 24x24
const QRect kListBox(3, 35, 279, 124);       // rows at 8,40 .. 8,136 241x17; arrows at 253
const QRect kSummaryBox(291, 35, 256, 124);  // LabelMapName 296,45 .. LabelFileUT2 to 537,148
const QRect kPreviewBox(14, 160, 521, 265);  // Picture1 at 18.7,164.7 512x256
constexpr int kListDividerX = 250;           // between the rows and the arrow column
constexpr int kArrowLeft = 253;              // Image2(1) at 253,37 and Image2(0) at 253,132
constexpr int kArrowUpTop = 37;
constexpr int kArrowDownTop = 132;
constexpr int kConsoleTop = 426;  // the strip of the bottom buttons, Image7 at 1,429
constexpr int kExitLeft = 1;
constexpr int kExitTop = 429;

constexpr Rgb kFrameOuter{56, 104, 196};
constexpr Rgb kFrameInner{176, 218, 255};
constexpr Rgb kFrameCorner{236, 246, 255};
constexpr Rgb kFrameGlow{40, 110, 255};

double Fraction(double v) {
    return v - std::floor(v);
}

// Colour of a wall at height v (-1 ceiling .. 1 floor) and position f (0 .. 1) in its bay.
Rgb WallColour(double v, double f) {
    const double a = std::abs(v);
    if (a > 0.86) return {18, 24, 46};
    if (a > 0.80) return {64, 84, 128};
    if (a < 0.025) return {110, 210, 255};  // light strip along the wall
    if (a < 0.12) return f > 0.42 && f < 0.58 ? Rgb{60, 120, 200} : Rgb{14, 20, 42};
    const bool inPanel = f > 0.14 && f < 0.94 && a > 0.16 && a < 0.74;
    if (!inPanel) return {26, 34, 66};
    // Bevelled panel: light upper and near edges, dark lower and far edges.
    const double top = v < 0 ? -0.74 : 0.16;
    const double bottom = v < 0 ? -0.16 : 0.74;
    if (v - top < 0.03 || f < 0.17) return {72, 92, 150};
    if (bottom - v < 0.03 || f > 0.91) return {10, 14, 30};
    return v < 0 ? Rgb{36, 48, 92} : Rgb{30, 40, 80};
}

// Colour of the ceiling at cross position u (-1 .. 1) and bay position f.
Rgb CeilingColour(double u, double f) {
    const double a = std::abs(u);
    if (a < 0.22 && f > 0.25 && f < 0.75) {
        if (a > 0.19 || f < 0.28 || f > 0.72) return {60, 90, 150};
        return {176, 222, 255};  // light panel
    }
    if (a > 0.8) return {16, 22, 44};
    if (std::abs(a - 0.45) < 0.02) return {8, 12, 26};
    return {24, 32, 62};
}

Rgb FloorColour(double u, double f) {
    const double a = std::abs(u);
    if (std::abs(a - 0.33) < 0.025 && f > 0.45 && f < 0.55) return {90, 200, 255};  // guide light
    if (Fraction(u * 5 + 0.5) < 0.08 || f < 0.05) return {8, 12, 26};               // grating
    return a < 0.3 ? Rgb{34, 44, 80} : Rgb{24, 32, 60};
}

// The corridor colour at a point of the picture.
Rgb CorridorColour(double x, double y) {
    const double dx = x - kVanishX;
    const double dy = y - kVanishY;
    const double ax = std::abs(dx) / kHalfWidth;
    const double ay = std::abs(dy) / kHalfHeight;
    if (std::max(ax, ay) < 1 / kFarEnd) {
        // The lit far end: a bright door, split down the middle, in a darker frame.
        const double u = ax * kFarEnd;
        const double v = ay * kFarEnd;
        if (u > 0.55 || v > 0.8) return {60, 90, 150};
        if (u < 0.04) return {90, 140, 210};
        return {190, 228, 255};
    }
    const bool wall = ax >= ay;
    const double z = wall ? 1 / ax : 1 / ay;
    const double t = (z - 1) / kBayLength;
    const double f = Fraction(t);
    Rgb c;
    if (f < 0.03) {
        c = {104, 132, 190};  // lit face of a rib
    } else if (f < 0.08) {
        c = {50, 64, 108};  // rib
    } else if (wall) {
        c = WallColour(dy * z / kHalfHeight, f);
    } else {
        c = dy < 0 ? CeilingColour(dx * z / kHalfWidth, f) : FloorColour(dx * z / kHalfWidth, f);
    }
    // Haze: deeper parts fade towards the corridor's blue.
    const int haze = static_cast<int>(std::min(1.0, (z - 1) / (kFarEnd - 1)) * 200);
    return Mix(c, {30, 50, 110}, haze);
}

void PaintCorridor(Canvas& canvas) {
    constexpr int kSamples = 3;  // per axis
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            int r = 0, g = 0, b = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Rgb c =
                        CorridorColour(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples);
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            }
            constexpr int n = kSamples * kSamples;
            canvas.Put(x, y, {r / n, g / n, b / n});
        }
    }
    // Light spilling from the far end; the picture's corners fall into shadow.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double dx = (x + 0.5 - kVanishX) / 90;
            const double dy = (y + 0.5 - kVanishY) / 90;
            const int amount = static_cast<int>(120 / (1 + dx * dx + dy * dy));
            canvas.AddLight(x, y, {60, 120, 255}, amount);
            const double d2 = (dx * dx + dy * dy) / 16;  // 1 at about the picture's edge
            canvas.Blend(x, y, {0, 0, 8}, static_cast<int>(std::min(1.0, d2 * d2) * 110));
        }
    }
}

void StrokeRect(Canvas& canvas, const QRect& r, Rgb c) {
    for (int x = r.left(); x <= r.right(); ++x) {
        canvas.Put(x, r.top(), c);
        canvas.Put(x, r.bottom(), c);
    }
    for (int y = r.top(); y <= r.bottom(); ++y) {
        canvas.Put(r.left(), y, c);
        canvas.Put(r.right(), y, c);
    }
}

void AddRectToMask(Mask& mask, const QRect& r) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (y == r.top() || y == r.bottom() || x == r.left() || x == r.right()) {
                mask.At(x, y) = 255;
            }
        }
    }
}

// Darkens the inside of a frame so that the texts on it stay readable.
void DarkenInside(Canvas& canvas, const QRect& r, Rgb inside, int alpha) {
    canvas.FillRect(r.left() + 2, r.top() + 2, r.width() - 4, r.height() - 4, inside, alpha);
}

// A light frame: a dim outer line, a bright inner line and bright corner marks.
void DrawFrameLines(Canvas& canvas, const QRect& r) {
    StrokeRect(canvas, r, kFrameOuter);
    StrokeRect(canvas, r.adjusted(1, 1, -1, -1), kFrameInner);
    constexpr int kMark = 7;
    for (int i = 0; i < kMark; ++i) {
        for (const QPoint& p :
             {QPoint(r.left() + i, r.top()), QPoint(r.left(), r.top() + i),
              QPoint(r.right() - i, r.top()), QPoint(r.right(), r.top() + i),
              QPoint(r.left() + i, r.bottom()), QPoint(r.left(), r.bottom() - i),
              QPoint(r.right() - i, r.bottom()), QPoint(r.right(), r.bottom() - i)}) {
            canvas.Put(p.x(), p.y(), kFrameCorner);
        }
    }
}

void PaintFrames(Canvas& canvas) {
    const QRect frames[] = {kPathBar, kFolderSquare, kListBox, kSummaryBox, kPreviewBox};
    const QRect console(0, kConsoleTop, kWidth, kHeight - kConsoleTop);

    Mask glow{kWidth, kHeight, std::vector<int>(static_cast<size_t>(kWidth) * kHeight, 0)};
    for (const QRect& r : frames) AddRectToMask(glow, r);
    AddRectToMask(glow, QRect(kListDividerX, kListBox.top(), 2, kListBox.height()));
    for (int x = 0; x < kWidth; ++x) glow.At(x, kConsoleTop) = 255;
    canvas.Glow(Blurred(glow, 3), kFrameGlow, 200);

    for (const QRect& r : frames) DarkenInside(canvas, r, kListInside, 190);
    canvas.FillRect(console.left(), console.top(), console.width(), console.height(), kConsole);
    for (int x = 0; x < kWidth; ++x) {
        canvas.Put(x, kConsoleTop, kFrameInner);
        canvas.Put(x, kConsoleTop + 1, kFrameOuter);
    }
    for (const QRect& r : frames) DrawFrameLines(canvas, r);
    // The square opens into the end of the path bar.
    for (int y = kPathBar.top() + 2; y <= kPathBar.bottom() - 2; ++y) {
        canvas.Put(kFolderSquare.left(), y, kListInside);
        canvas.Put(kFolderSquare.left() + 1, y, kListInside);
    }
    for (int y = kListBox.top() + 2; y <= kListBox.bottom() - 2; ++y) {
        canvas.Put(kListDividerX, y, kFrameOuter);
        canvas.Put(kListDividerX + 1, y, kFrameInner);
    }
}

// The arrows and scroll track beside the list, and the exit face on the bottom strip.
void PaintFaces(Canvas& canvas) {
    canvas.Draw(PaintArrowFace(ArrowDirection::Up, ArrowState::Grey), kArrowLeft, kArrowUpTop);
    canvas.Draw(PaintArrowFace(ArrowDirection::Down, ArrowState::Grey), kArrowLeft, kArrowDownTop);
    const int trackTop = kArrowUpTop + kArrowSize + 1;
    const int trackHeight = kArrowDownTop - 1 - trackTop;
    canvas.FillRect(kArrowLeft + 3, trackTop, kArrowSize - 6, trackHeight, {0, 0, 16});
    StrokeRect(canvas, QRect(kArrowLeft + 3, trackTop, kArrowSize - 6, trackHeight), {40, 64, 120});
    canvas.Draw(PaintButtonFace("EXIT", FaceState::Normal), kExitLeft, kExitTop);
}

}  // namespace

Canvas PaintBackground() {
    Canvas canvas(kWidth, kHeight);
    PaintCorridor(canvas);
    PaintFrames(canvas);
    PaintFaces(canvas);
    return canvas;
}

}  // namespace maplens::skin
