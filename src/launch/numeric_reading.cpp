#include "launch/numeric_reading.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace maplens {
namespace {

// The largest double is below 1e309 and the smallest above 1e-325: a number whose first
// significant digit stands further out needs no conversion to know its fate.
constexpr std::int64_t kOverflowExponent = 310;
constexpr std::int64_t kUnderflowExponent = -330;
// Exponents are counted no further than this; longer ones are out of range or zero anyway.
constexpr std::int64_t kExponentCap = 1'000'000'000;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads digits of `base` (16 or 8) from `pos` on.
NumericReading ScanRadix(std::string_view text, std::size_t& pos, int base) {
    NumericReading reading;
    for (; pos < text.size(); ++pos) {
        const int digit = HexDigit(text[pos]);
        if (digit < 0 || digit >= base) break;
        reading.value = reading.value * base + digit;
    }
    if (std::isinf(reading.value)) reading = {0, true};
    return reading;
}

// Scans a number at `pos` of a text without blanks; `digits` tells whether one was found. `pos`
// ends after the last character taken.
NumericReading Scan(std::string_view text, std::size_t& pos, bool& digits) {
    digits = false;
    if (pos + 1 < text.size() && text[pos] == '&') {
        const char kind = text[pos + 1];
        const int base = (kind == 'H' || kind == 'h') ? 16 : (kind == 'O' || kind == 'o') ? 8 : 0;
        if (base == 0) return {};
        pos += 2;
        const std::size_t start = pos;
        NumericReading reading = ScanRadix(text, pos, base);
        digits = pos > start;
        return reading;
    }

    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const std::size_t intStart = pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    const std::string_view intDigits = text.substr(intStart, pos - intStart);
    std::string_view fracDigits;
    if (pos < text.size() && text[pos] == '.') {
        const std::size_t fracStart = ++pos;
        while (pos < text.size() && IsDigit(text[pos])) ++pos;
        fracDigits = text.substr(fracStart, pos - fracStart);
    }
    if (intDigits.empty() && fracDigits.empty()) return {};
    digits = true;

    std::int64_t exponent = 0;
    if (pos < text.size() &&
        (text[pos] == 'E' || text[pos] == 'e' || text[pos] == 'D' || text[pos] == 'd')) {
        std::size_t at = pos + 1;
        bool negativeExponent = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            negativeExponent = text[at] == '-';
            ++at;
        }
        if (at < text.size() && IsDigit(text[at])) {  // "1e" alone stops before the letter
            for (; at < text.size() && IsDigit(text[at]); ++at) {
                if (exponent < kExponentCap) exponent = exponent * 10 + (text[at] - '0');
            }
            if (negativeExponent) exponent = -exponent;
            pos = at;
        }
    }

    // Where the first significant digit stands: 10^(lead - 1) <= |value| < 10^lead.
    const std::size_t intLead = intDigits.find_first_not_of('0');
    std::int64_t lead;
    if (intLead != std::string_view::npos) {
        lead = static_cast<std::int64_t>(intDigits.size() - intLead);
    } else {
        const std::size_t fracLead = fracDigits.find_first_not_of('0');
        if (fracLead == std::string_view::npos) return {negative ? -0.0 : 0.0, false};
        lead = -static_cast<std::int64_t>(fracLead);
    }
    lead += exponent;
    if (lead > kOverflowExponent) return {0, true};
    if (lead < kUnderflowExponent) return {negative ? -0.0 : 0.0, false};

    std::string normal;
    normal.reserve(intDigits.size() + fracDigits.size() + 24);
    normal.append(intDigits.empty() ? std::string_view("0") : intDigits);
    normal.push_back('.');
    normal.append(fracDigits);
    normal.push_back('e');
    normal.append(std::to_string(exponent));
    double value = 0;
    const auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        if (lead > 0) return {0, true};
        value = 0;  // below the smallest double
    } else if (error != std::errc() || std::isinf(value)) {
        return {0, true};
    }
    return {negative ? -value : value, false};
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

}  // namespace

NumericReading ReadNumber(std::string_view line) {
    std::string packed;
    packed.reserve(line.size());
    for (char c : line) {
        if (!IsBlank(c)) packed.push_back(c);
    }
    std::size_t pos = 0;
    bool digits = false;
    return Scan(packed, pos, digits);
}

double RoundHalfEven(double value) {
    if (!std::isfinite(value)) return value;
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction > 0.5) return below + 1;
    if (fraction < 0.5) return below;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

std::string ShortestDecimal(double value) {
    if (value == 0 || !std::isfinite(value)) return "0";  // also -0
    // Room for the longest fixed form: 309 digits of the largest double, or the 0.000...
    // of the smallest with its 17 digits.
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc()) return "0";
    return std::string(buffer, end);
}

std::optional<double> ParseWholeNumber(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t last = text.find_last_not_of(" \t");
    const std::string_view number = text.substr(first, last - first + 1);
    std::size_t pos = 0;
    bool digits = false;
    const NumericReading reading = Scan(number, pos, digits);
    if (!digits || pos != number.size() || reading.outOfRange) return std::nullopt;
    return reading.value;
}

}  // namespace maplens
