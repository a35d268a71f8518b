// The seven-row map list without the window: the rows and the count for any requested position,
// the highlight, the scroll track and the arrows with their thumb, the auto-repeat of a held
// arrow, and the folder change.
#include "ui/map_list.h"

#include <QMap>
#include <QTemporaryDir>
#include <array>
#include <functional>
#include <ostream>

#include "cache/cache_list.h"
#include "gtest/gtest.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace maplens::ui {
namespace {

// Package names "DM-Map00.ut2" ... in their list order.
QStringList PackageNames(int count) {
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("DM-Map%1.ut2").arg(i, 2, 10, QChar('0'));
    return names;
}

// The window as the list sees it: the state of each control, and a log of what the folder
// change clears.
class FakeListWindow : public MapListWindow {
  public:
    QString RowText(int row) const override { return rows[row]; }
    void SetRowText(int row, const QString& text) override { rows[row] = text; }
    void SetRowLit(int row, bool lit) override { litRows[row] = lit; }
    int PackageCount() const override { return static_cast<int>(listed.size()); }
    QString PackageName(int position) const override { return listed.value(position); }
    int FirstShownPosition() const override { return first; }
    void SetFirstShownPosition(int position) override { first = position; }
    void ListPackages(const QString& folder) override {
        log << "list " + folder;
        listed = packagesByFolder.value(folder);
    }
    void SetCountText(const QString& text) override {
        countText = text;
        ++countTexts;
    }
    void SetFolderText(const QString& text) override { folderText = text; }
    QString SelectedPackage() const override { return selected; }
    void SetSelectedPackage(const QString& fileName) override { selected = fileName; }
    int ThumbTop() const override { return thumbTop; }
    void SetThumbTop(int twips) override { thumbTop = twips; }
    bool ArrowShowsPressedFace(int Index) const override { return arrowPressed[Index]; }
    bool ArrowShowsRestFace(int Index) const override { return !arrowPressed[Index]; }
    void ShowArrowFace(int Index, bool pressed) override { arrowPressed[Index] = pressed; }
    void SetSlideshowOn(bool on) override { log << (on ? "slideshow on" : "slideshow off"); }
    void EndCrossFade() override { log << "end fade"; }
    void ClearTextureOffsets() override { log << "offsets cleared"; }
    void ClearScreenshots() override { log << "screenshots cleared"; }
    void SetSummary(const QString& title, const QString& author, const QString& gameType) override {
        log << "summary " + title + author + gameType;
    }
    void SetStatusVisible(bool visible) override {
        log << (visible ? "status shown" : "status hidden");
    }
    void SetPreviewVisible(bool visible) override {
        log << (visible ? "preview shown" : "preview hidden");
    }
    void ClearPreviewPicture() override { log << "preview cleared"; }
    void PumpEvents() override {
        ++pumps;
        if (onPump) onPump();
    }

    std::array<QString, 7> rows;
    std::array<bool, 7> litRows{};
    QMap<QString, QStringList> packagesByFolder;
    QStringList listed;
    int first = -1;
    QString countText;
    int countTexts = 0;
    QString folderText;
    QString selected;
    int thumbTop = 960;
    std::array<bool, 2> arrowPressed{};
    QStringList log;
    int pumps = 0;
    std::function<void()> onPump;
};

class MapListTest : public ::testing::Test {
  protected:
    MapListTest() : list_(window_, File2_) {}

    void SetUp() override {
        ASSERT_TRUE(cache_.isValid());
        File2_.SetFolder(cache_.path());
        list_.SetSleep([this](int milliseconds) { pauses_ << milliseconds; });
    }

    // The list on a folder of `count` packages, filled from position 0.
    void ShowPackages(int count) {
        names_ = PackageNames(count);
        window_.packagesByFolder[QStringLiteral("/maps")] = names_;
        list_.Dir1Change(QStringLiteral("/maps"));
    }

    // Row k shows the package at first + k less its extension, "" past the last one.
    void ExpectRowsFrom(int first) const {
        for (int k = 0; k < 7; ++k) {
            SCOPED_TRACE(k);
            const int position = first + k;
            EXPECT_EQ(window_.rows[k], position >= 0 && position < names_.size()
                                           ? names_[position].chopped(4)
                                           : QString());
        }
    }
    int LitRow() const {
        int lit = -1;
        for (int k = 0; k < 7; ++k) {
            if (window_.litRows[k]) {
                EXPECT_EQ(lit, -1) << "two rows lit";
                lit = k;
            }
        }
        return lit;
    }

