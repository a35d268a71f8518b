/*
 * Runs the cache commands on real files in a temporary folder, with the real conversion service,
 * cache list and screenshot pipeline, and a fake window in place of the user interface. A test
 * selects a map, which fills its cache entry, sets the answers to coming questions, clears the log
 * and runs one command. It then compares the files left on disk, the state of the controls and the
 * order of the logged steps. The window, the list and the pipeline are shared by the rounds of a
 * loop, so a round first puts back what it depends on.
 */
#include "cache/cache_commands.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <ostream>
#include <utility>

#include "cache/atomic_file.h"
#include "cache/cache_names.h"
#include "cache/preview_picture.h"
#include "cache/screenshot_pipeline.h"
#include "cache/texture_service.h"
#include "support/file_names.h"
#include "support/package_builder.h"
#include "support/undeletable_file.h"

namespace maplens {

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using ::maplens::testing::PackageBuilder;
using ::maplens::testing::TextureKind;

constexpr qint64 kScreenshotFileBytes = 87528;  // header and the whole DXT1 chain of 512x256

// The window as the pipeline and the commands see it. Every call is logged, so that a test can
// check the order of the steps; the state of each control is kept.
class FakeWindow : public MapDisplay, public CommandWindow, public PreviewPicture {
  public:
    // MapDisplay and CommandWindow
    void SetStatusText(const QString& text) override { statusText = text; }
    void SetStatusVisible(bool visible) override {
        statusVisible = visible;
        Log(visible ? "status shown" : "status hidden");
    }
    void SetSummary(const QString& title, const QString& author, const QString& gameType) override {
        summary = {title, author, gameType};
        Log("summary");
    }
    void SetSummaryVisible(bool visible) override { summaryVisible = visible; }
    PreviewPicture& Preview() override { return *this; }
    void SetPreviewVisible(bool visible) override {
        previewVisible = visible;
        Log(visible ? "preview shown" : "preview hidden");
    }
    // Positions count from 1. One outside the list changes nothing, so previewHoldsPicture stays
    // false when there is no such screenshot.
    void ShowScreenshot(int position) override {
        if (position < 1 || position > ScreenshotCount()) return;
        previewHoldsPicture = true;
        shownPosition = position;
    }
    void SetCounterText(const QString& text) override { counter = text; }
    void SetSlideshowOn(bool on) override {
        slideshowOn = on;
        Log(on ? "slideshow on" : "slideshow off");
    }
    // Screenshots have to arrive in order and without gaps: the first at position 1, the next at
    // 2. A list that was not cleared before a reload shows up here as a failure.
    void AddScreenshot(int position, const QString&, const QImage& picture) override {
        EXPECT_EQ(position, ScreenshotCount() + 1);
        screenshots.append(picture);
    }
    int ScreenshotCount() const override { return static_cast<int>(screenshots.size()); }
    QString PackageFolder() const override { return packageFolder; }
    // The hook is emptied before it is called, so a pump that happens inside it, for example while
    // it selects another map, does not run it again.
    void PumpEvents() override {
        Log("pump");
        // What a click delivered here does; it runs once.
        if (auto delivered = std::exchange(onPump, nullptr)) delivered();
    }

    // CommandWindow
    bool SlideshowOn() const override { return slideshowOn; }
    void EndCrossFade() override { Log("end fade"); }
    QString SelectedPackage() const override { return selected; }
    void SetSelectedPackage(const QString& fileName) override { selected = fileName; }
    bool PreviewHoldsPicture() const override { return previewHoldsPicture; }
    void ClearPreviewPicture() override {
        previewHoldsPicture = false;
        Log("preview cleared");
    }
    // Goes on to the real pipeline, so that a test can look at LastScan afterwards. The pipeline
    // pointer must be set before this is called.
    void ClearTextureOffsets() override {
        pipeline->ClearTextureOffsets();
        Log("offsets cleared");
    }
    void ClearScreenshots() override {
        screenshots.clear();
        Log("screenshots cleared");
    }
    void UkryjBelki() override { Log("bars hidden"); }
    void SetPointer(Pointer p) override {
        pointer = p;
        Log(p == Pointer::Hourglass ? "hourglass" : p == Pointer::Arrow ? "arrow" : "default");
    }
    void SetWindowEnabled(bool enabled) override {
        windowEnabled = enabled;
        Log(enabled ? "enabled" : "disabled");
    }
    // Takes the prepared answers from the front. A question with no answer left fails the test and
    // counts as No, so that an unexpected question does not go on to delete files.
    bool Ask(const Question& question) override {
        questions.push_back(question);
        Log("ask");
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question " << question.text.toStdString();
            return false;
        }
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }

    // PreviewPicture
    QImage& BackingImage() override { return backing; }
    QColor BackgroundColor() const override { return Qt::black; }
    void Refresh() override {}
    void SetPersistentDrawing(bool on) override { persistentDrawing = on; }
    bool PersistentDrawing() const override { return persistentDrawing; }

    void Log(const char* step) { log.append(QString::fromLatin1(step)); }

    // Not owned. The window is built before the pipeline that takes it, so the fixture sets this
    // in SetUp.
    ScreenshotPipeline* pipeline = nullptr;
    // Stands for what the user does while events are pumped. It is used up by the next pump, so a
    // test sets it right before the command.
    std::function<void()> onPump;
    QString packageFolder;
    QString statusText;
    bool statusVisible = false;
    QStringList summary{QString(), QString(), QString()};
    bool summaryVisible = true;
    bool previewVisible = true;
    bool previewHoldsPicture = false;
    int shownPosition = 0;
    QString counter;
    bool slideshowOn = false;
    QList<QImage> screenshots;
    QString selected;
    Pointer pointer = Pointer::Default;
    bool windowEnabled = true;
    std::deque<bool> answers;
    std::vector<Question> questions;
    QImage backing{512, 256, QImage::Format_RGB32};
    bool persistentDrawing = false;
    // Selecting a map logs steps too, so tests clear this before the command they look at.
    QStringList log;
};

// A map package with `screenshots` DXT1 screenshots.
std::vector<std::uint8_t> MapPackage(const char* title, int screenshots) {
    PackageBuilder package;
    package.Summary(title, "Someone").Fill(40);
    // The last argument differs between screenshots, 0x20, 0x50 and 0x80 for the first three, so
    // that they are not copies of one another.
    for (int i = 0; i < screenshots; ++i)
        package.Texture(TextureKind::Dxt1, nullptr, 10, std::uint8_t(0x20 + 0x30 * i)).Fill(40);
    return package.Build();
}

// True when `steps` occur in `log` in this order (others may come between).
bool InOrder(const QStringList& log, const QStringList& steps) {
    // The search goes on behind the last match, so a step listed twice must occur twice: for the
    // log a, b, a the steps a, a are found, but b, b are not.
    qsizetype at = 0;
    for (const QString& step : steps) {
        at = log.indexOf(step, at);
        if (at < 0) return false;
        ++at;
    }
    return true;
}

// A program folder with the package folder "maps" and the cache folder, the conversion service,
// the cache list, the pipeline and the commands over the fake window.
class CacheCommandsTest : public ::testing::Test {
  public:
    CacheCommandsTest()
        : cache_(QDir(root_.path()).filePath(QLatin1String(kCacheFolderName))),
          textures_(CacheFolder(cache_)),
          pipeline_(textures_, File2_, window_),
          commands_(File2_, pipeline_, window_) {}

