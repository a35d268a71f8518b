// Every kind of file the program writes, on a disk that fills up during the write: the write is
// reported as failed, and neither a cut-short file nor a temporary one is left behind.
#include <gtest/gtest.h>

#include <QDir>
#include <functional>

#include "cache/atomic_file.h"
#include "cache/bmp_format.h"
#include "cache/cache_entry.h"
#include "cache/cache_writers.h"
#include "cache/dds_format.h"
#include "cache/export.h"
#include "cache/pipeline_fixture.h"
#include "support/package_builder.h"

namespace maplens {
namespace {

using ::maplens::testing::Calls;
using ::maplens::testing::FirstScreenshotCalls;
using ::maplens::testing::GradientImage;
using ::maplens::testing::Join;
using ::maplens::testing::kLookUpCalls;
using ::maplens::testing::kNoPictureCalls;
using ::maplens::testing::kScanCalls;
using ::maplens::testing::PackageBuilder;
using ::maplens::testing::PaintingCalls;
using ::maplens::testing::PipelineTest;
using ::maplens::testing::ReadFileBytes;
using ::maplens::testing::RecordingDisplay;
using ::maplens::testing::SummaryCalls;
using ::maplens::testing::TextureKind;
using ::maplens::testing::WriteFileBytes;

// A view, not a copy: it is valid only as long as `bytes` lives. A temporary such as the one in
// Span("new") lasts until the end of the whole call, which is long enough here.
std::span<const std::uint8_t> Span(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

// The ways a write runs out of disk, for a file of `size` bytes.
std::vector<std::pair<std::string, WriteFault>> Faults(std::int64_t size) {
    // The first number is how many bytes the disk takes, with -1 for no limit; the second makes
    // the flush fail. `size` must not exceed the real file size: for a file of 70000 bytes the
    // third row stops at 69999, but with a larger `size` the limit might never be reached and the
    // write would succeed.
    return {
        {"no byte accepted", {0, false}},
        {"one byte accepted", {1, false}},
        {"all but the last byte accepted", {size - 1, false}},
        {"every byte written, the flush fails", {-1, true}},
    };
}

TEST(WriteFileAtomicallyTest, FullDiskKeepsTheOldFileAndLeavesNoTemporaryOne) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("DM-Foo_0.dds");
    const QByteArray fresh(70000, 'n');
    // The failing flush is expected to fail the write for Transient files as well as for Flushed
    // ones.
    for (const Durability durability : {Durability::Flushed, Durability::Transient}) {
        for (const bool existed : {false, true}) {
            for (const auto& [name, fault] : Faults(fresh.size())) {
                SCOPED_TRACE(name + (existed ? ", replacing a file" : ", a new file") +
                             (durability == Durability::Flushed ? ", flushed" : ", transient"));
                QFile::remove(path);
                if (existed) {
                    ASSERT_TRUE(WriteFileBytes(path, "old"));
                }
                {
                    // The inner block ends the fault before the folder is checked and before the
                    // next round puts its old file in place.
                    const ScopedWriteFault full([&](const QString&) { return fault; });
                    EXPECT_FALSE(WriteFileAtomically(path, Span(fresh), durability));
                    // The callback returns true as soon as write gives a positive count, so it
                    // cannot be relied on to notice a shortfall; the writer has to find that out
                    // itself.
                    EXPECT_FALSE(WriteFileAtomically(
                        path, [&](QIODevice& device) { return device.write(fresh) > 0; },
                        durability));
                }
                // Hidden files are listed too, so that a leftover temporary file with a leading
                // dot would show up.
                EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                          existed ? QStringList({"DM-Foo_0.dds"}) : QStringList());
                if (existed) {
                    EXPECT_EQ(ReadFileBytes(path), QByteArray("old"));
                }
            }
        }
        // With room for every byte the write goes through.
        const ScopedWriteFault roomy([&](const QString&) {
            return WriteFault{fresh.size(), false};
        });
        EXPECT_TRUE(WriteFileAtomically(path, Span(fresh), durability));
        EXPECT_EQ(ReadFileBytes(path), fresh);
    }
}

TEST(FillEmptyFileTest, FillsTheFileItselfOrEmptiesItAgain) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("thumbnail.png");
    const QByteArray fresh(70000, 'n');
    ASSERT_TRUE(WriteFileBytes(path, ""));
    QFile reader(path);  // the handle of the one who made the file
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    for (const auto& [name, fault] : Faults(fresh.size())) {
        SCOPED_TRACE(name);
        // The fault lasts for one round of the loop, so the fill after the loop has all the room
        // it needs.
        const ScopedWriteFault full([&](const QString&) { return fault; });
        EXPECT_FALSE(FillEmptyFile(path, Span(fresh)));
        // Each failure must leave the file empty again, which is also what the next round needs,
        // since a file with content is refused.
        EXPECT_EQ(ReadFileBytes(path), QByteArray());
    }
    EXPECT_TRUE(FillEmptyFile(path, Span(fresh)));
    // The reader was opened before the fill. It sees the new bytes only if they went into the same
    // file; a new file renamed over the path would leave this handle on the old, empty one.
    EXPECT_EQ(reader.readAll(), fresh);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"thumbnail.png"}));
}

