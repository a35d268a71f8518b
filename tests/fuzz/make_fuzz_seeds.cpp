// Writes the fuzzer's seed corpus: small packages from the test builder.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/package_builder.h"

using maplens::testing::PackageBuilder;
using maplens::testing::TextureKind;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
        return 2;
    }
    std::vector<PackageBuilder> seeds(8);
    seeds[0].Summary("DM-Seed", "Author", "XGame.xDeathMatch");
    seeds[1].Summary("CTF-Seed", "A", "xgame.Foo").Fill(100).Texture(TextureKind::Dxt1);
    seeds[2].Fill(10).Texture(TextureKind::Blocks16);
    seeds[3].MarkerRun(0x11).Fill(30).MarkerRun().String("T").Fill(4);
    seeds[4].Fill(5).Texture(TextureKind::Dxt1, nullptr, 1).Fill(20).Texture(TextureKind::Dxt1);
    seeds[5].MarkerRun().String("Title").Bytes({1, 2, 3}).String("Me").String("Freeze.Tag  ");
    seeds[6].Fill(3).Texture(TextureKind::Rgba32, nullptr, 2);
    for (int i = 0; i < 40; ++i) seeds[7].Bytes({0x01, 0x40, 0x80, 0x08});
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(i);
        std::ofstream out(path, std::ios::binary);
        out.put(static_cast<char>(i));  // the file-name selector byte
        out.write(reinterpret_cast<const char*>(seeds[i].bytes().data()),
                  static_cast<std::streamsize>(seeds[i].size()));
        if (!out) return 1;
    }
    return 0;
}
