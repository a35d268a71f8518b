#include "package/package_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "package/signature_search.h"
#include "support/package_builder.h"

namespace maplens {
namespace {

using ::maplens::testing::PackageBuilder;
using ::maplens::testing::TextureKind;

using Bytes = std::vector<std::uint8_t>;

std::span<const std::uint8_t> Span(const Bytes& bytes) {
    return bytes;
}

// Width 512 and the first two bytes of height 256; width 1, height 1 and two zero bytes.
const Bytes kLevelTail = {0x00, 0x02, 0x00, 0x00, 0x00, 0x01};
const Bytes kLastLevelTail = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};

void Plant(Bytes& bytes, std::size_t at, const Bytes& signature) {
    std::copy(signature.begin(), signature.end(), bytes.begin() + at);
}

TEST(CleanLabelTextTest, ReplacesControlAndHighBytesAndTrims) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {std::string("\x07"
                     "A\x81\x82"
                     "B ",
                     6),
         std::string("A\x81 B", 4)},
        {"\x07"
         "DM-Foo",
         "DM-Foo"},
        {"  inner  blanks  ", "inner  blanks"},
        {std::string("\x7F\x80\x81", 3), std::string("\x7F\x80\x81", 3)},  // the bound is 129
        {std::string("\x1F\x82\xFF", 3), ""},
        {std::string("a\0b", 3), "a b"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(CleanLabelText(c.input), c.expected);
    }
}

struct SummaryCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* fileName;
    MapSummary expected;
    std::optional<std::size_t> searchStart;
};

std::vector<SummaryCase> SummaryCases() {
    std::vector<SummaryCase> cases;
    auto add = [&](const char* name, const PackageBuilder& b, const char* fileName,
                   MapSummary expected, std::optional<std::size_t> start) {
        cases.push_back({name, b.Build(), fileName, std::move(expected), start});
    };
    // The title's zero byte stands at 24 + 1 + length of the title.
    add("plain summary", PackageBuilder().Summary("DM-Foo", "Some Author", "XGame.xDeathMatch"),
        "x.ut2", {"DM-Foo", "Some Author", "DeathMatch"}, 24 + 1 + 6);
    add("no marker run, lower-case file name", PackageBuilder().Fill(100), "dm-foo.ut2",
        {"", "", "DeathMatch"}, 0);
    add("no marker run, unknown prefix", PackageBuilder().Fill(100), "AS-Foo.ut2", {"", "", ""}, 0);
    add("file name fallbacks", PackageBuilder().Fill(10), "br-x.ut2", {"", "", "BombingRun"}, 0);
    add("40 characters keep their length byte", PackageBuilder().Summary(std::string(40, 'T'), "A"),
        "x.ut2", {")" + std::string(40, 'T'), "A", "DeathMatch"}, 24 + 41);
    add("one-character title fails the third byte", PackageBuilder().Summary("T", "A"), "CTF-x.ut2",
        {"", "", "CTFGame"}, 0);
    add("title field of 64 bytes", PackageBuilder().MarkerRun().Fill(64, 'T').Bytes({0}), "x.ut2",
        {"", "", ""}, 24 + 64);
    add("no zero byte after the title", PackageBuilder().MarkerRun().Fill(40, 'T'), "DM-x.ut2",
        {"", "", "DeathMatch"}, std::nullopt);
    add("first prefix in the list wins",
        PackageBuilder()
            .MarkerRun()
            .String("Title")
            .Bytes({1, 2, 3})
            .String("Me")
            .String("xgame.Foo")
            .String("XGame.xBar"),
        "x.ut2", {"Title", "Me", "Bar"}, 24 + 6);
    add("trailing blanks are trimmed",
        PackageBuilder().MarkerRun().String("Title").Bytes({1, 2, 3}).String("Me").String(
            "Freeze.Tag  "),
        "x.ut2", {"Title", "Me", "Tag"}, 24 + 6);
    add("nothing left after dropping seven bytes",
        PackageBuilder().MarkerRun().String("Title").Bytes({1, 2, 3}).String("Me").String(
            "XGame.x"),
        "DO-x.ut2", {"Title", "Me", "DoubleDom"}, 24 + 6);
    add("author of control bytes",
        PackageBuilder()
            .MarkerRun()
            .String("Title")
            .Bytes({1, 2, 3})
            .Bytes({3, 5, 7, 0})
            .String("XGame.xCTFGame"),
        "x.ut2", {"Title", "", "CTFGame"}, 24 + 6);
    add("author without zero byte ends with the data",
        PackageBuilder().MarkerRun().String("Title").Bytes({1, 2, 3}).Bytes("\x05Writer"), "x.ut2",
        {"Title", "Writer", ""}, 24 + 6);
    add("game type without zero byte ends with the window",
        PackageBuilder()
            .MarkerRun()
            .String("Title")
            .Bytes({1, 2, 3})
            .String("Me")
            .Bytes("XGame.xLong")
            .Fill(2000, 'g'),
        "x.ut2", {"Title", "Me", "Long" + std::string(1024 - 6 - 4 - 4 - 11, 'g')}, 24 + 6);
    add("game type past the window is not seen",
        PackageBuilder()
            .MarkerRun()
            .String("Title")
            .Bytes({1, 2, 3})
            .String("Me")
            .Fill(1100)
            .String("XGame.xFar"),
        "x.ut2", {"Title", "Me", ""}, 24 + 6);
    add("accept byte past the end", PackageBuilder().Fill(8, 0xFF).Fill(10), "DM-x.ut2",
        {"", "", "DeathMatch"}, 0);
    add("title bytes past the end", PackageBuilder().MarkerRun().Bytes({0x07, 'D'}), "x.ut2",
        {"", "", ""}, 0);
    return cases;
}

