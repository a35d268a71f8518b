/*
 * Turns text into lit pixels by looking up each byte in a table of glyph strings and walking that
 * glyph's rows. Measuring and drawing share the same lookup and the same advance of glyph width
 * plus one column, so TextWidth agrees with where ForEachTextPixel puts the glyphs. The drawing
 * functions build on each other: the shadowed form calls the centred one twice, that one subtracts
 * half the width and calls DrawText, and DrawText fills a square for each plotted corner. Nothing
 * is cached or kept between calls.
 */
#include "pixel_font.h"

#include <array>

namespace maplens::skin {

namespace {

// The view points at a string literal, so a Glyph can be copied or referenced freely without
// owning its rows.
struct Glyph {
    char ch;
    // Rows from the top separated by '|', '#' lit; rows past the seventh are descenders.
    std::string_view rows;
};

// The array size is deduced, so a new glyph needs only a new line. Order matters only for
// duplicates, where the first match wins. The rows of one glyph must be equally long, because its
// advance is taken from the first row alone; a longer row further down would run into the next
// character.
constexpr std::array kGlyphs = {
    Glyph{'A', ".###.|#...#|#...#|#####|#...#|#...#|#...#"},
    Glyph{'B', "####.|#...#|#...#|####.|#...#|#...#|####."},
    Glyph{'C', ".###.|#...#|#....|#....|#....|#...#|.###."},
    Glyph{'D', "####.|#...#|#...#|#...#|#...#|#...#|####."},
    Glyph{'E', "#####|#....|#....|####.|#....|#....|#####"},
    Glyph{'F', "#####|#....|#....|####.|#....|#....|#...."},
    Glyph{'G', ".###.|#...#|#....|#.###|#...#|#...#|.####"},
    Glyph{'H', "#...#|#...#|#...#|#####|#...#|#...#|#...#"},
    Glyph{'I', "###|.#.|.#.|.#.|.#.|.#.|###"},
    Glyph{'J', "..###|...#.|...#.|...#.|...#.|#..#.|.##.."},
    Glyph{'K', "#...#|#..#.|#.#..|##...|#.#..|#..#.|#...#"},
    Glyph{'L', "#....|#....|#....|#....|#....|#....|#####"},
    Glyph{'M', "#...#|##.##|#.#.#|#.#.#|#...#|#...#|#...#"},
    Glyph{'N', "#...#|#...#|##..#|#.#.#|#..##|#...#|#...#"},
    Glyph{'O', ".###.|#...#|#...#|#...#|#...#|#...#|.###."},
    Glyph{'P', "####.|#...#|#...#|####.|#....|#....|#...."},
    Glyph{'Q', ".###.|#...#|#...#|#...#|#.#.#|#..#.|.##.#"},
    Glyph{'R', "####.|#...#|#...#|####.|#.#..|#..#.|#...#"},
    Glyph{'S', ".####|#....|#....|.###.|....#|....#|####."},
    Glyph{'T', "#####|..#..|..#..|..#..|..#..|..#..|..#.."},
    Glyph{'U', "#...#|#...#|#...#|#...#|#...#|#...#|.###."},
    Glyph{'V', "#...#|#...#|#...#|#...#|#...#|.#.#.|..#.."},
    Glyph{'W', "#...#|#...#|#...#|#.#.#|#.#.#|#.#.#|.#.#."},
    Glyph{'X', "#...#|#...#|.#.#.|..#..|.#.#.|#...#|#...#"},
    Glyph{'Y', "#...#|#...#|.#.#.|..#..|..#..|..#..|..#.."},
    Glyph{'Z', "#####|....#|...#.|..#..|.#...|#....|#####"},
    Glyph{'a', ".....|.....|.###.|....#|.####|#...#|.####"},
    Glyph{'b', "#....|#....|#.##.|##..#|#...#|#...#|####."},
    Glyph{'c', ".....|.....|.###.|#....|#....|#...#|.###."},
    Glyph{'d', "....#|....#|.##.#|#..##|#...#|#...#|.####"},
    Glyph{'e', ".....|.....|.###.|#...#|#####|#....|.###."},
    Glyph{'f', "..##|.#..|.#..|###.|.#..|.#..|.#.."},
    Glyph{'g', ".....|.....|.####|#...#|#...#|#...#|.####|....#|.###."},
    Glyph{'h', "#....|#....|#.##.|##..#|#...#|#...#|#...#"},
    Glyph{'i', ".#.|...|##.|.#.|.#.|.#.|###"},
    Glyph{'j', "...#|....|..##|...#|...#|...#|...#|#..#|.##."},
    Glyph{'k', "#...|#...|#..#|#.#.|##..|#.#.|#..#"},
    Glyph{'l', "##.|.#.|.#.|.#.|.#.|.#.|###"},
    Glyph{'m', ".....|.....|##.#.|#.#.#|#.#.#|#.#.#|#.#.#"},
    Glyph{'n', ".....|.....|#.##.|##..#|#...#|#...#|#...#"},
    Glyph{'o', ".....|.....|.###.|#...#|#...#|#...#|.###."},
    Glyph{'p', ".....|.....|####.|#...#|#...#|#...#|####.|#....|#...."},
    Glyph{'q', ".....|.....|.####|#...#|#...#|#...#|.####|....#|....#"},
    Glyph{'r', "....|....|#.##|##..|#...|#...|#..."},
    Glyph{'s', ".....|.....|.####|#....|.###.|....#|####."},
    Glyph{'t', ".#..|.#..|###.|.#..|.#..|.#.#|..#."},
    Glyph{'u', ".....|.....|#...#|#...#|#...#|#..##|.##.#"},
    Glyph{'v', ".....|.....|#...#|#...#|#...#|.#.#.|..#.."},
    Glyph{'w', ".....|.....|#...#|#...#|#.#.#|#.#.#|.#.#."},
    Glyph{'x', ".....|.....|#...#|.#.#.|..#..|.#.#.|#...#"},
    Glyph{'y', ".....|.....|#...#|#...#|#...#|#...#|.####|....#|.###."},
    Glyph{'z', ".....|.....|#####|...#.|..#..|.#...|#####"},
    Glyph{'0', ".###.|#...#|#..##|#.#.#|##..#|#...#|.###."},
    Glyph{'1', ".#.|##.|.#.|.#.|.#.|.#.|###"},
    Glyph{'2', ".###.|#...#|....#|...#.|..#..|.#...|#####"},
    Glyph{'3', "#####|...#.|..#..|...#.|....#|#...#|.###."},
    Glyph{'4', "...#.|..##.|.#.#.|#..#.|#####|...#.|...#."},
    Glyph{'5', "#####|#....|####.|....#|....#|#...#|.###."},
    Glyph{'6', "..##.|.#...|#....|####.|#...#|#...#|.###."},
    Glyph{'7', "#####|....#|...#.|..#..|.#...|.#...|.#..."},
    Glyph{'8', ".###.|#...#|#...#|.###.|#...#|#...#|.###."},
    Glyph{'9', ".###.|#...#|#...#|.####|....#|...#.|.##.."},
    Glyph{' ', "..|..|..|..|..|..|.."},
    Glyph{'.', "..|..|..|..|..|##|##"},
    Glyph{',', "..|..|..|..|..|.#|.#|#."},
    Glyph{':', "..|##|##|..|##|##|.."},
    Glyph{'/', "....#|....#|...#.|..#..|.#...|#....|#...."},
    Glyph{'@', ".###.|#...#|#.###|#.#.#|#.###|#....|.####"},
    Glyph{'-', "....|....|....|####|....|....|...."},
    Glyph{'_', ".....|.....|.....|.....|.....|.....|#####"},
    Glyph{'(', "..#|.#.|#..|#..|#..|.#.|..#"},
    Glyph{')', "#..|.#.|..#|..#|..#|.#.|#.."},
    Glyph{'!', "#|#|#|#|#|.|#"},
    Glyph{'\'', "#|#|.|.|.|.|."},
    Glyph{'&', ".##..|#..#.|#.#..|.#...|#.#.#|#..#.|.##.#"},
    Glyph{'+', ".....|..#..|..#..|#####|..#..|..#..|....."},
    Glyph{'?', ".###.|#...#|....#|...#.|..#..|.....|..#.."},
};

// A linear search by single byte. A character encoded in several bytes is looked up byte by byte
// and so yields one fallback glyph for each byte.
const Glyph& GlyphFor(char ch) {
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.ch == ch) return glyph;
    }
    // This recursion ends after one step because '?' is itself in the table; removing that entry
    // would make it endless.
    return GlyphFor('?');
}