TEST(FillEmptyFileTest, OnlyAnEmptyFileIsFilled) {
    QTemporaryDir dir;
    const QString full = QDir(dir.path()).filePath("full.png");
    ASSERT_TRUE(WriteFileBytes(full, "old"));
    EXPECT_FALSE(FillEmptyFile(full, Span("new")));
    EXPECT_EQ(ReadFileBytes(full), QByteArray("old"));
    // A missing file is refused and not created, and a folder is refused as well.
    const QString missing = QDir(dir.path()).filePath("missing.png");
    EXPECT_FALSE(FillEmptyFile(missing, Span("new")));
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(FillEmptyFile(dir.path(), Span("new")));
}

// One kind of file: what is there before, the write, and what it reports.
struct FileKind {
    const char* name;
    std::int64_t size;                             // bytes of the file when written whole
    std::function<void(TextureService&)> prepare;  // files that exist before the write
    std::function<bool(TextureService&)> write;    // true when the write reported success
    QStringList filesAfterFailure;                 // what the folder holds afterwards
};

// The texture lies between two fills, so its offset is not 0 and data follows it. `top` must not
// be null; it is read only after the builder has set it.
PackageScan ScanOf(TextureKind kind, TextureFormat format, std::size_t* top) {
    PackageScan scan;
    scan.data.Assign(PackageBuilder().Fill(40).Texture(kind, top).Fill(40).Build());
    scan.format = format;
    scan.offsets = {*top};
    return scan;
}

std::vector<std::uint8_t> Dxt1File() {
    const auto header = MakeDdsHeader(BlockFormat::Dxt1, 512, 256, 10, true);
    std::vector<std::uint8_t> file(header.begin(), header.end());
    EncodeDxt1Level(GradientImage(), ColourFit::Range, file);
    // 128 bytes of header and the chain of ten levels, from 65536 bytes down to three levels of 8
    // bytes each, make 87528 bytes. The resize pads with zeros whatever the encoder did not fill.
    file.resize(128 + kDxt1ChainBytes);
    return file;
}

// Stages DM-Foo_0.dds as the pipeline does, which discards the entry when it fails.
bool StageScreenshot(const PackageScan& scan, std::size_t top, TextureService& service) {
    CacheEntryWriter entry(service.Folder(), QStringLiteral("DM-Foo"), Durability::Flushed);
    const bool staged =
        WriteScreenshotDds(scan, QStringLiteral("DM-Foo_0.dds"), top, service, entry);
    // Without this, files staged before the failure could stay behind, and the test expects an
    // empty folder for both screenshot kinds.
    if (!staged) entry.Discard();
    return staged;
}

