// The folder panel and the seven-row map list, driven offscreen: rows and thumb for the track and
// the arrows, the auto-repeat, the highlight, the folder change and the drive change.
#include <QListWidget>
#include <QTimer>

#include "form_fixture.h"
#include "ui/folder_lists.h"
#include "ui/image_list.h"
#include "ui/picture_box.h"

namespace maplens::testing {
namespace {

using ui::ImageControl;

constexpr int kTwips = 15;

class MapListTest : public FormTest {
  protected:
    // Starts the window on a program folder holding `count` packages.
    void StartWithPackages(int count) {
        WritePackages(ProgramFolder(), PackageNames(count));
        StartForm();
        names_ = PackageNames(count);
    }

    int First() const { return Get<ui::FileListBox>("File1")->ListIndex(); }
    int ThumbTop() const { return Image("Image15")->TopTwips(); }
    void SetThumbTop(int twips) { Image("Image15")->MoveTwips(3800, twips); }
    QString Row(int k) const { return Label(QStringLiteral("LabelFile(%1)").arg(k))->Caption(); }
    bool BarShown(int k) const { return !Image(QStringLiteral("Image6(%1)").arg(k))->isHidden(); }

    // Row k shows the package at first + k less its extension, "" past the last one.
    void ExpectRowsFrom(int first) const {
        for (int k = 0; k < 7; ++k) {
            SCOPED_TRACE(k);
            const int position = first + k;
            EXPECT_EQ(Row(k), position >= 0 && position < names_.size()
                                  ? names_[position].chopped(4)
                                  : QString());
        }
    }

    // A point of the scroll track at `yTwips` below its top edge.
    QPoint TrackPoint(int yTwips) const { return QPoint(10, yTwips / kTwips); }

    // Closes the window after `ms`, so that a repeat that does not end cannot hang the test
    // (closing the window ends it); TimedOut tells whether it had to.
    void StartWatchdog(int ms) {
        watchdog_.setSingleShot(true);
        QObject::connect(&watchdog_, &QTimer::timeout, [this] {
            timedOut_ = true;
            form().close();
        });
        watchdog_.start(ms);
    }
    bool TimedOut() const { return timedOut_; }

    QTimer watchdog_;
    bool timedOut_ = false;

    QStringList names_;
};

// Rows and count

TEST_F(MapListTest, EmptyFolderShowsNoRows) {
    StartWithPackages(0);
    EXPECT_EQ(First(), -1);
    EXPECT_EQ(Label("LabelIleMap")->Caption(), "");
    ExpectRowsFrom(0);
    for (int k = 0; k < 7; ++k) EXPECT_FALSE(BarShown(k));
}

TEST_F(MapListTest, FileListTakesPackagesOfAnyCaseInAStableOrder) {
    WritePackages(ProgramFolder(), {"b.ut2", "A.UT2", "c.Ut2", "B.ut2", "notes.txt", "d.ut2x",
                                    "e.ut", "DM-Last.ut2"});
    StartForm();
    const QStringList expected = {"A", "B", "b", "c", "DM-Last", "", ""};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(Row(k), expected[k]) << k;
    EXPECT_EQ(Label("LabelIleMap")->Caption(), "5");
}

TEST_F(MapListTest, PositionOutsideTheListLeavesTheRows) {
    StartWithPackages(10);
    form().ZawartoscFile(3);
    ExpectRowsFrom(3);
    EXPECT_EQ(First(), 3);
    for (int outside : {-1, 10, 11, 32767}) {
        SCOPED_TRACE(outside);
        form().ZawartoscFile(outside);
        EXPECT_EQ(First(), 3);
        ExpectRowsFrom(3);
        EXPECT_EQ(Label("LabelIleMap")->Caption(), "10");
    }
    form().ZawartoscFile(9);  // the last package alone in row 0
    ExpectRowsFrom(9);
}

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
    StartWithPackages(c.count);
    ImageControl* track = Image("Image14");
    QTest::mousePress(track, Qt::LeftButton, {}, TrackPoint(c.pressY));
    if (c.dragY >= 0) QTest::mouseMove(track, TrackPoint(c.dragY));
    QTest::mouseRelease(track, Qt::LeftButton, {}, TrackPoint(c.dragY >= 0 ? c.dragY : c.pressY));
    EXPECT_EQ(First(), c.first);
    EXPECT_EQ(ThumbTop(), c.thumb);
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
                      // 7 packages, step 120: a press always shows the one full page.
                      TrackCase{"SevenPressBottom", 7, 960, -1, 0, 1920},
                      TrackCase{"SevenDragTo720", 7, 0, 720, 6, 1680},
                      TrackCase{"SevenDragTo840", 7, 0, 840, 0, 1800}),
    [](const ::testing::TestParamInfo<TrackCase>& info) { return std::string(info.param.what); });

