// maplens-scan thumbnail: the first screenshot of a package as a PNG that fits SIZE x SIZE, its
// pixels those of our decoder; nothing written and one line on stderr when there is nothing to
// show or the output cannot be written.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cache/atomic_file.h"
#include "cache/export.h"
#include "cli/commands.h"
#include "cli/tool_run.h"
#include "package/package_scan.h"
#include "samples/sample_maps.h"
#include "support/package_builder.h"

namespace maplens {
namespace {

using ::maplens::testing::PackageBuilder;
using ::maplens::testing::RunTool;
using ::maplens::testing::TextureKind;
using ::maplens::testing::ToolRun;

// The screenshot as our decoder gives it.
QImage Decoded(const PackageScan& scan, std::size_t n) {
    RgbaImage pixels;
    if (!DecodeScreenshot(scan, scan.offsets.at(n), pixels)) return QImage();
    return QImage(pixels.pixels.data(), int(pixels.width), int(pixels.height),
                  qsizetype(pixels.width) * 4, QImage::Format_RGBA8888)
        .convertToFormat(QImage::Format_RGB888);
}

// The largest difference of one colour component between `image` and the mean of the
// `factor` x `factor` block of `full` that each of its pixels stands for.
int LargestBoxDifference(const QImage& image, const QImage& full, int factor) {
    int largest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            int sum[3] = {0, 0, 0};
            for (int dy = 0; dy < factor; ++dy) {
                for (int dx = 0; dx < factor; ++dx) {
                    const QRgb p = full.pixel(x * factor + dx, y * factor + dy);
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                }
            }
            const QRgb p = image.pixel(x, y);
            const int got[3] = {qRed(p), qGreen(p), qBlue(p)};
            for (int c = 0; c < 3; ++c) {
                const int mean = (sum[c] + factor * factor / 2) / (factor * factor);
                largest = std::max(largest, std::abs(got[c] - mean));
            }
        }
    }
    return largest;
}

using ThumbnailTest = ::maplens::testing::ToolFolderTest;

TEST_F(ThumbnailTest, ThePixelsOfTheFirstScreenshotOfEachKind) {
    // The sample maps: one screenshot in DXT1, two in 16-byte blocks, three of 4 bytes a pixel.
    for (const samples::SampleMap& map : samples::SampleMaps()) {
        if (map.screenshots == 0) continue;
        SCOPED_TRACE(map.fileName);
        const std::string package = Write(map.fileName, samples::SamplePackage(map));
        PackageScan scan;
        ASSERT_TRUE(ScanPackage(package, scan));
        const QImage first = Decoded(scan, 0);
        ASSERT_FALSE(first.isNull());

        // At full size, exactly the decoded picture.
        ASSERT_EQ(RunTool("thumbnail -s 512 " + package + " " + Path("full.png")).status, 0);
        const QImage full(QString::fromStdString(Path("full.png")));
        ASSERT_EQ(full.size(), QSize(512, 256));
        EXPECT_EQ(full.convertToFormat(QImage::Format_RGB888), first);

        // Scaled down two and four times (256 is what file managers ask for), each pixel the
        // mean of the block it stands for.
        for (const int factor : {2, 4}) {
            SCOPED_TRACE(factor);
            const ToolRun run = RunTool("thumbnail -s " + std::to_string(512 / factor) + " " +
                                        package + " " + Path("small.png"));
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.output + run.errors, "");
            const QImage small(QString::fromStdString(Path("small.png")));
            ASSERT_EQ(small.size(), QSize(512 / factor, 256 / factor));
            EXPECT_LE(LargestBoxDifference(small, first, factor), 2);
            // Not the second screenshot's.
            if (map.screenshots > 1) {
                EXPECT_GT(LargestBoxDifference(small, Decoded(scan, 1), factor), 16);
            }
        }
    }
}

TEST_F(ThumbnailTest, SizesKeepTheShapeAndNeverEnlarge) {
    const std::string package =
        Write("DM-One.ut2",
              PackageBuilder().Summary("DM-One", "Me").Fill(10).Texture(TextureKind::Dxt1).Build());
    struct Row {
        const char* size;
        QSize expected;
    };
    const Row rows[] = {
        {"1", {1, 1}},  // at least one row
        {"2", {2, 1}},       {"99", {99, 49}},    {"128", {128, 64}},   {"256", {256, 128}},
        {"511", {511, 255}}, {"512", {512, 256}}, {"1024", {512, 256}},  // the screenshot's own
                                                                         // size at most
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        const std::string output = Path(std::string("size-") + row.size + ".png");
        ASSERT_EQ(
            RunTool(std::string("thumbnail -s ") + row.size + " " + package + " " + output).status,
            0);
        EXPECT_EQ(QImage(QString::fromStdString(output)).size(), row.expected);
    }
}

TEST_F(ThumbnailTest, NothingToShowWritesNothingAndSaysWhyInOneLine) {
    const std::string bare =
        Write("DOM-Bare.ut2", PackageBuilder().Tag().Summary("DOM-Bare", "Me").Build());
    const std::string empty = Write("DM-Empty.ut2", {});
    struct Row {
        const char* why;
        std::string input;
        const char* message;
    };
    const Row rows[] = {
        {"no screenshot", bare, "the package holds no screenshot"},
        {"missing", Path("DM-Gone.ut2"), "the package does not exist"},
        {"empty file", empty, ""},
        {"a folder", folder_.string(), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const std::string output = Path("out.png");
        const ToolRun run = RunTool("thumbnail -s 128 " + row.input + " " + output);
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(std::filesystem::exists(output));
        // One line, naming the package.
        EXPECT_EQ(run.output, "");
        ASSERT_FALSE(run.errors.empty());
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
        EXPECT_EQ(run.errors.rfind("maplens-scan: " + row.input + ": ", 0), 0u) << run.errors;
        EXPECT_NE(run.errors.find(row.message), std::string::npos) << run.errors;
    }
    // Nothing left in the folder but the inputs.
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        EXPECT_NE(entry.path().extension(), ".png") << entry.path();
    }
}

