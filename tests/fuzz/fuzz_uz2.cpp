// libFuzzer target over the `.uz2` reader: any bytes give the package or an error that names
// what is wrong, without reading past the data, and with memory bounded by the cap. The reader of
// bytes in memory and the streamed one agree on every input, and a package read comes back the
// same through the writer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "package/uz2_format.h"

namespace {
// A cap below what a few chunks hold, so that the limit's own path is met too.
constexpr std::uint64_t kCap = 3 * maplens::kUz2ChunkBytes + 1000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    std::vector<std::uint8_t> package;
    std::string error;
    const bool read = maplens::Uz2Decompress(file, package, &error, kCap);
    if (read == error.empty()) __builtin_trap();  // every refusal says why, and only a refusal

    std::vector<std::uint8_t> streamed;
    std::string streamError;
    std::size_t at = 0;
    const bool streamRead = maplens::Uz2DecompressStream(
        [&](std::uint8_t* buffer, std::size_t wanted) -> std::int64_t {
            const std::size_t n = std::min(wanted, size - at);
            std::copy_n(data + at, n, buffer);
            at += n;
            return static_cast<std::int64_t>(n);
        },
        [&](std::span<const std::uint8_t> bytes) {
            streamed.insert(streamed.end(), bytes.begin(), bytes.end());
            return true;
        },
        &streamError, kCap);
    if (streamRead != read || streamError != error) __builtin_trap();
    if (!read) return 0;
    if (streamed != package) __builtin_trap();

    std::vector<std::uint8_t> again;
    if (!maplens::Uz2Decompress(maplens::Uz2Compress(package, &error, 2, 1), again, &error) ||
        again != package) {
        __builtin_trap();
    }
    return 0;
}
