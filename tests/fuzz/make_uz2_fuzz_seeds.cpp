// Writes the seed corpus of the `.uz2` reader's target under FOLDER/fuzz_uz2: files of our writer
// for packages of every shape (empty, a byte, a chunk, a chunk and a byte, several chunks of
// compressible and random bytes, a package of the test builder).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "package/uz2_format.h"
#include "support/package_builder.h"

namespace {

std::vector<std::vector<std::uint8_t>> Packages() {
    constexpr std::size_t kChunk = maplens::kUz2ChunkBytes;
    std::vector<std::vector<std::uint8_t>> packages = {{}, {0x42}};
    std::mt19937 random(7);
    for (std::size_t size : {kChunk, kChunk + 1, 2 * kChunk + 300}) {
        std::vector<std::uint8_t> text(size), noise(size);
        for (std::size_t i = 0; i < size; ++i) {
            text[i] = static_cast<std::uint8_t>('a' + random() % 4);
            noise[i] = static_cast<std::uint8_t>(random());
        }
        packages.push_back(text);
        if (size != kChunk) packages.push_back(noise);
    }
    maplens::testing::TableBuilder map(119);
    map.ExportObject("myLevel", "Level");
    map.ImportObject("AntalusTextures.Floor.Tile01", "Texture");
    packages.push_back(map.Build());
    return packages;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "fuzz_uz2";
    std::filesystem::create_directories(folder);
    const auto packages = Packages();
    for (std::size_t i = 0; i < packages.size(); ++i) {
        std::string error;
        const std::vector<std::uint8_t> bytes = maplens::Uz2Compress(packages[i], &error, 1);
        if (bytes.empty()) return 1;
        std::ofstream out(folder / ("seed" + std::to_string(i)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) return 1;
    }
    return 0;
}
