/*
 * Tests how the files of a map's cache entry are named, classified, staged, committed and cleaned
 * up. The first tests work on names alone; the rest write to a temporary folder and compare its
 * whole listing, so a stray file fails them as surely as a missing one. An entry takes its files
 * through Stage and ends in Commit, in Discard, or in CommitEntries together with others. The
 * summary file goes into place after the screenshots, because an entry counts as unfinished while
 * its summary is still staged. Failing writes and flushes come from fault objects that act for as
 * long as their scope lasts.
 */
#include "cache/cache_entry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <ostream>
#include <vector>

#include "cache/cache_names.h"
#include "cache/test_images.h"

// GoogleTest finds this overload by argument-dependent lookup, so it has to sit in the global
// namespace beside QString. Inside maplens it would not be found for a QString and failures would
// print less readably.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace maplens {
namespace {

using ::maplens::testing::ReadFileBytes;
using ::maplens::testing::WriteFileBytes;

// The span points into the caller's text and owns nothing, so the text must outlive it; the string
// literals used here do. The closing zero is left out: "one" gives three bytes, which is why a
// file read back equals QByteArray("one").
std::span<const std::uint8_t> Bytes(const char* text) {
    return {reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)};
}

// The whole rest of the file name after the map's name decides the kind, not just its ending.
// Letter case is ignored, both in the map's name and in the suffix.
TEST(ClassifyEntryFileTest, KindsOfAMapsFiles) {
    struct Row {
        const char* map;
        const char* file;
        EntryFileKind kind;
    };
    // For DM-Foo, "DM-Foo_0.dds.a1b2c3" is a leftover because exactly six letters or digits follow
    // a name the entry can have; five, seven or a hyphen among them make it None. The four letters
    // of ".part" therefore never pass for such a suffix. Staged names exist just for the summary
    // and the .dds screenshots, hence "DM-Foo_0.bmp.part" is None.
    const Row rows[] = {
        {"DM-Foo", "DM-Foo.inf", EntryFileKind::Summary},
        {"DM-Foo", "dm-foo.INF", EntryFileKind::Summary},
        {"DM-Foo", "DM-Foo_0.dds", EntryFileKind::Screenshot},
        {"DM-Foo", "DM-Foo_0.DDS", EntryFileKind::Screenshot},
        {"DM-Foo", "DM-Foo_12.dds", EntryFileKind::Screenshot},
        {"DM-Foo", "DM-Foo.inf.part", EntryFileKind::Staged},
        {"DM-Foo", "DM-Foo_3.DDS.part", EntryFileKind::Staged},
        {"DM-Foo", "DM-Foo_31.dds.PART", EntryFileKind::Staged},
        {"DM-Foo", "DM-Foo_0.upt", EntryFileKind::Leftover},
        {"DM-Foo", "DM-Foo_0.bmp", EntryFileKind::Leftover},
        {"DM-Foo", "DM-Foo_0.BMP", EntryFileKind::Leftover},
        {"DM-Foo", "DM-Foo_0.dds.a1b2c3", EntryFileKind::Leftover},   // the writer's temporary
        {"DM-Foo", "DM-Foo_11.DDS.zzzzzz", EntryFileKind::Leftover},  // files of every kind
        {"DM-Foo", "DM-Foo.inf.000000", EntryFileKind::Leftover},
        {"DM-Foo", "DM-Foo_0.BMP.q9w8e7", EntryFileKind::Leftover},
        {"DM-Foo", "DM-Foo_0.upt.abcdef", EntryFileKind::Leftover},
        {"DM-Foo", "DM-Foo", EntryFileKind::None},
        {"DM-Foo", "DM-Foo.ut2", EntryFileKind::None},
        {"DM-Foo", "DM-Foo_a.dds", EntryFileKind::None},          // in the set, but no number
        {"DM-Foo", "DM-Foo_.dds", EntryFileKind::None},           // no number
        {"DM-Foo", "DM-Foo_0.dds.abcde", EntryFileKind::None},    // five characters
        {"DM-Foo", "DM-Foo_0.dds.abcdefg", EntryFileKind::None},  // seven
        {"DM-Foo", "DM-Foo_0.dds.abc-ef", EntryFileKind::None},   // not a letter
        {"DM-Foo", "DM-Foo_0.part", EntryFileKind::None},
        {"DM-Foo", "DM-Foo_0.bmp.part", EntryFileKind::None},
        {"DM-Foo", "DM-Foo_0.json", EntryFileKind::None},
        {"DM-Foo", "DM-Fo.inf", EntryFileKind::None},
        {"DM-Foo", "XDM-Foo.inf", EntryFileKind::None},
        // Other maps whose names begin with this one's: none of their files is this map's.
        {"A", "A_1.inf", EntryFileKind::None},               // the summary of A_1
        {"A", "A_1_0.dds", EntryFileKind::None},             // a screenshot of A_1
        {"A", "A_0.dds.inf", EntryFileKind::None},           // the summary of A_0.dds
        {"A", "A_0.dds_0.dds.part", EntryFileKind::None},    // staged for A_0.dds
        {"A", "A_0.dds.inf.part", EntryFileKind::None},      // staged summary of A_0.dds
        {"A", "A.inf_0.upt", EntryFileKind::None},           // a raw dump of A.inf
        {"A", "A_0.dds.a1b2c3_0.dds", EntryFileKind::None},  // a screenshot of A_0.dds.a1b2c3
        {"A_0.dds", "A_0.dds.inf", EntryFileKind::Summary},  // and their own
        {"A_0.dds", "A_0.dds_0.dds.part", EntryFileKind::Staged},
        {"A_0", "A_0.dds", EntryFileKind::None},         // A's screenshot
        {"A_0", "A_0.dds.part", EntryFileKind::None},    // staged for A
        {"A_0", "A_0.dds.a1b2c3", EntryFileKind::None},  // A's temporary file
        // Pattern characters in the name are plain characters here.
        {"DM-*", "DM-*.inf", EntryFileKind::Summary},
        {"DM-*", "DM-Foo.inf", EntryFileKind::None},
        {"DM-?", "DM-A_0.dds", EntryFileKind::None},
        {"DM-[a]", "DM-[a]_0.dds.part", EntryFileKind::Staged},
    };
    for (const Row& row : rows) {
        // Every row fails at the same EXPECT_EQ, so the trace is what tells which map and file
        // were being classified.
        SCOPED_TRACE(std::string(row.map) + " / " + row.file);
        EXPECT_EQ(ClassifyEntryFile(QLatin1String(row.map), QLatin1String(row.file)), row.kind);
    }
}

