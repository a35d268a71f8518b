/*
 * Checks that ExportScreenshotPngs turns the texture data a PackageScan points at into PNG files
 * numbered by their place in scan.offsets. Each test puts a scan together by hand from bytes, a
 * format and offsets into those bytes, exports it to a temporary folder, then looks at the files
 * or the error text. Where pixels are compared, Exported reads the PNG back and Expected decodes
 * the same bytes at the same offset, both as RGB888, so alpha takes no part.
 */
#include "cache/export.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <cstring>

#include "cache/test_images.h"
#include "support/package_builder.h"

namespace maplens {
namespace {

using ::maplens::testing::PackageBuilder;
using ::maplens::testing::PhotoLikeImage;
using ::maplens::testing::TextureKind;

// The expected picture, worked out apart from the code under test: libsquish for the blocks
// (DXT3 and DXT5 share their colour half), the byte order for 4 bytes a pixel.
QImage Expected(TextureFormat format, const std::uint8_t* top, int squishFlags = 0) {
    QImage image(512, 256, QImage::Format_RGB888);
    std::vector<std::uint8_t> rgba(512 * 256 * 4);
    if (format == TextureFormat::Rgba32) {
        // The stored bytes run blue, green, red, alpha, so 10 20 30 FF becomes 30 20 10 here. The
        // fourth byte stays 0, which does no harm: the copy below takes three bytes of each pixel.
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = top[i + 2], rgba[i + 1] = top[i + 1], rgba[i + 2] = top[i];
        }
    } else {
        // Zero leaves the choice to the format. The DXT5 test passes its own flag, as Blocks16
        // alone would pick DXT3.
        if (squishFlags == 0) {
            squishFlags = format == TextureFormat::Dxt1 ? squish::kDxt1 : squish::kDxt3;
        }
        squish::DecompressImage(rgba.data(), 512, 256, top, squishFlags);
    }
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 512; ++x) {
            const std::uint8_t* p = rgba.data() + (y * 512 + x) * 4;
            std::memcpy(image.scanLine(y) + x * 3, p, 3);
        }
    }
    return image;
}

QImage Exported(const QTemporaryDir& dir, const char* name) {
    return QImage(QDir(dir.path()).filePath(QLatin1String(name)), "PNG")
        .convertToFormat(QImage::Format_RGB888);
}

TEST(ExportScreenshotPngsTest, EachKindGivesItsTopLevels) {
    const struct {
        const char* name;
        TextureKind kind;
        TextureFormat format;
    } kinds[] = {{"DXT1", TextureKind::Dxt1, TextureFormat::Dxt1},
                 {"16-byte blocks", TextureKind::Blocks16, TextureFormat::Blocks16},
                 {"4 bytes a pixel", TextureKind::Rgba32, TextureFormat::Rgba32}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        std::size_t first = 0, second = 0;
        PackageScan scan;
        // The fill bytes 0x11 and 0x77 differ, so PNGs written in the wrong order or both from one
        // offset would not match.
        scan.data.Assign(PackageBuilder()
                             .Summary("Foo", "Someone")
                             .Texture(k.kind, &first, 10, 0x11)
                             .Texture(k.kind, &second, 10, 0x77)
                             .Build());
        scan.format = k.format;
        scan.offsets = {first, second};
        QTemporaryDir dir;
        std::string error;
        ASSERT_TRUE(ExportScreenshotPngs(scan, dir.path().toStdString(), "DM-Foo", &error));
        EXPECT_TRUE(error.empty());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"DM-Foo_0.png", "DM-Foo_1.png"}));
        EXPECT_EQ(Exported(dir, "DM-Foo_0.png"), Expected(k.format, scan.data.data() + first));
        EXPECT_EQ(Exported(dir, "DM-Foo_1.png"), Expected(k.format, scan.data.data() + second));
    }
}

TEST(ExportScreenshotPngsTest, Dxt5MadeBlocksKeepTheirColours) {
    RgbaImage source = PhotoLikeImage();
    // Alpha runs 3, 7, 11 up to 255 and starts again at 3, so the alpha halves of the blocks are
    // not uniform.
    for (std::size_t i = 3; i < source.pixels.size(); i += 4) source.pixels[i] = std::uint8_t(i);
    std::vector<std::uint8_t> bytes(64, 0x33);
    // The top level is 128 x 64 blocks of 16 bytes, 131072 in all, with filler on both sides of
    // it.
    bytes.resize(64 + 131072 + 100, 0x33);
    squish::CompressImage(source.pixels.data(), 512, 256, bytes.data() + 64, squish::kDxt5);
    PackageScan scan;
    scan.data.Assign(bytes);
    scan.format = TextureFormat::Blocks16;
    scan.offsets = {64};
    QTemporaryDir dir;
    ASSERT_TRUE(ExportScreenshotPngs(scan, dir.path().toStdString(), "CTF-Bar", nullptr));
    EXPECT_EQ(Exported(dir, "CTF-Bar_0.png"),
              Expected(TextureFormat::Blocks16, scan.data.data() + 64, squish::kDxt5));
}

TEST(ExportScreenshotPngsTest, ReportsTheFirstFailureAndWritesTheRest) {
    std::size_t top = 0;
    PackageScan scan;
    scan.data.Assign(PackageBuilder().Texture(TextureKind::Dxt1, &top).Build());
    // A DXT1 top level takes 8192 blocks of 8 bytes, 65536 in all, so an offset of size - 65535
    // leaves it one byte short.
    scan.format = TextureFormat::Dxt1;
    // The second entry's top level runs past the end of the data.
    scan.offsets = {top, scan.data.size() - 65535, top};
    QTemporaryDir dir;
    std::string error;
    // The failed entry leaves a gap in the numbers: the third offset is still written as
    // DM-Foo_2.png.
    EXPECT_FALSE(ExportScreenshotPngs(scan, dir.path().toStdString(), "DM-Foo", &error));
    EXPECT_NE(error.find("DM-Foo_1.png"), std::string::npos) << error;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"DM-Foo_0.png", "DM-Foo_2.png"}));

    error.clear();
    scan.offsets = {top};
    // The export does not make a missing folder; it reports the failure.
    EXPECT_FALSE(
        ExportScreenshotPngs(scan, (dir.path() + "/missing").toStdString(), "DM-Foo", &error));
    EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;

    scan.format = TextureFormat::None;  // nothing found: nothing to write, nothing failed
    scan.offsets.clear();
    EXPECT_TRUE(ExportScreenshotPngs(scan, dir.path().toStdString(), "DM-Foo", &error));
}

}  // namespace
}  // namespace maplens
