// libFuzzer target over the summary reader and the screenshot locator: any bytes must give a
// defined result without reading past the data. The input describes the package (byte 0 picks the
// file name of the game-type fallback, the rest is a package description, package_description.h),
// so that packages of a megabyte cost a few bytes. The locator accepts a screenshot only when two
// signatures lie a fixed distance apart (up to 524305 bytes for 4 bytes a pixel), which random
// changes seldom make: the mutator below plants signatures into the described package, often at
// those distances from a size signature already there.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "package/package_scan.h"
#include "package_description.h"

namespace {

// Two screenshots of 4 bytes a pixel and room around them.
constexpr std::size_t kLongestPackage = std::size_t{3} << 19;

// The package is decoded into the end of one buffer kept for the whole run: no fresh memory each
// time, and a read past the package's end runs into the buffer's end, where the sanitizer watches.
// The part before the package is poisoned as well.
MAPLENS_FUZZ_HELPER std::span<const std::uint8_t> DecodeIntoBuffer(
    std::span<const std::uint8_t> description) {
    static std::uint8_t* const buffer = new std::uint8_t[kLongestPackage];
    static std::vector<std::uint8_t> scratch(kLongestPackage);
    const std::size_t size =
        maplens::fuzz::DecodePackage(description, scratch.data(), kLongestPackage);
    std::uint8_t* const package = buffer + (kLongestPackage - size);
    ASAN_UNPOISON_MEMORY_REGION(buffer, kLongestPackage);
    std::memcpy(package, scratch.data(), size);
    ASAN_POISON_MEMORY_REGION(buffer, kLongestPackage - size);
    return {package, size};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks the file name of the game-type fallback; the rest is the package.
    static constexpr std::string_view kNames[] = {"DM-x.ut2", "ctf", "B", ""};
    if (size == 0) return 0;
    const std::string_view name = kNames[data[0] % 4];
    const std::span<const std::uint8_t> bytes = DecodeIntoBuffer({data + 1, size - 1});
    const maplens::SummaryResult summary = maplens::ReadMapSummary(bytes, name);
    maplens::TextureFormat format;
    maplens::TextureOffsets offsets;
    maplens::LocateScreenshotTextures(bytes, summary.textureSearchStart, format, offsets);
    for (std::size_t offset : offsets) {
        if (offset >= bytes.size()) __builtin_trap();  // an offset must point into the data
    }
    offsets.clear();
    maplens::LocateScreenshotTextures(bytes, 0, format, offsets);

    // A large package is searched with maps of the pages where each signature starts, made
    // piece by piece: the same results, from pieces of a size the input picks.
    const std::size_t piece = 1000 + std::size_t{data[0]} * 1531;
    static maplens::SignaturePages pages;
    pages.Reset(bytes.size());
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::size_t starts = std::min(piece, bytes.size() - at);
        const std::size_t have =
            std::min(starts + maplens::SignaturePages::kOverlap, bytes.size() - at);
        pages.Mark(bytes.subspan(at, have), at, starts);
    }
    const maplens::SummaryResult skipping = maplens::ReadMapSummary(bytes, name, &pages);
    if (skipping.textureSearchStart != summary.textureSearchStart ||
        skipping.summary.title != summary.summary.title ||
        skipping.summary.author != summary.summary.author ||
        skipping.summary.gameType != summary.summary.gameType) {
        __builtin_trap();
    }
    maplens::TextureFormat skippingFormat;
    maplens::TextureOffsets skippingOffsets;
    maplens::LocateScreenshotTextures(bytes, 0, skippingFormat, skippingOffsets, &pages);
    if (skippingFormat != format || skippingOffsets != offsets) __builtin_trap();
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

MAPLENS_FUZZ_HELPER void Plant(std::uint8_t* data, std::size_t size, std::size_t at,
                               const Signature& signature) {
    if (at < size && signature.size <= size - at)
        std::memcpy(data + at, signature.bytes, signature.size);
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" MAPLENS_FUZZ_HELPER std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data,
                                                                   std::size_t size,
                                                                   std::size_t maxSize,
                                                                   unsigned int seed) {
    std::minstd_rand random(seed);
    // Half the time the description itself changes: run lengths move signatures apart.
    if (random() % 2 == 0 || size < 2) return LLVMFuzzerMutate(data, size, maxSize);

    // Otherwise a signature is planted into the package, and the package described again.
    static std::vector<std::uint8_t> package(kLongestPackage);
    const std::size_t packageSize =
        maplens::fuzz::DecodePackage({data + 1, size - 1}, package.data(), kLongestPackage);
    if (packageSize == 0) return LLVMFuzzerMutate(data, size, maxSize);
    const Completion& c = kCompletions[random() % std::size(kCompletions)];
    const Signature& sizeSignature = kSignatures[c.size];
    std::size_t at = random() % packageSize;
    if (random() % 2 == 0) {
        // Complete a size signature already there, the first from a random place on.
        const void* found =
            memmem(package.data() + at, packageSize - at, sizeSignature.bytes, sizeSignature.size);
        if (found != nullptr)
            at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - package.data());
    }
    Plant(package.data(), packageSize, at, sizeSignature);
    if (c.size == 0 && at > 0)
        package[at - 1] = static_cast<std::uint8_t>(random() % 3);  // lead byte
    if (random() % 8 != 0) Plant(package.data(), packageSize, at + c.distance, kSignatures[c.end]);

    const std::vector<std::uint8_t> description =
        maplens::fuzz::EncodePackage({package.data(), packageSize});
    if (description.size() + 1 > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data + 1, description.data(), description.size());  // byte 0 stays
    return description.size() + 1;
}