TEST(FullDiskTest, EveryFileKindFailsWhole) {
    std::size_t dxt1Top = 0, blocksTop = 0, rgbaTop = 0;
    const PackageScan dxt1 = ScanOf(TextureKind::Dxt1, TextureFormat::Dxt1, &dxt1Top);
    const PackageScan blocks16 = ScanOf(TextureKind::Blocks16, TextureFormat::Blocks16, &blocksTop);
    const PackageScan rgba = ScanOf(TextureKind::Rgba32, TextureFormat::Rgba32, &rgbaTop);
    constexpr std::size_t kCutBlocks16Bytes = 131072 + 100;  // the top level and a little more
    PackageScan cutBlocks16 = ScanOf(TextureKind::Blocks16, TextureFormat::Blocks16, &blocksTop);
    cutBlocks16.data.Assign(std::vector<std::uint8_t>(
        cutBlocks16.data.data(), cutBlocks16.data.data() + blocksTop + kCutBlocks16Bytes));
    const auto nothing = [](TextureService&) {};
    const std::int64_t bitmapSize = 54 + 512 * 256 * 3;
    RecordingDisplay picture;

    const FileKind kinds[] = {
        {"DXT1 screenshot",
         87528,
         nothing,
         [&](TextureService& s) { return StageScreenshot(dxt1, dxt1Top, s); },
         {}},
        // The DXT1 file that a whole chain of 16-byte blocks becomes.
        {"16-byte-block screenshot",
         87528,
         nothing,
         [&](TextureService& s) { return StageScreenshot(blocks16, blocksTop, s); },
         {}},
        // A chain cut short below its top: the staged DXT3 file, its bitmap and the DXT1 file
        // that replaces it.
        {"16-byte-block screenshot cut short",
         128 + kCutBlocks16Bytes,
         nothing,
         [&](TextureService& s) { return StageScreenshot(cutBlocks16, blocksTop, s); },
         {}},
        {"raw dump",
         524301,
         nothing,
         [&](TextureService& s) { return WriteRawTexture(rgba, "DM-Foo_0.upt", rgbaTop, s); },
         {}},
        {"DXT1 re-encoding",
         87528,
         [](TextureService& s) {
             s.Folder().WriteWhole("DM-Foo_0.bmp", EncodeBmp24(GradientImage()));
         },
         [](TextureService& s) {
             QString name = "DM-Foo_0.bmp";
             return s.BmpToDxt1Dds(name);
         },
         {"DM-Foo_0.bmp"}},
        {"display bitmap",
         bitmapSize,
         [](TextureService& s) { s.Folder().WriteWhole("DM-Foo_0.dds", Dxt1File()); },
         [](TextureService& s) {
             QString name = "DM-Foo_0.dds";
             return s.DdsToBmp(name);
         },
         {"DM-Foo_0.dds"}},
        // The painting itself succeeds; the bitmap is missing, so its re-encoding fails.
        {"painted bitmap",
         bitmapSize,
         [&](TextureService& s) { WriteRawTexture(rgba, "DM-Foo_0.upt", rgbaTop, s); },
         [&](TextureService& s) {
             s.PaintRgbaTexture("DM-Foo_0.upt", "DM-Foo_0.bmp", picture);
             return s.Folder().FindExisting("DM-Foo_0.bmp").size() > 0;
         },
         {"DM-Foo_0.upt"}},
    };
    for (const FileKind& kind : kinds) {
        for (const auto& [name, fault] : Faults(kind.size)) {
            SCOPED_TRACE(std::string(kind.name) + ", " + name);
            QTemporaryDir dir;
            TextureService service{CacheFolder(dir.path())};
            service.InitDirect3D();
            kind.prepare(service);
            {
                // Only the file of this kind runs out of disk.
                const ScopedWriteFault full([&](const QString& path) {
                    return QFileInfo(path).fileName().startsWith("DM-Foo_0.") ? fault
                                                                              : WriteFault{};
                });
                EXPECT_FALSE(kind.write(service));
            }
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                      kind.filesAfterFailure);
        }
    }
}

