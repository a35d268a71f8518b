/*
 * Writes the sample map packages to a temporary folder and reads them back with ScanPackage, so
 * that the writer and the scanner are checked against each other. Each screenshot found by the
 * scan is decoded by TopLevel and compared with the picture it was drawn from, then with the other
 * screenshots. Two shorter tests check the leading bytes of packages built in memory and the error
 * for a folder that cannot be created.
 */
#include "samples/sample_maps.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>

#include "cache/block_codec.h"
#include "cache/dds_format.h"
#include "cache/test_images.h"

namespace maplens::samples {
namespace {

using ::maplens::testing::Psnr;

// The top level of screenshot `n` of a scanned sample package, decoded.
RgbaImage TopLevel(const PackageScan& scan, std::size_t n) {
    RgbaImage image;
    // Runs from the screenshot's offset to the end of the package, not just to the end of the
    // level; the decoder takes what 512 by 256 pixels need.
    const auto rest = scan.data.bytes().subspan(scan.offsets[n]);
    switch (scan.format) {
        case TextureFormat::Dxt1:
            DecodeLevel(BlockFormat::Dxt1, rest, 512, 256, image);
            break;
        // Blocks16 is decoded as DXT3 here, so a sample in another format with 16-byte blocks
        // would need its own case.
        case TextureFormat::Blocks16:
            DecodeLevel(BlockFormat::Dxt3, rest, 512, 256, image);
            break;
        // Meant for Rgba32 with four bytes a pixel. A package of format None has no offsets, so it
        // does not get here.
        default:
            image.Resize(512, 256);
            for (std::size_t p = 0; p < image.pixels.size(); p += 4) {
                image.pixels[p + 0] = rest[p + 2];  // blue, green, red, alpha in the package
                image.pixels[p + 1] = rest[p + 1];
                image.pixels[p + 2] = rest[p + 0];
                image.pixels[p + 3] = rest[p + 3];
            }
    }
    return image;
}

TEST(SampleMapsTest, PackagesScanToTheirKindCountAndSummary) {
    QTemporaryDir dir;
    QString error;
    const QStringList written = WriteSampleMaps(dir.path(), &error);
    EXPECT_EQ(written,
              QStringList({"DM-Sunset.ut2", "CTF-Glacier.ut2", "BR-Nebula.ut2", "DOM-Quarry.ut2"}));

    struct Expected {
        TextureFormat kind;
        std::size_t screenshots;
        const char* title;
        const char* gameType;
    };
    // In the order of SampleMaps(), since the loop pairs the two by index.
    const Expected expected[] = {
        {TextureFormat::Dxt1, 1, "Sunset Ridge", "DeathMatch"},
        {TextureFormat::Blocks16, 2, "Glacier Run", "CTFGame"},
        {TextureFormat::Rgba32, 3, "Nebula Station", "BombingRun"},
        {TextureFormat::None, 0, "Quarry", "DoubleDom"},
    };
    ASSERT_EQ(SampleMaps().size(), std::size(expected));
    std::vector<RgbaImage> shown;
    for (std::size_t m = 0; m < SampleMaps().size(); ++m) {
        const SampleMap& map = SampleMaps()[m];
        SCOPED_TRACE(map.fileName);
        PackageScan scan;
        ScanPackage(QDir(dir.path()).filePath(map.fileName).toStdString(), scan);
        EXPECT_TRUE(scan.error.empty());
        EXPECT_EQ(scan.format, expected[m].kind);
        // Has to hold before the loop below uses the offsets.
        ASSERT_EQ(scan.offsets.size(), expected[m].screenshots);
        EXPECT_EQ(scan.summary.title, expected[m].title);
        EXPECT_EQ(scan.summary.author, "Map Lens samples");
        EXPECT_EQ(scan.summary.gameType, expected[m].gameType);
        for (std::size_t n = 0; n < scan.offsets.size(); ++n) {
            // The package holds the drawn picture (through the block encoding).
            const RgbaImage top = TopLevel(scan, n);
            // The block formats lose detail, so the pictures cannot be equal. Above 30 dB the root
            // mean square error is below about 8 of 255.
            EXPECT_GT(Psnr(top, SamplePicture(map, int(n))), 30.0) << "screenshot " << n;
            shown.push_back(top);
        }
    }
    // Six different pictures.
    ASSERT_EQ(shown.size(), 6u);
    for (std::size_t a = 0; a < shown.size(); ++a) {
        for (std::size_t b = a + 1; b < shown.size(); ++b) {
            EXPECT_LT(Psnr(shown[a], shown[b]), 20.0) << a << " and " << b;
        }
    }
}

// File managers tell map packages by these bytes.
TEST(SampleMapsTest, PackagesStartWithThePackageTag) {
    for (const SampleMap& map : SampleMaps()) {
        SCOPED_TRACE(map.fileName);
        const std::vector<std::uint8_t> bytes = SamplePackage(map);
        // std::equal reads as many bytes as the tag has, so a shorter package has to stop the test
        // here.
        ASSERT_GE(bytes.size(), kPackageTag.size());
        EXPECT_TRUE(std::equal(kPackageTag.begin(), kPackageTag.end(), bytes.begin()));
    }
}

TEST(SampleMapsTest, FolderThatCannotBeMadeIsReported) {
    QTemporaryDir dir;
    // A plain file stands where a folder is needed, so "file/maps" cannot be created.
    QFile blocker(QDir(dir.path()).filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    QString error;
    EXPECT_TRUE(WriteSampleMaps(QDir(dir.path()).filePath("file/maps"), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace maplens::samples
