/*
 * Runs the pipeline against a recording display and compares the ordered display calls, the files
 * in the cache folder and the state of the cache list. Packages are built in memory, written to a
 * temporary folder and selected through Load(); a further Load() of the same name shows what comes
 * from the cache. Whether the package was scanned is read from the log, by the scanning calls
 * being there or not. Cases in a loop share one cache folder, so a test empties or restores it
 * where a case must not see the files of the one before.
 */
#include "cache/screenshot_pipeline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "cache/block_codec.h"
#include "cache/cache_entry.h"
#include "cache/cache_names.h"
#include "cache/cache_writers.h"
#include "cache/dds_format.h"
#include "cache/pipeline_fixture.h"
#include "platform/files.h"
#include "support/file_names.h"
#include "support/package_builder.h"

namespace maplens {
namespace {

using ::maplens::testing::Calls;
using ::maplens::testing::FirstScreenshotCalls;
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
using ::maplens::testing::ToVector;
using ::maplens::testing::WriteFileBytes;

// A package with a summary and `count` screenshot textures of `kind`.
std::vector<std::uint8_t> MapPackage(TextureKind kind, int count,
                                     std::string_view gameTypeRef = "XGame.xDeathMatch",
                                     std::string_view title = "DM-Foo") {
    PackageBuilder builder;
    builder.Summary(title, "Someone", gameTypeRef).Fill(100);
    for (int i = 0; i < count; ++i) {
        // The last argument differs from screenshot to screenshot: 33, 50, 67 and so on. For the
        // twelve screenshots of the largest package here it reaches 33 + 17 * 11 = 220, so the
        // cast to a byte does not wrap.
        builder.Texture(kind, nullptr, 10, static_cast<std::uint8_t>(0x21 + 17 * i)).Fill(64);
    }
    return builder.Build();
}

// The top level of a cached DXT1 screenshot file as the display shows it.
QImage DecodedScreenshot(const QByteArray& file) {
    const std::vector<std::uint8_t> bytes = ToVector(file);
    DdsTopLevel top;
    RgbaImage image;
    if (ReadDdsTopLevel(bytes, &top) != DdsError::None ||
        !DecodeLevel(top.format, top.blocks, top.width, top.height, image)) {
        // A file that cannot be read or decoded gives a null image instead of ending the test
        // here; the caller's comparison has to notice it.
        return QImage();
    }
    // This QImage only wraps the pixels of the local `image`. The conversion to another format
    // makes a copy that owns its pixels, so the result outlives this function; returning the
    // wrapper itself would leave it pointing at freed memory.
    return QImage(image.pixels.data(), int(image.width), int(image.height), int(image.width) * 4,
                  QImage::Format_RGBA8888)
        .convertToFormat(QImage::Format_RGB888);
}

// One kind of texture with the package to build from it and what the pipeline must make of it. The
// order of `screenshots` counts: it is compared with the cache list and with the sorted folder
// listing.
struct FormatCase {
    const char* name;
    TextureKind kind;
    int count;
    const char* fileName;
    const char* gameTypeRef;
    const char* gameType;
    QStringList screenshots;  // the names of the screenshot files, as written
};

// The three kinds take different ways to a DXT1 file, and the case of the extension shows which:
// only the painted kind ends in "DDS". Each has its own map name, so one cache folder can hold all
// three entries.
const FormatCase kFormats[] = {
    {"DXT1",
     TextureKind::Dxt1,
     3,
     "DM-Foo.ut2",
     "XGame.xDeathMatch",
     "DeathMatch",
     {"DM-Foo_0.dds", "DM-Foo_1.dds", "DM-Foo_2.dds"}},
    // Re-encoded to DXT1 over the DXT3 file, which keeps its name's case.
    {"16-byte blocks",
     TextureKind::Blocks16,
     2,
     "CTF-Foo.ut2",
     "XGame.xCTFGame",
     "CTFGame",
     {"CTF-Foo_0.dds", "CTF-Foo_1.dds"}},
    // Painted, saved as a bitmap and encoded to DXT1 under the name with "DDS".
    {"4 bytes per pixel",
     TextureKind::Rgba32,
     2,
     "BR-Foo.ut2",
     "XGame.xBombingRun",
     "BombingRun",
     {"BR-Foo_0.DDS", "BR-Foo_1.DDS"}},
};

class ScreenshotPipelineTest : public PipelineTest {
  protected:
    // The cache files that the writers and conversions make for the package's screenshots when
    // called one by one in a folder of their own: what the pipeline's files must equal.
    std::map<QString, QByteArray> WritersOutput(const FormatCase& c) {
        // A separate folder and service keep this output out of the fixture's cache, where it
        // could pass for files of the pipeline.
        QTemporaryDir dir;
        TextureService service{CacheFolder(dir.path())};
        service.InitDirect3D();
        // Serves only as the picture to paint on. Its calls go to its own log, so `display_`
        // records nothing of this.
        RecordingDisplay picture;
        PackageScan scan;
        const QString map = MapName(QLatin1String(c.fileName));
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one
        // to return. After a failed scan the files read below are missing, and the caller's size
        // check fails as well.
        EXPECT_TRUE(ScanPackage(
            QDir(packageDir_.path()).filePath(QLatin1String(c.fileName)).toStdString(), scan));
        for (std::size_t n = 0; n < scan.offsets.size(); ++n) {
            const int number = static_cast<int>(n);
            if (scan.format == TextureFormat::Rgba32) {
                // Each of the three steps reads the file the one before it wrote: the dump becomes
                // a painted bitmap, and the bitmap becomes the DDS file.
                WriteRawTexture(scan, RawDumpFileName(map, number), scan.offsets[n], service);
                service.PaintRgbaTexture(RawDumpFileName(map, number),
                                         PaintedBitmapFileName(map, number), picture);
                QString bitmap = PaintedBitmapFileName(map, number);
                service.BmpToDxt1Dds(bitmap);
            } else {
                const QString name = ScreenshotFileName(map, number);
                CacheEntryWriter entry(CacheFolder(dir.path()), map, Durability::Transient);
                WriteScreenshotDds(scan, name, scan.offsets[n], service, entry);
                // The writer leaves the screenshot under its staged name. Moving it by hand puts
                // it under its final name without a whole entry, summary file included, having to
                // be written.
                QFile::rename(entry.StagedPath(name), QDir(dir.path()).filePath(name));
            }
        }
        std::map<QString, QByteArray> files;
        // Reads by the exact expected names, so on a file system that tells case apart a file with
        // the wrong case in its extension comes back without the bytes.
        for (const QString& name : c.screenshots) {
            files[name] = ReadFileBytes(QDir(dir.path()).filePath(name));
        }
        return files;
    }
};

TEST_F(ScreenshotPipelineTest, EmptyEntryIsScannedFilledAndShown) {
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        WritePackage(QLatin1String(c.fileName), MapPackage(c.kind, c.count, c.gameTypeRef));
        const QString map = MapName(QLatin1String(c.fileName));
        Load(QLatin1String(c.fileName));

        // Only 4-byte pixels are painted. For the other kinds the empty list adds nothing to the
        // joined calls.
        const Calls painting = c.kind == TextureKind::Rgba32 ? PaintingCalls(c.count) : Calls{};
        EXPECT_EQ(display_.calls, Join({kLookUpCalls, kScanCalls, painting,
                                        SummaryCalls("DM-Foo", "Someone", c.gameType),
                                        FirstScreenshotCalls(c.count)}));

        // The entry: the summary file and the writers' screenshot files, nothing else.
        QStringList expectedFiles = c.screenshots;
        // The summary file goes first because the listing is sorted by name: after the same map
        // name, '.' sorts before '_', so "DM-Foo.inf" precedes "DM-Foo_0.dds".
        expectedFiles.prepend(SummaryFileName(map));
        QStringList files = CacheFiles();
        // Drops the entries of earlier cases. Anything else whose name starts with this map's
        // stays in, so a forgotten dump, bitmap or staged file of that name would fail the
        // comparison.
        files.removeIf([&](const QString& name) { return !name.startsWith(map); });
        EXPECT_EQ(files, expectedFiles);
        EXPECT_EQ(ReadFileBytes(CachePath(SummaryFileName(map))),
                  QByteArray("DM-Foo\r\nSomeone\r\n") + c.gameType + "\r\n");
        for (const auto& [name, bytes] : WritersOutput(c)) {
            SCOPED_TRACE(name.toStdString());
            // A 512 by 256 DXT1 file with its full chain of smaller levels: 128 header bytes, then
            // 65536 for the top level, 16384 for the next, and so on down to 8 bytes for each of
            // the last three, 87400 in all. The check also keeps two empty reads from passing as
            // equal.
            ASSERT_EQ(bytes.size(), 87528);
            EXPECT_EQ(ReadFileBytes(CachePath(name)), bytes);
        }

        EXPECT_EQ(File2.Pattern(), map + "_?.dds");
        EXPECT_EQ(File2.Names(), c.screenshots);
        EXPECT_EQ(File2.CurrentIndex(), 0);
        // All the names are in the cache list, but just the first picture is converted and handed
        // to the display on a selection.
        ASSERT_EQ(display_.screenshots.size(), 1u);
        // Two QImages of different formats do not compare equal, so both sides are brought to the
        // same one.
        EXPECT_EQ(display_.screenshots[0].convertToFormat(QImage::Format_RGB888),
                  DecodedScreenshot(ReadFileBytes(CachePath(c.screenshots[0]))));
        EXPECT_FALSE(display_.persistent);
    }
}

TEST_F(ScreenshotPipelineTest, FilledEntriesAreShownWithoutAScan) {
    struct State {
        const char* name;
        bool summary;
        bool screenshots;
    };
    // Either part alone counts as a filled entry as long as no staged file lies beside it. What
    // was deleted by hand is shown as blank or missing and does not come back through a new scan;
    // compare the staged leftovers in CutShortFillIsFilledAgain, which do cause one.
    const State states[] = {
        {"summary and screenshots", true, true},
        {"summary deleted by hand", false, true},
        {"screenshots deleted by hand", true, false},
    };
    for (const FormatCase& c : kFormats) {
        WritePackage(QLatin1String(c.fileName), MapPackage(c.kind, c.count, c.gameTypeRef));
        Load(QLatin1String(c.fileName));
        // The states below all start from this snapshot, so a deletion made for one does not reach
        // the next.
        const auto filled = CacheContent();
        RemovePackage(QLatin1String(c.fileName));  // a scan would now find nothing
        const QString map = MapName(QLatin1String(c.fileName));
        for (const State& s : states) {
            SCOPED_TRACE(std::string(c.name) + ", " + s.name);
            RestoreCache(filled);
            if (!s.summary) {
                ASSERT_TRUE(QFile::remove(CachePath(SummaryFileName(map))));
            }
            if (!s.screenshots) {
                for (const QString& name : c.screenshots)
                    ASSERT_TRUE(QFile::remove(CachePath(name)));
            }
            // Taken after the deletions, so the comparison at the end shows that the load itself
            // neither added nor removed a file.
            const auto before = CacheContent();
            Load(QLatin1String(c.fileName));

            const Calls summary = s.summary ? SummaryCalls("DM-Foo", "Someone", c.gameType)
                                            : SummaryCalls("", "", "");
            const Calls shown = s.screenshots ? FirstScreenshotCalls(c.count) : kNoPictureCalls;
            EXPECT_EQ(display_.calls, Join({kLookUpCalls, summary, shown}));
            EXPECT_EQ(CacheContent(), before);  // nothing written, the bitmap deleted
            EXPECT_EQ(File2.Pattern(), map + "_?.dds");
            EXPECT_EQ(File2.Count(), s.screenshots ? c.count : 0);
            EXPECT_EQ(File2.CurrentIndex(), s.screenshots ? 0 : -1);
            EXPECT_EQ(display_.screenshots.size(), s.screenshots ? 1u : 0u);
        }
    }
}

// A click on a map in the cache reads the cache folder once, however many names it looks up:
// with hundreds of maps in the cache each listing costs more than the rest of the click. The
// second case finds its files only by listing (their names are in another case).
TEST_F(ScreenshotPipelineTest, EntryInTheCacheIsShownFromOneListing) {
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "names in another case" : "names as written");
        // The second round would otherwise begin with the files of the first, and its Load() would
        // not fill the entry anew.
        for (const QString& name : CacheFiles()) ASSERT_TRUE(QFile::remove(CachePath(name)));
        WritePackage("DM-Foo.ut2", MapPackage(TextureKind::Dxt1, 3));
        Load("DM-Foo.ut2");
        // Entries of other maps, so that the one listing holds names the look-up has to pass over.
        for (int other = 0; other < 20; ++other) {
            ASSERT_TRUE(WriteFileBytes(CachePath(QStringLiteral("DM-Other%1.inf").arg(other)), {}));
        }
        if (renamed) {
            // Both the screenshot and the summary file change case, so neither is found by asking
            // for its usual name where the file system tells case apart.
            ASSERT_TRUE(QFile::rename(CachePath("DM-Foo_0.dds"), CachePath("dm-foo_0.DDS")));
            ASSERT_TRUE(QFile::rename(CachePath("DM-Foo.inf"), CachePath("DM-FOO.INF")));
        }
        // Read after the fill and the renaming, since those may list folders too. Only the
        // difference counts, so it does not matter how many listings came before.
        const std::uint64_t listings = platform::FolderListings();
        Load("DM-Foo.ut2");
        EXPECT_EQ(platform::FolderListings() - listings, 1u);
        EXPECT_EQ(display_.calls, Join({kLookUpCalls, SummaryCalls("DM-Foo", "Someone", "DeathMatch"),
                                        FirstScreenshotCalls(3)}));
    }
}