TEST(ReadMapSummaryTest, FindsTheTextsAndTheSearchStart) {
    for (const SummaryCase& c : SummaryCases()) {
        SCOPED_TRACE(c.name);
        const SummaryResult result = ReadMapSummary(Span(c.bytes), c.fileName);
        EXPECT_EQ(result.summary.title, c.expected.title);
        EXPECT_EQ(result.summary.author, c.expected.author);
        EXPECT_EQ(result.summary.gameType, c.expected.gameType);
        EXPECT_EQ(result.textureSearchStart, c.searchStart);
    }
}

// Runs of eight 0xFF whose byte 22 is not 0x5D; each run is followed by 30 other bytes.
PackageBuilder RejectedRuns(int count) {
    PackageBuilder b;
    for (int i = 0; i < count; ++i) b.MarkerRun(0x11).Fill(30);
    return b;
}

TEST(ReadMapSummaryTest, TakesTheFirstRunAfterTwentyNineRejections) {
    // The first run's title field holds the title "First" behind the run; step B tests its
    // bytes although its byte 22 failed.
    PackageBuilder b;
    b.Fill(8, 0xFF).Fill(14, 0x05).Bytes({0x11, 0x20}).String("First").Fill(20);
    for (int i = 1; i < 29; ++i) {
        // Far enough apart for the 10000-byte skips after the fourteenth rejection.
        b.MarkerRun(0x11).Fill(i < 14 ? 30 : 10000);
    }
    const SummaryResult result = ReadMapSummary(b.bytes(), "x.ut2");
    EXPECT_EQ(result.summary.title, "First");
    EXPECT_EQ(result.textureSearchStart, 24 + 6u);
}

TEST(ReadMapSummaryTest, TwentyRejectedRunsThenNoneGiveNoSummary) {
    const PackageBuilder b = RejectedRuns(20);
    const SummaryResult result = ReadMapSummary(b.bytes(), "CTF-x.ut2");
    EXPECT_EQ(result.summary.title, "");
    EXPECT_EQ(result.summary.gameType, "CTFGame");
    EXPECT_EQ(result.textureSearchStart, 0u);
}

TEST(ReadMapSummaryTest, SkipsTenThousandBytesAfterFourteenRejections) {
    // Fifteen rejected runs close together: the search goes on 10000 bytes behind the fifteenth,
    // so a good run 5000 bytes behind it is passed over and the one after the gap is taken.
    PackageBuilder b = RejectedRuns(15);
    b.Fill(5000).Summary("Near", "A").Fill(6000).Summary("Far", "B");
    EXPECT_EQ(ReadMapSummary(b.bytes(), "x.ut2").summary.title, "Far");
}

struct TextureCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<std::size_t> start;
    TextureFormat format;
    std::vector<std::size_t> offsets;
};

