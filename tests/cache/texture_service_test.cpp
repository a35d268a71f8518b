/*
 * Runs a TextureService against a temporary folder and judges it by its return values, the
 * rewritten names, the folder's listing and the pixels that come back. Most tests build a DDS, BMP
 * or raw dump in memory, put it in the folder, call the service and decode the result
 * independently of it. The fixture starts the codec first, because conversions fail before
 * InitDirect3D and after ReleaseDirect3D. Painting tests pass a picture held in memory that counts
 * refreshes, so the order of clearing, showing and painting can be observed.
 */
#include "cache/texture_service.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <cstring>
#include <random>

#include "cache/block_codec.h"
#include "cache/bmp_format.h"
#include "cache/dds_format.h"
#include "cache/preview_picture.h"
#include "cache/test_images.h"

namespace maplens {
namespace {

using ::maplens::testing::GradientImage;
using ::maplens::testing::PhotoLikeImage;
using ::maplens::testing::Psnr;
using ::maplens::testing::ReadFileBytes;
using ::maplens::testing::ToVector;
using ::maplens::testing::WriteFileBytes;

// Stands in for the on-screen picture. The service draws straight into `image`, which a test can
// prefill, swap for another format or size, and read back pixel by pixel; Refresh only counts, so
// a test can tell how often the service asked for a redraw.
class FakePicture : public PreviewPicture {
  public:
    QImage& BackingImage() override { return image; }
    QColor BackgroundColor() const override { return Qt::black; }
    void Refresh() override { ++refreshes; }
    void SetPersistentDrawing(bool on) override { persistent = on; }
    bool PersistentDrawing() const override { return persistent; }

    QImage image{512, 256, QImage::Format_RGB32};
    int refreshes = 0;
    bool persistent = true;
};

// A cached DXT1 screenshot of `image`: the cache's header, then the whole chain.
QByteArray Dxt1DdsFile(const RgbaImage& image) {
    // The full mip count goes into the header, so the file must also have the full length. Only
    // the top level is really encoded and the smaller levels are zero bytes: at 512x256 that is
    // 65536 encoded bytes and 21864 of padding, 87400 in all.
    const auto header = MakeDdsHeader(BlockFormat::Dxt1, image.width, image.height,
                                      FullMipCount(image.width, image.height), true);
    std::vector<std::uint8_t> blocks;
    EncodeDxt1Level(image, ColourFit::Range, blocks);
    QByteArray file(reinterpret_cast<const char*>(header.data()), header.size());
    file.append(reinterpret_cast<const char*>(blocks.data()), blocks.size());
    file.append(QByteArray(int(MipChainBytes(BlockFormat::Dxt1, image.width, image.height,
                                             FullMipCount(image.width, image.height)) -
                               blocks.size()),
                           '\0'));
    return file;
}

QByteArray BitmapFile(const RgbaImage& image) {
    const std::vector<std::uint8_t> bytes = EncodeBmp24(image);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The pixels are never set, since only the container matters: the file is a valid picture that Qt
// can read, but neither a DDS nor a bitmap.
QByteArray PngFile() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage(8, 8, QImage::Format_RGB32).save(&buffer, "PNG");
    return bytes;
}

// Gives an empty image when the header or top level cannot be read, so a comparison with a real
// picture's pixels then fails instead of passing by accident.
RgbaImage DecodeDdsFile(const QByteArray& bytes) {
    const std::vector<std::uint8_t> file = ToVector(bytes);
    DdsTopLevel top;
    RgbaImage image;
    if (ReadDdsTopLevel(file, &top) == DdsError::None) {
        DecodeLevel(top.format, top.blocks, top.width, top.height, image);
    }
    return image;
}

// Converts to R, G, B, A byte order first, which is the layout of RgbaImage, then copies by scan
// line so that the result does not depend on QImage's row stride.
RgbaImage FromQImage(const QImage& source) {
    const QImage rgba = source.convertToFormat(QImage::Format_RGBA8888);
    RgbaImage image;
    image.Resize(rgba.width(), rgba.height());
    for (int y = 0; y < rgba.height(); ++y) {
        std::memcpy(image.pixels.data() + std::size_t(y) * rgba.width() * 4, rgba.constScanLine(y),
                    std::size_t(rgba.width()) * 4);
    }
    return image;
}

// Each test gets its own fixture object, hence its own empty folder and a service whose codec is
// already started. If SetUp fails its assertion, the test body is skipped.
class TextureServiceTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(service_.InitDirect3D()); }

    QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
    // Hidden files are listed too, so a temporary file left behind under a dotted name would break
    // the exact comparisons. Sorting is case-sensitive: "DM-Foo_0.BMP" comes before
    // "DM-Foo_0.dds", and both before "dm-foo_0.bmp".
    QStringList Files() const {
        return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // A failed assertion here leaves only Put, not the calling test, which goes on and fails at
    // its later checks.
    void Put(const QString& name, const QByteArray& bytes) {
        ASSERT_TRUE(WriteFileBytes(Path(name), bytes));
    }

    // Must stay declared before service_, whose initializer reads its path. Destruction runs in
    // reverse, so the service is gone before the folder is deleted.
    QTemporaryDir dir_;
    TextureService service_{CacheFolder(dir_.path())};
};

TEST_F(TextureServiceTest, DdsToBmpWritesUpperCaseBitmapOfTheTopLevel) {
    const QByteArray dds = Dxt1DdsFile(PhotoLikeImage());
    Put("DM-Foo_0.dds", dds);

    QString name = QStringLiteral("DM-Foo_0.dds");
    EXPECT_TRUE(service_.DdsToBmp(name));
    // The name is an in-out argument: the bare file name went in, and the full path of the file
    // found comes out.
    EXPECT_EQ(name, Path("DM-Foo_0.dds"));
    EXPECT_EQ(Files(), QStringList({"DM-Foo_0.BMP", "DM-Foo_0.dds"}));

    const QByteArray bitmap = ReadFileBytes(Path("DM-Foo_0.BMP"));
    ASSERT_GE(bitmap.size(), 54);
    EXPECT_EQ(bitmap.left(2), QByteArray("BM"));
    EXPECT_EQ(std::uint8_t(bitmap[28]), 24);  // bits a pixel
    // A row is 512 * 3 = 1536 bytes, already a multiple of four, so the bitmap has no row padding.
    EXPECT_EQ(bitmap.size(), 54 + 512 * 256 * 3);
    const RgbaImage shown = FromQImage(QImage::fromData(bitmap, "BMP"));
    // Exact equality is right here: the DXT1 loss happened when the file was built, and a 24-bit
    // bitmap stores the decoded colours without further loss.
    EXPECT_EQ(shown.pixels, DecodeDdsFile(dds).pixels);
}

TEST_F(TextureServiceTest, BmpToDxt1DdsWritesTheWholeChain) {
    const RgbaImage source = GradientImage();
    Put("DM-Foo_0.dds", Dxt1DdsFile(source));
    QString name = QStringLiteral("DM-Foo_0.dds");
    ASSERT_TRUE(service_.DdsToBmp(name));

    name = QStringLiteral("DM-Foo_0.bmp");  // the bitmap was written as .BMP
    EXPECT_TRUE(service_.BmpToDxt1Dds(name));
    EXPECT_EQ(name, Path("DM-Foo_0.BMP"));  // the caller deletes the bitmap through it
    ASSERT_TRUE(QFile::remove(name));
    ASSERT_EQ(Files(), QStringList({"DM-Foo_0.dds"}));  // DM-Foo_0.DDS replaced it

    const QByteArray reencoded = ReadFileBytes(Path("DM-Foo_0.dds"));
    // The ten levels take 65536, 16384, 4096, 1024, 256, 64 and 16 bytes, then 8 for each of the
    // last three, which are smaller than a block but still fill one: 87400 after the 128-byte
    // header.
    ASSERT_EQ(reencoded.size(), 128 + 87400);
    const auto header = MakeDdsHeader(BlockFormat::Dxt1, 512, 256, 10, true);
    EXPECT_EQ(reencoded.left(128), QByteArray(reinterpret_cast<const char*>(header.data()), 128));
    // The picture has been through DXT1 twice, so it is compared by a limit. 36 dB allows a mean
    // squared error of about 16, or roughly 4 levels of 255 a channel.
    EXPECT_GT(Psnr(source, DecodeDdsFile(reencoded)), 36.0);
}

TEST_F(TextureServiceTest, ConversionsFailOutsideTheCodecLife) {
    Put("a.dds", Dxt1DdsFile(GradientImage(8, 8)));
    TextureService fresh{CacheFolder(dir_.path())};
    QString name = QStringLiteral("a.dds");
    EXPECT_FALSE(fresh.DdsToBmp(name));
    // The name is resolved to the full path even though the conversion failed.
    EXPECT_EQ(name, Path("a.dds"));
    EXPECT_EQ(fresh.ConvertTexture(Path("a.dds"), Path("a.BMP"), 0, 0, 0, kPixelFormatR8G8B8, 1, 1),
              QString(kErrorOpenTexture));

    service_.ReleaseDirect3D();
    name = QStringLiteral("a.dds");
    EXPECT_FALSE(service_.DdsToBmp(name));
    EXPECT_EQ(Files(), QStringList({"a.dds"}));
    ASSERT_TRUE(service_.InitDirect3D());
    // The name goes in as the failed call left it, and starting the codec again must be enough for
    // the same service to convert.
    EXPECT_TRUE(service_.DdsToBmp(name));
}

// ConvertTexture reports through its returned string: the destination path on success, otherwise
// one of two error texts. An unreadable source and a pixel format that is not offered share the
// open error; a destination that cannot be written gives the save error.
TEST_F(TextureServiceTest, ConvertTextureResults) {
    Put("a.dds", Dxt1DdsFile(GradientImage(16, 8)));
    const QString source = Path("a.dds");
    struct Case {
        const char* name;
        QString source, destination;
        int pixelFormat;
        QString expected;
    };
    const Case cases[] = {
        {"bitmap", source, Path("a.BMP"), kPixelFormatR8G8B8, Path("a.BMP")},
        {"DXT1", source, Path("b.DDS"), kPixelFormatDxt1, Path("b.DDS")},
        {"missing source", Path("none.dds"), Path("c.BMP"), kPixelFormatR8G8B8, kErrorOpenTexture},
        {"folder as source", dir_.path(), Path("c.BMP"), kPixelFormatR8G8B8, kErrorOpenTexture},
        {"pixel format not offered", source, Path("c.BMP"), 21, kErrorOpenTexture},
        {"destination folder missing", source, Path("no/c.BMP"), kPixelFormatR8G8B8,
         kErrorSaveTexture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(service_.ConvertTexture(c.source, c.destination, 0, 0, 0, c.pixelFormat, 1, 1),
                  c.expected);
    }
    // No c.BMP may appear, because each case that aimed at it had to fail.
    EXPECT_EQ(Files(), QStringList({"a.BMP", "a.dds", "b.DDS"}));
    // 16x8, 8x4, 4x2, 2x1, 1x1: 8, 2, 1, 1 and 1 blocks.
    EXPECT_EQ(ReadFileBytes(Path("b.DDS")).size(), 128 + 8 * (8 + 2 + 1 + 1 + 1));
}

TEST_F(TextureServiceTest, NamesMatchIgnoringCase) {
    Put("DM-Foo_0.dds", Dxt1DdsFile(GradientImage()));
    Put("dm-foo_0.bmp", "stale bitmap");
    QString name = QStringLiteral("dm-FOO_0.DDS");
    EXPECT_TRUE(service_.DdsToBmp(name));
    EXPECT_EQ(name, Path("DM-Foo_0.dds"));
    // The stale bitmap was the one replaced: one bitmap remains, and it is the new one.
    EXPECT_EQ(Files(), QStringList({"DM-Foo_0.dds", "dm-foo_0.bmp"}));
    // On a file system that tells case apart, a lookup by exact name would have left the stale
    // file and added a second bitmap. The full size shows that the old file received the new
    // content while keeping its own spelling.
    EXPECT_EQ(ReadFileBytes(Path("dm-foo_0.bmp")).size(), 54 + 512 * 256 * 3);
}

TEST_F(TextureServiceTest, BadCacheFilesFailToOpenAndWriteNothing) {
    const QByteArray good = Dxt1DdsFile(GradientImage(64, 64));
    std::mt19937 random(11);
    QByteArray noise(4096, '\0');
    for (char& c : noise) c = char(random());
    // Builds a bare 54-byte bitmap header with no pixels. Bytes 18 to 21 hold the width, low byte
    // first: FF FF FF 7F is 2147483647. At three bytes a pixel one row would need over 6 GB, more
    // than 32-bit arithmetic can hold, so the size must be refused before anything is allocated or
    // read by it.
    QByteArray hugeBitmap("BM");
    hugeBitmap += QByteArray(52, '\0');
    hugeBitmap[14] = 40;
    hugeBitmap[18] = '\xFF', hugeBitmap[19] = '\xFF', hugeBitmap[20] = '\xFF',
    hugeBitmap[21] = 0x7F;
    hugeBitmap[22] = 1, hugeBitmap[26] = 1, hugeBitmap[28] = 24;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // A 64x64 top level takes 64 * 64 / 2 = 2048 bytes, so one case stops at 2047. The cut bitmap
    // keeps 10 of its 64 rows.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"magic only", good.left(4)},
        {"header only", good.left(128)},
        {"top level one byte short", good.left(128 + 64 * 64 / 2 - 1)},
        {"noise", noise},
        {"noise behind the magic", QByteArray("DDS ") + noise},
        {"bitmap of 2147483647 x 1 pixels", hugeBitmap},
        {"PNG, not a bitmap", PngFile()},
        {"bitmap cut short", BitmapFile(GradientImage(64, 64)).left(54 + 64 * 3 * 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put("x.dds", c.bytes);
        // Set anew in each round, because the call rewrites it to a full path.
        QString name = QStringLiteral("x.dds");
        EXPECT_FALSE(service_.DdsToBmp(name));
        EXPECT_EQ(Files(), QStringList({"x.dds"}));
    }
    // A folder matches the name but cannot be opened as a file.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("y.dds")));
    QString folder = QStringLiteral("y.dds");
    EXPECT_FALSE(service_.DdsToBmp(folder));
}

// Cache files spoiled at random give a defined result: a whole bitmap, or an open error and none.
TEST_F(TextureServiceTest, RandomlySpoiledFilesGiveDefinedResults) {
    // Small files make the random changes likely to matter: 232 bytes for the DDS and 438 for the
    // bitmap, both longer than the 128-byte range the changes mostly fall in.
    const QByteArray sources[] = {Dxt1DdsFile(GradientImage(16, 8)),
                                  BitmapFile(GradientImage(16, 8))};
    std::mt19937 random(5);
    int convertedCount = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes = sources[round % 2];
        const int changes = 1 + int(random() % 4);
        for (int i = 0; i < changes; ++i) {
            // Mostly the headers, where a change matters.
            const int at = int(random() % (random() % 4 == 0 ? bytes.size() : 128)) % bytes.size();
            // One time in three the byte is replaced by a random one; otherwise a single bit is
            // flipped, which gives near-valid headers that plain noise would hardly ever produce.
            bytes[at] = char(random() % 3 == 0 ? random() : bytes[at] ^ (1 << (random() % 8)));
        }
        // The new length is at most one byte less than the old and may be zero, so an empty file
        // can occur too.
        if (random() % 4 == 0) bytes.truncate(int(random() % bytes.size()));
        Put("x.dds", bytes);
        QString name = QStringLiteral("x.dds");
        const bool converted = service_.DdsToBmp(name);
        SCOPED_TRACE(round);
        if (converted) {
            ++convertedCount;
            const QImage bitmap(Path("x.BMP"), "BMP");
            EXPECT_FALSE(bitmap.isNull());
            // A spoiled header may still decode with another width, so the expected size follows
            // the bitmap's own dimensions. Rows are padded to four bytes: a width of 5 gives 15
            // bytes, stored as 16.
            EXPECT_EQ(ReadFileBytes(Path("x.BMP")).size(),
                      54 + bitmap.height() * ((bitmap.width() * 3 + 3) / 4 * 4));
            // Without this a later failed round would find the old bitmap and look as if it had
            // written one.
            ASSERT_TRUE(QFile::remove(Path("x.BMP")));
        }
        ASSERT_EQ(Files(), QStringList({"x.dds"}));
    }
    // Both outcomes occur: some changes are harmless (pixels), others are not.
    EXPECT_GT(convertedCount, 40);
    // Together the two limits keep the test meaningful: if nearly every file failed or nearly
    // every one converted, one of the two branches would go almost unchecked.
    EXPECT_LT(convertedCount, 360);
}

TEST_F(TextureServiceTest, PaintRgbaTexturePaintsBlueGreenRedAndSavesTheBitmap) {
    // Thirteen bytes follow the pixels, and painting must succeed in spite of them.
    QByteArray dump(int(kDumpPixelBytes) + 13, '\0');
    // The three channels repeat at different intervals, so swapped channels or a shifted row show
    // up. Pixel 1000 lies at (488, 1) and gets blue 247, green 142 and red 1.
    for (int i = 0; i < 512 * 256; ++i) {
        dump[4 * i + 0] = char(i % 251);        // blue
        dump[4 * i + 1] = char((i / 7) % 253);  // green
        dump[4 * i + 2] = char(i / 512);        // red
        dump[4 * i + 3] = char(i * 13);         // never read
    }
    // Pixel (0, 0) pure blue with alpha 255; pixel (1, 0) pure blue with alpha 0.
    dump.replace(0, 8, QByteArray("\xFF\x00\x00\xFF\xFF\x00\x00\x00", 8));
    Put("DM-Foo_0.upt", dump);

    FakePicture picture;
    picture.image.fill(Qt::white);
    ASSERT_TRUE(service_.PaintRgbaTexture(QStringLiteral("DM-Foo_0.upt"),
                                          QStringLiteral("DM-Foo_0.bmp"), picture));
    EXPECT_EQ(picture.image.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(picture.image.pixel(1, 0), qRgb(0, 0, 255));
    // Starts at 2 because the first two pixels were overwritten above; the last index checks the
    // bottom right corner.
    for (const int i : {2, 1000, 512 * 256 - 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(picture.image.pixel(i % 512, i / 512), qRgb(i / 512, (i / 7) % 253, i % 251));
    }
    // One refresh shows the cleared picture and one the painted picture.
    EXPECT_EQ(picture.refreshes, 2);

    const QImage saved(Path("DM-Foo_0.bmp"), "BMP");
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), picture.image);
    QString name = QStringLiteral("DM-Foo_0.bmp");
    EXPECT_TRUE(service_.BmpToDxt1Dds(name));  // the saved bitmap is one that converts
    EXPECT_TRUE(Files().contains(QStringLiteral("DM-Foo_0.DDS")));
}

TEST_F(TextureServiceTest, PaintRgbaTextureSavesPicturesOfAnyFormatAndSize) {
    QByteArray dump(int(kDumpPixelBytes), '\0');
    // A row is 2048 bytes, and 2048 * 7 is a multiple of 256, so i * 7 alone would make all rows
    // equal. Adding i / 2048 raises each row by one, which exposes a row taken from the wrong
    // place.
    for (int i = 0; i < dump.size(); ++i) dump[i] = char(i * 7 + i / 2048);
    Put("a.upt", dump);
    struct Case {
        const char* name;
        QImage::Format format;
        QSize size;
    };
    const Case cases[] = {
        {"premultiplied", QImage::Format_ARGB32_Premultiplied, {512, 256}},
        {"24-bit, converted before painting", QImage::Format_RGB888, {512, 256}},
        {"narrower and taller than the dump", QImage::Format_ARGB32, {301, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePicture picture;
        picture.image = QImage(c.size, c.format);
        picture.image.fill(Qt::white);
        ASSERT_TRUE(
            service_.PaintRgbaTexture(QStringLiteral("a.upt"), QStringLiteral("a.bmp"), picture));
        // This pixel exists in all three pictures: column 300 is the last of the 301-wide one, and
        // row 255 is the last of the dump. A row step taken from the picture's width instead of
        // the dump's would miss it.
        const int last = 4 * (255 * 512 + 300);  // the dump's pixel (300, 255)
        EXPECT_EQ(picture.image.pixel(300, 255), qRgb(dump[last + 2], dump[last + 1], dump[last]));
        if (c.size.height() > 256) {
            EXPECT_EQ(picture.image.pixel(0, 256), qRgb(0, 0, 0));  // below the dump: cleared
        }
        const QImage saved(Path("a.bmp"), "BMP");
        EXPECT_EQ(saved.size(), c.size);
        EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
                  picture.image.convertToFormat(QImage::Format_RGB32));
    }
}

TEST_F(TextureServiceTest, PaintRgbaTexturePumpsEventsOnceBetweenClearAndPaint) {
    Put("a.upt", QByteArray(int(kDumpPixelBytes), '\x40'));
    FakePicture picture;
    picture.image.fill(Qt::white);
    // Stays at -1 if the queued call below never runs, so a missing event pump fails the check
    // instead of passing unnoticed.
    int refreshesSeen = -1;
    QRgb pixelSeen = 0;
    // Queued, so it runs only when events are processed. Nothing in the test does that, so the
    // service itself must, and the call records what the picture looked like at that moment.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            refreshesSeen = picture.refreshes;
            pixelSeen = picture.image.pixel(0, 0);
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(service_.PaintRgbaTexture(QStringLiteral("a.upt"), QString(), picture));
    EXPECT_EQ(refreshesSeen, 1);          // after the cleared picture was shown
    EXPECT_EQ(pixelSeen, qRgb(0, 0, 0));  // cleared, not yet painted
    EXPECT_EQ(picture.image.pixel(5, 5), qRgb(0x40, 0x40, 0x40));
    EXPECT_EQ(Files(), QStringList({"a.upt"}));  // no bitmap name: nothing saved
}

TEST_F(TextureServiceTest, ShortOrMissingDumps) {
    // Three whole pixels and the blue, green and red bytes of a fourth.
    Put("short.upt",
        QByteArray("\x01\x02\x03\x00\x04\x05\x06\x00\x07\x08\x09\x00\x0A\x0B\x0C", 15));
    FakePicture picture;
    picture.image.fill(Qt::white);
    ASSERT_TRUE(service_.PaintRgbaTexture(QStringLiteral("short.upt"), QString(), picture));
    EXPECT_EQ(picture.image.pixel(0, 0), qRgb(3, 2, 1));
    // The fourth pixel lacks only its unused fourth byte and is still painted.
    EXPECT_EQ(picture.image.pixel(3, 0), qRgb(12, 11, 10));
    EXPECT_EQ(picture.image.pixel(4, 0), qRgb(0, 0, 0));  // left as cleared
    EXPECT_EQ(picture.image.pixel(0, 1), qRgb(0, 0, 0));

    Put("two.upt", QByteArray("\x01\x02", 2));  // not even one pixel
    // The picture still holds the previous dump, so black at (0, 0) shows that it was cleared even
    // though there was nothing to paint.
    ASSERT_TRUE(service_.PaintRgbaTexture(QStringLiteral("two.upt"), QString(), picture));
    EXPECT_EQ(picture.image.pixel(0, 0), qRgb(0, 0, 0));

    // White and a zero count make any touch visible: a missing dump must be noticed before the
    // picture is cleared or refreshed.
    picture.image.fill(Qt::white);
    picture.refreshes = 0;
    EXPECT_FALSE(
        service_.PaintRgbaTexture(QStringLiteral("none.upt"), QStringLiteral("none.bmp"), picture));
    EXPECT_EQ(picture.image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(picture.refreshes, 0);
    EXPECT_FALSE(Files().contains(QStringLiteral("none.bmp")));
}

TEST(CacheFolderPathTest, MapsDdsBesideTheProgram) {
    EXPECT_EQ(CacheFolder::DefaultPath(),
              QCoreApplication::applicationDirPath() + QStringLiteral("/MapsDDS"));
}

// Only files count: a folder gives false even when its name matches, and so does an empty path.
TEST_F(TextureServiceTest, FileExists) {
    Put("MAP_0.BMP", "x");
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder")));
    EXPECT_TRUE(TextureService::FileExists(Path("MAP_0.BMP")));
    EXPECT_TRUE(TextureService::FileExists(Path("map_0.bmp")));  // names ignore case
    EXPECT_FALSE(TextureService::FileExists(Path("MAP_1.BMP")));
    EXPECT_FALSE(TextureService::FileExists(Path("folder")));
    EXPECT_FALSE(TextureService::FileExists(dir_.path()));
    EXPECT_FALSE(TextureService::FileExists(QString()));
}

}  // namespace
}  // namespace maplens