TEST_F(ThumbnailTest, AFailedRunLeavesAnEarlierOutputAsItWas) {
    const std::string bare = Write("DOM-Bare.ut2", PackageBuilder().Summary("Bare", "").Build());
    const std::string output = Write("old.png", {'o', 'l', 'd'});
    EXPECT_EQ(RunTool("thumbnail -s 128 " + bare + " " + output).status, 1);
    std::ifstream file(output, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "old");
}

TEST_F(ThumbnailTest, AnOutputThatCannotBeWrittenWhole) {
    const std::string package =
        Write("DM-One.ut2",
              PackageBuilder().Summary("DM-One", "Me").Fill(10).Texture(TextureKind::Dxt1).Build());

    // A folder that does not exist.
    const std::string nowhere = Path("missing/out.png");
    const ToolRun run = RunTool("thumbnail -s 64 " + package + " " + nowhere);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "maplens-scan: " + nowhere + ": cannot be written\n");

    // A disk that fills up after a few bytes, and one whose flush fails.
    for (const WriteFault fault : {WriteFault{7, false}, WriteFault{-1, true}}) {
        SCOPED_TRACE(fault.flushFails ? "flush" : "write");
        std::vector<std::string> lines;
        const ScopedWriteFault full([&](const QString&) { return fault; });
        EXPECT_EQ(cli::Thumbnail(64, package, Path("full.png"),
                                 [&](const std::string& line) { lines.push_back(line); }),
                  1);
        EXPECT_EQ(lines, std::vector<std::string>(
                             {"maplens-scan: " + Path("full.png") + ": cannot be written"}));
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            // Neither the file nor a temporary file of it is left.
            EXPECT_EQ(entry.path().filename().string().rfind("full.png", 0), std::string::npos)
                << entry.path();
        }
    }
}

// A thumbnail service makes the output file and reads it through its own handle afterwards.
TEST_F(ThumbnailTest, AnEmptyOutputIsFilledInPlace) {
    const std::string package =
        Write("DM-One.ut2",
              PackageBuilder().Summary("DM-One", "Me").Fill(10).Texture(TextureKind::Dxt1).Build());
    const std::string output = Write("service-XXXXXX.png", {});
    QFile handle(QString::fromStdString(output));
    ASSERT_TRUE(handle.open(QIODevice::ReadOnly));

    ASSERT_EQ(RunTool("thumbnail -s 128 " + package + " " + output).status, 0);
    QImage read;
    ASSERT_TRUE(read.loadFromData(handle.readAll(), "png"));
    EXPECT_EQ(read.size(), QSize(128, 64));
    EXPECT_EQ(read, QImage(QString::fromStdString(output)));

    // A write that fails leaves the file as it was made: empty.
    for (const WriteFault fault : {WriteFault{7, false}, WriteFault{-1, true}}) {
        SCOPED_TRACE(fault.flushFails ? "flush" : "write");
        const std::string empty = Write("empty.png", {});
        std::vector<std::string> lines;
        const ScopedWriteFault full([&](const QString&) { return fault; });
        EXPECT_EQ(cli::Thumbnail(64, package, empty,
                                 [&](const std::string& line) { lines.push_back(line); }),
                  1);
        EXPECT_EQ(lines.size(), 1u);
        EXPECT_TRUE(std::filesystem::exists(empty));
        EXPECT_EQ(std::filesystem::file_size(empty), 0u);
    }
}

TEST(ScreenshotThumbnailTest, DataCutShortOrNoSizeGiveNoPicture) {
    std::size_t top = 0;
    PackageBuilder b;
    b.Fill(10).Texture(TextureKind::Dxt1, &top);
    PackageScan scan;
    scan.data.Assign(b.bytes());
    scan.format = TextureFormat::Dxt1;
    scan.offsets = {top};
    EXPECT_EQ(ScreenshotThumbnail(scan, 64).size(), QSize(64, 32));
    EXPECT_TRUE(ScreenshotThumbnail(scan, 0).isNull());
    EXPECT_TRUE(ScreenshotThumbnail(scan, -5).isNull());

    // The top level needs 65536 bytes from its offset.
    scan.offsets = {scan.data.size() - 65535};
    EXPECT_TRUE(ScreenshotThumbnail(scan, 64).isNull());
    scan.offsets = {};
    EXPECT_TRUE(ScreenshotThumbnail(scan, 64).isNull());
}

TEST(ThumbnailUsageTest, SizeMustBeAPositiveWholeNumber) {
    for (const char* arguments :
         {"thumbnail", "thumbnail -s 128 in.ut2", "thumbnail -s 0 in.ut2 out.png",
          "thumbnail -s -4 in.ut2 out.png", "thumbnail -s 12x in.ut2 out.png",
          "thumbnail -s '' in.ut2 out.png", "thumbnail -s 99999999999 in.ut2 out.png",
          "thumbnail --size 128 in.ut2 out.png", "thumbnail -s 128 in.ut2 out.png extra"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(RunTool(arguments).status, 2);
    }
    EXPECT_NE(RunTool("--help").output.find("maplens-scan thumbnail -s SIZE INPUT OUTPUT"),
              std::string::npos);
}

}  // namespace
}  // namespace maplens
