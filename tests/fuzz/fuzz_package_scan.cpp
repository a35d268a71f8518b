// libFuzzer target over the summary reader and the screenshot locator: any bytes must give a
// defined result without reading past the data.
#include <cstddef>
#include <cstdint>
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
