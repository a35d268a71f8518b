// The skin bitmaps: every one is built into the program, has its exact size and is stored as
// an uncompressed 24-bit BMP; and the generator reproduces the committed files byte for byte.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdint>

#include "gtest/gtest.h"

namespace {

struct SkinBitmap {
    const char* file;
    int width;
    int height;
};

// The one list behind both tests. A bitmap added to the skin needs a row here, or the folder
// listings in the generator test no longer match. The order is free, since SkinFileNames sorts.
constexpr SkinBitmap kSkin[] = {
    {"background.bmp", 550, 460},    {"icon.bmp", 32, 32},
    {"about.bmp", 390, 277},         {"options.bmp", 217, 273},
    {"folder_panel.bmp", 254, 390},  {"startup.bmp", 512, 256},
    {"separator.bmp", 185, 3},       {"exit_normal.bmp", 77, 27},
    {"exit_hover.bmp", 77, 27},      {"play_normal.bmp", 77, 27},
    {"play_hover.bmp", 77, 27},      {"config_normal.bmp", 77, 27},
    {"config_hover.bmp", 77, 27},    {"delall_normal.bmp", 77, 27},
    {"delall_hover.bmp", 77, 27},    {"refresh_normal.bmp", 77, 27},
    {"refresh_hover.bmp", 77, 27},   {"about_normal.bmp", 77, 27},
    {"about_hover.bmp", 77, 27},     {"deldds_normal.bmp", 77, 27},
    {"deldds_hover.bmp", 77, 27},    {"arrow_down_grey.bmp", 24, 24},
    {"arrow_up_grey.bmp", 24, 24},   {"arrow_down_yellow.bmp", 24, 24},
    {"arrow_up_yellow.bmp", 24, 24}, {"thumb.bmp", 24, 4},
    {"row_bar.bmp", 236, 6},
};

// BITMAPFILEHEADER (14 bytes) followed by BITMAPINFOHEADER; offsets into the file.
constexpr int kPixelDataOffset = 10;
// The second header starts at 14 with its own 4-byte size, so the width is at 18 and the height at
// 22. The two headers take 14 + 40 = 54 bytes.
constexpr int kWidthOffset = 18;
constexpr int kHeightOffset = 22;
constexpr int kBitsPerPixelOffset = 28;
constexpr int kCompressionOffset = 30;
constexpr int kHeadersSize = 54;

// Goes from the last byte to the first, so the highest one is shifted furthest: 26 02 in hex gives
// 0x0226, which is 550. The cast to uint8_t keeps bytes from 0x80 up from being extended with
// their sign. The caller makes sure the range lies within the data.
uint32_t ReadLe(const QByteArray& bytes, int offset, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | static_cast<uint8_t>(bytes[offset + i]);
    }
    return value;
}

// A file that cannot be opened gives an empty array, so callers check the size before they rely on
// the contents.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sorted to match the order of QDir::Name in the listings it is compared with.
QStringList SkinFileNames() {
    QStringList names;
    for (const SkinBitmap& bitmap : kSkin) names << bitmap.file;
    names.sort();
    return names;
}

TEST(SkinTest, EveryBitmapIsAnUncompressed24BitBmpOfItsSize) {
    for (const SkinBitmap& bitmap : kSkin) {
        SCOPED_TRACE(bitmap.file);
        const QString path = QStringLiteral(":/skin/") + bitmap.file;
        const QByteArray bytes = ReadAll(path);
        // Ends the test before the header fields are read from an array too short to hold them.
        ASSERT_GE(bytes.size(), kHeadersSize) << "missing from the resources";

        EXPECT_TRUE(bytes.startsWith("BM"));
        EXPECT_EQ(ReadLe(bytes, kBitsPerPixelOffset, 2), 24u);
        EXPECT_EQ(ReadLe(bytes, kCompressionOffset, 4), 0u);  // BI_RGB
        EXPECT_EQ(static_cast<int32_t>(ReadLe(bytes, kWidthOffset, 4)), bitmap.width);
        // Rows bottom-up (positive height) or top-down (negative).
        const int32_t height = static_cast<int32_t>(ReadLe(bytes, kHeightOffset, 4));
        EXPECT_EQ(height < 0 ? -height : height, bitmap.height);
        // Uncompressed rows of 3 bytes a pixel, padded to 4 bytes, fill the rest of the file.
        const qsizetype stride = (bitmap.width * 3 + 3) / 4 * 4;
        EXPECT_EQ(bytes.size(), ReadLe(bytes, kPixelDataOffset, 4) + stride * bitmap.height);

        // Qt's own reader has to accept the file too, not just the header checks above.
        const QImage image(path);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(bitmap.width, bitmap.height));
    }
}

TEST(SkinTest, GeneratorReproducesTheCommittedFiles) {
    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    QProcess generator;
    generator.start(MAPLENS_SKIN_GENERATOR, {output.path()});
    // Waits up to two minutes; a generator that could not be started fails here as well.
    ASSERT_TRUE(generator.waitForFinished(120000));
    // The exit code means something only after a normal exit, so this is checked first.
    ASSERT_EQ(generator.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();

    // Exactly the skin's files, in the output and in the committed folder.
    const QStringList bmpFilter{QStringLiteral("*.bmp")};
    // Comparing whole listings also catches a bitmap that is generated or committed but not in
    // kSkin.
    EXPECT_EQ(QDir(output.path()).entryList(bmpFilter, QDir::Files, QDir::Name), SkinFileNames());
    EXPECT_EQ(QDir(MAPLENS_SKIN_DIR).entryList(bmpFilter, QDir::Files, QDir::Name),
              SkinFileNames());

    for (const SkinBitmap& bitmap : kSkin) {
        SCOPED_TRACE(bitmap.file);
        const QByteArray generated = ReadAll(QDir(output.path()).filePath(bitmap.file));
        const QByteArray committed = ReadAll(QDir(MAPLENS_SKIN_DIR).filePath(bitmap.file));
        // Two files that could not be read would both be empty and compare as equal.
        ASSERT_FALSE(generated.isEmpty());
        EXPECT_TRUE(generated == committed) << "regenerate assets/skin with maplens-skin-gen";
        // What the program ships is the committed file.
        EXPECT_TRUE(ReadAll(QStringLiteral(":/skin/") + bitmap.file) == committed);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Created before the tests run and alive until they end, for the Qt classes they use.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
