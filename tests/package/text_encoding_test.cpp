/*
 * Feeds byte strings in Windows-1250 to the decoder and compares the UTF-8 it returns, from plain
 * ASCII to bytes that have no character.
 */
#include "package/text_encoding.h"

#include <gtest/gtest.h>

namespace maplens {
namespace {

TEST(Windows1250Test, DecodesCentralEuropeanLetters) {
    struct Case {
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"DM-Plain", "DM-Plain"},
        {"\xA3\xF3\x64\xBC",
         "\xC5\x81\xC3\xB3"
         "d\xC4\xBD"},                                             // Łódź-like: Ł ó d Ľ
        {"\x8A\x9A\x8E\x9E", "\xC5\xA0\xC5\xA1\xC5\xBD\xC5\xBE"},  // Š š Ž ž
        {"\x80", "\xE2\x82\xAC"},                                  // euro sign
        {"\x81\x83\x88\x90\x98", std::string(5, '?')},             // no character: U+FFFD
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string expected = c.utf8;
        // Five question marks are a marker, not the expected text: each unassigned byte must give
        // its own U+FFFD, so five bytes in make fifteen bytes out.
        if (expected == std::string(5, '?')) {
            expected.clear();
            for (int i = 0; i < 5; ++i) expected += "\xEF\xBF\xBD";
        }
        EXPECT_EQ(Windows1250ToUtf8(c.bytes), expected);
    }
}

}  // namespace
}  // namespace maplens
