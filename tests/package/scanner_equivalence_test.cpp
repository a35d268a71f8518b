// The fast scanner against the literal reference, on generated packages, random bytes and
// mutations of both.
#include <gtest/gtest.h>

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