std::vector<TextureCase> TextureCases() {
    std::vector<TextureCase> cases;
    std::size_t top1 = 0, top2 = 0;
    {
        PackageBuilder b;
        b.Fill(100).Texture(TextureKind::Dxt1, &top1);
        cases.push_back({"one DXT1 chain", b.Build(), 0, TextureFormat::Dxt1, {top1}});
    }
    {
        PackageBuilder b;
        b.Fill(100).Texture(TextureKind::Dxt1, &top1).Fill(50).Texture(TextureKind::Dxt1, &top2);
        cases.push_back({"two DXT1 chains", b.Build(), 0, TextureFormat::Dxt1, {top1, top2}});
    }
    {
        PackageBuilder b;
        b.Fill(100).Texture(TextureKind::Dxt1, &top1);
        std::vector<std::uint8_t> bytes = b.Build();
        bytes[top1 - 4] = 3;  // the leading number's top byte
        cases.push_back({"DXT1 behind a byte of 3", bytes, 0, TextureFormat::None, {}});
    }
    {
        PackageBuilder b;
        b.Fill(100).Texture(TextureKind::Dxt1, &top1, 1);
        cases.push_back({"DXT1 top level alone, no last-level tail anywhere",
                         b.Build(),
                         0,
                         TextureFormat::None,
                         {}});
        // The second chain's own tail is found first for the first candidate, then the level
        // tail at 65539 accepts the top level alone; the second chain is complete.
        PackageBuilder full;
        full.Fill(100)
            .Texture(TextureKind::Dxt1, &top1, 1)
            .Fill(30000)
            .Texture(TextureKind::Dxt1, &top2);
        cases.push_back({"DXT1 top level alone, a last-level tail further on",
                         full.Build(),
                         0,
                         TextureFormat::Dxt1,
                         {top1, top2}});
    }
    {
        PackageBuilder b;
        b.Fill(100).Texture(TextureKind::Blocks16, &top1).Fill(10).Texture(TextureKind::Rgba32);
        cases.push_back({"16-byte blocks win over 4 bytes a pixel",
                         b.Build(),
                         0,
                         TextureFormat::Blocks16,
                         {top1}});
    }
    {
        PackageBuilder b;
        b.Fill(100).Texture(TextureKind::Blocks16, &top1, 9);
        cases.push_back(
            {"16-byte blocks need the whole chain", b.Build(), 0, TextureFormat::None, {}});
    }
    {
        PackageBuilder b;
        b.Fill(100).Texture(TextureKind::Rgba32, &top1, 2);
        cases.push_back({"4 bytes a pixel with the next level (524305)",
                         b.Build(),
                         0,
                         TextureFormat::Rgba32,
                         {top1}});
    }
    {
        PackageBuilder b;
        b.Fill(100).Texture(TextureKind::Rgba32, &top1, 1).Fill(20);
        cases.push_back({"4 bytes a pixel, level tail only (524292)",
                         b.Build(),
                         0,
                         TextureFormat::Rgba32,
                         {top1}});
    }
    {
        PackageBuilder b;
        b.Fill(100).Texture(TextureKind::Dxt1, &top1).Texture(TextureKind::Blocks16);
        cases.push_back({"DXT1 wins; kinds never mix", b.Build(), 0, TextureFormat::Dxt1, {top1}});
    }
    {
        // The DXT1 size signature at offset 1 (leading byte at 0) is found from start 0.
        PackageBuilder b;
        b.Texture(TextureKind::Dxt1, &top1);
        std::vector<std::uint8_t> bytes(b.bytes().begin() + 3, b.bytes().end());
        cases.push_back({"signature at offset 1", bytes, 0, TextureFormat::Dxt1, {top1 - 3}});
        // With the start at the leading byte's place nothing is found at the start itself.
        cases.push_back({"search start none", bytes, std::nullopt, TextureFormat::None, {}});
    }
    {
        PackageBuilder b;
        b.Texture(TextureKind::Dxt1, &top1);
        const std::vector<std::uint8_t> bytes(b.bytes().begin() + 3, b.bytes().end());
        std::vector<std::uint8_t> shifted(bytes.begin() + 1, bytes.end());
        cases.push_back(
            {"signature at offset 0 is never found", shifted, 0, TextureFormat::None, {}});
    }
    // The first end search's own distances accept without the second search.
    {
        Bytes bytes(70000, 0x33);
        Plant(bytes, 999, {0x02, 0x40, 0x80, 0x08});
        Plant(bytes, 1000 + 65541, kLastLevelTail);
        cases.push_back({"DXT1 last-level tail at 65541", bytes, 0, TextureFormat::Dxt1, {1003}});
    }
    {
        Bytes bytes(530000, 0x33);
        Plant(bytes, 1000, {0x00, 0x40, 0x80, 0x40});
        Plant(bytes, 1000 + 524292, {0x00, 0x40, 0x80, 0x10});
        cases.push_back({"4 bytes a pixel, next-level signature at 524292",
                         bytes,
                         0,
                         TextureFormat::Rgba32,
                         {1004}});
    }
    // The end position found for one candidate is kept for the candidates up to it: each of
    // these holds a later candidate that a fresh end search would accept.
    {
        Bytes bytes(100000, 0x33);
        Plant(bytes, 999, {0x00, 0x40, 0x80, 0x08});   // k1 = 1000
        Plant(bytes, 1999, {0x00, 0x40, 0x80, 0x08});  // k2 = 2000
        Plant(bytes, 89544, kLastLevelTail);           // k2 + 87544, but k2 is measured against:
        Plant(bytes, 70000, kLevelTail);               // k1's level tail, carried over
        cases.push_back({"DXT1 end carried over", bytes, 0, TextureFormat::None, {}});
    }
    {
        Bytes bytes(180000, 0x33);
        Plant(bytes, 1000, {0x00, 0x40, 0x80, 0x10});  // k1; its end: the tail at 175100
        Plant(bytes, 2000, {0x00, 0x40, 0x80, 0x10});  // k2, measured against 175100 as well
        Plant(bytes, 3000, {0x00, 0x40, 0x80, 0x10});  // k3: the tail at k3 + 174946 is not asked
        Plant(bytes, 175100, kLastLevelTail);
        Plant(bytes, 177946, kLastLevelTail);
        cases.push_back({"16-byte blocks end carried over", bytes, 0, TextureFormat::None, {}});
    }
    {
        Bytes bytes(530000, 0x33);
        Plant(bytes, 1000, {0x00, 0x40, 0x80, 0x40});  // k1: ends at 526305 and 525500
        Plant(bytes, 2000, {0x00, 0x40, 0x80, 0x40});  // k2: next level at k2 + 524305 not asked
        Plant(bytes, 526305, {0x00, 0x40, 0x80, 0x10});
        Plant(bytes, 525500, kLevelTail);
        cases.push_back({"4 bytes a pixel end carried over", bytes, 0, TextureFormat::None, {}});
    }
    // Runs of candidates: those that meet the same end positions as the one before are
    // rejected alike, up to the first that lies far enough behind them to meet another.
    auto flood = [](std::size_t size, const Bytes& unit) {
        Bytes bytes(size, 0x33);
        for (std::size_t at = 1000; at < 5000; at += 4) Plant(bytes, at, unit);
        return bytes;
    };
    {
        // Candidates at 1001 + 4i; up to 1097 they meet the last-level tail at 66100.
        Bytes bytes = flood(100000, {0x01, 0x40, 0x80, 0x08});
        Plant(bytes, 66100, kLastLevelTail);
        Plant(bytes, 1101 + 87544, kLastLevelTail);
        cases.push_back({"DXT1 run, last-level tails only", bytes, 0, TextureFormat::Dxt1, {1104}});
    }
    {
        // Up to 1097 the candidates meet the level tail at 66100 (and the last-level tail far
        // behind); 1101 meets the next level tail.
        Bytes bytes = flood(210000, {0x01, 0x40, 0x80, 0x08});
        Plant(bytes, 200000, kLastLevelTail);
        Plant(bytes, 66100, kLevelTail);
        Plant(bytes, 1101 + 65539, kLevelTail);
        cases.push_back({"DXT1 run, level tails", bytes, 0, TextureFormat::Dxt1, {1104}});
    }
    {
        // Candidates at 1000 + 4i; up to 1096 they meet the next-level signature at 525099.
        Bytes bytes = flood(530000, {0x00, 0x40, 0x80, 0x40});
        Plant(bytes, 525099, {0x00, 0x40, 0x80, 0x10});
        Plant(bytes, 1100 + 524305, {0x00, 0x40, 0x80, 0x10});
        cases.push_back({"4 bytes a pixel run, next-level signatures",
                         bytes,
                         0,
                         TextureFormat::Rgba32,
                         {1104}});
    }
    {
        Bytes bytes = flood(530000, {0x00, 0x40, 0x80, 0x40});
        Plant(bytes, 525099, kLevelTail);
        Plant(bytes, 1100 + 524292, kLevelTail);
        cases.push_back(
            {"4 bytes a pixel run, level tails", bytes, 0, TextureFormat::Rgba32, {1104}});
    }
    cases.push_back({"shorter than any signature", {0x40, 0x80}, 0, TextureFormat::None, {}});
    cases.push_back({"empty", {}, 0, TextureFormat::None, {}});
    return cases;
}

