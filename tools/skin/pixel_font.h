// The skin's own pixel font: 5 x 7 glyphs with two descender rows, proportional advance, one
// blank column between glyphs. Drawn from a table, so labels look the same on every machine.
#pragma once

#include <string_view>

#include "canvas.h"

namespace maplens::skin {

inline constexpr int kGlyphCapHeight = 7;  // rows above the baseline
inline constexpr int kGlyphRows = 9;       // with the descender rows

// Width in pixels of text drawn at the given scale (each glyph pixel becomes scale x scale).
int TextWidth(std::string_view text, int scale = 1);

// Calls plot(x, y) for the top-left corner of every lit glyph pixel of text whose first cap
// row is at top; at scale s the caller fills an s x s block there.
void ForEachTextPixel(std::string_view text, int left, int top, int scale,
                      const std::function<void(int x, int y)>& plot);

void DrawText(Canvas& canvas, std::string_view text, int left, int top, Rgb colour, int scale = 1);
// Centred on centreX; a shadow, when given, is drawn one step down and to the right first.
void DrawCentredText(Canvas& canvas, std::string_view text, int centreX, int top, Rgb colour,
                     int scale = 1);
void DrawCentredTextWithShadow(Canvas& canvas, std::string_view text, int centreX, int top,
                               Rgb colour, Rgb shadow, int scale = 1);

}  // namespace maplens::skin