// What a kill during a fill can leave: the next selection scans the package again and the entry
// is as a first fill writes it. Leftovers beside a whole entry change nothing.
TEST_F(ScreenshotPipelineTest, CutShortFillIsFilledAgain) {
    // `make` turns a completely filled entry into what a kill could leave. `scanned` says whether
    // the next selection must read the package again.
    struct State {
        const char* name;
        bool scanned;
        std::function<void(const QString& map, const QStringList& screenshots)> make;
    };
    // A failed ASSERT here leaves only the lambda, and the same holds for the `make` functions
    // below; the test itself goes on to its own comparisons.
    const auto write = [&](const QString& name, const char* bytes) {
        ASSERT_TRUE(WriteFileBytes(CachePath(name), bytes));
    };
    // A staged file whose final name is missing is what marks a fill as cut short. In the third
    // state all screenshots are there and only the staged summary file tells of it; the same
    // folder without that file would be shown as it is. In the last state no final name is
    // missing, so the leftovers do not lead to a scan.
    const State states[] = {
        {"killed while staging", true,
         [&](const QString& map, const QStringList& screenshots) {
             // Nothing has its final name yet: one staged screenshot and one bitmap are all that
             // is left.
             for (const QString& name : CacheFiles()) QFile::remove(CachePath(name));
             write(StagedFileName(screenshots[0]), "DDS cut short");
             write(PaintedBitmapFileName(map, 0), "BM");
         }},
        {"moves cut short", true,
         [&](const QString& map, const QStringList& screenshots) {
             // The summary file and the last screenshot are still staged while the other
             // screenshots have their final names. The staged texts differ from the real ones, so
             // finishing the old moves instead of scanning would show in the summary and in the
             // bytes.
             ASSERT_TRUE(QFile::remove(CachePath(SummaryFileName(map))));
             ASSERT_TRUE(QFile::remove(CachePath(screenshots.back())));
             write(StagedFileName(SummaryFileName(map)), "T\r\nA\r\nG\r\n");
             write(StagedFileName(screenshots.back()), "DDS ");
         }},
        {"every screenshot in place, the summary file not", true,
         [&](const QString& map, const QStringList&) {
             ASSERT_TRUE(QFile::remove(CachePath(SummaryFileName(map))));
             write(StagedFileName(SummaryFileName(map)), "");
         }},
        {"leftovers beside a whole entry", false,
         [&](const QString& map, const QStringList& screenshots) {
             // Temporary names of this map, written for all three kinds, even those that are never
             // painted. They must neither cause a scan nor be removed by the load.
             write(RawDumpFileName(map, 0), "dump");
             write(PaintedBitmapFileName(map, 1), "BM");
             write(screenshots[0] + ".a1b2c3", "DDS ");
         }},
    };
    for (const FormatCase& c : kFormats) {
        WritePackage(QLatin1String(c.fileName), MapPackage(c.kind, c.count, c.gameTypeRef));
        // Empties the folder so that `filled` holds this one map and can be compared as a whole.
        for (const QString& name : CacheFiles()) QFile::remove(CachePath(name));
        Load(QLatin1String(c.fileName));
        const auto filled = CacheContent();
        const QString map = MapName(QLatin1String(c.fileName));
        for (const State& s : states) {
            SCOPED_TRACE(std::string(c.name) + ", " + s.name);
            RestoreCache(filled);
            s.make(map, c.screenshots);
            const auto before = CacheContent();
            Load(QLatin1String(c.fileName));

            const Calls painting = c.kind == TextureKind::Rgba32 ? PaintingCalls(c.count) : Calls{};
            const Calls scan = s.scanned ? Join({kScanCalls, painting}) : Calls{};
            EXPECT_EQ(display_.calls,
                      Join({kLookUpCalls, scan, SummaryCalls("DM-Foo", "Someone", c.gameType),
                            FirstScreenshotCalls(c.count)}));
            // After a scan the folder equals the first fill exactly, so the leftovers must be gone
            // or replaced. Without a scan it equals the state before the load, leftovers included.
            EXPECT_EQ(CacheContent(), s.scanned ? filled : before);
        }
    }
}