TEST_F(MapListTest, TrackIgnoresOtherButtonsAndMovesWithoutButton) {
    StartWithPackages(15);
    ImageControl* track = Image("Image14");
    QTest::mousePress(track, Qt::RightButton, {}, TrackPoint(600));
    QTest::mouseMove(track, TrackPoint(300));
    QTest::mouseRelease(track, Qt::RightButton, {}, TrackPoint(300));
    QTest::mouseMove(track, TrackPoint(480));
    EXPECT_EQ(First(), 0);
    EXPECT_EQ(ThumbTop(), 960);
}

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
    StartWithPackages(c.count);
    if (c.first >= 0) form().ZawartoscFile(c.first);
    SetThumbTop(c.thumb);
    form().ClickBar(c.index);
    EXPECT_EQ(First(), c.firstAfter);
    EXPECT_EQ(ThumbTop(), c.thumbAfter);
    ExpectRowsFrom(c.count == 0 ? 0 : c.firstAfter);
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

// The arrow repeats while held; a release that arrives while a cycle pumps ends the repeat
// after that cycle's pause.
TEST_P(AutoRepeatTest, HeldArrowRepeatsUntilReleased) {
    const RepeatCase& c = GetParam();
    StartWithPackages(15);
    form().ZawartoscFile(c.first);
    SetThumbTop(c.thumb);
    ImageControl* arrow = Image(QStringLiteral("Image2(%1)").arg(c.index));

    // Every cycle writes the count text once.
    int cycles = 0;
    QObject::connect(Label("LabelIleMap"), &ui::LabelControl::changed, [&] { ++cycles; });
    bool released = false;
    bool pressedFaceWhileHeld = false;
    QTimer releaser;
    releaser.setInterval(0);
    QObject::connect(&releaser, &QTimer::timeout, [&] {
        if (released || cycles < c.releaseAfter) return;
        released = true;
        pressedFaceWhileHeld =
            arrow->ShowsPictureOf(*Image(QStringLiteral("Image4(%1)").arg(c.index)));
        QTest::mouseRelease(arrow, Qt::LeftButton);
    });
    StartWatchdog(20000);
    releaser.start();
    QTest::mousePress(arrow, Qt::LeftButton);
    releaser.stop();

    EXPECT_FALSE(TimedOut());
    EXPECT_TRUE(released);
    EXPECT_TRUE(pressedFaceWhileHeld);
    EXPECT_EQ(cycles, c.releaseAfter);
    EXPECT_EQ(First(), c.firstAfter);
    EXPECT_EQ(ThumbTop(), c.thumbAfter);
    ExpectRowsFrom(c.firstAfter);
    EXPECT_TRUE(arrow->ShowsPictureOf(*Image(QStringLiteral("Image3(%1)").arg(c.index))));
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

// A tap whose release is already waiting when the press pumps makes one step and no repeat.
TEST_F(MapListTest, QuickTapMakesOneStep) {
    StartWithPackages(15);
    ImageControl* arrow = Image("Image2(0)");
    int cycles = 0;
    QObject::connect(Label("LabelIleMap"), &ui::LabelControl::changed, [&] { ++cycles; });
    StartWatchdog(5000);
    const QPointF inside = arrow->rect().center();
    QCoreApplication::postEvent(
        arrow, new QMouseEvent(QEvent::MouseButtonRelease, inside, arrow->mapToGlobal(inside),
                               Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    QTest::mousePress(arrow, Qt::LeftButton);

    EXPECT_FALSE(TimedOut());
    EXPECT_EQ(cycles, 1);
    EXPECT_EQ(First(), 1);
    EXPECT_EQ(ThumbTop(), 1020);  // one step of 960 / 16
    EXPECT_TRUE(arrow->ShowsPictureOf(*Image("Image3(0)")));
}

// The shut-down ends the program at once: a held arrow stops repeating with it.
TEST_F(MapListTest, ClosingTheWindowEndsAHeldArrow) {
    StartWithPackages(15);
    ImageControl* arrow = Image("Image2(0)");
    int cycles = 0;
    QObject::connect(Label("LabelIleMap"), &ui::LabelControl::changed, [&] { ++cycles; });
    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (cycles >= 2 && form().isVisible()) form().close();
    });
    closer.start();
    QTest::mousePress(arrow, Qt::LeftButton);
    closer.stop();
    EXPECT_FALSE(form().isVisible());
    EXPECT_EQ(cycles, 2);
    EXPECT_EQ(First(), 2);
    EXPECT_TRUE(arrow->ShowsPictureOf(*Image("Image4(0)")));  // never released
}

// Highlight

TEST_F(MapListTest, SelectedPackageIsLitOnlyWhileShown) {
    StartWithPackages(15);
    Label("LabelFileUT2")->SetCaption("DM-Map05.ut2");
    struct Row {
        int first;
        int litRow;  // -1: none
    };
    const Row rows[] = {{0, 5}, {6, -1}, {3, 2}, {5, 0}, {14, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.first);
        form().UkryjBelki();
        form().ZawartoscFile(row.first);
        for (int k = 0; k < 7; ++k) {
            EXPECT_EQ(BarShown(k), k == row.litRow) << k;
            EXPECT_EQ(Label(QStringLiteral("LabelFile(%1)").arg(k))->ForeColor(),
                      k == row.litRow ? QColor(255, 255, 0) : QColor(255, 255, 255))
                << k;
        }
    }
    // The comparison counts letter case.
    Label("LabelFileUT2")->SetCaption("dm-map05.ut2");
    form().UkryjBelki();
    form().ZawartoscFile(0);
    for (int k = 0; k < 7; ++k) EXPECT_FALSE(BarShown(k));
}

TEST_F(MapListTest, PokazBelkeLightsOneRowOrNone) {
    StartWithPackages(3);
    for (int jaka : {-1, 0, 3, 6, 7, 100}) {
        SCOPED_TRACE(jaka);
        form().PokazBelke(jaka);
        for (int k = 0; k < 7; ++k) EXPECT_EQ(BarShown(k), k == jaka);
    }
}

// Folder change

TEST_F(MapListTest, OpeningAnotherFolderResetsTheMapDisplay) {
    StartWithPackages(15);
    QTemporaryDir other;
    WritePackages(other.path(), {"CTF-One.ut2", "CTF-Two.ut2"});

    // A map shown with its slideshow running, the list scrolled and the thumb moved.
    form().findChild<QTimer*>("Timer1")->start();
    Get<QListWidget>("List1")->addItem("1234");
    form().findChild<ui::ImageList*>("ImageList1")->Add(1, "P0", QPixmap(4, 4));
    Label("LabelMapName")->SetCaption("Title");
    Label("LabelNoPicture")->show();
    Label("LabelFileUT2")->SetCaption("DM-Map05.ut2");
    form().ZawartoscFile(4);
    form().PokazBelke(1);
    SetThumbTop(1500);

    // The user opens the folder in the folder list.
    auto* dir1 = Get<ui::DirListBox>("Dir1");
    QTest::mouseClick(Image("Image1"), Qt::LeftButton);
    ASSERT_TRUE(dir1->SetPath(QFileInfo(other.path()).absolutePath()));
    const QString name = QFileInfo(other.path()).fileName();
    QListWidgetItem* entry = nullptr;
    for (int i = 0; i < dir1->count(); ++i)
        if (dir1->item(i)->text().trimmed() == name) entry = dir1->item(i);
    ASSERT_NE(entry, nullptr);
    dir1->setCurrentItem(entry);
    dir1->setFocus();
    QTest::keyClick(dir1, Qt::Key_Return);

    EXPECT_EQ(dir1->Path(), QDir::toNativeSeparators(other.path()));
    EXPECT_FALSE(form().findChild<QTimer*>("Timer1")->isActive());
    EXPECT_EQ(Get<QListWidget>("List1")->count(), 0);
    EXPECT_EQ(form().findChild<ui::ImageList*>("ImageList1")->Count(), 0);
    EXPECT_EQ(Label("LabelDir")->Caption(), QDir::toNativeSeparators(other.path()));
    for (const char* label : {"LabelMapName", "LabelAutor", "LabelGame", "LabelFileUT2"})
        EXPECT_EQ(Label(label)->Caption(), "") << label;
    EXPECT_TRUE(Label("LabelNoPicture")->isHidden());
    EXPECT_TRUE(Get("Picture1")->isHidden());
    EXPECT_TRUE(Get<ui::PictureBox>("Picture1")->Picture().isNull());
    EXPECT_EQ(First(), 0);
    EXPECT_EQ(Row(0), "CTF-One");
    EXPECT_EQ(Row(1), "CTF-Two");
    EXPECT_EQ(Row(2), "");
    EXPECT_EQ(Label("LabelIleMap")->Caption(), "2");
    for (int k = 0; k < 7; ++k) EXPECT_FALSE(BarShown(k));
    EXPECT_EQ(ThumbTop(), 1500);
}

TEST_F(MapListTest, FolderListShowsAncestorsAndSubfolders) {
    StartWithPackages(0);
    ASSERT_TRUE(QDir(ProgramFolder()).mkpath("Maps/Extra"));
    auto* dir1 = Get<ui::DirListBox>("Dir1");
    ASSERT_TRUE(dir1->SetPath(QDir(ProgramFolder()).filePath("Maps")));
    QStringList entries;
    for (int i = 0; i < dir1->count(); ++i) entries << dir1->item(i)->text().trimmed();
    ASSERT_GE(entries.size(), 3);
    EXPECT_EQ(entries.first(), QDir::toNativeSeparators(QDir::rootPath()));
    EXPECT_EQ(entries[entries.size() - 2], "Maps");
    EXPECT_EQ(entries.last(), "Extra");
    EXPECT_EQ(dir1->currentItem()->text().trimmed(), "Maps");
    // A folder that does not exist changes nothing.
    EXPECT_FALSE(dir1->SetPath(QDir(ProgramFolder()).filePath("Missing")));
    EXPECT_EQ(dir1->Path(), QDir::toNativeSeparators(QDir(ProgramFolder()).filePath("Maps")));
}

// Drive change

TEST_F(MapListTest, DriveThatCannotBeOpenedFallsBackToTheProgramsDrive) {
    // The program's folder lies on a "drive" whose root holds two packages.
    QTemporaryDir driveRoot;
    WritePackages(driveRoot.path(), {"DM-Root1.ut2", "DM-Root2.ut2"});
    const QString program = QDir(driveRoot.path()).filePath("program");
    ASSERT_TRUE(QDir().mkpath(program));
    form_ = std::make_unique<ui::Form1>(program);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));

    auto* drive1 = Get<ui::DriveListBox>("Drive1");
    drive1->SetDrives({{driveRoot.path(), "A"}, {driveRoot.path() + "-missing", "M"}});
    drive1->setCurrentIndex(1);

    EXPECT_EQ(drive1->currentIndex(), 0);
    EXPECT_EQ(Get<ui::DirListBox>("Dir1")->Path(), QDir::toNativeSeparators(driveRoot.path()));
    EXPECT_EQ(Label("LabelFile(0)")->Caption(), "DM-Root1");
    EXPECT_EQ(Label("LabelFile(1)")->Caption(), "DM-Root2");
}

TEST_F(MapListTest, DriveListTurnsGreyWhileFocused) {
    StartWithPackages(0);
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    QTest::mouseClick(Image("Image1"), Qt::LeftButton);
    auto* drive1 = Get<ui::DriveListBox>("Drive1");
    EXPECT_EQ(drive1->ListColor(), QColor(0, 0, 64));
    drive1->setFocus();
    EXPECT_EQ(drive1->ListColor(), QColor(128, 128, 128));
    Get("Dir1")->setFocus();
    EXPECT_EQ(drive1->ListColor(), QColor(0, 0, 64));
}

}  // namespace
}  // namespace maplens::testing
