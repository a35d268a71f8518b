/*
 * Checks how a texture found in a package's data becomes a staged DDS file, and how raw pixels are
 * dumped. The fixture fills a PackageScan, either from a built package or from blocks made by
 * libsquish, and hands it with an offset to the writers. The tests then compare the bytes on disk
 * with a freshly made header and the scan's own bytes. 16-byte blocks are re-encoded as DXT1 only
 * after InitDirect3D has been called on the shared service, so calling it or leaving it out is
 * part of a test's set-up.
 */
#include "cache/cache_writers.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <QDir>
#include <QTemporaryDir>

#include "cache/block_codec.h"
#include "cache/cache_entry.h"
#include "cache/dds_format.h"
#include "cache/test_images.h"
#include "cache/texture_service.h"
#include "support/package_builder.h"

namespace maplens {
namespace {

using ::maplens::testing::PackageBuilder;
using ::maplens::testing::PhotoLikeImage;
using ::maplens::testing::Psnr;
using ::maplens::testing::ReadFileBytes;
using ::maplens::testing::TextureKind;
using ::maplens::testing::ToVector;

// The expected header for a 512x256 picture with 10 levels, since halving 512 down to 1 takes ten
// sizes. The bytes are copied, so the result outlives the local header.
QByteArray Header(BlockFormat format) {
    const auto header = MakeDdsHeader(format, 512, 256, 10, format == BlockFormat::Dxt1);
    return QByteArray(reinterpret_cast<const char*>(header.data()), header.size());
}

// Nothing is clamped here: offset plus count must lie within the scan's data.
QByteArray Slice(const PackageScan& scan, std::size_t offset, std::size_t count) {
    return QByteArray(reinterpret_cast<const char*>(scan.data.data()) + offset, qsizetype(count));
}

class CacheWritersTest : public ::testing::Test {
  protected:
    // A package holding one texture of `kind`; `top` is its top level's offset.
    void Scan(TextureKind kind, TextureFormat format) {
        // The builder stores the texture's offset through the pointer, so top_ may be read only
        // after this statement.
        const std::vector<std::uint8_t> bytes = PackageBuilder()
                                                    .Summary("Foo", "Someone")
                                                    .Fill(100)
                                                    .Texture(kind, &top_)
                                                    .Fill(50)
                                                    .Build();
        scan_.data.Assign(bytes);
        // The format is set apart from the texture's kind, which lets a test pair the same bytes
        // with different formats.
        scan_.format = format;
        scan_.offsets = {top_};
    }
    // A package whose top level holds the blocks of a picture made by libsquish with `flags`.
    void ScanEncoded(int flags) {
        source_ = PhotoLikeImage();
        std::vector<std::uint8_t> bytes(300, 0x33);
        top_ = bytes.size();
        // Taken after top_ is fixed at 300. CompressImage overwrites just the top level, 512 * 256
        // = 131072 bytes; the smaller levels and the 40 bytes behind the chain keep the 0x44
        // filler.
        bytes.resize(top_ + kBlocks16ChainBytes + 40, 0x44);
        squish::CompressImage(source_.pixels.data(), 512, 256, bytes.data() + top_, flags);
        scan_.data.Assign(bytes);
        scan_.format = TextureFormat::Blocks16;
        scan_.offsets = {top_};
    }
    // Stages the screenshot `name` of an entry as the pipeline does.
    bool Stage(const char* name, std::size_t offset) {
        // The writer is gone when this returns, and the tests look at the .part file it leaves
        // behind.
        CacheEntryWriter entry(CacheFolder(dir_.path()), QStringLiteral("DM-Foo"),
                               Durability::Transient);
        return WriteScreenshotDds(scan_, QLatin1String(name), offset, service_, entry);
    }
    QString Path(const char* name) const { return QDir(dir_.path()).filePath(QLatin1String(name)); }
    // Hidden files are listed too, so that a leftover with a hidden name would also fail the
    // comparisons.
    QStringList Files() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }

