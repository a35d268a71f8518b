// A folder of packages of every kind for the cache command's tests, and a look at what a cache
// folder holds.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/package_builder.h"

namespace maplens::testing {

struct PackageKind {
    const char* prefix;  // the map names' prefix
    TextureKind kind;
    int packages;
    int screenshots;  // of the first package; the others count up from it, two at most more
};

// A few dozen packages of every kind: DXT1, 16-byte blocks, 4 bytes per pixel, none, and one map
// with dozens of screenshots, most of them beyond the ten of its screenshot set.
inline const std::vector<PackageKind> kPackageKinds = {
    {"DM-Plain", TextureKind::Dxt1, 16, 1},
    {"CTF-Blocks", TextureKind::Blocks16, 4, 1},
    {"BR-Pixels", TextureKind::Rgba32, 4, 1},
    {"DM-Many", TextureKind::Dxt1, 1, 30},
};

// Writes the packages of kPackageKinds (and one without screenshots) into `folder`; their paths,
// in the order written.
inline std::vector<std::string> WriteCachePackages(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::filesystem::path path = folder / (name + ".ut2");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        paths.push_back(path.string());
    };
    int seed = 1;
    for (const PackageKind& kind : kPackageKinds) {
        for (int p = 0; p < kind.packages; ++p) {
            const std::string name = std::string(kind.prefix) + std::to_string(p);
            PackageBuilder builder;
            builder.Fill(3000).Summary(name, "Someone").Fill(2000);
            const int screenshots = kind.screenshots + p % 3;
            for (int n = 0; n < screenshots; ++n) {
                builder.Texture(kind.kind, nullptr, 10, static_cast<std::uint8_t>(seed++))
                    .Fill(700);
            }
            write(name, builder.Build());
        }
    }
    write("DOM-Bare", PackageBuilder().Fill(100).Summary("Bare", "Nobody").Fill(4000).Build());
    return paths;
}

// Every file of `folder` with its bytes.
inline std::map<std::string, QByteArray> FolderContent(const std::filesystem::path& folder) {
    std::map<std::string, QByteArray> content;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        QFile file(QString::fromStdString(entry.path().string()));
        content[entry.path().filename().string()] =
            file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }
    return content;
}

}  // namespace maplens::testing