TEST_F(ScreenshotPipelineTest, TwelveScreenshotsAreWrittenTenAreInTheSet) {
    WritePackage("DM-Many.ut2", MapPackage(TextureKind::Dxt1, 12));
    Load("DM-Many.ut2");
    for (int n = 0; n < 12; ++n)
        EXPECT_TRUE(QFile::exists(CachePath(ScreenshotFileName("DM-Many", n))));
    // The pattern ends in "_?.dds" and '?' stands for one character, so numbers 0 to 9 match while
    // "_10" and "_11" do not. The two files stay in the folder but outside the set.
    EXPECT_EQ(File2.Count(), 10);
    EXPECT_FALSE(File2.Names().contains("DM-Many_10.dds"));
    EXPECT_EQ(display_.calls,
              Join({kLookUpCalls, kScanCalls, SummaryCalls("DM-Foo", "Someone", "DeathMatch"),
                    FirstScreenshotCalls(10)}));
    // The last three calls are the counter, the slideshow and the pump, so this picks the counter
    // text: it names the size of the set, 10, not the 12 files written.
    EXPECT_EQ(display_.calls[display_.calls.size() - 3], "counter= 1 of 10");
}

TEST_F(ScreenshotPipelineTest, PositionsFollowTheNamesInTheSet) {
    WritePackage("DM-Foo.ut2", MapPackage(TextureKind::Dxt1, 3));
    Load("DM-Foo.ut2");
    // With file 0 gone, file 1 becomes the first in the set. It is added as position 1 with key P0
    // and counted as 1 of 2: both follow the place in the list, not the number in the file name.
    ASSERT_TRUE(QFile::remove(CachePath("DM-Foo_0.dds")));
    Load("DM-Foo.ut2");
    EXPECT_EQ(display_.calls, Join({kLookUpCalls, SummaryCalls("DM-Foo", "Someone", "DeathMatch"),
                                    FirstScreenshotCalls(2)}));
    EXPECT_EQ(File2.Names(), QStringList({"DM-Foo_1.dds", "DM-Foo_2.dds"}));
    ASSERT_EQ(display_.screenshots.size(), 1u);
    EXPECT_EQ(display_.screenshots[0].convertToFormat(QImage::Format_RGB888),
              DecodedScreenshot(ReadFileBytes(CachePath("DM-Foo_1.dds"))));
}