    // A failed ASSERT here keeps the test body from running. The cache folder must exist before
    // the list is pointed at it and refreshed.
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        ASSERT_TRUE(QDir(root_.path()).mkpath(QStringLiteral("maps")));
        ASSERT_TRUE(CacheFolder(cache_).Create());
        ASSERT_TRUE(textures_.InitDirect3D());
        window_.pipeline = &pipeline_;
        window_.packageFolder = QDir(root_.path()).filePath(QStringLiteral("maps"));
        File2_.SetFolder(cache_);
        File2_.Refresh();
    }

    // Opening for writing empties an existing file, so a second call with the same name stands for
    // a package that changed after it was cached. A failed open ends this helper but not the test
    // that called it.
    void WritePackage(const QString& fileName, const std::vector<std::uint8_t>& bytes) {
        QFile file(QDir(window_.packageFolder).filePath(fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << fileName.toStdString();
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
    // The content is filler and no valid DDS or INF; such files serve where name and size count.
    void WriteCacheFile(const QString& name, qint64 size) {
        QFile file(QDir(cache_).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write(QByteArray(size, 'x'));
    }
    // Hidden files are not listed. Names are sorted without regard to case, and the expected lists
    // in the tests are written in that order.
    QStringList CacheFiles() const {
        return QDir(cache_).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    }

    // What the selection of a row does around the pipeline.
    void Select(const QString& fileName) {
        // The old map's state goes first and the load comes last, so that the pipeline fills empty
        // controls. The list's current index is dropped as well, since it belongs to the map
        // selected before.
        window_.SetSlideshowOn(false);
        window_.SetPreviewVisible(false);
        window_.ClearPreviewPicture();
        window_.SetSummary(QString(), QString(), QString());
        window_.selected = fileName;
        File2_.SetCurrentIndex(-1);
        window_.ClearTextureOffsets();
        window_.ClearScreenshots();
        pipeline_.LoadMapScreenshots(fileName);
    }
    // A map with `screenshots` screenshots, selected and so cached.
    void SelectNewMap(const QString& fileName, int screenshots) {
        WritePackage(fileName, MapPackage("Title", screenshots));
        Select(fileName);
    }

    // The order of these members matters. The cache path is made from root_, the pipeline takes
    // the service, the list and the window, and the commands take the pipeline; members are built
    // from top to bottom. root_ goes last on destruction, and the temporary folder with it.
    QTemporaryDir root_;
    QString cache_;
    TextureService textures_;
    CacheList File2_;
    FakeWindow window_;
    ScreenshotPipeline pipeline_;
    CacheCommands commands_;
};

// ---------------------------------------------------------------------------------------------
// Texts

TEST(CacheSizeTextTest, KilobytesToTheNearestGroupedByThree) {
    struct Case {
        std::uint64_t bytes;
        const char* expected;
    };
    // A kilobyte is 1000 bytes here: 1234567 bytes are 1234.567 KB, rounded to 1235 and shown as
    // "1 235". The last row guards the top of the range: adding 500 to UINT64_MAX before the
    // division would wrap around and give 0.
    const Case cases[] = {
        {0, ""},
        {499, ""},   // 0.499 KB rounds to 0, shown as no digit at all
        {500, "1"},  // halves go away from zero
        {1499, "1"},
        {1500, "2"},
        {2500, "3"},  // not to the even neighbour
        {87528, "88"},
        {612696, "613"},
        {999499, "999"},
        {999500, "1 000"},  // the rounding carries into a new group
        {1234567, "1 235"},
        {12345678, "12 346"},
        {123456789, "123 457"},
        {1234567890, "1 234 568"},
        {1234567890123, "1 234 567 890"},  // four groups
        {999999999999499, "999 999 999 999"},
        {1234567890123456, "1 234 567 890 123"},  // five groups: the grouping goes on
        {UINT64_MAX, "18 446 744 073 709 552"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(CacheSizeText(c.bytes), QString::fromLatin1(c.expected));
    }
}

TEST(CacheQuestionTest, TextsTitlesAndDefaultButtons) {
    const Question empty = EmptyCacheQuestion(QStringLiteral("613"), 7, 3);
    EXPECT_EQ(empty.title, QStringLiteral("Delete DDS file"));
    EXPECT_EQ(empty.text, QStringLiteral("Delete  - 613 KB\r\n\r\n7  DDS file \r\n3  INF file "));
    // Three CR LF pairs make four lines, the second of them empty.
    EXPECT_EQ(empty.text.split(QStringLiteral("\r\n")).size(), 4);
    // Enter alone must not empty the whole cache, while Yes is the default for a single file
    // below.
    EXPECT_FALSE(empty.yesIsDefault);

    const Question one = DeleteScreenshotQuestion(QStringLiteral("DM-Foo_1.dds"));
    EXPECT_EQ(one.title, QStringLiteral("Delete"));
    EXPECT_EQ(one.text, QStringLiteral("Delete   DM-Foo_1.dds   file ?"));
    EXPECT_TRUE(one.yesIsDefault);
}

// ---------------------------------------------------------------------------------------------
// EmptyCache

TEST_F(CacheCommandsTest, EmptyCacheAsksWithTheSizeAndCountsOfTheCache) {
    struct File {
        const char* name;
        qint64 size;
    };
    struct Case {
        const char* label;
        std::vector<File> files;
        const char* text;
    };
    // Seven times 87528 is 612696, and the three summaries add 180: 612876 bytes, shown as 613 KB.
    const std::vector<File> sevenAndThree = {
        {"a.inf", 60},      {"b.inf", 60},      {"c.inf", 60},      {"a_0.dds", 87528},
        {"a_1.dds", 87528}, {"a_2.dds", 87528}, {"b_0.dds", 87528}, {"b_1.dds", 87528},
        {"c_0.dds", 87528}, {"c_1.dds", 87528},
    };
    // In the last case the DDS and INF files add up to 1234577 bytes, shown as 1 235. Were the
    // bitmap and the dump counted too, the sum would be 2152148 and the text 2 152.
    const Case cases[] = {
        {"three summaries, seven screenshots", sevenAndThree,
         "Delete  - 613 KB\r\n\r\n7  DDS file \r\n3  INF file "},
        {"empty cache", {}, "Delete  -  KB\r\n\r\n0  DDS file \r\n0  INF file "},
        {"under 500 bytes",
         {{"a_0.dds", 499}},
         "Delete  -  KB\r\n\r\n1  DDS file \r\n0  INF file "},
        // Any case, numbers 10 and up and the DXT3 leftovers count; bitmaps and dumps do not.
        {"any case",
         {{"a_0.DDS", 1000000},
          {"b_10.dds", 200000},
          {"C_3.Dds", 34567},
          {"D.INF", 10},
          {"a_0.bmp", 393270},
          {"a_1.upt", 524301}},
         "Delete  - 1 235 KB\r\n\r\n3  DDS file \r\n1  INF file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The rounds share one cache folder, so files of the round before would be counted again.
        for (const QString& name : CacheFiles()) QFile::remove(QDir(cache_).filePath(name));
        for (const File& file : c.files) WriteCacheFile(QString::fromLatin1(file.name), file.size);
        const QStringList before = CacheFiles();
        window_.questions.clear();
        // With No as the answer the files must stay, which the comparison with the earlier listing
        // checks.
        window_.answers = {false};

        commands_.EmptyCache();

        ASSERT_EQ(window_.questions.size(), 1u);
        EXPECT_EQ(window_.questions[0].title, QStringLiteral("Delete DDS file"));
        EXPECT_EQ(window_.questions[0].text, QString::fromLatin1(c.text));
        EXPECT_FALSE(window_.questions[0].yesIsDefault);
        EXPECT_EQ(CacheFiles(), before);
    }
}

TEST_F(CacheCommandsTest, EmptyCacheAnsweredNoLeavesTheSlideshowAndTheListAsTheyWere) {
    SelectNewMap(QStringLiteral("DM-Foo.ut2"), 3);
    ASSERT_EQ(File2_.Count(), 3);
    // The slideshow shows the third screenshot, further than the one summary file of the cache.
    ASSERT_TRUE(File2_.SetCurrentIndex(2));
    const QStringList files = CacheFiles();
    const QString pattern = File2_.Pattern();

    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "stopped");
        // Set directly and not through SetSlideshowOn, so that it leaves no entry in the log.
        window_.slideshowOn = running;
        window_.answers = {false};
        window_.log.clear();

        commands_.EmptyCache();

        EXPECT_EQ(window_.slideshowOn, running);
        // The slideshow is switched off ahead of the question, even when it was not running, and
        // after No it goes back to what it was. Both rounds are needed: a command that simply
        // switched it on again would pass the first one.
        EXPECT_EQ(window_.log.first(), QStringLiteral("slideshow off"));
        EXPECT_EQ(File2_.Pattern(), pattern);
        EXPECT_EQ(File2_.Count(), 3);
        EXPECT_EQ(File2_.CurrentIndex(), 2);
        EXPECT_EQ(CacheFiles(), files);
        EXPECT_EQ(window_.selected, QStringLiteral("DM-Foo.ut2"));
        // Of the three cached screenshots the selection has handed over the first; a No must
        // neither drop it nor add more.
        EXPECT_EQ(window_.ScreenshotCount(), 1);
        EXPECT_TRUE(window_.previewHoldsPicture);
        EXPECT_FALSE(window_.log.contains(QStringLiteral("end fade")));
    }
}

TEST_F(CacheCommandsTest, EmptyCacheAnsweredYesDeletesEveryFileAndClearsTheMap) {
    // The second round starts from the emptied cache of the first and selects both maps again, so
    // it also shows that the commands can be used after emptying.
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "stopped");
        SelectNewMap(QStringLiteral("DM-Foo.ut2"), 3);
        SelectNewMap(QStringLiteral("DM-Bar.ut2"), 2);
        for (const char* leftover : {"DM-Bar_10.dds", "DM-Bar_11.DDS", "DM-Bar_0.bmp",
                                     "DM-Foo_2.BMP", "DM-Foo_1.upt", "notes.txt", ".hidden"})
            WriteCacheFile(QString::fromLatin1(leftover), 100);
        // The list was read before the extra files were written; it is read again so that the
        // command starts with an up-to-date list and a current file.
        File2_.Refresh();
        ASSERT_TRUE(File2_.SetCurrentIndex(1));
        window_.slideshowOn = running;
        window_.answers = {true};
        window_.log.clear();

        commands_.EmptyCache();

        // Lists hidden files as well, which CacheFiles leaves out; otherwise a remaining .hidden
        // would go unnoticed.
        EXPECT_EQ(QDir(cache_).entryList(QDir::Files | QDir::Hidden), QStringList());
        EXPECT_TRUE(InOrder(window_.log, {"slideshow off", "ask", "end fade", "bars hidden",
                                          "offsets cleared", "screenshots cleared"}));
        EXPECT_FALSE(window_.slideshowOn);
        EXPECT_EQ(window_.selected, QString());
        EXPECT_EQ(window_.summary, QStringList({QString(), QString(), QString()}));
        EXPECT_FALSE(window_.statusVisible);
        EXPECT_FALSE(window_.previewVisible);
        EXPECT_FALSE(window_.previewHoldsPicture);
        EXPECT_EQ(window_.ScreenshotCount(), 0);
        EXPECT_TRUE(pipeline_.LastScan().offsets.empty());
        // The pattern of the last map stays in the list although no map is selected any more. The
        // list is empty because the files are gone, not because the pattern changed.
        EXPECT_EQ(File2_.Pattern(), ScreenshotSetPattern(QStringLiteral("DM-Bar")));
        EXPECT_EQ(File2_.Count(), 0);
        EXPECT_EQ(File2_.CurrentIndex(), -1);

        // No map is selected: Refresh does nothing.
        window_.log.clear();
        commands_.RebuildMapEntry();
        EXPECT_EQ(window_.log, QStringList());
        EXPECT_EQ(CacheFiles(), QStringList());
    }
}

// A file that cannot be deleted does not stop the files after it.
TEST_F(CacheCommandsTest, EmptyCacheGoesOnPastAFileThatCannotBeDeleted) {
    // The file that is held comes first by name, and the others are of three kinds, so stopping at
    // the failure would leave files behind that the check below finds.
    for (const char* name : {"a_0.dds", "b_0.dds", "b.inf", "c_0.bmp"})
        WriteCacheFile(QString::fromLatin1(name), 100);
    {
        testing::UndeletableFile stuck;
        // Some systems and users can delete the file in spite of the hold. The test then proves
        // nothing and is skipped.
        if (!stuck.Hold(QDir(cache_).filePath(QStringLiteral("a_0.dds")))) {
            GTEST_SKIP() << "the file system or the user cannot keep a file from being deleted";
        }
        window_.answers = {true};
        commands_.EmptyCache();
    }
    EXPECT_EQ(CacheFiles(), QStringList({"a_0.dds"}));
    EXPECT_EQ(window_.selected, QString());
}

// ---------------------------------------------------------------------------------------------
// RebuildMapEntry

TEST_F(CacheCommandsTest, RebuildScansTheSelectedPackageAgain) {
    // A second map in the cache, whose files must still be there after the other one is rebuilt.
    SelectNewMap(QStringLiteral("DM-Bar.ut2"), 1);
    SelectNewMap(QStringLiteral("DM-Foo.ut2"), 3);
    WriteCacheFile(QStringLiteral("DM-Foo_10.dds"), 100);  // never part of the set
    // The package changed since it was cached: two screenshots and a new title.
    WritePackage(QStringLiteral("DM-Foo.ut2"), MapPackage("New title", 2));
    // Points at the third screenshot, which the changed package no longer has. After the rebuild
    // the index must be 0 and not a position past the end.
    ASSERT_TRUE(File2_.SetCurrentIndex(2));
    window_.slideshowOn = true;
    window_.log.clear();

    commands_.RebuildMapEntry();

    // DM-Foo_2.dds is gone: the old entry is deleted before the new scan writes its two files, so
    // nothing of a longer set stays behind.
    EXPECT_EQ(CacheFiles(), QStringList({"DM-Bar.inf", "DM-Bar_0.dds", "DM-Foo.inf", "DM-Foo_0.dds",
                                         "DM-Foo_1.dds", "DM-Foo_10.dds"}));
    EXPECT_EQ(window_.summary[0], QStringLiteral("New title"));
    EXPECT_EQ(window_.counter, QStringLiteral(" 1 of 2"));
    EXPECT_EQ(File2_.CurrentIndex(), 0);
    EXPECT_TRUE(window_.slideshowOn);
    EXPECT_TRUE(window_.previewVisible);
    EXPECT_EQ(window_.ScreenshotCount(), 1);
    EXPECT_TRUE(window_.questions.empty());
    // The order of the command's own steps around the pipeline's.
    EXPECT_TRUE(InOrder(
        window_.log,
        {"slideshow off", "end fade", "preview hidden", "preview cleared", "screenshots cleared",
         "summary", "hourglass", "pump", "disabled", "summary", "enabled", "arrow"}));
    // Nothing may come between the pump and the disabling of the window: the pump is the last
    // point at which a click can still change the selection.
    EXPECT_EQ(window_.log.indexOf(QStringLiteral("pump")),
              window_.log.indexOf(QStringLiteral("disabled")) - 1);
    EXPECT_TRUE(window_.windowEnabled);
    EXPECT_EQ(window_.pointer, Pointer::Arrow);
}

// A kill while the old entry is deleted must not leave a part of it that counts as the entry: the
// entry reads as unfinished before the first file goes.
TEST_F(CacheCommandsTest, RebuildMarksTheEntryUnfinishedBeforeItDeletes) {
    SelectNewMap(QStringLiteral("DM-Foo.ut2"), 2);
    QStringList filesWhenMarked;
    {
        // Looks on without disturbing: each call gets a default WriteFault back. The listing is
        // taken at the first write of DM-Foo.inf.part and kept, as the scan may write that file
        // again later.
        const ScopedWriteFault observe([&](const QString& path) {
            if (path.endsWith(QLatin1String("DM-Foo.inf.part")) && filesWhenMarked.isEmpty()) {
                filesWhenMarked = CacheFiles();
            }
            return WriteFault{};
        });
        commands_.RebuildMapEntry();
    }
    // The full old set is still there when the mark is about to be written, so no file was deleted
    // before it. The .part file itself is not in the listing, since the observer runs before it is
    // created.
    EXPECT_EQ(filesWhenMarked, QStringList({"DM-Foo.inf", "DM-Foo_0.dds", "DM-Foo_1.dds"}));
    EXPECT_EQ(CacheFiles(), QStringList({"DM-Foo.inf", "DM-Foo_0.dds", "DM-Foo_1.dds"}));
}

TEST_F(CacheCommandsTest, RebuildWithoutASelectedMapDoesNothing) {
    SelectNewMap(QStringLiteral("DM-Foo.ut2"), 2);
    const QStringList files = CacheFiles();
    // The entry stays on disk and the list still names its files. What stops the command is the
    // missing selection, not a lack of files.
    window_.selected.clear();
    window_.slideshowOn = true;
    window_.log.clear();

    commands_.RebuildMapEntry();

    // An empty log means that the command returns before its first step; not even the slideshow is
    // switched off.
    EXPECT_EQ(window_.log, QStringList());
    EXPECT_EQ(CacheFiles(), files);
    EXPECT_TRUE(window_.slideshowOn);
}

// What the user does while Refresh pumps events, before the window is disabled: the command
// rebuilds the map selected after the pump, the one File2's pattern names then, and nothing
// when no map is selected any more.
TEST_F(CacheCommandsTest, RebuildWorksOnTheMapSelectedAfterItsPump) {
    struct Case {
        const char* what;
        bool otherMapSelected;  // else the folder changed: no map is selected
    };
    const Case cases[] = {{"another map selected", true}, {"the folder changed", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& name : CacheFiles()) QFile::remove(QDir(cache_).filePath(name));
        SelectNewMap(QStringLiteral("DM-Bar.ut2"), 2);
        SelectNewMap(QStringLiteral("DM-Foo.ut2"), 3);
        // Both packages changed since they were cached.
        WritePackage(QStringLiteral("DM-Bar.ut2"), MapPackage("New Bar", 1));
        WritePackage(QStringLiteral("DM-Foo.ut2"), MapPackage("New Foo", 1));
        // Set after the selections above, so that no pump of theirs can use it up. It runs inside
        // RebuildMapEntry, after the command has started with DM-Foo selected.
        window_.onPump = [&] {
            if (c.otherMapSelected) {
                Select(QStringLiteral("DM-Bar.ut2"));
            } else {
                // What a change of folder leaves behind: no selected package, and a list that
                // shows the screenshots of all maps with none current. A command that went on from
                // here would have the whole list to delete.
                window_.selected.clear();
                File2_.SetPattern(QStringLiteral("*.dds"));
                File2_.Refresh();
                File2_.SetCurrentIndex(-1);
            }
        };

        commands_.RebuildMapEntry();

        if (c.otherMapSelected) {
            // DM-Bar went from two screenshots to one, so it was rebuilt from its new package.
            // DM-Foo keeps three although its package now holds one: its entry was not touched.
            EXPECT_EQ(CacheFiles(), QStringList({"DM-Bar.inf", "DM-Bar_0.dds", "DM-Foo.inf",
                                                 "DM-Foo_0.dds", "DM-Foo_1.dds", "DM-Foo_2.dds"}));
            EXPECT_EQ(window_.selected, QStringLiteral("DM-Bar.ut2"));
            EXPECT_EQ(window_.summary[0], QStringLiteral("New Bar"));
            EXPECT_EQ(window_.counter, QStringLiteral(" 1 of 1"));
            EXPECT_EQ(window_.ScreenshotCount(), 1);  // the selection's picture went first
            EXPECT_FALSE(window_.slideshowOn);        // the rebuilt map has one screenshot
        } else {
            // Both entries keep their old files, two and three screenshots, since nothing is
            // rebuilt without a selected map.
            EXPECT_EQ(CacheFiles(),
                      QStringList({"DM-Bar.inf", "DM-Bar_0.dds", "DM-Bar_1.dds", "DM-Foo.inf",
                                   "DM-Foo_0.dds", "DM-Foo_1.dds", "DM-Foo_2.dds"}));
            EXPECT_EQ(window_.selected, QString());
            // The summary was cleared before the pump and no map was loaded after it, so it stays
            // empty.
            EXPECT_EQ(window_.summary, QStringList({QString(), QString(), QString()}));
        }
        EXPECT_TRUE(window_.windowEnabled);
        EXPECT_EQ(window_.pointer, Pointer::Arrow);
    }
}

// Map names with the pattern's special characters name their own files only: rebuilding one
// leaves the other map's entry, which the unescaped pattern would match, in place.
TEST_F(CacheCommandsTest, RebuildDeletesOnlyTheMapsOwnFilesWhateverItsName) {
    struct Case {
        const char* special;
        const char* other;
    };
    const Case cases[] = {
        {"DM-*", "DM-Foo"},      // '*' would take every map of the prefix
        {"DM-?", "DM-A"},        // '?' would take every one-letter name
        {"DM-[ab]", "DM-a"},     // a bracket set in other matchers
        {"DM-\\*", "DM-\\Foo"},  // a backslash before a wildcard
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.special);
        for (const QString& name : CacheFiles()) QFile::remove(QDir(cache_).filePath(name));
        const QString special = QString::fromLatin1(c.special);
        const QString other = QString::fromLatin1(c.other);
        // Windows, for one, refuses '*' and '?' in file names, so there the case is passed over;
        // elsewhere it runs.
        if (!testing::SystemTakesFileName(special + QStringLiteral(".ut2")) ||
            !testing::SystemTakesFileName(other + QStringLiteral(".ut2"))) {
            continue;  // no such package can exist here
        }
        // The map with the special name is selected last, so that it is the one that gets rebuilt
        // and the list's pattern is made from its name.
        SelectNewMap(other + QStringLiteral(".ut2"), 2);
        SelectNewMap(special + QStringLiteral(".ut2"), 1);
        const QStringList otherFiles = {SummaryFileName(other), ScreenshotFileName(other, 0),
                                        ScreenshotFileName(other, 1)};
        for (const QString& name : otherFiles)
            ASSERT_TRUE(CacheFiles().contains(name)) << name.toStdString();
        // The list already has to tell the two maps apart: with a pattern that took the name as
        // wildcards, the other map's screenshots would be in it too.
        ASSERT_EQ(File2_.Names(), QStringList({ScreenshotFileName(special, 0)}));
        // The package lost its screenshot: the rebuilt entry holds the summary only.
        WritePackage(special + QStringLiteral(".ut2"), MapPackage("Again", 0));

        commands_.RebuildMapEntry();

        QStringList expected = otherFiles;
        expected << SummaryFileName(special);
        // Both lists are sorted in the same way, because special characters in the names make the
        // order of the folder listing hard to write down by hand.
        expected.sort(Qt::CaseInsensitive);
        QStringList files = CacheFiles();
        files.sort(Qt::CaseInsensitive);
        EXPECT_EQ(files, expected);
        EXPECT_EQ(window_.summary[0], QStringLiteral("Again"));
        EXPECT_EQ(window_.statusText, QString::fromLatin1(kNoPictureText));
    }
}