    // Must stay ahead of service_, whose initialiser reads its path; members are destroyed in
    // reverse, so the folder also outlasts the service.
    QTemporaryDir dir_;
    TextureService service_{CacheFolder(dir_.path())};
    PackageScan scan_;
    std::size_t top_ = 0;
    RgbaImage source_;
};

TEST_F(CacheWritersTest, Dxt1ScreenshotIsHeaderAndChainAsFound) {
    Scan(TextureKind::Dxt1, TextureFormat::Dxt1);
    EXPECT_TRUE(Stage("DM-Foo_0.dds", top_));
    // Staged: the file's name is the entry's once every file of the entry is written.
    const QByteArray file = ReadFileBytes(Path("DM-Foo_0.dds.part"));
    // 128 bytes of header and 87400 of chain: 65536 for the top level, a quarter of that for each
    // next one down to 16 bytes at 8x4, then 8 bytes, one block, for each of the last three.
    ASSERT_EQ(file.size(), 87528);
    EXPECT_EQ(file.left(128), Header(BlockFormat::Dxt1));
    EXPECT_EQ(file.mid(128), Slice(scan_, top_, 87400));
    EXPECT_EQ(Files(), QStringList({"DM-Foo_0.dds.part"}));
}

TEST_F(CacheWritersTest, DataCutShortKeepsTheHeader) {
    // The codec context stays released, so the 16-byte-block file is not re-encoded.
    struct Case {
        const char* name;
        TextureKind kind;
        TextureFormat format;
        BlockFormat block;
        std::size_t fromEnd;  // the offset's distance from the end of the data
    };
    const Case cases[] = {
        {"DXT1, 1000 bytes left", TextureKind::Dxt1, TextureFormat::Dxt1, BlockFormat::Dxt1, 1000},
        {"DXT1, 87399 bytes left", TextureKind::Dxt1, TextureFormat::Dxt1, BlockFormat::Dxt1,
         87399},
        {"DXT1, nothing left", TextureKind::Dxt1, TextureFormat::Dxt1, BlockFormat::Dxt1, 0},
        {"DXT3, 5 bytes left", TextureKind::Blocks16, TextureFormat::Blocks16, BlockFormat::Dxt3,
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scan(c.kind, c.format);
        // Counted back from the end, so exactly fromEnd bytes remain; 87399 is one byte short of a
        // full DXT1 chain.
        const std::size_t offset = scan_.data.size() - c.fromEnd;
        EXPECT_TRUE(Stage("x_0.dds", offset));
        const QByteArray file = ReadFileBytes(Path("x_0.dds.part"));
        // What is left is copied without padding: 1000 bytes give a file of 1128, and none give
        // the bare header.
        ASSERT_EQ(file.size(), qsizetype(128 + c.fromEnd));
        EXPECT_EQ(file.left(128), Header(c.block));
        EXPECT_EQ(file.mid(128), Slice(scan_, offset, c.fromEnd));
    }
    // An offset past the end of the data copies nothing.
    EXPECT_TRUE(Stage("y_0.dds", scan_.data.size() + 5));
    EXPECT_EQ(ReadFileBytes(Path("y_0.dds.part")).size(), 128);
}

TEST_F(CacheWritersTest, SixteenByteBlocksAreReencodedToOneDxt1File) {
    ASSERT_TRUE(service_.InitDirect3D());
    const struct {
        const char* name;
        int flags;
    } encoders[] = {{"DXT3", squish::kDxt3}, {"DXT5", squish::kDxt5}};
    for (const auto& encoder : encoders) {
        SCOPED_TRACE(encoder.name);
        ScanEncoded(encoder.flags);
        EXPECT_TRUE(Stage("DM-Foo_0.dds", top_));
        // No bitmap, and no DXT3 file under any name: the DXT1 file staged for the caller's name.
        ASSERT_EQ(Files(), QStringList({"DM-Foo_0.dds.part"}));
        const QByteArray file = ReadFileBytes(Path("DM-Foo_0.dds.part"));
        ASSERT_EQ(file.size(), 87528);
        EXPECT_EQ(file.left(128), Header(BlockFormat::Dxt1));

        // The colours are those of the 16-byte blocks, through one more DXT1 encoding.
        RgbaImage blocks16, reencoded;
        // Read as DXT3 for both encoders: DXT5 differs only in the alpha half of a block, and its
        // colour half is laid out the same.
        ASSERT_TRUE(DecodeLevel(BlockFormat::Dxt3, std::span(scan_.data.bytes()).subspan(top_), 512,
                                256, blocks16));
        const std::vector<std::uint8_t> bytes = ToVector(file);
        ASSERT_TRUE(
            DecodeLevel(BlockFormat::Dxt1, std::span(bytes).subspan(128), 512, 256, reencoded));
        EXPECT_GT(Psnr(blocks16, reencoded), 32.0);
        // The lower bound allows for the loss of the first encoding as well, which the comparison
        // above leaves out.
        EXPECT_GT(Psnr(source_, reencoded), 28.0);
        // A whole chain loses nothing: the top level's colours are the 16-byte blocks' own.
        int wrongColours = 0;
        // Skips every fourth byte, the alpha, which is not meaningful when DXT5 blocks are read as
        // DXT3.
        for (std::size_t i = 0; i < blocks16.pixels.size(); ++i) {
            if (i % 4 != 3) wrongColours += blocks16.pixels[i] != reencoded.pixels[i];
        }
        EXPECT_EQ(wrongColours, 0);
        // Empties the folder, so that the DXT3 round's file cannot pass for the DXT5 round's.
        ASSERT_TRUE(QDir(dir_.path()).remove(Files().front()));
    }
}

TEST_F(CacheWritersTest, SixteenByteBlocksCutShortBelowTheTopAreReencodedFromIt) {
    ASSERT_TRUE(service_.InitDirect3D());
    ScanEncoded(squish::kDxt3);
    // The top level whole, the chain below it cut short by the end of the data.
    const std::size_t cut = top_ + 131072 + 100;
    // Copied out first, because the bytes come from the very buffer that Assign replaces.
    std::vector<std::uint8_t> bytes(scan_.data.data(), scan_.data.data() + cut);
    scan_.data.Assign(bytes);
    EXPECT_TRUE(Stage("DM-Foo_0.dds", top_));
    ASSERT_EQ(Files(), QStringList({"DM-Foo_0.dds.part"}));
    const QByteArray file = ReadFileBytes(Path("DM-Foo_0.dds.part"));
    // The size of a full chain, although the input holds one whole level and 100 bytes of the
    // next.
    ASSERT_EQ(file.size(), 87528);
    EXPECT_EQ(file.left(128), Header(BlockFormat::Dxt1));
    RgbaImage blocks16, reencoded;
    ASSERT_TRUE(DecodeLevel(BlockFormat::Dxt3, std::span(scan_.data.bytes()).subspan(top_), 512,
                            256, blocks16));
    const std::vector<std::uint8_t> dxt1 = ToVector(file);
    ASSERT_TRUE(DecodeLevel(BlockFormat::Dxt1, std::span(dxt1).subspan(128), 512, 256, reencoded));
    // Only closeness is asked for here, not the exact colours that a whole chain keeps.
    EXPECT_GT(Psnr(blocks16, reencoded), 32.0);
}

TEST_F(CacheWritersTest, SixteenByteBlocksStayWhenNoBitmapIsMade) {
    Scan(TextureKind::Blocks16, TextureFormat::Blocks16);  // codec context not initialised
    EXPECT_TRUE(Stage("DM-Foo_0.dds", top_));
    EXPECT_EQ(Files(), QStringList({"DM-Foo_0.dds.part"}));
    const QByteArray file = ReadFileBytes(Path("DM-Foo_0.dds.part"));
    // 128 + 174800: with 16-byte blocks the chain is twice the 87400 bytes of DXT1.
    ASSERT_EQ(file.size(), 174928);
    EXPECT_EQ(file.left(128), Header(BlockFormat::Dxt3));
    EXPECT_EQ(file.mid(128), Slice(scan_, top_, 174800));
}

TEST_F(CacheWritersTest, OtherFormatsWriteNoScreenshot) {
    // With the codec ready, a refusal can only come from the format.
    ASSERT_TRUE(service_.InitDirect3D());
    for (const TextureFormat format : {TextureFormat::None, TextureFormat::Rgba32}) {
        Scan(TextureKind::Rgba32, format);
        EXPECT_FALSE(Stage("DM-Foo_0.dds", top_));
        EXPECT_TRUE(Files().isEmpty());
    }
}

TEST_F(CacheWritersTest, RawDumpIsThePixelBytesAndThirteenMore) {
    Scan(TextureKind::Rgba32, TextureFormat::Rgba32);
    WriteRawTexture(scan_, QStringLiteral("DM-Foo_0.upt"), top_, service_);
    // 512 * 256 * 4 = 524288 pixel bytes and 13 more make 524301. No entry writer is involved, so
    // the file has its final name at once, without .part.
    EXPECT_EQ(ReadFileBytes(Path("DM-Foo_0.upt")), Slice(scan_, top_, 524301));

    // With only 700 bytes left the dump stops at the end of the data.
    const std::size_t offset = scan_.data.size() - 700;
    WriteRawTexture(scan_, QStringLiteral("DM-Foo_1.upt"), offset, service_);
    EXPECT_EQ(ReadFileBytes(Path("DM-Foo_1.upt")), Slice(scan_, offset, 700));
}

}  // namespace
}  // namespace maplens
