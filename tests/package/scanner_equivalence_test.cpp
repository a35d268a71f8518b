// The fast scanner against the literal reference, on generated packages, random bytes and
// mutations of both.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "package/package_scan.h"
#include "package/reference_scan.h"
#include "support/package_builder.h"

namespace maplens {
namespace {

using ::maplens::testing::PackageBuilder;
using ::maplens::testing::TextureKind;
using Bytes = std::vector<std::uint8_t>;

// Signatures and the distances at which the locator looks for end signatures.
const Bytes kDxt1Size = {0x40, 0x80, 0x08};
const Bytes kBlockSize = {0x00, 0x40, 0x80, 0x10};
const Bytes kPixelSize = {0x00, 0x40, 0x80, 0x40};
const Bytes kLevelTail = {0x00, 0x02, 0x00, 0x00, 0x00, 0x01};
const Bytes kLastLevelTail = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
const Bytes kMarkerRun(8, 0xFF);

void ExpectSameResults(const Bytes& bytes, const std::string& fileName, std::mt19937& random) {
    const SummaryResult fast = ReadMapSummary(bytes, fileName);
    const SummaryResult slow = reference::ReadMapSummary(bytes, fileName);
    ASSERT_EQ(fast.summary.title, slow.summary.title);
    ASSERT_EQ(fast.summary.author, slow.summary.author);
    ASSERT_EQ(fast.summary.gameType, slow.summary.gameType);
    ASSERT_EQ(fast.textureSearchStart, slow.textureSearchStart);

    // The search start of the summary, and one chosen at random.
    std::optional<std::size_t> starts[] = {
        fast.textureSearchStart, bytes.empty()
                                     ? std::optional<std::size_t>(0)
                                     : std::optional<std::size_t>(random() % bytes.size())};
    for (const auto& start : starts) {
        TextureFormat fastFormat, slowFormat;
        TextureOffsets fastOffsets, slowOffsets;
        LocateScreenshotTextures(bytes, start, fastFormat, fastOffsets);
        reference::LocateScreenshotTextures(bytes, start, slowFormat, slowOffsets);
        ASSERT_EQ(fastFormat, slowFormat);
        ASSERT_EQ(fastOffsets, slowOffsets);
    }
}

void Plant(Bytes& bytes, std::size_t at, const Bytes& signature) {
    for (std::size_t i = 0; i < signature.size() && at + i < bytes.size(); ++i) {
        bytes[at + i] = signature[i];
    }
}

// A package of random parts: summaries (some of them broken), texture chains of every kind, cut
// short or complete, filler and noise.
Bytes RandomPackage(std::mt19937& random) {
    PackageBuilder b;
    const int parts = 1 + random() % 6;
    for (int i = 0; i < parts; ++i) {
        switch (random() % 7) {
            case 0:
                b.Summary("DM-Title" + std::string(random() % 50, 'x'), "Author",
                          random() % 2 ? "XGame.xDeathMatch" : "xgame.Foo  ");
                break;
            case 1:
                b.MarkerRun(random() % 2 ? 0x5D : 0x11).Fill(random() % 40, 0x20);
                break;
            case 2:
                b.Texture(TextureKind::Dxt1, nullptr, 1 + random() % 10);
                break;
            case 3:
                b.Texture(TextureKind::Blocks16, nullptr, 8 + random() % 3);
                break;
            case 4:
                b.Texture(TextureKind::Rgba32, nullptr, 1 + random() % 2);
                break;
            case 5:
                b.Fill(random() % 70000);
                break;
            case 6: {
                std::string noise(random() % 3000, '\0');
                for (char& c : noise) c = static_cast<char>(random() % 4 == 0 ? 0 : random());
                b.Bytes(noise);
                break;
            }
        }
    }
    return b.Build();
}

// Clusters of candidates of one kind with end signatures planted at the accepted distances from
// one of them, or near them, so that end positions carry over between close candidates.
void PlantNearDistances(Bytes& bytes, std::mt19937& random) {
    if (bytes.size() < 16) return;
    // The accepted distances of each kind: DXT1, 16-byte blocks, 4 bytes a pixel.
    const std::vector<std::size_t> distances[] = {
        {65539, 65541, 87544}, {174946}, {524292, 524305}};
    const Bytes* ends[] = {&kLevelTail, &kLastLevelTail, &kBlockSize};
    const int clusters = 1 + random() % 4;
    for (int c = 0; c < clusters; ++c) {
        const int kind = random() % 3;
        const std::size_t reach = distances[kind].back() + 5000;
        const std::size_t room = bytes.size() > reach + 1 ? bytes.size() - reach : bytes.size();
        const std::size_t base = 1 + random() % (room - 1);
        std::vector<std::size_t> candidates;
        for (int i = 1 + random() % 4; i > 0; --i) {
            const std::size_t k = std::min(bytes.size() - 1, base + random() % 3000);
            switch (kind) {
                case 0:
                    Plant(bytes, k - 1, {static_cast<std::uint8_t>(random() % 4)});
                    Plant(bytes, k, kDxt1Size);
                    break;
                case 1:
                    Plant(bytes, k, kBlockSize);
                    break;
                case 2:
                    Plant(bytes, k, kPixelSize);
                    break;
            }
            candidates.push_back(k);
        }
        for (int i = 1 + random() % 4; i > 0; --i) {
            const std::size_t k = candidates[random() % candidates.size()];
            std::size_t d = distances[kind][random() % distances[kind].size()];
            if (random() % 3 == 0) d += random() % 2000;
            if (random() % 3 == 0) d -= random() % 2000;
            Plant(bytes, k + d, *ends[random() % 3]);
        }
    }
}

void Mutate(Bytes& bytes, std::mt19937& random) {
    switch (random() % 4) {
        case 0:  // bytes flipped
            for (int i = random() % 20; i >= 0 && !bytes.empty(); --i)
                bytes[random() % bytes.size()] ^= 1 << (random() % 8);
            break;
        case 1:  // cut short
            if (!bytes.empty()) bytes.resize(random() % bytes.size());
            break;
        case 2: {  // end signatures planted near the end
            const Bytes* ends[] = {&kLevelTail, &kLastLevelTail, &kBlockSize, &kMarkerRun};
            if (bytes.size() > 12)
                Plant(bytes, bytes.size() - 1 - random() % 12, *ends[random() % 4]);
            break;
        }
        case 3:
            PlantNearDistances(bytes, random);
            break;
    }
}

const char* const kFileNames[] = {"DM-a.ut2", "ctf-b.ut2", "x", "", "Br.ut2", "do"};

TEST(ScannerEquivalenceTest, GeneratedPackages) {
    for (unsigned seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        Bytes bytes = RandomPackage(random);
        ExpectSameResults(bytes, kFileNames[seed % 6], random);
        Mutate(bytes, random);
        ExpectSameResults(bytes, kFileNames[seed % 6], random);
    }
}

TEST(ScannerEquivalenceTest, RandomBytesFromTheSignaturesAlphabet) {
    // Bytes drawn from the signatures' own bytes, so that signatures and near misses abound.
    const std::uint8_t alphabet[] = {0x00, 0x01, 0x02, 0x40, 0x80, 0x08, 0x10, 0xFF,
                                     0x5D, 'X',  'G',  'a',  'm',  'e',  '.',  ' '};
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        Bytes bytes(random() % (seed % 3 == 0 ? 200000 : 3000));
        for (auto& b : bytes) b = alphabet[random() % sizeof alphabet];
        ExpectSameResults(bytes, kFileNames[seed % 6], random);
        PlantNearDistances(bytes, random);
        ExpectSameResults(bytes, kFileNames[seed % 6], random);
    }
}

TEST(ScannerEquivalenceTest, PlantedCandidateClusters) {
    for (unsigned seed = 1; seed <= 240; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        Bytes bytes((seed % 12 == 0 ? 540000 : 180000) + random() % 20000, 0x33);
        PlantNearDistances(bytes, random);
        ExpectSameResults(bytes, "x", random);
    }
}

TEST(ScannerEquivalenceTest, FloodsOfSizeSignaturesWithEndsPlanted) {
    // A run of one kind's size signatures with end signatures planted at distances from some of
    // them, and more ends at random places: the passes skip runs of candidates that could not be
    // accepted, and must skip exactly those.
    const Bytes units[] = {
        {0x01, 0x40, 0x80, 0x08}, {0x00, 0x40, 0x80, 0x10}, {0x00, 0x40, 0x80, 0x40}};
    const std::vector<std::size_t> distances[] = {
        {65539, 65541, 87544}, {174946}, {524292, 524305}};
    const Bytes* ends[] = {&kLevelTail, &kLastLevelTail, &kBlockSize};
    for (unsigned seed = 1; seed <= 45; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const int kind = seed % 3;
        Bytes bytes(distances[kind].back() + 12000, 0x33);
        const std::size_t floodStart = 100 + random() % 2000;
        const std::size_t floodLength = 200 + random() % 1000;
        for (std::size_t at = floodStart; at < floodStart + floodLength; at += 4)
            Plant(bytes, at, units[kind]);
        for (int i = random() % 5; i >= 0; --i) {
            const std::size_t k = floodStart + 1 + 4 * (random() % (floodLength / 4));
            const std::size_t d =
                distances[kind][random() % distances[kind].size()] - 1 + random() % 3;
            Plant(bytes, k + d, *ends[random() % 3]);
        }
        for (int i = random() % 3; i > 0; --i)
            Plant(bytes, random() % (bytes.size() - 10), *ends[random() % 3]);
        ExpectSameResults(bytes, "x", random);
    }
}

TEST(ScannerEquivalenceTest, FloodsBehindRunsOfCloseEnds) {
    // Candidates of one kind on a lattice, and a run of one kind of end signature on a lattice of
    // its own behind them: the passes step over the candidates whose end positions stand close
    // together. The ends' spacing and the holes punched in both lattices put gaps just wide
    // enough to accept a candidate or one byte too narrow beside each other; ends planted at the
    // accepting distances inside the flood, DXT1 candidates with a wrong leading byte, holes in
    // the candidates longer than a skip, and a 16-byte-block chain behind it all try every way
    // out of a skip.
    struct Shape {
        const char* name;
        Bytes candidate;  // from its leading byte on
        Bytes end;        // the run's end signature
        std::size_t searchAhead;
        std::size_t widestRejecting;  // gap between ends
        std::vector<std::size_t> accepting;
        std::vector<const Bytes*> planted;  // ends planted at accepting distances
        std::size_t candidatesUpTo;         // of the room before the ends; 0: all of it
    };
    const Shape shapes[] = {
        {"DXT1 behind level tails",
         {0x01, 0x40, 0x80, 0x08},
         kLevelTail,
         65000,
         539,
         {65539, 65541, 87544},
         {&kLevelTail, &kLastLevelTail},
         0},
        // No level tail: every candidate looks for a last-level tail afresh.
        {"DXT1 behind last-level tails",
         {0x00, 0x40, 0x80, 0x08},
         kLastLevelTail,
         65000,
         541,
         {65541, 87544},
         {&kLastLevelTail},
         15000},
        {"4-byte pixels behind level tails",
         {0x00, 0x40, 0x80, 0x40},
         kLevelTail,
         524000,
         292,
         {524292, 524305},
         {&kLevelTail, &kBlockSize},
         0},
        // No level tail: every candidate looks for a next-level signature afresh.
        {"4-byte pixels behind next levels",
         {0x00, 0x40, 0x80, 0x40},
         kBlockSize,
         524000,
         292,
         {524292, 524305},
         {&kBlockSize},
         15000},
    };
    const std::size_t candidateSpacings[] = {4, 9, 13, 700};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::size_t narrow = shape.widestRejecting;
        const std::size_t endSpacings[] = {shape.end.size(), 9 + shape.end.size(), narrow - 1,
                                           narrow,           narrow + 1,           narrow + 2};
        const std::size_t holeLengths[] = {narrow - 1,
                                           narrow,
                                           narrow + 1,
                                           narrow + 2,
                                           4000,
                                           shape.searchAhead - 10,
                                           shape.searchAhead + 10,
                                           shape.searchAhead + 1000};
        const bool dxt1 = shape.searchAhead == 65000;
        for (unsigned seed = 1; seed <= 24; ++seed) {
            SCOPED_TRACE(seed);
            std::mt19937 random(seed);
            const std::size_t room = shape.candidatesUpTo != 0 ? shape.candidatesUpTo + 20000
                                                               : 60000 + random() % 100000;
            Bytes bytes(shape.searchAhead + room, 0x33);
            const std::size_t candidatesEnd =
                shape.candidatesUpTo != 0 ? shape.candidatesUpTo : room;
            const std::size_t candidateSpacing = candidateSpacings[seed % 4];
            for (std::size_t k = 1 + random() % 50; k < candidatesEnd; k += candidateSpacing) {
                Plant(bytes, k - 1, shape.candidate);
                if (dxt1 && random() % 10 == 0) bytes[k - 1] = 3;  // no DXT1 candidate
            }
            const std::size_t endSpacing = endSpacings[seed % 6];
            const std::size_t runStart =
                shape.candidatesUpTo != 0 ? shape.searchAhead : random() % 600;
            for (std::size_t t = runStart; t + 220 < bytes.size(); t += endSpacing)
                Plant(bytes, t, shape.end);
            for (int i = random() % 4; i > 0; --i) {
                const std::size_t length = holeLengths[random() % 8];
                if (length + 2 >= bytes.size()) continue;
                const std::size_t at = 1 + random() % (bytes.size() - length - 1);
                std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), length, 0x33);
            }
            // Ends at the accepting distances from candidates, exact or one byte off.
            for (int i = random() % 4; i > 0; --i) {
                const std::size_t k = 1 + random() % candidatesEnd;
                const std::size_t d =
                    shape.accepting[random() % shape.accepting.size()] - 1 + random() % 3;
                if (k + d + 220 < bytes.size()) {
                    Plant(bytes, k - 1, shape.candidate);
                    Plant(bytes, k + d, *shape.planted[random() % shape.planted.size()]);
                }
            }
            // A last-level tail near the end, and a 16-byte-block chain ending there now and then.
            const std::size_t end = bytes.size() - 10 - random() % 200;
            Plant(bytes, end, kLastLevelTail);
            if (seed % 3 == 0) Plant(bytes, end - 174946, kBlockSize);
            ExpectSameResults(bytes, "x", random);
        }
    }
}