// ---------------------------------------------------------------------------------------------
// DeleteScreenshot

TEST_F(CacheCommandsTest, DeleteScreenshotAsksAndLoadsTheMapAgain) {
    struct Case {
        const char* label;
        int screenshots;
        int shown;  // File2's current position
        bool yes;
        QStringList files;
        const char* counter;
        bool slideshow;
        bool noPicture;
    };
    // The map is loaded again after either answer, so the counter returns to the first screenshot
    // even after No. Deleting the second of three leaves DM-Foo_0 and DM-Foo_2 with their numbers
    // unchanged; the counter says 1 of 2 because it goes by the place in the list and not by the
    // number in the name.
    const Case cases[] = {
        {"second of three, yes",
         3,
         1,
         true,
         {"DM-Foo.inf", "DM-Foo_0.dds", "DM-Foo_2.dds"},
         " 1 of 2",
         true,
         false},
        {"second of three, no",
         3,
         1,
         false,
         {"DM-Foo.inf", "DM-Foo_0.dds", "DM-Foo_1.dds", "DM-Foo_2.dds"},
         " 1 of 3",
         true,
         false},
        {"the only one, yes", 1, 0, true, {"DM-Foo.inf"}, "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const QString& name : CacheFiles()) QFile::remove(QDir(cache_).filePath(name));
        SelectNewMap(QStringLiteral("DM-Foo.ut2"), c.screenshots);
        ASSERT_TRUE(File2_.SetCurrentIndex(c.shown));
        // Kept before the command runs, since the reload moves the list to another file. For the
        // second of three it is DM-Foo_1.dds.
        const QString shown = File2_.CurrentName();
        window_.questions.clear();
        window_.answers = {c.yes};
        window_.log.clear();

        commands_.DeleteScreenshot();

        ASSERT_EQ(window_.questions.size(), 1u);
        EXPECT_EQ(window_.questions[0].title, QStringLiteral("Delete"));
        EXPECT_EQ(window_.questions[0].text,
                  QStringLiteral("Delete   ") + shown + QStringLiteral("   file ?"));
        EXPECT_TRUE(window_.questions[0].yesIsDefault);
        EXPECT_EQ(CacheFiles(), c.files);
        EXPECT_TRUE(InOrder(window_.log, {"slideshow off", "ask", "end fade", "offsets cleared",
                                          "screenshots cleared", "summary", "enabled", "default"}));
        // The reload comes from the cached files, and unlike a rebuild it does not disable the
        // window.
        EXPECT_FALSE(window_.log.contains(QStringLiteral("disabled")));
        EXPECT_EQ(window_.counter, QString::fromLatin1(c.counter));
        EXPECT_EQ(window_.slideshowOn, c.slideshow);
        EXPECT_EQ(window_.summary[0], QStringLiteral("Title"));
        EXPECT_EQ(window_.previewVisible, !c.noPicture);
        EXPECT_EQ(window_.statusVisible, c.noPicture);
        // The window holds the first screenshot after a reload, however many are cached, and none
        // once the last one is deleted.
        EXPECT_EQ(window_.ScreenshotCount(), c.noPicture ? 0 : 1);
        EXPECT_EQ(File2_.CurrentIndex(), c.noPicture ? -1 : 0);
    }
}

TEST_F(CacheCommandsTest, DeleteScreenshotWithoutAShownFileDoesNothing) {
    struct Case {
        const char* label;
        // A plain function pointer: the lambdas below capture nothing and get the fixture as an
        // argument.
        void (*prepare)(CacheCommandsTest&);
    };
    // The start-up case has to come first, while no map has been selected in this fixture yet. In
    // the other cases a map was selected, but its list ends up without a current file.
    const Case cases[] = {
        {"start-up picture",
         [](CacheCommandsTest& t) {
             t.WritePackage(QStringLiteral("DM-Foo.ut2"), MapPackage("Title", 2));
             t.window_.previewHoldsPicture = true;  // the start-up picture, no map selected
         }},
        {"after emptying the cache",
         [](CacheCommandsTest& t) {
             t.SelectNewMap(QStringLiteral("DM-Foo.ut2"), 2);
             t.window_.answers = {true};
             t.commands_.EmptyCache();
         }},
        {"map without screenshots",
         [](CacheCommandsTest& t) { t.SelectNewMap(QStringLiteral("DM-Foo.ut2"), 0); }},
        {"last screenshot kept hidden after its deletion",
         [](CacheCommandsTest& t) {
             t.SelectNewMap(QStringLiteral("DM-Foo.ut2"), 1);
             t.window_.answers = {true};
             t.commands_.DeleteScreenshot();
             // The picture is still held although it is hidden, so a held picture alone must not
             // count as a shown file. This ASSERT leaves the lambda but not the test.
             ASSERT_TRUE(t.window_.previewHoldsPicture);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const QString& name : CacheFiles()) QFile::remove(QDir(cache_).filePath(name));
        c.prepare(*this);
        // Written after the preparation, so that the folder holds a file with a fitting name which
        // the list has not read as the current one. Deleting by anything but the current file
        // would show up in the listing below.
        WriteCacheFile(QStringLiteral("DM-Foo_5.dds"), 100);  // a file that could be deleted
        const QStringList files = CacheFiles();
        window_.questions.clear();
        window_.slideshowOn = true;
        window_.log.clear();

        commands_.DeleteScreenshot();

        // No answer is prepared either, so a question would also fail inside the fake window. The
        // empty log shows that the slideshow was not switched off and on again in between.
        EXPECT_TRUE(window_.questions.empty());
        EXPECT_EQ(window_.log, QStringList());
        EXPECT_EQ(CacheFiles(), files);
        EXPECT_TRUE(window_.slideshowOn);
    }
}

}  // namespace
}  // namespace maplens