    QTemporaryDir cache_;
    CacheList File2_;
    FakeListWindow window_;
    MapList list_;
    QStringList names_;
    QList<int> pauses_;
};

// ---------------------------------------------------------------------------------------------
// Rows and count

TEST_F(MapListTest, EmptyFolderShowsNoRows) {
    ShowPackages(0);
    EXPECT_EQ(window_.first, -1);
    EXPECT_EQ(window_.countText, "");
    ExpectRowsFrom(0);
    EXPECT_EQ(LitRow(), -1);
    // A request changes nothing either.
    list_.ZawartoscFile(0);
    EXPECT_EQ(window_.first, -1);
    ExpectRowsFrom(0);
}

TEST_F(MapListTest, PositionOutsideTheListLeavesTheRows) {
    ShowPackages(10);
    list_.ZawartoscFile(3);
    ExpectRowsFrom(3);
    EXPECT_EQ(window_.first, 3);
    for (int outside : {-1, 10, 11, 32767}) {
        SCOPED_TRACE(outside);
        list_.ZawartoscFile(outside);
        EXPECT_EQ(window_.first, 3);
        ExpectRowsFrom(3);
        EXPECT_EQ(window_.countText, "10");
    }
    list_.ZawartoscFile(9);  // the last package alone in row 0
    ExpectRowsFrom(9);
}

// ---------------------------------------------------------------------------------------------
// Highlight

TEST_F(MapListTest, SelectedPackageIsLitOnlyWhileShown) {
    ShowPackages(15);
    window_.selected = QStringLiteral("DM-Map05.ut2");
    struct Row {
        int first;
        int litRow;  // -1: none
    };
    const Row rows[] = {{0, 5}, {6, -1}, {3, 2}, {5, 0}, {14, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.first);
        list_.UkryjBelki();
        list_.ZawartoscFile(row.first);
        EXPECT_EQ(LitRow(), row.litRow);
    }
    // The comparison counts letter case.
    window_.selected = QStringLiteral("dm-map05.ut2");
    list_.UkryjBelki();
    list_.ZawartoscFile(0);
    EXPECT_EQ(LitRow(), -1);
}

// The rows of other packages keep their light: whoever moves the list puts it out first.
TEST_F(MapListTest, FillingLeavesOtherLitRowsAsTheyAre) {
    ShowPackages(15);
    window_.selected = QStringLiteral("DM-Map05.ut2");
    list_.PokazBelke(1);
    list_.ZawartoscFile(0);
    EXPECT_TRUE(window_.litRows[1]);
    EXPECT_TRUE(window_.litRows[5]);
}

TEST_F(MapListTest, PokazBelkeLightsOneRowOrNone) {
    ShowPackages(3);
    for (int jaka : {-1, 0, 3, 6, 7, 100}) {
        SCOPED_TRACE(jaka);
        list_.PokazBelke(jaka);
        EXPECT_EQ(LitRow(), jaka >= 0 && jaka <= 6 ? jaka : -1);
    }
    list_.UkryjBelki();
    EXPECT_EQ(LitRow(), -1);
}

// ---------------------------------------------------------------------------------------------
// The scroll track

struct TrackCase {
    const char* what;
    int count;
    int pressY;  // twips below the track's top
    int dragY;   // -1: no drag after the press
    int first;   // first shown position afterwards
    int thumb;   // thumb top afterwards
};

class TrackTest : public MapListTest, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(TrackTest, PressAndDragMoveThumbAndRows) {
    const TrackCase& c = GetParam();
    ShowPackages(c.count);
    list_.Image14MouseDown(Qt::LeftButton, c.pressY / 15);
    if (c.dragY >= 0) list_.Image14MouseMove(Qt::LeftButton, c.dragY / 15);
    EXPECT_EQ(window_.first, c.first);
    EXPECT_EQ(window_.thumbTop, c.thumb);
    ExpectRowsFrom(c.count == 0 ? 0 : c.first);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, TrackTest,
    ::testing::Values(TrackCase{"EmptyPress", 0, 480, -1, -1, 1440},
                      TrackCase{"EmptyDrag", 0, 0, 960, -1, 1920},
                      // 3 packages, step 240: a press is limited to -4, outside the list.
                      TrackCase{"ThreePressTop", 3, 0, -1, 0, 960},
                      TrackCase{"ThreePressBottom", 3, 960, -1, 0, 1920},
                      TrackCase{"ThreeDragTo240", 3, 0, 240, 1, 1200},
                      TrackCase{"ThreeDragTo465", 3, 0, 465, 1, 1425},
                      TrackCase{"ThreeDragTo720", 3, 0, 720, 0, 1680},
                      // 15 packages, step 60.
                      TrackCase{"FifteenPress120", 15, 120, -1, 2, 1080},
                      TrackCase{"FifteenPressBottom", 15, 960, -1, 8, 1920},
                      TrackCase{"FifteenDragTo840", 15, 0, 840, 14, 1800},
                      TrackCase{"FifteenDragTo900", 15, 0, 900, 0, 1860},
                      TrackCase{"FifteenDragBelowTrack", 15, 120, 2000, 2, 1920},  // limited to 960
                      TrackCase{"FifteenPressAboveTrack", 15, -300, -1, 0, 960},   // limited to 0
                      // 7 packages, step 120: a press always shows the one full page.
                      TrackCase{"SevenPressBottom", 7, 960, -1, 0, 1920},
                      TrackCase{"SevenDragTo720", 7, 0, 720, 6, 1680},
                      TrackCase{"SevenDragTo840", 7, 0, 840, 0, 1800}),
    [](const ::testing::TestParamInfo<TrackCase>& info) { return std::string(info.param.what); });

TEST_F(MapListTest, TrackActsForTheLeftButtonAlone) {
    ShowPackages(15);
    list_.Image14MouseDown(Qt::RightButton, 40);
    list_.Image14MouseDown(Qt::MiddleButton, 40);
    list_.Image14MouseMove(Qt::NoButton, 20);
    list_.Image14MouseMove(Qt::LeftButton | Qt::RightButton, 20);
    list_.Image14MouseMove(Qt::RightButton, 20);
    EXPECT_EQ(window_.first, 0);
    EXPECT_EQ(window_.thumbTop, 960);
}

// ---------------------------------------------------------------------------------------------
// The arrows

struct StepCase {
    const char* what;
    int count;
    int first;  // before
    int thumb;  // before
    int index;  // 0 down, 1 up
    int firstAfter;
    int thumbAfter;
};

class ClickBarTest : public MapListTest, public ::testing::WithParamInterface<StepCase> {};

// With the arrow at rest (as the list keys call it), ClickBar makes exactly one cycle.
TEST_P(ClickBarTest, OneStepMovesListAndThumb) {
    const StepCase& c = GetParam();
    ShowPackages(c.count);
    if (c.first >= 0) list_.ZawartoscFile(c.first);
    window_.thumbTop = c.thumb;
    list_.ClickBar(c.index);
    EXPECT_EQ(window_.first, c.firstAfter);
    EXPECT_EQ(window_.thumbTop, c.thumbAfter);
    ExpectRowsFrom(c.count == 0 ? 0 : c.firstAfter);
    EXPECT_EQ(window_.pumps, 0);
    EXPECT_EQ(pauses_, QList<int>());
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ClickBarTest,
    ::testing::Values(StepCase{"EmptyDown", 0, -1, 960, 0, -1, 1920},  // the step is 960
                      StepCase{"EmptyUp", 0, -1, 1920, 1, -1, 960},
                      StepCase{"ThreeDown", 3, 0, 960, 0, 1, 1200},
                      StepCase{"ThreeDownAtLast", 3, 2, 1800, 0, 2,
                               1920},  // list stays, thumb limited
                      StepCase{"FifteenUpAtTop", 15, 0, 960, 1, 0, 960},
                      StepCase{"FifteenUp", 15, 5, 1300, 1, 4, 1240},
                      StepCase{"SevenDown", 7, 0, 960, 0, 1, 1080},
                      // 127 packages, step 7.5: halves go to the even neighbour.
                      StepCase{"HalfOfOddGoesUp", 127, 0, 960, 0, 1, 968},        // 967.5
                      StepCase{"HalfOfEvenGoesDown", 127, 0, 961, 0, 1, 968},     // 968.5
                      StepCase{"HalfOfEvenGoesDownUp", 127, 1, 976, 1, 0, 968}),  // 968.5
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.what); });