TEST(LocateScreenshotTexturesTest, FindsTheKindAndTheOffsets) {
    for (const TextureCase& c : TextureCases()) {
        SCOPED_TRACE(c.name);
        TextureFormat format = TextureFormat::Rgba32;
        TextureOffsets offsets;
        LocateScreenshotTextures(Span(c.bytes), c.start, format, offsets);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(offsets, c.offsets);
    }
}

TEST(LocateScreenshotTexturesTest, TexturesBeforeTheSearchStartAreNotFound) {
    std::size_t top = 0;
    PackageBuilder b;
    b.Fill(100).Texture(TextureKind::Dxt1, &top);
    TextureFormat format;
    TextureOffsets offsets;
    LocateScreenshotTextures(b.bytes(), top, format, offsets);
    EXPECT_EQ(format, TextureFormat::None);
    EXPECT_TRUE(offsets.empty());
}

// The page maps of a large package, made piece by piece as loading makes them (pieces of a size
// that is no multiple of a page, each reaching the overlap into the next).
SignaturePages PagesOf(std::span<const std::uint8_t> data, std::size_t piece) {
    SignaturePages pages;
    pages.Reset(data.size());
    for (std::size_t offset = 0; offset < data.size(); offset += piece) {
        const std::size_t starts = std::min(piece, data.size() - offset);
        const std::size_t have = std::min(starts + SignaturePages::kOverlap, data.size() - offset);
        pages.Mark(data.subspan(offset, have), offset, starts);
    }
    return pages;
}

const Bytes kSignatures[] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // marker run
    {0x40, 0x80, 0x08},                                // DXT1 size
    {0x00, 0x40, 0x80, 0x10},                          // 16-byte blocks size
    {0x00, 0x40, 0x80, 0x40},                          // 4-byte pixels size
    kLevelTail,
    kLastLevelTail,
};
const PageMap SignaturePages::*const kSignatureMaps[] = {
    &SignaturePages::markerRuns, &SignaturePages::dxt1Sizes,  &SignaturePages::blockSizes,
    &SignaturePages::pixelSizes, &SignaturePages::levelTails, &SignaturePages::lastLevelTails,
};

// Each signature's map holds the pages where it starts in `data`, and no other page.
void ExpectPagesOfEveryStart(const Bytes& data, const SignaturePages& pages) {
    for (std::size_t kind = 0; kind < std::size(kSignatures); ++kind) {
        const Bytes& s = kSignatures[kind];
        for (std::size_t page = 0; page * 4096 < data.size(); ++page) {
            bool starts = false;
            for (std::size_t at = page * 4096; at < std::min(data.size(), (page + 1) * 4096); ++at)
                starts = starts || (at + s.size() <= data.size() &&
                                    std::equal(s.begin(), s.end(), data.begin() + at));
            EXPECT_EQ((pages.*kSignatureMaps[kind]).NextMarked(page * 4096) == page * 4096, starts)
                << "map " << kind << ", page " << page;
        }
    }
}

