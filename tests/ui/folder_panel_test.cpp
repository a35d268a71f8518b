// The folder panel and the map list driven through the window offscreen: the file list, the
// track and the arrows under the mouse, the highlight's colours, the folder change and the drive
// change. The list's own arithmetic is tested in map_list_test.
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

class FolderPanelTest : public FormTest {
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

TEST_F(FolderPanelTest, EmptyFolderShowsNoRows) {
    StartWithPackages(0);
    EXPECT_EQ(First(), -1);
    EXPECT_EQ(Label("LabelIleMap")->Caption(), "");
    ExpectRowsFrom(0);
    for (int k = 0; k < 7; ++k) EXPECT_FALSE(BarShown(k));
}

TEST_F(FolderPanelTest, FileListTakesPackagesOfAnyCaseInAStableOrder) {
    WritePackages(ProgramFolder(), {"b.ut2", "A.UT2", "c.Ut2", "B.ut2", "notes.txt", "d.ut2x",
                                    "e.ut", "DM-Last.ut2"});
    // Where file names ignore case, "B.ut2" was written into "b.ut2": one file.
    const bool oneFile = QDir(ProgramFolder()).entryList(QDir::Files).size() == 7;
    StartForm();
    const QStringList expected = oneFile ? QStringList{"A", "b", "c", "DM-Last", "", "", ""}
                                         : QStringList{"A", "B", "b", "c", "DM-Last", "", ""};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(Row(k), expected[k]) << k;
    EXPECT_EQ(Label("LabelIleMap")->Caption(), oneFile ? "4" : "5");
}

// The scroll track

// A press and a drag of the mouse on the track move the thumb and the rows.
TEST_F(FolderPanelTest, PressAndDragOnTheTrack) {
    StartWithPackages(15);
    ImageControl* track = Image("Image14");
    QTest::mousePress(track, Qt::LeftButton, {}, TrackPoint(960));
    EXPECT_EQ(First(), 8);  // a full last page
    EXPECT_EQ(ThumbTop(), 1920);
    QTest::mouseMove(track, TrackPoint(840));
    EXPECT_EQ(First(), 14);  // the last package alone in row 0
    EXPECT_EQ(ThumbTop(), 1800);
    QTest::mouseRelease(track, Qt::LeftButton, {}, TrackPoint(840));
    ExpectRowsFrom(14);
}

TEST_F(FolderPanelTest, TrackIgnoresOtherButtonsAndMovesWithoutButton) {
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

struct RepeatCase {
    const char* what;
    int index;
    int first;         // before
    int thumb;         // before
    int releaseAfter;  // cycles done when the button is released
    int firstAfter;
    int thumbAfter;
};

class AutoRepeatTest : public FolderPanelTest, public ::testing::WithParamInterface<RepeatCase> {};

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
                                           RepeatCase{"UpTwoSteps", 1, 14, 1920, 2, 12, 1800}),
                         [](const ::testing::TestParamInfo<RepeatCase>& info) {
                             return std::string(info.param.what);
                         });

// A tap whose release is already waiting when the press pumps makes one step and no repeat.
TEST_F(FolderPanelTest, QuickTapMakesOneStep) {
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
TEST_F(FolderPanelTest, ClosingTheWindowEndsAHeldArrow) {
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

// A lit row shows its bar and a yellow text; the other rows are white without a bar.
TEST_F(FolderPanelTest, LitRowHasItsBarAndAYellowText) {
    StartWithPackages(15);
    Label("LabelFileUT2")->SetCaption("DM-Map05.ut2");
    for (int first : {0, 3, 6}) {
        SCOPED_TRACE(first);
        form().UkryjBelki();
        form().ZawartoscFile(first);
        const int litRow = first <= 5 ? 5 - first : -1;
        for (int k = 0; k < 7; ++k) {
            EXPECT_EQ(BarShown(k), k == litRow) << k;
            EXPECT_EQ(Label(QStringLiteral("LabelFile(%1)").arg(k))->ForeColor(),
                      k == litRow ? QColor(255, 255, 0) : QColor(255, 255, 255))
                << k;
        }
    }
    form().PokazBelke(2);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(BarShown(k), k == 2) << k;
}

// Folder change

TEST_F(FolderPanelTest, OpeningAnotherFolderResetsTheMapDisplay) {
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

TEST_F(FolderPanelTest, FolderListShowsAncestorsAndSubfolders) {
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

TEST_F(FolderPanelTest, DriveThatCannotBeOpenedFallsBackToTheProgramsDrive) {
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

TEST_F(FolderPanelTest, DriveListTurnsGreyWhileFocused) {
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