TEST_F(MapListTest, ClickBarIgnoresOtherIndexes) {
    ShowPackages(15);
    for (int index : {-1, 2}) {
        list_.ClickBar(index);
        EXPECT_EQ(window_.first, 0);
        EXPECT_EQ(window_.thumbTop, 960);
    }
}

struct RepeatCase {
    const char* what;
    int index;
    int first;         // before
    int thumb;         // before
    int releaseAfter;  // cycles done when the button is released
    int firstAfter;
    int thumbAfter;
};

class AutoRepeatTest : public MapListTest, public ::testing::WithParamInterface<RepeatCase> {};

// The arrow repeats while held, one step per cycle with a pause of 150 ms between two pumps; a
// release that arrives while a cycle pumps ends the repeat after that cycle's pause.
TEST_P(AutoRepeatTest, HeldArrowRepeatsUntilReleased) {
    const RepeatCase& c = GetParam();
    ShowPackages(15);
    list_.ZawartoscFile(c.first);
    window_.thumbTop = c.thumb;
    window_.countTexts = 0;  // every cycle writes the count text once
    bool pressedFaceWhileHeld = false;
    bool released = false;
    window_.onPump = [&] {
        if (released || window_.countTexts < c.releaseAfter) return;
        released = true;
        pressedFaceWhileHeld = window_.arrowPressed[c.index];
        list_.Image2MouseUp(c.index);
    };

    list_.Image2MouseDown(c.index);

    EXPECT_TRUE(released);
    EXPECT_TRUE(pressedFaceWhileHeld);
    EXPECT_EQ(window_.countTexts, c.releaseAfter);
    EXPECT_EQ(pauses_, QList<int>(c.releaseAfter, 150));
    EXPECT_EQ(window_.pumps, 1 + 2 * c.releaseAfter);  // the press pumps once first
    EXPECT_EQ(window_.first, c.firstAfter);
    EXPECT_EQ(window_.thumbTop, c.thumbAfter);
    ExpectRowsFrom(c.firstAfter);
    EXPECT_FALSE(window_.arrowPressed[c.index]);
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoRepeatTest,
                         ::testing::Values(RepeatCase{"DownThreeSteps", 0, 0, 960, 3, 3, 1140},
                                           // Past the end: the list stops with the last package in
                                           // row 0, the thumb goes on to 1920 and stays there.
                                           RepeatCase{"DownPastTheEnd", 0, 0, 960, 18, 14, 1920},
                                           RepeatCase{"UpTwoSteps", 1, 14, 1920, 2, 12, 1800}),
                         [](const ::testing::TestParamInfo<RepeatCase>& info) {
                             return std::string(info.param.what);
                         });

