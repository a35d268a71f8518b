// Numbers as the settings file and the options panel hold them: the lenient reading of a settings
// line, rounding, the shortest decimal form, and the strict conversion of a field's whole text.
// Plain C++: no locale, no Qt, so that any bytes can be fed to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace maplens {

struct NumericReading {
    double value = 0;         // 0 when the line starts with no number
    bool outOfRange = false;  // the number does not fit in a double
};

// Reads the number at the start of `line`. Blanks, tabs and line feeds are skipped wherever they
// stand; then an optional sign, decimal digits with an optional decimal point and an optional
// exponent (E or D, as the old BASIC readers write it), or the prefixes &H and &O followed by
// hexadecimal or octal digits. Reading stops at the first other character.
NumericReading ReadNumber(std::string_view line);

// To the nearest whole number, halves to the even neighbour (2.5 gives 2, 3.5 gives 4).
double RoundHalfEven(double value);

// The shortest plain decimal text that reads back as `value`: a minus sign when negative, no
// decimal point for whole numbers, a point for fractions, never an exponent ("7", "-3", "0.5").
std::string ShortestDecimal(double value);

// The whole of `text` as a number: blanks around it are allowed, nothing else. Accepts the forms
// ReadNumber accepts, without blanks inside. No value for an empty text, anything else in it, or
// a number too large for a double.
std::optional<double> ParseWholeNumber(std::string_view text);

}  // namespace maplens