// Each signature's map holds the pages of its starts and no other, wherever the pieces of the
// marking read end: starts are planted on each side of the pieces' ends, and at the data's end.
TEST(SignaturePagesTest, MarksThePagesOfEveryStartWhereverPiecesEnd) {
    constexpr std::size_t kPiece = 5000;  // each piece's end on a page of its own
    constexpr std::size_t kSize = 12 * kPiece + 7;
    std::mt19937 random(11);
    for (std::size_t kind = 0; kind < std::size(kSignatures); ++kind) {
        const Bytes& signature = kSignatures[kind];
        const auto length = static_cast<std::ptrdiff_t>(signature.size());
        for (std::ptrdiff_t shift = -length; shift <= 1; ++shift) {
            SCOPED_TRACE("signature " + std::to_string(kind) + ", shift " + std::to_string(shift));
            // Bytes 0x03..0x3F: none of any signature.
            Bytes data(kSize);
            for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(3 + random() % 61);
            for (std::size_t end = kPiece; end + signature.size() < kSize; end += 2 * kPiece)
                Plant(data, static_cast<std::size_t>(static_cast<std::ptrdiff_t>(end) + shift),
                      signature);
            Plant(data, kSize - signature.size(), signature);
            ExpectPagesOfEveryStart(data, PagesOf(data, kPiece));
        }
    }
}

// Inside a piece, where the signatures are looked for together: pages crowded with starts of
// several signatures, where one found must not hide the others, beside pages with one start or
// none, and near misses (a signature with one byte changed) everywhere.
TEST(SignaturePagesTest, MarksThePagesOfEveryStartAmongOthers) {
    constexpr std::size_t kSize = 40 * 4096 + 100;
    struct Case {
        const char* name;
        int plants;
    };
    const Case cases[] = {
        {"crowded", 3000},  // about 70 a page: every page holds most signatures
        {"sparse", 40},     // most pages hold one start or none
    };
    std::mt19937 random(5);
    for (const Case& c : cases) {
        for (std::size_t piece : {std::size_t{5000}, PackageData::kMapAbove}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            Bytes data(kSize);
            for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(3 + random() % 61);
            for (int n = 0; n < c.plants; ++n) {
                Bytes signature = kSignatures[random() % std::size(kSignatures)];
                // Every other one misses by a byte, the two compared first among them.
                if (n % 2 == 1) signature[random() % signature.size()] ^= 0x04;
                Plant(data, random() % (kSize - signature.size() + 1), signature);
            }
            ExpectPagesOfEveryStart(data, PagesOf(data, piece));
        }
    }
}