TEST_F(ScreenshotPipelineTest, PackageWithoutScreenshotsKeepsItsSummary) {
    WritePackage("DOM-Bare.ut2", PackageBuilder().Summary("Bare", "Nobody", "").Fill(500).Build());
    Load("DOM-Bare.ut2");
    // No game type in the package: the file name's first two letters give it.
    const Calls expected =
        Join({kLookUpCalls, SummaryCalls("Bare", "Nobody", "DoubleDom"), kNoPictureCalls});
    EXPECT_EQ(display_.calls, Join({kLookUpCalls, kScanCalls,
                                    SummaryCalls("Bare", "Nobody", "DoubleDom"), kNoPictureCalls}));
    EXPECT_EQ(CacheFiles(), QStringList({"DOM-Bare.inf"}));
    EXPECT_EQ(ReadFileBytes(CachePath("DOM-Bare.inf")),
              QByteArray("Bare\r\nNobody\r\nDoubleDom\r\n"));
    // The summary file alone makes the entry a filled one. Without it a map that has no
    // screenshots would be scanned at each selection.
    Load("DOM-Bare.ut2");
    EXPECT_EQ(display_.calls, expected);  // read back, not scanned again
}

TEST_F(ScreenshotPipelineTest, UnreadablePackageLeavesNoCacheFile) {
    // As root a missing permission does not stop reading; a folder in the package's place does.
    const struct {
        const char* name;
        bool folder;
    } cases[] = {{"missing package", false}, {"a folder named like the package", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.folder) {
            ASSERT_TRUE(QDir(packageDir_.path()).mkdir("DM-Foo.ut2"));
        }
        // The blank summary is shown but not saved. A saved one would count as a filled entry, and
        // the package would not be scanned once it became readable, which the end of this test
        // checks.
        Load("DM-Foo.ut2");
        EXPECT_EQ(display_.calls,
                  Join({kLookUpCalls, kScanCalls, SummaryCalls("", "", ""), kNoPictureCalls}));
        EXPECT_TRUE(CacheFiles().isEmpty());
        EXPECT_EQ(File2.Pattern(), "DM-Foo_?.dds");
        // The folder has to go before a package file of the same name can be written below.
        if (c.folder) {
            ASSERT_TRUE(QDir(packageDir_.path()).rmdir("DM-Foo.ut2"));
        }
    }
    // Once the package can be read, the next selection scans it.
    WritePackage("DM-Foo.ut2", MapPackage(TextureKind::Dxt1, 1));
    Load("DM-Foo.ut2");
    EXPECT_EQ(display_.calls,
              Join({kLookUpCalls, kScanCalls, SummaryCalls("DM-Foo", "Someone", "DeathMatch"),
                    FirstScreenshotCalls(1)}));
    EXPECT_EQ(CacheFiles(), QStringList({"DM-Foo.inf", "DM-Foo_0.dds"}));
}