// A staged file that a listing picked up would be taken for a finished one. The names are checked
// against the patterns for the whole folder and against those of the single map, with an
// upper-case suffix among them.
TEST(StagedFileNameTest, MatchesNoCacheListing) {
    for (const QString& name : {SummaryFileName("DM-Foo"), ScreenshotFileName("DM-Foo", 0),
                                QStringLiteral("DM-Foo_0.DDS")}) {
        SCOPED_TRACE(name.toStdString());
        const QString staged = StagedFileName(name);
        EXPECT_EQ(staged, name + ".part");
        for (const char* pattern : {kSummaryFilesPattern, kScreenshotFilesPattern}) {
            EXPECT_FALSE(MatchesPattern(QString::fromLatin1(pattern), staged));
        }
        EXPECT_FALSE(MatchesPattern(ScreenshotSetPattern("DM-Foo"), staged));
        EXPECT_FALSE(MatchesPattern(SummaryFilePattern("DM-Foo"), staged));
    }
}

class CacheEntryWriterTest : public ::testing::Test {
  protected:
    QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
    // Hidden files are included so that no temporary file escapes the comparison. The order is by
    // name with case respected, and expected lists must be written the same way: "." sorts before
    // "_", so DM-Foo.inf comes before DM-Foo_0.dds.
    QStringList Files() const {
        return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // The content "old" differs from everything the tests stage, so reading a file back shows
    // whether it was replaced. ASSERT_TRUE requires this function to return void.
    void Make(const QStringList& names) {
        for (const QString& name : names) ASSERT_TRUE(WriteFileBytes(Path(name), "old"));
    }

    QTemporaryDir dir_;
    // Must stay below dir_: members are initialized in the order they are declared, and this one
    // takes its path from dir_.
    CacheFolder folder_{dir_.path()};
};

TEST_F(CacheEntryWriterTest, StagedFilesMoveIntoPlaceTogetherSummaryLast) {
    for (const Durability durability : {Durability::Flushed, Durability::Transient}) {
        // Both passes share one folder, so the files committed by the first must go before the
        // second compares its listing.
        for (const QString& name : Files()) QFile::remove(Path(name));
        CacheEntryWriter entry(folder_, "DM-Foo", durability);
        ASSERT_TRUE(entry.Stage("DM-Foo_0.dds", Bytes("zero")));
        ASSERT_TRUE(entry.Stage("DM-Foo_1.DDS", Bytes("one, first")));
        ASSERT_TRUE(entry.Stage("DM-Foo.inf", Bytes("T\r\nA\r\nG\r\n")));
        ASSERT_TRUE(entry.Stage("DM-Foo_1.DDS", Bytes("one")));  // replaces what was staged
        // The names keep the order in which they were first staged, and staging DM-Foo_1.DDS again
        // neither repeats nor moves it. Files() below sorts by name instead, so the summary comes
        // first there.
        EXPECT_EQ(entry.StagedNames(), QStringList({"DM-Foo_0.dds", "DM-Foo_1.DDS", "DM-Foo.inf"}));
        // Nothing yet that the look-up counts: the entry is unfinished while its summary waits.
        EXPECT_EQ(Files(),
                  QStringList({"DM-Foo.inf.part", "DM-Foo_0.dds.part", "DM-Foo_1.DDS.part"}));
        EXPECT_TRUE(EntryUnfinished(folder_, "DM-Foo"));

        QStringList failed;
        ASSERT_TRUE(entry.Commit(&failed));
        EXPECT_TRUE(failed.isEmpty());
        EXPECT_EQ(Files(), QStringList({"DM-Foo.inf", "DM-Foo_0.dds", "DM-Foo_1.DDS"}));
        // "one" rather than "one, first" shows that the second staging of this name won.
        EXPECT_EQ(ReadFileBytes(Path("DM-Foo_1.DDS")), QByteArray("one"));
        EXPECT_FALSE(EntryUnfinished(folder_, "DM-Foo"));
    }
}

// Commit refuses an entry with no staged summary and reports the summary's name, although nobody
// tried to write it. The screenshot that was staged correctly is removed too, so no half entry
// stays behind.
TEST_F(CacheEntryWriterTest, EntryWithoutSummaryIsNotCommitted) {
    CacheEntryWriter entry(folder_, "DM-Foo", Durability::Flushed);
    ASSERT_TRUE(entry.Stage("DM-Foo_0.dds", Bytes("zero")));
    QStringList failed;
    EXPECT_FALSE(entry.Commit(&failed));
    EXPECT_EQ(failed, QStringList({"DM-Foo.inf"}));
    EXPECT_EQ(Files(), QStringList());
}

TEST_F(CacheEntryWriterTest, FailedStagingAndDiscardLeaveNothing) {
    CacheEntryWriter entry(folder_, "DM-Foo", Durability::Flushed);
    ASSERT_TRUE(entry.Stage("DM-Foo_0.dds", Bytes("zero")));
    {
        // The fault ends with this block, so it hits the second screenshot alone.
        const ScopedWriteFault full([](const QString&) { return WriteFault{2, false}; });
        EXPECT_FALSE(entry.Stage("DM-Foo_1.dds", Bytes("one")));
    }
    // A failed Stage adds no name and leaves no partial file, and what was staged before it stays
    // usable.
    EXPECT_EQ(entry.StagedNames(), QStringList({"DM-Foo_0.dds"}));
    EXPECT_EQ(Files(), QStringList({"DM-Foo_0.dds.part"}));
    entry.Discard();
    EXPECT_EQ(Files(), QStringList());
}

TEST_F(CacheEntryWriterTest, ScreenshotBeyondTheSetReplacesItsCaseVariant) {
    Make({"DM-Foo_10.DDS"});
    CacheEntryWriter entry(folder_, "DM-Foo", Durability::Flushed);
    ASSERT_TRUE(entry.Stage("DM-Foo_10.dds", Bytes("ten")));
    ASSERT_TRUE(entry.Stage("DM-Foo.inf", Bytes("T\r\nA\r\nG\r\n")));
    ASSERT_TRUE(entry.Commit(nullptr));
    // The file keeps the spelling it already had on the disk, .DDS, and takes the staged content.
    // A second file named DM-Foo_10.dds beside it would fail this comparison.
    EXPECT_EQ(Files(), QStringList({"DM-Foo.inf", "DM-Foo_10.DDS"}));
    EXPECT_EQ(ReadFileBytes(Path("DM-Foo_10.DDS")), QByteArray("ten"));
}

TEST_F(CacheEntryWriterTest, PlacedScreenshotReplacesEveryCaseVariant) {
    Make({"DM-Foo_10.DDS", "dm-foo_10.dds"});
    // Where letter case is ignored, the second name of Make writes over the first and one file
    // results, so there are no two variants to test.
    if (Files().size() != 2) GTEST_SKIP() << "the folder does not tell letter case apart";
    CacheEntryWriter entry(folder_, "DM-Foo", Durability::Flushed);
    ASSERT_TRUE(entry.Stage("DM-Foo_10.dds", Bytes("ten")));
    ASSERT_TRUE(entry.Stage("DM-Foo.inf", Bytes("T\r\nA\r\nG\r\n")));
    ASSERT_TRUE(entry.Commit(nullptr));
    QStringList variants = Files();
    // removeAll returns how many it removed, so this both checks that there is one summary and
    // takes it out, leaving just the screenshot's variants in the list.
    ASSERT_TRUE(variants.removeAll("DM-Foo.inf") == 1) << variants.join(' ').toStdString();
    ASSERT_EQ(variants.size(), 1) << variants.join(' ').toStdString();
    // Which spelling survives is left open; what counts is that a single one does, with the new
    // content.
    EXPECT_EQ(variants.front().compare("DM-Foo_10.dds", Qt::CaseInsensitive), 0);
    EXPECT_EQ(ReadFileBytes(Path(variants.front())), QByteArray("ten"));
}

// A batch of two entries, DM-Foo and DM-Bar, each a screenshot and a summary file, staged.
class CommitFlushTest : public CacheEntryWriterTest {
  protected:
    // One call of the flush hook. The folder's listing at that moment is what lets a test prove
    // the order of flushes and moves.
    struct Flush {
        CommitFlush kind;
        QStringList files;   // the staged files flushed, by name
        QStringList folder;  // what the folder held at the flush
        // Lets whole vectors of flushes be compared with EXPECT_EQ; PrintTo below makes a mismatch
        // readable.
        bool operator==(const Flush&) const = default;
        friend void PrintTo(const Flush& flush, std::ostream* out) {
            *out << (flush.kind == CommitFlush::StagedFiles ? "files [" : "folder [")
                 << flush.files.join(' ').toStdString() << "] seeing ["
                 << flush.folder.join(' ').toStdString() << "]";
        }
    };