TEST(FullDiskTest, ExportedPngFailsWhole) {
    std::size_t top = 0;
    const PackageScan scan = ScanOf(TextureKind::Dxt1, TextureFormat::Dxt1, &top);
    // The size of the PNG is not worked out here. 1000 only has to be no more than the real size,
    // so that 999 bytes still cut the file short.
    for (const auto& [name, fault] : Faults(1000)) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const ScopedWriteFault full([&](const QString&) { return fault; });
        std::string error;
        EXPECT_FALSE(ExportScreenshotPngs(scan, dir.path().toStdString(), "DM-Foo", &error));
        EXPECT_EQ(error, "DM-Foo_0.png: cannot be written");
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class PipelineFullDiskTest : public PipelineTest {};

std::vector<std::uint8_t> MapPackage(TextureKind kind, int count) {
    PackageBuilder builder;
    builder.Summary("DM-Foo", "Someone").Fill(50);
    for (int i = 0; i < count; ++i) {
        // Each texture gets its own fill byte, 0x30, 0x31, 0x32 for a count of three, so the
        // screenshots can be told apart.
        builder.Texture(kind, nullptr, 10, static_cast<std::uint8_t>(0x30 + i)).Fill(50);
    }
    return builder.Build();
}

// A selection on a disk that fills up leaves nothing of the entry: neither the files written
// before the one that failed nor the summary file, which would hide the map's screenshots for
// good. Once there is room, the next selection fills the entry as on an empty cache.
TEST_F(PipelineFullDiskTest, FullDiskLeavesNoEntryAndTheNextSelectionFillsIt) {
    struct Case {
        const char* name;
        TextureKind kind;
        int count;
        const char* failing;  // every file whose name begins with it fails
        int painted;          // raw screenshots painted before the failure
        QStringList failed;
    };
    const Case cases[] = {
        {"second DXT1 screenshot", TextureKind::Dxt1, 3, "DM-Foo_1.dds", 0, {"DM-Foo_1.dds"}},
        {"16-byte-block screenshot", TextureKind::Blocks16, 2, "DM-Foo_0.dds", 0, {"DM-Foo_0.dds"}},
        {"second 16-byte-block screenshot",
         TextureKind::Blocks16,
         2,
         "DM-Foo_1.dds",
         0,
         {"DM-Foo_1.dds"}},
        {"raw dump", TextureKind::Rgba32, 2, "DM-Foo_1.upt", 1, {"DM-Foo_1.dds"}},
        {"painted bitmap", TextureKind::Rgba32, 2, "DM-Foo_0.bmp", 1, {"DM-Foo_0.dds"}},
        {"re-encoded raw screenshot", TextureKind::Rgba32, 2, "DM-Foo_0.DDS", 1, {"DM-Foo_0.dds"}},
        {"summary file", TextureKind::Dxt1, 1, "DM-Foo.inf", 0, {"DM-Foo.inf"}},
    };
    const auto fault = [](const char* failing) {
        return [failing](const QString& path) {
            return QFileInfo(path).fileName().startsWith(QLatin1String(failing))
                       ? WriteFault{10, false}
                       : WriteFault{};
        };
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : CacheFiles()) QFile::remove(CachePath(name));
        WritePackage("DM-Foo.ut2", MapPackage(c.kind, c.count));
        const Calls painting = c.kind == TextureKind::Rgba32 ? PaintingCalls(c.painted) : Calls{};
        {
            const ScopedWriteFault full(fault(c.failing));
            Load("DM-Foo.ut2");
        }
        EXPECT_EQ(CacheFiles(), QStringList());
        EXPECT_EQ(display_.calls, Join({kLookUpCalls, kScanCalls, painting,
                                        SummaryCalls("", "", ""), kNoPictureCalls}));

        // Room again: the whole entry, byte for byte as a first fill writes it.
        Load("DM-Foo.ut2");
        const Calls allPainted = c.kind == TextureKind::Rgba32 ? PaintingCalls(c.count) : Calls{};
        EXPECT_EQ(display_.calls, Join({kLookUpCalls, kScanCalls, allPainted,
                                        SummaryCalls("DM-Foo", "Someone", "DeathMatch"),
                                        FirstScreenshotCalls(c.count)}));
        const auto completed = CacheContent();
        EXPECT_EQ(completed.size(), std::size_t(c.count) + 1);
        for (const QString& name : CacheFiles()) QFile::remove(CachePath(name));
        Load("DM-Foo.ut2");
        EXPECT_EQ(CacheContent(), completed);

        for (const QString& name : CacheFiles()) QFile::remove(CachePath(name));
        const ScopedWriteFault full(fault(c.failing));
        const CacheEntryResult result =
            pipeline_.FillCacheEntry(QDir(packageDir_.path()).filePath("DM-Foo.ut2"), "DM-Foo");
        EXPECT_TRUE(result.read);
        EXPECT_EQ(result.failed, c.failed);
        EXPECT_TRUE(result.written.isEmpty());
        EXPECT_EQ(CacheFiles(), QStringList());
    }
}

}  // namespace
}  // namespace maplens
