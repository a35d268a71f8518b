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

TEST(ScannerEquivalenceTest, Dxt1FloodsBehindRunsOfCloseLevelTails) {
    // DXT1 candidates and level tails on lattices of their own over the whole input; the DXT1
    // pass may step over the candidates whose end positions are level tails standing at most
    // 539 bytes apart. The tails' spacing and the holes punched in both lattices put gaps just
    // wide enough to end a candidate (540 bytes) or one byte too narrow beside each other; ends
    // planted at the accepting distances inside the flood, candidates with a wrong leading
    // byte, holes in the candidates longer than a skip, and a 16-byte-block or 4-byte-pixel
    // chain behind it all try every way out of a skip.
    const std::size_t tailSpacings[] = {6, 9, 61, 538, 539, 540, 541};
    const std::size_t candidateSpacings[] = {4, 9, 13, 700};
    const std::size_t holeLengths[] = {538, 539, 540, 541, 4000, 64990, 65010, 66000};
    const std::size_t accepting[] = {65539, 65541, 87544};
    for (unsigned seed = 1; seed <= 84; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const bool pixels = seed % 14 == 0;
        Bytes bytes((pixels ? 560000 : 200000) + random() % 140000, 0x33);
        const std::size_t candidateSpacing = candidateSpacings[seed % 4];
        for (std::size_t k = 1 + random() % 50; k + 3 < bytes.size(); k += candidateSpacing) {
            Plant(bytes, k - 1, {static_cast<std::uint8_t>(random() % 10 == 0 ? 3 : random() % 3)});
            Plant(bytes, k, kDxt1Size);
        }
        const std::size_t tailSpacing = tailSpacings[seed % 7];
        for (std::size_t t = random() % 600; t + 6 < bytes.size(); t += tailSpacing)
            Plant(bytes, t, kLevelTail);
        for (int i = random() % 4; i > 0; --i) {
            const std::size_t length = holeLengths[random() % 8];
            if (length + 2 >= bytes.size()) continue;
            const std::size_t at = 1 + random() % (bytes.size() - length - 1);
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), length, 0x33);
        }
        // Ends at the accepting distances from candidates of the flood, exact or one byte off.
        for (int i = random() % 4; i > 0; --i) {
            const std::size_t k = 1 + random() % (bytes.size() / 3);
            const std::size_t d = accepting[random() % 3] - 1 + random() % 3;
            if (k + d + 10 < bytes.size()) {
                Plant(bytes, k - 1, {static_cast<std::uint8_t>(random() % 3)});
                Plant(bytes, k, kDxt1Size);
                Plant(bytes, k + d, random() % 2 ? kLevelTail : kLastLevelTail);
            }
        }
        // A last-level tail near the end, and before it the other kinds' chains now and then.
        const std::size_t end = bytes.size() - 10 - random() % 200;
        Plant(bytes, end, kLastLevelTail);
        if (seed % 3 == 0) Plant(bytes, end - 174946, kBlockSize);
        if (pixels) {
            const std::size_t k = bytes.size() - 524305 - 20;
            Plant(bytes, k, kPixelSize);
            Plant(bytes, k + 524305, kBlockSize);
        }
        ExpectSameResults(bytes, "x", random);
    }
}

TEST(ScannerEquivalenceTest, CandidateBehindASkipOverCloseLevelTails) {
    // A flood of DXT1 candidates, level tails 9 bytes apart from 66000 bytes on, and one more
    // candidate inside that run with a last-level tail at an accepting distance. Whether the
    // lone candidate looks for the last-level tail at all depends on the end position the
    // last candidate of the flood left behind, which the pass stepped over.
    struct Case {
        std::size_t floodEnd;  // the flood's candidates stand from 1000 up to here
        std::size_t lone;
        std::size_t distance;  // of the last-level tail from the lone candidate
    };
    const Case cases[] = {
        {20000, 100000, 65541},  // the flood's end positions lie before the lone candidate
        {20000, 100000, 87544},
        {50000, 100000, 65541},  // the flood's last end position lies behind it
        {1001, 66300, 87544},    // one candidate, then the lone one just inside the tails
        {1001, 66300, 65541},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lone);
        SCOPED_TRACE(c.floodEnd);
        Bytes bytes(c.lone + c.distance + 200, 0x33);
        for (std::size_t t = 66000; t + 200 < bytes.size(); t += 9) Plant(bytes, t, kLevelTail);
        for (std::size_t k = 1000; k < c.floodEnd; k += 9)
            Plant(bytes, k - 1, {0x01, 0x40, 0x80, 0x08});
        Plant(bytes, c.lone - 1, {0x02, 0x40, 0x80, 0x08});
        Plant(bytes, c.lone + c.distance, kLastLevelTail);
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