    // Stages both entries, commits them as one batch and returns the failed names, DM-Foo's list
    // first. The callback gets the flush's number, counted from 1, and returns true to make that
    // flush fail. EXPECT_TRUE is used because ASSERT_TRUE cannot stand in a function that returns
    // a value.
    std::vector<QStringList> CommitBatch(Durability foo, Durability bar,
                                         std::function<bool(int number)> failing,
                                         std::vector<Flush>* flushes = nullptr) {
        for (const QString& name : Files()) QFile::remove(Path(name));
        CacheEntryWriter fooEntry(folder_, "DM-Foo", foo);
        CacheEntryWriter barEntry(folder_, "DM-Bar", bar);
        EXPECT_TRUE(fooEntry.Stage("DM-Foo_0.dds", Bytes("foo")));
        EXPECT_TRUE(fooEntry.Stage("DM-Foo.inf", Bytes("F\r\n\r\n\r\n")));
        EXPECT_TRUE(barEntry.Stage("DM-Bar_0.dds", Bytes("bar")));
        EXPECT_TRUE(barEntry.Stage("DM-Bar.inf", Bytes("B\r\n\r\n\r\n")));
        int number = 0;
        // Installed after the staging, so the numbers count only flushes from here on. It lives
        // until CommitEntries has returned, as the hook refers to locals of this function.
        const ScopedFlushFault fault([&](CommitFlush kind, const QStringList& paths) {
            QStringList names;
            for (const QString& path : paths) names.append(QFileInfo(path).fileName());
            // Sorted because the order of files within one flush is not under test.
            names.sort();
            // Recorded before the callback decides, so a flush made to fail is in the list as
            // well.
            if (flushes != nullptr) flushes->push_back({kind, names, Files()});
            return failing(++number);
        });
        return CommitEntries({&fooEntry, &barEntry});
    }