TEST_F(ScreenshotPipelineTest, MapNamesWithPatternCharactersMatchOnlyThemselves) {
    struct Case {
        const char* map;
        const char* other;  // a map whose files the unescaped pattern would match
    };
    // In the last case the map name itself holds a backslash before the star: an escape that left
    // the backslash alone would make the pattern fit "DM-*" instead.
    const Case cases[] = {
        {"DM-*", "DM-Other"},
        {"DM-?", "DM-A"},
        {"DM-[ab]", "DM-a"},  // '[' is no pattern character: the name itself must match
        {"DM-\\*", "DM-*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        const QString map = QLatin1String(c.map), other = QLatin1String(c.other);
        // Windows, for one, allows neither '*' nor '?' in a file name, so such cases are passed
        // over there.
        if (!testing::SystemTakesFileName(map + ".ut2") ||
            !testing::SystemTakesFileName(other + ".ut2")) {
            continue;  // no such package can exist here
        }
        WritePackage(other + ".ut2", MapPackage(TextureKind::Dxt1, 2));
        WritePackage(map + ".ut2", MapPackage(TextureKind::Dxt1, 1));
        // The other map goes first, so its files are already in the cache when the special name is
        // looked up. If they matched, the package would be taken as filled and not scanned.
        Load(other + ".ut2");
        Load(map + ".ut2");
        // Scanned, although the other map's files were there.
        EXPECT_EQ(display_.calls,
                  Join({kLookUpCalls, kScanCalls, SummaryCalls("DM-Foo", "Someone", "DeathMatch"),
                        FirstScreenshotCalls(1)}));
        EXPECT_EQ(File2.Names(), QStringList({map + "_0.dds"}));
        // Cuts off "_?.dds", six characters, which leaves the escaped map name: "DM-Foo_?.dds"
        // would become "DM-Foo". The rest must be what EscapePattern() gives for the name.
        EXPECT_EQ(File2.Pattern().left(File2.Pattern().size() - 6) + ".inf",
                  EscapePattern(map) + ".inf");
        // The other way round: with both entries in the cache, the plain name must not pick up the
        // special one's file.
        Load(other + ".ut2");
        EXPECT_EQ(File2.Names(), QStringList({other + "_0.dds", other + "_1.dds"}));
        for (const QString& name : CacheFiles()) QFile::remove(CachePath(name));
    }
}

TEST_F(ScreenshotPipelineTest, NameWithoutAMapNameDoesNothing) {
    // A package named only by the extension exists, so that a fill of it would write files.
    WritePackage(".ut2", MapPackage(TextureKind::Dxt1, 1));
    // None of these is longer than the four characters of ".ut2", so nothing is left over for a
    // map name.
    for (const char* name : {"", "x", "abc", ".ut2"}) {
        SCOPED_TRACE(name);
        // Set again for each name, so a load that touched the pattern would be noticed in its own
        // case.
        File2.SetPattern("*.dds");
        Load(QLatin1String(name));
        EXPECT_TRUE(display_.calls.empty());
        EXPECT_EQ(File2.Pattern(), "*.dds");
        EXPECT_TRUE(CacheFiles().isEmpty());
    }
}

TEST_F(ScreenshotPipelineTest, SummaryFileIsReadTolerantly) {
    WritePackage("DM-Foo.ut2", MapPackage(TextureKind::Dxt1, 1));
    Load("DM-Foo.ut2");
    // With the package gone, the texts shown can come only from the summary file rewritten for
    // each case.
    RemovePackage("DM-Foo.ut2");
    struct Case {
        const char* name;
        QByteArray content;
        std::string shown;  // title|author|game type
    };
    // CR, LF and CR LF each end one line, so "T\r\r\n" holds T and then an empty line. Blanks are
    // trimmed but a leading tab is kept. Missing lines are empty and lines after the third are
    // ignored. In the last case the literal is split before the d, which would otherwise be read
    // as another digit of the escape \xF3.
    const Case cases[] = {
        {"as written", "T\r\nA\r\nG\r\n", "T|A|G"},
        {"line feeds only", "T\nA\nG", "T|A|G"},
        {"carriage returns only", "T\rA\rG\r", "T|A|G"},
        {"mixed line ends", "T\rA\r\nG\n", "T|A|G"},
        {"empty lines ended by CR", "\r\rG", "||G"},
        {"CR then CR LF", "T\r\r\nG\r\n", "T||G"},
        {"one line", "Title\r\n", "Title||"},
        {"no line end", "Title", "Title||"},
        {"empty", "", "||"},
        {"empty lines", "\r\n\r\nG\r\n", "||G"},
        {"more lines", "T\r\nA\r\nG\r\nextra\r\n", "T|A|G"},
        {"blanks trimmed", "  T x  \r\n\tA\r\nG  \r\n", "T x|\tA|G"},
        {"Windows-1250",
         "\xA3\xF3"
         "d\x9F\r\n\x8A\x9D\r\n\r\n",
         "Łódź|Šť|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileBytes(CachePath("DM-Foo.inf"), c.content));
        Load("DM-Foo.ut2");
        // Guards the index below. The look-up calls take places 0 to 4, so the summary is at 5 as
        // long as no scan comes between.
        ASSERT_GE(display_.calls.size(), 6u);
        EXPECT_EQ(display_.calls[5], "summary=" + c.shown);
    }
}

TEST_F(ScreenshotPipelineTest, ScreenshotInAnyCaseIsFound) {
    WritePackage("DM-Foo.ut2", MapPackage(TextureKind::Dxt1, 1));
    Load("DM-Foo.ut2");
    ASSERT_TRUE(QFile::rename(CachePath("DM-Foo_0.dds"), CachePath("dm-foo_0.DDS")));
    ASSERT_TRUE(QFile::rename(CachePath("DM-Foo.inf"), CachePath("DM-FOO.INF")));
    // As renamed; Wine keeps the old spelling of a name that only changes case.
    const QStringList renamed = CacheFiles();
    // Without the package a scan could not bring the summary or the picture back, so both must be
    // found under their changed names.
    RemovePackage("DM-Foo.ut2");
    Load("DM-Foo.ut2");
    EXPECT_EQ(display_.calls, Join({kLookUpCalls, SummaryCalls("DM-Foo", "Someone", "DeathMatch"),
                                    FirstScreenshotCalls(1)}));
    // The load uses the files as they are named and does not rename them to its own spelling.
    EXPECT_EQ(CacheFiles(), renamed);
}

TEST_F(ScreenshotPipelineTest, FirstScreenshotThatCannotBeConvertedShowsNoPicture) {
    // Files with the right names count as a filled entry whatever they hold, so no scan follows.
    // They stay in the set, hence the count of 2, but no position becomes current because the
    // first cannot be shown.
    ASSERT_TRUE(WriteFileBytes(CachePath("DM-Foo_0.dds"), "DDS not really"));
    ASSERT_TRUE(WriteFileBytes(CachePath("DM-Foo_1.dds"), "DDS not really"));
    Load("DM-Foo.ut2");
    EXPECT_EQ(display_.calls, Join({kLookUpCalls, SummaryCalls("", "", ""), kNoPictureCalls}));
    EXPECT_EQ(File2.Count(), 2);
    EXPECT_EQ(File2.CurrentIndex(), -1);

    // Without the conversion machinery no screenshot is shown either.
    WritePackage("DM-Bar.ut2", MapPackage(TextureKind::Dxt1, 2));
    // DXT1 screenshots are still written to the cache without Direct3D; it is showing them that
    // fails. The log therefore has the scan and the summary, followed by the calls for no picture.
    textures_.ReleaseDirect3D();
    Load("DM-Bar.ut2");
    EXPECT_EQ(display_.calls,
              Join({kLookUpCalls, kScanCalls, SummaryCalls("DM-Foo", "Someone", "DeathMatch"),
                    kNoPictureCalls}));
    EXPECT_TRUE(QFile::exists(CachePath("DM-Bar_1.dds")));
}

TEST_F(ScreenshotPipelineTest, FillCacheEntryReportsWhatItWrote) {
    WritePackage("CTF-Foo.ut2", MapPackage(TextureKind::Blocks16, 2, "XGame.xCTFGame"));
    display_.Clear();
    const CacheEntryResult result = pipeline_.FillCacheEntry(
        QDir(packageDir_.path()).filePath("CTF-Foo.ut2"), QStringLiteral("CTF-Foo"));
    EXPECT_TRUE(result.read);
    EXPECT_TRUE(result.error.isEmpty());
    // The summary file comes last, after all the screenshots.
    EXPECT_EQ(result.written, QStringList({"CTF-Foo_0.dds", "CTF-Foo_1.dds", "CTF-Foo.inf"}));
    EXPECT_TRUE(result.failed.isEmpty());
    // Filling alone does the scan and fills the cache list. The look-up calls, the summary and the
    // first screenshot are added by LoadMapScreenshots().
    EXPECT_EQ(display_.calls, kScanCalls);
    EXPECT_EQ(File2.Names(), QStringList({"CTF-Foo_0.dds", "CTF-Foo_1.dds"}));

    const CacheEntryResult missing = pipeline_.FillCacheEntry(
        QDir(packageDir_.path()).filePath("DM-None.ut2"), QStringLiteral("DM-None"));
    EXPECT_FALSE(missing.read);
    EXPECT_FALSE(missing.error.isEmpty());
    EXPECT_TRUE(missing.written.isEmpty());
    // Still the two screenshots and the summary of the first package: the failed fill added no
    // file.
    EXPECT_EQ(CacheFiles().size(), 3);
}

// Cuts the package shorter, as another program would, when the pipeline lets events run after
// it showed the painting text: right before the first 4-bytes-per-pixel screenshot is dumped.
class CuttingDisplay : public RecordingDisplay {
  public:
    // Remembers the text because PumpEvents() gets no argument to tell which step is running.
    void SetStatusText(const QString& text) override {
        status = text;
        RecordingDisplay::SetStatusText(text);
    }
    void PumpEvents() override {
        // Cuts at the pump that follows the painting text. After a success `cut` keeps it from
        // happening again; after a refusal the next pump under the same text tries once more.
        if (status == QLatin1String(kPaintingText) && !cut) {
            std::error_code refused;  // Windows refuses to cut a mapped file
            std::filesystem::resize_file(package, 4096, refused);
            cut = !refused;
        }
        // The base call still logs the pump, so the recorded order stays complete.
        RecordingDisplay::PumpEvents();
    }

    std::filesystem::path package;
    QString status;
    bool cut = false;
};

// The dump is written from bytes past the package's new end: it is reported as a package cut
// shorter, not as a file that cannot be written, and leaves no cache file behind.
TEST_F(ScreenshotPipelineTest, PackageCutWhileItsScreenshotIsDumpedIsReportedCut) {
    WritePackage("DM-Cut.ut2", MapPackage(TextureKind::Rgba32, 1));
    const QString path = QDir(packageDir_.path()).filePath("DM-Cut.ut2");
    CuttingDisplay display;
    display.packageFolder = packageDir_.path();
    display.package = platform::ToFileSystemPath(path);
    // A pipeline of its own, since the fixture's is bound to `display_`. It shares the conversion
    // service and cache list, and is declared after `display` so that it is destroyed before it.
    ScreenshotPipeline pipeline(textures_, File2, display);
    const CacheEntryResult result = pipeline.FillCacheEntry(path, QStringLiteral("DM-Cut"));
    // Where the system refused the cut, the package is whole and must be read; the checks below do
    // not apply then.
    if (!display.cut) {
        EXPECT_TRUE(result.read);
        return;
    }
    // The scan itself succeeded before the cut, yet the result as a whole counts as not read.
    // `failed` stays empty because the fault lies with the package and not with the cache folder.
    EXPECT_FALSE(result.read);
    EXPECT_EQ(result.error, QLatin1String(kPackageCutShort));
    EXPECT_TRUE(result.failed.isEmpty());
    EXPECT_TRUE(result.written.isEmpty());
    EXPECT_TRUE(CacheFiles().isEmpty());
}

// The position passed in counts from 0 and the one shown counts from 1: 9 of 10 gives " 10 of 10",
// the last screenshot of a full set.
TEST(CounterTextTest, BlankPositionOfCount) {
    EXPECT_EQ(CounterText(0, 3), " 1 of 3");
    EXPECT_EQ(CounterText(9, 10), " 10 of 10");
}

}  // namespace
}  // namespace maplens