// Searches that step over the pages without a signature find what searches of every byte find.
TEST(SignaturePagesTest, SearchesThatSkipPagesFindTheSame) {
    auto flood = [](std::initializer_list<std::uint8_t> unit, std::size_t size) {
        PackageBuilder b;
        while (b.size() < size) b.Bytes(unit);
        return b;
    };
    struct Case {
        const char* name;
        PackageBuilder package;
    };
    std::vector<Case> cases;
    cases.push_back({"summary and DXT1 screenshots far apart",
                     std::move(PackageBuilder()
                                   .Summary("DM-Far", "Me", "XGame.xCTFGame")
                                   .Fill(70000)
                                   .Texture(TextureKind::Dxt1)
                                   .Fill(200000)
                                   .Texture(TextureKind::Dxt1))});
    cases.push_back({"rejected runs, then 16-byte blocks",
                     std::move(RejectedRuns(16).Summary("BR-Late", "You").Fill(5000).Texture(
                         TextureKind::Blocks16))});
    cases.push_back({"4 bytes a pixel behind a cut DXT1 chain",
                     std::move(PackageBuilder()
                                   .Summary("AS-Mix", "Them")
                                   .Texture(TextureKind::Dxt1, nullptr, 4)
                                   .Fill(9000)
                                   .Texture(TextureKind::Rgba32))});
    cases.push_back({"DXT1 flood with a last-level tail at the end",
                     std::move(flood({0x01, 0x40, 0x80, 0x08}, 300000).Bytes(
                         {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}))});
    cases.push_back({"level tails between size signatures",
                     flood({0x00, 0x40, 0x80, 0x40, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01}, 600000)});
    for (const Case& c : cases) {
        for (std::size_t piece : {std::size_t{5000}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const std::span<const std::uint8_t> data(c.package.bytes());
            const SignaturePages pages = PagesOf(data, piece);
            const SummaryResult plain = ReadMapSummary(data, "DM-x.ut2");
            const SummaryResult skipping = ReadMapSummary(data, "DM-x.ut2", &pages);
            EXPECT_EQ(skipping.summary.title, plain.summary.title);
            EXPECT_EQ(skipping.summary.author, plain.summary.author);
            EXPECT_EQ(skipping.summary.gameType, plain.summary.gameType);
            EXPECT_EQ(skipping.textureSearchStart, plain.textureSearchStart);
            for (std::optional<std::size_t> start : {plain.textureSearchStart,
                                                     std::optional<std::size_t>(0)}) {
                TextureFormat plainFormat, skippingFormat;
                TextureOffsets plainOffsets, skippingOffsets;
                LocateScreenshotTextures(data, start, plainFormat, plainOffsets);
                LocateScreenshotTextures(data, start, skippingFormat, skippingOffsets, &pages);
                EXPECT_EQ(skippingFormat, plainFormat);
                EXPECT_EQ(skippingOffsets, plainOffsets);
            }
        }
    }
}

// The run of starts that LastOfRun follows, the literal way: every start found by comparing at
// each position, then followed from `start` one by one while the next lies within `maxGap`.
std::size_t LastOfRunLiterally(const Bytes& data, const Bytes& signature, std::size_t start,
                               std::size_t maxGap, std::size_t limit, int leadAtMost) {
    std::size_t last = start;
    for (std::size_t at = start + 1; at + signature.size() <= data.size(); ++at) {
        if (at > last + maxGap || at > limit) break;
        const bool led = leadAtMost < 0 || data[at - 1] <= leadAtMost;
        if (led && std::equal(signature.begin(), signature.end(), data.begin() + at)) last = at;
    }
    return last;
}

// The last start of a run of close starts, against the literal walk: runs of starts at random
// gaps around the largest gap that keeps a run going, sparse and crowded (a signature that
// overlaps itself gives a start at every byte of a flood), with limits inside and past the run,
// and with a leading byte required.
TEST(SignatureFinderTest, LastOfRunFollowsEveryStartWithinTheGap) {
    struct Case {
        const char* name;
        Bytes signature;
        std::size_t maxGap;
        int leadAtMost;  // -1: any leading byte
    };
    const Case cases[] = {
        {"level tails, far apart", kLevelTail, 539, -1},
        {"level tails, closer than a block", kLevelTail, 40, -1},
        {"a self-overlapping signature", {0xFF, 0xFF}, 300, -1},
        {"size signatures behind a small byte", {0x40, 0x80, 0x08}, 200, 2},
    };
    std::mt19937 random(17);
    for (const Case& c : cases) {
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            Bytes data(20000 + random() % 5000);
            for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(3 + random() % 61);
            // Starts at gaps up to a third past the largest that keeps the run going; some
            // rounds crowd them, some end the data with one.
            std::vector<std::size_t> starts;
            const std::size_t spread = round % 3 == 0 ? 8 : c.maxGap + c.maxGap / 3;
            for (std::size_t at = 1 + random() % 50; at + c.signature.size() <= data.size();
                 at += 1 + random() % spread) {
                Plant(data, at, c.signature);
                if (c.leadAtMost >= 0) data[at - 1] = static_cast<std::uint8_t>(random() % 4);
                starts.push_back(at);
            }
            if (round % 4 == 1) {
                Plant(data, data.size() - c.signature.size(), c.signature);
                starts.push_back(data.size() - c.signature.size());
            }
            SignatureFinder finder(data, c.signature);
            if (c.leadAtMost >= 0) finder.RequireLeadingByteAtMost(std::uint8_t(c.leadAtMost));
            for (int query = 0; query < 6; ++query) {
                const std::size_t start = starts[random() % starts.size()];
                const std::size_t limit =
                    query % 2 == 0 ? kNotFound : start + random() % (data.size() - start);
                EXPECT_EQ(
                    finder.LastOfRun(start, c.maxGap, limit),
                    LastOfRunLiterally(data, c.signature, start, c.maxGap, limit, c.leadAtMost))
                    << "from " << start << ", limit " << limit;
            }
        }
    }
}

// The cost of a scan in the searches' steps, with or without the page maps of a mapped package.
std::uint64_t ScanSteps(std::span<const std::uint8_t> data, const SignaturePages* pages) {
    const std::uint64_t before = SearchSteps();
    const SummaryResult summary = ReadMapSummary(data, "DM-Flood.ut2", pages);
    TextureFormat format;
    TextureOffsets offsets;
    LocateScreenshotTextures(data, summary.textureSearchStart, format, offsets, pages);
    // Searching from the start as well runs every pass over the whole flood.
    LocateScreenshotTextures(data, 0, format, offsets, pages);
    return SearchSteps() - before;
}