// The first bar's index equals the length of the top row: 3 for '1', 5 for 'A', 1 for '!'.
int GlyphWidth(const Glyph& glyph) {
    const size_t bar = glyph.rows.find('|');
    return static_cast<int>(bar == std::string_view::npos ? glyph.rows.size() : bar);
}

// Calls lit(column, row) for every lit pixel of the glyph.
template <typename Lit>
void ForEachGlyphPixel(const Glyph& glyph, Lit lit) {
    int row = 0;
    int column = 0;
    for (char c : glyph.rows) {
        if (c == '|') {
            ++row;
            column = 0;
            // Skips the increment below, so a separator takes up no column.
            continue;
        }
        if (c == '#') lit(column, row);
        // Dark pixels advance the column too. For '1', which starts ".#.|##.", the first calls are
        // lit(1, 0), lit(0, 1) and lit(1, 1).
        ++column;
    }
}

}  // namespace

// Adds a blank column after each glyph, then takes the last one off. "Hi" at scale 2 gives (5 + 1)
// + (3 + 1) = 10, less 1 is 9, times 2 is 18.
int TextWidth(std::string_view text, int scale) {
    int width = 0;
    for (char ch : text) width += GlyphWidth(GlyphFor(ch)) + 1;
    // Without the empty case, the subtraction would give a width of -scale.
    return text.empty() ? 0 : (width - 1) * scale;
}

