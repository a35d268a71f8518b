// libFuzzer target over the summary reader and the screenshot locator: any bytes must give a
// defined result without reading past the data. The locator accepts a screenshot only when two
// signatures lie a fixed distance apart (up to 524305 bytes for 4 bytes a pixel), which random
// changes seldom make: the mutator below plants signatures, often at those distances from a size
// signature already there.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string_view>

#include "package/package_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks the file name of the game-type fallback; the rest is the package.
    static constexpr std::string_view kNames[] = {"DM-x.ut2", "ctf", "B", ""};
    if (size == 0) return 0;
    const std::string_view name = kNames[data[0] % 4];
    // A copy of exactly `size` bytes, so that the sanitizer sees any read past the end.
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const maplens::SummaryResult summary = maplens::ReadMapSummary(bytes, name);
    maplens::TextureFormat format;
    maplens::TextureOffsets offsets;
    maplens::LocateScreenshotTextures(bytes, summary.textureSearchStart, format, offsets);
    for (std::size_t offset : offsets) {
        if (offset >= bytes.size()) __builtin_trap();  // an offset must point into the data
    }
    maplens::LocateScreenshotTextures(bytes, 0, format, offsets);
    return 0;
}

namespace {

// The locator's signatures and the distances from the first byte of a size signature to the end
// signature that completes it.
constexpr std::uint8_t kDxt1Size[] = {0x40, 0x80, 0x08};
constexpr std::uint8_t kBlockSize[] = {0x00, 0x40, 0x80, 0x10};
constexpr std::uint8_t kPixelSize[] = {0x00, 0x40, 0x80, 0x40};
constexpr std::uint8_t kLevelTail[] = {0x00, 0x02, 0x00, 0x00, 0x00, 0x01};
constexpr std::uint8_t kLastLevelTail[] = {0x01, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0};

struct Signature {
    const std::uint8_t* bytes;
    std::size_t size;
};
constexpr Signature kSignatures[] = {
    {kDxt1Size, sizeof(kDxt1Size)},           {kBlockSize, sizeof(kBlockSize)},
    {kPixelSize, sizeof(kPixelSize)},         {kLevelTail, sizeof(kLevelTail)},
    {kLastLevelTail, sizeof(kLastLevelTail)},
};

struct Completion {
    int size;  // index into kSignatures of the size signature
    int end;   // index of the end signature
    std::size_t distance;
};
constexpr Completion kCompletions[] = {
    {0, 4, 87544},  {0, 4, 65541},  {0, 3, 87544},  {0, 3, 65541},  {0, 3, 65539},  // DXT1
    {1, 4, 174946},                                                  // 16-byte blocks
    {2, 1, 524305}, {2, 1, 524292}, {2, 3, 524305}, {2, 3, 524292},  // 4 bytes a pixel
};

void Plant(std::uint8_t* data, std::size_t size, std::size_t at, const Signature& signature) {
    if (at < size && signature.size <= size - at)
        std::memcpy(data + at, signature.bytes, signature.size);
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
    std::minstd_rand random(seed);
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (size < 2 || random() % 4 == 0) return size;
    // Byte 0 picks the file name: the package starts at byte 1.
    std::uint8_t* package = data + 1;
    const std::size_t packageSize = size - 1;
    const Completion& c = kCompletions[random() % std::size(kCompletions)];
    const Signature& sizeSignature = kSignatures[c.size];
    std::size_t at = random() % packageSize;
    if (random() % 2 == 0) {
        // Complete a size signature already there, the first from a random place on.
        const auto* found = std::search(package + at, package + packageSize, sizeSignature.bytes,
                                        sizeSignature.bytes + sizeSignature.size);
        if (found != package + packageSize) at = static_cast<std::size_t>(found - package);
    }
    Plant(package, packageSize, at, sizeSignature);
    if (c.size == 0 && at > 0)
        package[at - 1] = static_cast<std::uint8_t>(random() % 3);  // lead byte
    if (random() % 8 != 0) Plant(package, packageSize, at + c.distance, kSignatures[c.end]);
    return size;
}
