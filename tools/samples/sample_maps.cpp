/*
 * Turns a fixed table of maps into package files on disk. For each map, WriteSampleMaps() asks
 * SamplePackage() for the bytes, which draws the screenshots, encodes each as a chain of shrinking
 * levels in the map's pixel layout, and strings tag, summary, textures and padding together
 * through a PackageBuilder. The output depends only on the table and the requested size, with no
 * clock or random source involved.
 */
#include "samples/sample_maps.h"

#include <squish.h>

#include <QDir>
#include <QFile>
#include <string>

#include "package_builder/package_builder.h"

namespace maplens::samples {
namespace {

using ::maplens::testing::PackageBuilder;
using ::maplens::testing::TextureKind;

constexpr int kLevels = 10;  // 512x256 down to 1x1

// The pixel bytes of every level of `picture` in the package's layout of `kind`.
std::vector<std::vector<std::uint8_t>> Levels(const RgbaImage& picture, TextureKind kind) {
    std::vector<std::vector<std::uint8_t>> levels;
    RgbaImage level = picture;
    for (int i = 0; i < kLevels; ++i) {
        // Each level is made from the one before it, not from the full picture, so the levels have
        // to be produced in this order.
        if (i > 0) level = HalveImage(level);
        std::vector<std::uint8_t> bytes;
        switch (kind) {
            case TextureKind::Dxt1:
                EncodeDxt1Level(level, ColourFit::Cluster, bytes);
                break;
            case TextureKind::Blocks16:
                // squish writes through a bare pointer and does not grow the buffer, so it must
                // have its full size first.
                bytes.resize(testing::LevelSize(kind, level.width, level.height));
                squish::CompressImage(level.pixels.data(), int(level.width), int(level.height),
                                      bytes.data(), squish::kDxt3 | squish::kColourClusterFit);
                break;
            case TextureKind::Rgba32:
                // Blue, green, red, alpha.
                bytes.resize(level.pixels.size());
                // The picture holds red, green, blue, alpha; red and blue change places, and alpha
                // is written as opaque whatever the picture says.
                for (std::size_t p = 0; p < level.pixels.size(); p += 4) {
                    bytes[p + 0] = level.pixels[p + 2];
                    bytes[p + 1] = level.pixels[p + 1];
                    bytes[p + 2] = level.pixels[p + 0];
                    bytes[p + 3] = 255;
                }
                break;
        }
        levels.push_back(std::move(bytes));
    }
    return levels;
}

// `count` bytes that vary as a package's do, none of them part of a signature (0x80 to 0xBF).
void Filler(PackageBuilder& package, std::size_t count) {
    std::string bytes(count, '\0');
    // Seeded with the package's size so far, so runs at different places start differently while
    // the same package comes out the same each time.
    std::uint32_t state = static_cast<std::uint32_t>(package.size());
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        // Six bits from the upper half of the state, where this kind of generator varies better
        // than in its low bits, with the top bit set: 0x05 becomes 0x85.
        byte = static_cast<char>(0x80 | ((state >> 16) & 0x3F));
    }
    package.Bytes(bytes);
}

// TextureFormat::None ends in the default too, but a map without screenshots never gets to ask.
TextureKind KindOf(TextureFormat format) {
    switch (format) {
        case TextureFormat::Blocks16:
            return TextureKind::Blocks16;
        case TextureFormat::Rgba32:
            return TextureKind::Rgba32;
        default:
            return TextureKind::Dxt1;
    }
}

}  // namespace

const std::vector<SampleMap>& SampleMaps() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<SampleMap> maps = {
        {"DM-Sunset.ut2", "Sunset Ridge", "Map Lens samples", "XGame.xDeathMatch",
         TextureFormat::Dxt1, 1},
        {"CTF-Glacier.ut2", "Glacier Run", "Map Lens samples", "XGame.xCTFGame",
         TextureFormat::Blocks16, 2},
        {"BR-Nebula.ut2", "Nebula Station", "Map Lens samples", "XGame.xBombingRun",
         TextureFormat::Rgba32, 3},
        {"DOM-Quarry.ut2", "Quarry", "Map Lens samples", "XGame.xDoubleDom", TextureFormat::None,
         0},
    };
    return maps;
}

std::vector<std::uint8_t> SamplePackage(const SampleMap& map, std::size_t size) {
    std::vector<std::vector<std::vector<std::uint8_t>>> screenshots;
    std::size_t screenshotBytes = 0;
    for (int i = 0; i < map.screenshots; ++i) {
        screenshots.push_back(Levels(SamplePicture(map, i), KindOf(map.kind)));
        // The 20 is an allowance per level for what surrounds the pixels. It need not be exact,
        // since the last filler is measured against the real size.
        for (const auto& level : screenshots.back()) screenshotBytes += level.size() + 20;
    }
    // A real package's other objects stand around the screenshots: a third of the filler
    // before them, the rest shared out after each and at the end.
    constexpr std::size_t kSmallPackage = 2000 + 3000 + 5000;
    // Compared before subtracting because the sizes are unsigned: a small or zero `size` would
    // otherwise wrap round to a huge filler.
    const std::size_t filler =
        size > kSmallPackage + screenshotBytes ? size - kSmallPackage - screenshotBytes : 0;
    // With 3,000,000 bytes of filler and three screenshots, 1,000,000 go in front and 500,000
    // after each, which leaves about 500,000 for the end. The added 1 is that last share, and it
    // keeps the divisor above zero without screenshots.
    const std::size_t after = filler / 3 * 2 / (screenshots.size() + 1);

    PackageBuilder package;
    // The package's tag, then its header and name table before the summary; filler here.
    package.Tag()
        .Fill(2000 - kPackageTag.size())
        .Summary(map.title, map.author, map.gameTypeRef)
        .Fill(3000);
    Filler(package, filler / 3);
    for (const auto& levels : screenshots) {
        package.Texture(KindOf(map.kind), levels).Fill(1500);
        Filler(package, after);
    }
    package.Fill(5000);
    // Tops up to exactly the size asked for, absorbing rounding and the padding not counted above.
    // A package already larger stays as it is.
    if (size > package.size()) Filler(package, size - package.size());
    return package.Build();
}

QStringList WriteSampleMaps(const QString& folder, QString* error) {
    QStringList written;
    if (!QDir().mkpath(folder)) {
        if (error != nullptr) *error = QStringLiteral("cannot create the folder ") + folder;
        return {};
    }
    for (const SampleMap& map : SampleMaps()) {
        const std::vector<std::uint8_t> bytes = SamplePackage(map);
        const QString name = QString::fromLatin1(map.fileName);
        QFile file(QDir(folder).filePath(name));
        // A full disk may show only when buffered data is flushed, so open, byte count and flush
        // must all succeed before the name counts as written.
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) !=
                qint64(bytes.size()) ||
            !file.flush()) {
            // Leaves no half-written package behind. Maps finished earlier in the loop stay in the
            // folder, although the returned list is empty.
            file.remove();
            if (error != nullptr) *error = name + QStringLiteral(": cannot be written");
            return {};
        }
        written.append(name);
    }
    return written;
}

}  // namespace maplens::samples