void ForEachTextPixel(std::string_view text, int left, int top, int scale,
                      const std::function<void(int x, int y)>& plot) {
    int x = left;
    for (char ch : text) {
        const Glyph& glyph = GlyphFor(ch);
        // The lambda reads x by reference, which works because the glyph is fully plotted before x
        // moves on.
        ForEachGlyphPixel(
            glyph, [&](int column, int row) { plot(x + column * scale, top + row * scale); });
        // The gap scales with the glyph. "Hi" from left 10 at scale 2 puts 'i' at 10 + 6 * 2 = 22.
        x += (GlyphWidth(glyph) + 1) * scale;
    }
}

// Only lit pixels are filled, so whatever is already on the canvas shows through between them.
void DrawText(Canvas& canvas, std::string_view text, int left, int top, Rgb colour, int scale) {
    ForEachTextPixel(text, left, top, scale,
                     [&](int x, int y) { canvas.FillRect(x, y, scale, scale, colour); });
}

void DrawCentredText(Canvas& canvas, std::string_view text, int centreX, int top, Rgb colour,
                     int scale) {
    // The halving is done in whole pixels after scaling. A width of 18 centred on 50 starts at 41
    // and covers 41 to 58; an odd width of 9 starts at 46 and has pixel 50 exactly in its middle.
    DrawText(canvas, text, centreX - TextWidth(text, scale) / 2, top, colour, scale);
}

void DrawCentredTextWithShadow(Canvas& canvas, std::string_view text, int centreX, int top,
                               Rgb colour, Rgb shadow, int scale) {
    // Both passes measure the same text, so the shadow lies exactly one glyph pixel off. It must
    // come first, since the second pass paints over it where they overlap.
    DrawCentredText(canvas, text, centreX + scale, top + scale, shadow, scale);
    DrawCentredText(canvas, text, centreX, top, colour, scale);
}

}  // namespace maplens::skin
