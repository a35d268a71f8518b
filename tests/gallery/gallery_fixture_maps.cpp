// gallery_fixture_maps FOLDER: the maps the browser test of the gallery opens: the sample maps
// (one, two, three and no screenshots, four game types), a second DeathMatch map whose game
// type is spelled in lower case, and the hostile map whose texts and file name hold markup and
// script.
#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "gallery/hostile_map.h"
#include "samples/sample_maps.h"

namespace {

bool WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gallery_fixture_maps FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder);
    using namespace maplens;
    for (const samples::SampleMap& map : samples::SampleMaps()) {
        if (!WriteBytes(folder / map.fileName, samples::SamplePackage(map))) return 1;
    }
    testing::PackageBuilder second;
    // Its game type in other letter case than the sample's: one entry of the filter.
    second.Tag().Fill(300).Summary("Rust Belt", "Ferro", "XGame.xdeathmatch").Fill(100);
    second.Texture(testing::TextureKind::Dxt1, nullptr, 10, 0x77).Fill(100);
    if (!WriteBytes(folder / "DM-RustBelt.ut2", second.Build())) return 1;
    if (!WriteBytes(folder / testing::kHostileFileName, testing::HostilePackage())) return 1;
    return 0;
}
