// Writes the seed corpus of the package table reader's target under FOLDER/fuzz_package_tables:
// maps and packages with real tables from the test builder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/package_builder.h"

namespace {

using maplens::testing::TableBuilder;

std::vector<TableBuilder> Seeds() {
    std::vector<TableBuilder> seeds;
    seeds.emplace_back(119);  // a map needing textures, meshes and sounds
    seeds.back().ExportObject("myLevel", "Level");
    seeds.back().ImportObject("AntalusTextures.Floor.Tile01", "Texture");
    seeds.back().ImportObject("AntalusTextures.Wall", "Shader");
    seeds.back().ImportObject("Rocks.Big.Boulder", "StaticMesh");
    seeds.back().ImportObject("Boom.Big", "Sound");
    seeds.emplace_back(119);  // the package it needs
    seeds.back().ExportObject("Floor.Tile01", "Texture");
    seeds.back().ExportObject("Wall", "Shader");
    seeds.emplace_back(128);  // a newer map
    seeds.back().ExportObject("myLevel", "Level");
    seeds.back().ImportObject("Core.Object", "Class", "Core");
    seeds.emplace_back(61);  // names without their length
    seeds.back().ImportObject("OldTextures.Wall", "Texture");
    seeds.back().ExportObject("Group.Thing", "Texture");
    seeds.emplace_back(119);  // name indices of two bytes
    for (int i = 0; i < 80; ++i) seeds.back().Name("Name" + std::to_string(i));
    seeds.back().ImportObject("Name79.Name70", "Texture");
    seeds.back().ExportObject("Name75.Name76", "Sound");
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "fuzz_package_tables";
    std::filesystem::create_directories(folder);
    const std::vector<TableBuilder> seeds = Seeds();
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const std::vector<std::uint8_t> bytes = seeds[i].Build();
        std::ofstream out(folder / ("seed" + std::to_string(i)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) return 1;
    }
    return 0;
}
