// The lenient reading of a settings line, rounding, the shortest decimal form, and the strict
// conversion of a field's whole text.
#include "launch/numeric_reading.h"

#include <cmath>
#include <limits>
#include <string>

#include "gtest/gtest.h"

namespace maplens {
namespace {

TEST(ReadNumberTest, ReadsTheLeadingNumber) {
    struct Row {
        std::string line;
        double value;
        bool outOfRange;
    };
    const Row rows[] = {
        {"", 0, false},
        {"abc", 0, false},  // no leading number
        {" 3 ", 3, false},  // the integer form
        {"-1 ", -1, false},
        {"007", 7, false},
        {"+12", 12, false},
        {"1 2\t3\n4", 1234, false},  // blanks, tabs and line feeds skipped anywhere
        {"- 5", -5, false},
        {"12abc", 12, false},  // stops at the first other character
        {"12,5", 12, false},   // a comma is another character
        {"2.5", 2.5, false},
        {".5", 0.5, false},
        {"5.", 5, false},
        {"1.2.3", 1.2, false},
        {"1e3", 1000, false},
        {"1E+2", 100, false},
        {"25e-1", 2.5, false},
        {"1D2", 100, false},  // D as an exponent letter too
        {"1d-1", 0.1, false},
        {"1e", 1, false},  // an exponent letter without digits is not taken
        {"1e+", 1, false},
        {"1 e 2", 100, false},
        {"&H1F", 31, false},
        {"&hff", 255, false},
        {"&O17", 15, false},
        {"&o8", 0, false},  // 8 is no octal digit
        {"&H", 0, false},
        {"&X12", 0, false},   // no such prefix
        {"-&H10", 0, false},  // a prefix comes first
        {"\r5", 0, false},    // a carriage return is another character
        {"0.7", 0.7, false},
        {"1e308", 1e308, false},
        {"1.7976931348623157e308", std::numeric_limits<double>::max(), false},
        {"1.8e308", 0, true},  // too large for a double
        {"1e999", 0, true},
        {"-1e999", 0, true},
        {std::string(400, '9'), 0, true},  // 400 digits
        {"1e-999", 0, false},              // smaller than the smallest double: zero
        {"1e99999999999999999999", 0, true},
        {"0e99999999999999999999", 0, false},
        {"0." + std::string(400, '0') + "1e401", 1, false},
        {"&H" + std::string(300, 'F'), 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const NumericReading reading = ReadNumber(row.line);
        EXPECT_EQ(reading.outOfRange, row.outOfRange);
        EXPECT_DOUBLE_EQ(reading.value, row.value);
    }
}

TEST(RoundHalfEvenTest, HalvesGoToTheEvenNeighbour) {
    const double rows[][2] = {
        {0, 0},   {0.4, 0},  {0.5, 0}, {0.7, 1},  {1.5, 2},   {2.5, 2},   {3.5, 4},
        {6.5, 6}, {6.51, 7}, {7, 7},   {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        EXPECT_EQ(RoundHalfEven(row[0]), row[1]);
    }
}

TEST(ShortestDecimalTest, PlainDigitsThatReadBack) {
    struct Row {
        double value;
        const char* text;
    };
    const Row rows[] = {
        {0, "0"},
        {-0.0, "0"},
        {7, "7"},
        {9999, "9999"},
        {-3, "-3"},
        {0.5, "0.5"},
        {0.1, "0.1"},
        {2.25, "2.25"},
        {1e20, "100000000000000000000"},
        {1e-5, "0.00001"},
        {1.0 / 3, "0.3333333333333333"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ShortestDecimal(row.value), row.text);
    }
    // The extremes fit and read back.
    for (double value : {std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                         std::numeric_limits<double>::denorm_min()}) {
        const std::string text = ShortestDecimal(value);
        EXPECT_EQ(text.find('e'), std::string::npos);
        EXPECT_EQ(ReadNumber(text).value, value);
    }
}

TEST(ParseWholeNumberTest, TheWholeTextOrNothing) {
    struct Row {
        const char* text;
        std::optional<double> value;
    };
    const Row rows[] = {
        {"7", 7},
        {"007", 7},
        {" 5 ", 5},  // blanks around it
        {"\t5\t", 5},
        {"-3", -3},
        {"+4", 4},
        {"2.5", 2.5},
        {".5", 0.5},
        {"1e3", 1000},
        {"&H10", 16},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"5a", std::nullopt},   // anything else in it
        {"1 2", std::nullopt},  // a blank inside
        {"- 5", std::nullopt},
        {"1e", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"&H", std::nullopt},
        {"1e999", std::nullopt},  // too large
        {"1,5", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ParseWholeNumber(row.text), row.value);
    }
}

}  // namespace
}  // namespace maplens