// Floods of signatures, which an archive packs to almost nothing, cost the searches steps in
// proportion to their size and no more: four times the bytes, four times the steps, with the
// page maps of a mapped package (every page marked) as without them.
TEST(SearchCostTest, FloodsCostStepsInProportionToTheirSize) {
    struct Flood {
        const char* name;
        Bytes unit;
        Bytes end;  // once, at the very end
    };
    const Flood floods[] = {
        {"DXT1 size signatures", {0x01, 0x40, 0x80, 0x08}, {}},
        {"DXT1 size signatures, a last-level tail at the end", {0x01, 0x40, 0x80, 0x08},
         kLastLevelTail},
        // Every candidate meets a level tail of its own; the last-level tail lets them be tried.
        {"DXT1 size signatures behind level tails", {0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x40,
                                                     0x80, 0x08},
         kLastLevelTail},
        {"DXT1 size signatures behind last-level tails",
         {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x40, 0x80, 0x08},
         {}},
        {"block size signatures", {0x00, 0x40, 0x80, 0x10}, kLastLevelTail},
        {"pixel size signatures", {0x00, 0x40, 0x80, 0x40}, {}},
        {"pixel size signatures between level tails",
         {0x00, 0x40, 0x80, 0x40, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01}, {}},
        {"pixel and next-level signatures", {0x00, 0x40, 0x80, 0x40, 0x00, 0x40, 0x80, 0x10},
         {}},
        {"marker runs", {0xFF}, {}},
    };
    constexpr std::size_t kSmall = std::size_t{4} << 20;
    auto make = [](const Flood& flood, std::size_t size) {
        Bytes bytes;
        bytes.reserve(size);
        while (bytes.size() + flood.unit.size() <= size - flood.end.size()) {
            bytes.insert(bytes.end(), flood.unit.begin(), flood.unit.end());
        }
        bytes.resize(size - flood.end.size(), 0x33);
        bytes.insert(bytes.end(), flood.end.begin(), flood.end.end());
        return bytes;
    };
    for (const Flood& flood : floods) {
        SCOPED_TRACE(flood.name);
        std::uint64_t plain[2], mapped[2];
        for (int n = 0; n < 2; ++n) {
            const Bytes bytes = make(flood, kSmall << (2 * n));
            const SignaturePages pages = PagesOf(bytes, PackageData::kMapAbove);
            plain[n] = ScanSteps(bytes, nullptr);
            mapped[n] = ScanSteps(bytes, &pages);
        }
        // Four times the steps, and a little more: the last half MiB, where no end signature can
        // follow a candidate any more, costs the same at both sizes. A search that walked its
        // page map to the end for each query made twelve times the steps and more.
        EXPECT_LE(plain[1], 4.5 * plain[0]) << plain[0] << " steps, then " << plain[1];
        EXPECT_LE(mapped[1], 4.5 * mapped[0]) << mapped[0] << " steps, then " << mapped[1];
    }
}

class ScanPackageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("maplens-scan-test-" +
                   std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::filesystem::path path = folder_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::filesystem::path folder_;
};

TEST_F(ScanPackageTest, ScansAPackageAndKeepsItsBytes) {
    std::size_t top = 0;
    PackageBuilder b;
    b.Summary("CTF-Lens", "Mapper", "XGame.xCTFGame").Fill(200).Texture(TextureKind::Dxt1, &top);
    const auto path = Write("CTF-Lens.ut2", b.bytes());

    PackageScan scan;
    ASSERT_TRUE(ScanPackage(path, scan));
    EXPECT_EQ(scan.summary.title, "CTF-Lens");
    EXPECT_EQ(scan.summary.author, "Mapper");
    EXPECT_EQ(scan.summary.gameType, "CTFGame");
    EXPECT_EQ(scan.format, TextureFormat::Dxt1);
    EXPECT_EQ(scan.offsets, TextureOffsets{top});
    EXPECT_TRUE(std::equal(scan.data.bytes().begin(), scan.data.bytes().end(), b.bytes().begin(),
                           b.bytes().end()));
    EXPECT_TRUE(scan.error.empty());

    // A smaller package scanned next replaces everything; the fallback uses its file name.
    const auto second = Write("DM-Small.ut2", PackageBuilder().Fill(50).Build());
    EXPECT_FALSE(ScanPackage(second, scan));
    EXPECT_EQ(scan.data.size(), 50u);
    EXPECT_EQ(scan.summary.title, "");
    EXPECT_EQ(scan.summary.gameType, "DeathMatch");
    EXPECT_EQ(scan.format, TextureFormat::None);
    EXPECT_TRUE(scan.offsets.empty());
}

TEST_F(ScanPackageTest, UnreadablePackagesGiveFalseEmptyResultsAndAMessage) {
    PackageScan scan;
    ASSERT_TRUE(ScanPackage(
        Write("DM-a.ut2", PackageBuilder().Fill(10).Texture(TextureKind::Dxt1).Build()), scan));
    const std::filesystem::path cases[] = {folder_ / "DM-missing.ut2", folder_};
    for (const auto& path : cases) {
        SCOPED_TRACE(path.string());
        EXPECT_FALSE(ScanPackage(path, scan));
        EXPECT_FALSE(scan.error.empty());
        EXPECT_TRUE(scan.data.empty());
        EXPECT_TRUE(scan.offsets.empty());
        EXPECT_EQ(scan.format, TextureFormat::None);
        EXPECT_EQ(scan.summary.gameType, "");
    }
}

TEST_F(ScanPackageTest, EmptyFileIsAPackageWithoutScreenshots) {
    PackageScan scan;
    EXPECT_FALSE(ScanPackage(Write("BR-empty.ut2", {}), scan));
    EXPECT_TRUE(scan.error.empty());
    EXPECT_EQ(scan.summary.gameType, "BombingRun");
}