TEST(ScannerEquivalenceTest, CandidateBehindASkipOverCloseLevelTails) {
    // A flood of candidates, level tails 9 bytes apart from search-ahead + 1000 bytes on, and one
    // more candidate inside that run with an end of the other kind at an accepting distance.
    // Whether the lone candidate looks for that end at all depends on the end position the last
    // candidate of the flood left behind, which the pass stepped over.
    struct Case {
        bool pixels;           // 4-byte pixel candidates and next-level ends, else DXT1
        std::size_t floodEnd;  // the flood's candidates stand from 1000 up to here
        std::size_t lone;      // bytes behind the start of the tails
        std::size_t distance;  // of the other end from the lone candidate
    };
    const Case cases[] = {
        {false, 20000, 34000, 65541},  // the flood's end positions lie before the lone candidate
        {false, 20000, 34000, 87544},
        {false, 50000, 34000, 65541},  // the flood's last end position lies behind it
        {false, 1001, 300, 87544},     // one candidate, then the lone one just inside the tails
        {false, 1001, 300, 65541},
        {true, 20000, 100000, 524305},
        {true, 20000, 100000, 524292},
        {true, 150000, 100000, 524305},
        {true, 1001, 300, 524292},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lone);
        SCOPED_TRACE(c.floodEnd);
        SCOPED_TRACE(c.pixels);
        const std::size_t tailsFrom = c.pixels ? 525000 : 66000;
        const std::size_t lone = tailsFrom + c.lone;
        Bytes bytes(lone + c.distance + 200, 0x33);
        for (std::size_t t = tailsFrom; t + 200 < bytes.size(); t += 9) Plant(bytes, t, kLevelTail);
        const Bytes candidate =
            c.pixels ? Bytes{0x00, 0x40, 0x80, 0x40} : Bytes{0x01, 0x40, 0x80, 0x08};
        for (std::size_t k = 1000; k < c.floodEnd; k += 9) Plant(bytes, k - 1, candidate);
        Plant(bytes, lone - 1, candidate);
        Plant(bytes, lone + c.distance, c.pixels ? kBlockSize : kLastLevelTail);
        std::mt19937 random(static_cast<unsigned>(c.lone + c.floodEnd));
        ExpectSameResults(bytes, "x", random);
    }
}

TEST(ScannerEquivalenceTest, EveryShortInput) {
    // All inputs of up to two bytes, and a sample of three to thirty bytes.
    std::mt19937 random(7);
    for (int size = 0; size <= 2; ++size) {
        for (int value = 0; value < (1 << (8 * size)); ++value) {
            Bytes bytes;
            for (int i = 0; i < size; ++i)
                bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
            ExpectSameResults(bytes, "DM-x", random);
        }
    }
    for (int i = 0; i < 2000; ++i) {
        Bytes bytes(3 + random() % 28);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % 3 == 0 ? 0xFF : random());
        ExpectSameResults(bytes, "x", random);
    }
}

}  // namespace
}  // namespace maplens