    // Both lists follow the sorting of Files(), with which they are compared.
    const QStringList staged_ = {"DM-Bar.inf.part", "DM-Bar_0.dds.part", "DM-Foo.inf.part",
                                 "DM-Foo_0.dds.part"};
    // The state between the two rounds of moves: screenshots have their final names, summaries are
    // still staged. Stopping here leaves both entries unfinished rather than seemingly complete.
    const QStringList screenshotsPlaced_ = {"DM-Bar.inf.part", "DM-Bar_0.dds", "DM-Foo.inf.part",
                                            "DM-Foo_0.dds"};
};

TEST_F(CommitFlushTest, StagedFilesAreFlushedOnceBeforeTheMovesAndTheNamesBetween) {
    using enum CommitFlush;
    using enum Durability;
    struct Case {
        const char* name;
        Durability foo, bar;
        std::vector<Flush> flushes;
    };
    // Each flush gives its kind, the files flushed and the folder as seen then. In "both", DM-Foo
    // is Flushed and DM-Bar Transient: the first flush names just DM-Bar's two files, the second
    // covers the folder's names with everything still staged, and the third comes once the
    // screenshots are placed.
    const Case cases[] = {
        // One flush for every staged file, before the first move.
        {"transient",
         Transient,
         Transient,
         {{StagedFiles, staged_, staged_}, {FolderNames, {}, screenshotsPlaced_}}},
        // Their data is on the disk already, their names not yet.
        {"flushed",
         Flushed,
         Flushed,
         {{FolderNames, {}, staged_}, {FolderNames, {}, screenshotsPlaced_}}},
        {"both",
         Flushed,
         Transient,
         {{StagedFiles, {"DM-Bar.inf.part", "DM-Bar_0.dds.part"}, staged_},
          {FolderNames, {}, staged_},
          {FolderNames, {}, screenshotsPlaced_}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Flush> flushes;
        const std::vector<QStringList> failed = CommitBatch(
            c.foo, c.bar, [](int) { return false; }, &flushes);
        // Two empty lists, one for each entry: nothing failed.
        EXPECT_EQ(failed, std::vector<QStringList>(2));
        EXPECT_EQ(flushes, c.flushes);
        EXPECT_EQ(Files(),
                  QStringList({"DM-Bar.inf", "DM-Bar_0.dds", "DM-Foo.inf", "DM-Foo_0.dds"}));
    }
}

TEST_F(CommitFlushTest, FailedFlushDiscardsEveryEntryOfTheBatch) {
    struct Case {
        Durability durability;
        int failing;  // 1: the flush before the moves; 2: the folder's between the screenshots'
                      // moves and the summary files'
    };
    // With Transient the first flush is of the staged files, with Flushed it is of the folder's
    // names, so both kinds are made to fail before the moves. The second is the folder's in either
    // case.
    for (const Case& c : {Case{Durability::Transient, 1}, Case{Durability::Transient, 2},
                          Case{Durability::Flushed, 1}, Case{Durability::Flushed, 2}}) {
        SCOPED_TRACE(::testing::Message()
                     << "durability " << static_cast<int>(c.durability) << ", flush " << c.failing);
        const std::vector<QStringList> failed = CommitBatch(
            c.durability, c.durability, [&](int number) { return number == c.failing; });
        // Has to be an ASSERT, since the next lines index into the result.
        ASSERT_EQ(failed.size(), 2u);
        EXPECT_TRUE(failed[0].contains("DM-Foo.inf")) << failed[0].join(' ').toStdString();
        EXPECT_TRUE(failed[1].contains("DM-Bar.inf")) << failed[1].join(' ').toStdString();
        // Holds for the second flush too, when the screenshots already have their final names:
        // these are taken back along with the staged summaries.
        EXPECT_EQ(Files(), QStringList());
    }
}

// An entry that lacks its summary fails alone and the others are still committed, unlike a failed
// flush, which discards the whole batch.
TEST_F(CacheEntryWriterTest, BatchOfEntriesIsCommittedTogether) {
    CacheEntryWriter foo(folder_, "DM-Foo", Durability::Transient);
    CacheEntryWriter bar(folder_, "DM-Bar", Durability::Transient);
    CacheEntryWriter cut(folder_, "DM-Cut", Durability::Transient);
    ASSERT_TRUE(foo.Stage("DM-Foo_0.dds", Bytes("foo")));
    ASSERT_TRUE(foo.Stage("DM-Foo.inf", Bytes("F\r\n\r\n\r\n")));
    ASSERT_TRUE(bar.Stage("DM-Bar.inf", Bytes("B\r\n\r\n\r\n")));
    ASSERT_TRUE(cut.Stage("DM-Cut_0.dds", Bytes("cut")));  // no summary staged
    const std::vector<QStringList> failed = CommitEntries({&foo, &bar, &cut});
    // The results stand in the order the entries were passed, so the third list belongs to DM-Cut.
    EXPECT_EQ(failed, std::vector<QStringList>({{}, {}, {"DM-Cut.inf"}}));
    EXPECT_EQ(Files(), QStringList({"DM-Bar.inf", "DM-Foo.inf", "DM-Foo_0.dds"}));
}

TEST_F(CacheEntryWriterTest, RemoveEarlierFillTakesTheEntryAndItsLeftoversOnly) {
    // Covers the summary, screenshots in either case, staged files, raw dumps and temporary files.
    // DM-Foo_x.dds goes as well: it has no number, but its name still falls within the screenshot
    // set.
    const QStringList entry = {"DM-Foo.inf",          "dm-foo_0.DDS",       "DM-Foo_1.dds",
                               "DM-Foo_x.dds",        "DM-Foo.inf.part",    "DM-Foo_2.dds.part",
                               "DM-Foo_0.upt",        "DM-Foo_0.bmp",       "DM-Foo_1.BMP",
                               "DM-Foo_3.dds.abc123", "DM-Foo_0.BMP.xyz789"};
    // Numbered 10 and above: not in the set; another map's files, a map beginning like it.
    const QStringList kept = {"DM-Foo_10.dds", "DM-Foo_1.inf", "DM-Foo_1_0.dds.part",
                              "DM-Foobar.inf", "DM-Foo.ut2",   "DM-Foo_0.png"};
    Make(entry + kept);
    CacheEntryWriter(folder_, "DM-Foo", Durability::Flushed).RemoveEarlierFill();
    QStringList expected = kept;
    // QStringList sorts with case respected, which matches the order Files() returns.
    expected.sort();
    EXPECT_EQ(Files(), expected);
}

// Staged files count as leftovers here, so DM-Foo_1.dds.part goes, while the finished files stay,
// the one numbered 10 included.
TEST_F(CacheEntryWriterTest, RemoveLeftoversKeepsTheEntry) {
    const QStringList whole = {"DM-Foo.inf", "DM-Foo_0.dds", "DM-Foo_10.dds"};
    Make(whole + QStringList({"DM-Foo_0.upt", "DM-Foo_0.BMP", "DM-Foo_1.dds.part",
                              "DM-Foo.inf.q1w2e3", "DM-Foobar_0.bmp"}));
    // The caller supplies the listing, which may hold other maps' files; DM-Foobar_0.bmp is in it
    // and must be passed over.
    CacheEntryWriter(folder_, "DM-Foo", Durability::Transient)
        .RemoveLeftovers(QDir(dir_.path()).entryList(QDir::Files));
    EXPECT_EQ(Files(),
              QStringList({"DM-Foo.inf", "DM-Foo_0.dds", "DM-Foo_10.dds", "DM-Foobar_0.bmp"}));
}

}  // namespace
}  // namespace maplens