// A package larger than the read buffer's limit is mapped, or read whole by a scan told to read
// packages up to a larger size: either way the same summary and screenshots as the same bytes in
// memory, its signatures marked, the mapping let go when the next package is loaded.
TEST_F(ScanPackageTest, LargePackageIsMappedOrReadWithTheSameResults) {
    PackageBuilder b;
    b.Summary("DM-Vast", "Mapper", "XGame.xDeathMatch").Fill(300).Texture(TextureKind::Dxt1);
    b.Fill(PackageData::kMapAbove).Texture(TextureKind::Rgba32).Fill(1000);
    const auto path = Write("DM-Vast.ut2", b.bytes());
    const SummaryResult expected = ReadMapSummary(b.bytes(), "DM-Vast.ut2");
    TextureFormat format;
    TextureOffsets offsets;
    LocateScreenshotTextures(b.bytes(), expected.textureSearchStart, format, offsets);
    ASSERT_EQ(offsets.size(), 1u);

    for (const bool read : {false, true}) {
        SCOPED_TRACE(read ? "read" : "mapped");
        PackageScan scan;
        if (read) scan.data.ReadUpTo(PackageData::kBatchReadUpTo);
        ASSERT_TRUE(ScanPackage(path, scan));
        EXPECT_EQ(scan.summary.title, "DM-Vast");
        EXPECT_EQ(scan.summary.gameType, expected.summary.gameType);
        EXPECT_EQ(scan.format, format);
        EXPECT_EQ(scan.offsets, offsets);
        ASSERT_EQ(scan.data.size(), b.bytes().size());
        EXPECT_TRUE(
            std::equal(scan.data.bytes().begin(), scan.data.bytes().end(), b.bytes().begin()));
        EXPECT_TRUE(scan.data.Intact());
        EXPECT_NE(scan.data.pages(), nullptr);

        EXPECT_FALSE(ScanPackage(Write("DM-Small.ut2", PackageBuilder().Fill(50).Build()), scan));
        EXPECT_EQ(scan.data.size(), 50u);
        EXPECT_TRUE(scan.error.empty());
    }
}

// A package larger than 1 GiB is read like any other (a hole of zeros stands for the bulk of it):
// the screenshot behind the first GiB is found.
TEST_F(ScanPackageTest, PackageAboveOneGigabyteIsScanned) {
    std::size_t first = 0, second = 0;
    PackageBuilder head;
    head.Summary("DM-Huge", "Mapper").Fill(100).Texture(TextureKind::Dxt1, &first);
    const auto path = Write("DM-Huge.ut2", head.bytes());
    const std::size_t hole = (std::size_t{1} << 30) + 4097;
    std::filesystem::resize_file(path, hole);
    PackageBuilder tail;
    tail.Fill(10).Texture(TextureKind::Dxt1, &second).Fill(10);
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(tail.bytes().data()),
               static_cast<std::streamsize>(tail.size()));

    PackageScan scan;
    ASSERT_TRUE(ScanPackage(path, scan)) << scan.error;
    EXPECT_EQ(scan.summary.title, "DM-Huge");
    EXPECT_EQ(scan.format, TextureFormat::Dxt1);
    EXPECT_EQ(scan.offsets, (TextureOffsets{first, hole + second}));
    EXPECT_TRUE(scan.data.Intact());
    scan.data.Clear();
    std::filesystem::remove(path);
}

// A cut inside the last page of a mapped package faults nowhere; the package is no longer whole
// all the same.
TEST_F(ScanPackageTest, CutInsideTheLastPageIsNoticed) {
    const auto path =
        Write("DM-Edge.ut2", PackageBuilder().Fill(PackageData::kMapAbove + 100, 0x5A).Build());
    PackageData data;
    std::string error;
    ASSERT_TRUE(data.Load(path, &error)) << error;
    ASSERT_TRUE(data.Intact());
    std::error_code cut;  // Windows refuses to cut a mapped file
    std::filesystem::resize_file(path, PackageData::kMapAbove + 50, cut);
    EXPECT_EQ(data.Intact(), static_cast<bool>(cut));
}

// Another program cuts a mapped package shorter: reading on gives zeros, no crash, and the data
// say they are no longer the package's. Windows refuses the cut instead.
TEST_F(ScanPackageTest, MappedPackageCutShorterReadsZerosAndSaysSo) {
    const auto path = Write("DM-Cut.ut2", PackageBuilder().Fill(4096, 0x5A).Build());
    std::filesystem::resize_file(path, PackageData::kMapAbove + (std::size_t{1} << 20));
    PackageData data;
    std::string error;
    ASSERT_TRUE(data.Load(path, &error)) << error;
    ASSERT_TRUE(data.Intact());

    std::error_code cut;
    std::filesystem::resize_file(path, 4096, cut);
    std::size_t sum = 0;
    for (std::uint8_t byte : data.bytes()) sum += byte;
    if (cut) {
        EXPECT_TRUE(data.Intact());
    } else {
        EXPECT_FALSE(data.Intact());
        EXPECT_EQ(sum, 4096u * 0x5A);
    }
    // Scanning what is left starts afresh.
    PackageScan scan;
    if (!cut) {
        EXPECT_FALSE(ScanPackage(path, scan));
        EXPECT_TRUE(scan.error.empty());
        EXPECT_EQ(scan.data.size(), 4096u);
    }
    data.Clear();
    EXPECT_TRUE(data.Intact());
}

}  // namespace
}  // namespace maplens