// A tap whose release arrives while the press pumps makes one step and no repeat.
TEST_F(MapListTest, QuickTapMakesOneStep) {
    ShowPackages(15);
    window_.countTexts = 0;
    window_.onPump = [&] {
        if (window_.pumps == 1) list_.Image2MouseUp(0);
    };
    list_.Image2MouseDown(0);
    EXPECT_EQ(window_.countTexts, 1);
    EXPECT_EQ(window_.first, 1);
    EXPECT_EQ(window_.thumbTop, 1020);  // one step of 960 / 16
    EXPECT_FALSE(window_.arrowPressed[0]);
    EXPECT_EQ(pauses_, QList<int>());
}

// The window closes while an arrow is held: the repeat ends after the cycle, the arrow pressed.
TEST_F(MapListTest, ClosingTheWindowEndsAHeldArrow) {
    ShowPackages(15);
    window_.countTexts = 0;
    window_.onPump = [&] {
        if (window_.countTexts == 2) list_.EndRepeats();
    };
    list_.Image2MouseDown(0);
    EXPECT_EQ(window_.countTexts, 2);
    EXPECT_EQ(window_.first, 2);
    EXPECT_TRUE(window_.arrowPressed[0]);  // never released
}

// ---------------------------------------------------------------------------------------------
// Folder change

TEST_F(MapListTest, FolderChangeClearsTheMapAndFillsTheListFromTheFirst) {
    ShowPackages(15);
    window_.packagesByFolder[QStringLiteral("/other")] = {"CTF-One.ut2", "CTF-Two.ut2"};
    window_.selected = QStringLiteral("DM-Map05.ut2");
    list_.ZawartoscFile(4);
    list_.PokazBelke(1);
    window_.thumbTop = 1500;
    File2_.SetPattern(QStringLiteral("DM-Map05_?.dds"));
    window_.log.clear();

    list_.Dir1Change(QStringLiteral("/other"));

    EXPECT_EQ(window_.log, QStringList({"slideshow off", "end fade", "offsets cleared",
                                        "screenshots cleared", "summary ", "status hidden",
                                        "preview hidden", "preview cleared", "list /other"}));
    EXPECT_EQ(window_.folderText, "/other");
    EXPECT_EQ(window_.selected, "");
    EXPECT_EQ(File2_.Pattern(), "*.dds");
    EXPECT_EQ(File2_.CurrentIndex(), -1);
    EXPECT_EQ(window_.first, 0);
    EXPECT_EQ(window_.rows[0], "CTF-One");
    EXPECT_EQ(window_.rows[1], "CTF-Two");
    for (int k = 2; k < 7; ++k) EXPECT_EQ(window_.rows[k], "") << k;
    EXPECT_EQ(window_.countText, "2");
    EXPECT_EQ(LitRow(), -1);
    EXPECT_EQ(window_.thumbTop, 1500);  // the thumb stays

    // A folder without packages: empty rows, no count, no first position.
    list_.Dir1Change(QStringLiteral("/empty"));
    for (int k = 0; k < 7; ++k) EXPECT_EQ(window_.rows[k], "") << k;
    EXPECT_EQ(window_.countText, "");
    EXPECT_EQ(window_.first, -1);
}

}  // namespace
}  // namespace maplens::ui
