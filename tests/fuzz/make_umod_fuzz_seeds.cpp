// Writes the seed corpus of the installer reader's target under FOLDER/fuzz_umod: installers of
// a map with its packages, and of names in every shape the reader judges.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/package_builder.h"

namespace {

using maplens::testing::UmodBuilder;

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::vector<UmodBuilder> Seeds() {
    std::vector<UmodBuilder> seeds(4);
    seeds[0]  // a map with its textures and the installer's own files
        .File("System\\Manifest.ini", Bytes("[Setup]\r\nProduct=DM-Foo\r\n"))
        .File("System\\Manifest.int", Bytes("[Setup]\r\n"))
        .File("Maps\\DM-Foo.ut2", std::vector<std::uint8_t>(300, 0xC1))
        .File("Textures\\FooTex.utx", std::vector<std::uint8_t>(200, 0x9E));
    seeds[1]  // names to refuse
        .File("..\\..\\evil.u", Bytes("x"))
        .File("C:\\Windows\\evil.dll", Bytes("y"))
        .File("Maps/dm-foo.ut2", Bytes("z"))
        .File("Maps/DM-Foo.ut2", Bytes("w"));
    seeds[2].File("Maps\\DM-Empty.ut2", {});  // an empty file
    seeds[3]                                  // overlapping files
        .File("Maps\\A.ut2", Bytes("abcdef"))
        .File("Maps\\B.ut2", Bytes("ghijkl"))
        .Offset(2);
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "fuzz_umod";
    std::filesystem::create_directories(folder);
    const std::vector<UmodBuilder> seeds = Seeds();
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const std::vector<std::uint8_t> bytes = seeds[i].Build();
        std::ofstream out(folder / ("seed" + std::to_string(i)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) return 1;
    }
    return 0;
}
