// The map selection, the list keys and the slideshow, driven on the real window offscreen: the
// key table on folders of 0, 3, 7 and 15 packages, the steps of a selection, and the ticks of the
// slideshow with their conversions, cross-fade steps and interruptions.
#include "ui/map_selection.h"

#include <QApplication>
#include <QDirIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QWindow>

#include "cache/cache_folder.h"
#include "cache/cache_list.h"
#include "cache/texture_service.h"
#include "form_fixture.h"
#include "ui/alpha_blending.h"
#include "ui/folder_lists.h"
#include "ui/image_list.h"
#include "ui/picture_box.h"

namespace maplens::testing {
namespace {

using ui::PictureBox;

// Colours a DXT1 block holds exactly (five and six bits a channel).
const QColor kBlack{0, 0, 0};
const QColor kRed{255, 0, 0};
const QColor kGreen{0, 255, 0};
const QColor kBlue{0, 0, 255};
const QColor kYellow{255, 255, 0};
const QColor kWhite{255, 255, 255};
const QColor kMagenta{255, 0, 255};

constexpr QSize kScreenshotSize{512, 256};

class SelectionTest : public FormTest {
  protected:
    QString CacheFolderPath() const { return QDir(ProgramFolder()).filePath(kCacheFolderName); }

    // Writes the cache entry of `map` as the pipeline leaves it: MAP_N screenshots of one colour
    // each (DXT1) and, unless `summary` is empty, the summary file.
    void WriteCacheEntry(const QString& map, const QList<QColor>& colours,
                         const QByteArray& summary = "Title\r\nAuthor\r\nGame\r\n") {
        ASSERT_TRUE(QDir().mkpath(CacheFolderPath()));
        TextureService textures{CacheFolder(CacheFolderPath())};
        ASSERT_TRUE(textures.InitDirect3D());
        for (int n = 0; n < colours.size(); ++n) {
            QImage picture(kScreenshotSize, QImage::Format_RGB32);
            picture.fill(colours[n]);
            const QString bitmap = QStringLiteral("%1_%2.bmp").arg(map).arg(n);
            ASSERT_TRUE(picture.save(QDir(CacheFolderPath()).filePath(bitmap), "BMP"));
            QString name = bitmap;
            ASSERT_TRUE(textures.BmpToDxt1Dds(name)) << bitmap.toStdString();
            ASSERT_TRUE(QFile::remove(name));
        }
        if (!summary.isEmpty()) {
            QFile file(QDir(CacheFolderPath()).filePath(map + ".inf"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(summary);
        }
    }

    // Starts the window on `count` packages; `shots` gives the screenshot colours of the cache
    // entries written for some of them, by package position.
    void StartWithPackages(int count, const QMap<int, QList<QColor>>& shots = {}) {
        names_ = PackageNames(count);
        WritePackages(ProgramFolder(), names_);
        for (auto entry = shots.begin(); entry != shots.end(); ++entry)
            WriteCacheEntry(names_[entry.key()].chopped(4), entry.value());
        StartForm();
        Selection().SetSleep([](int) {});
    }

    ui::MapSelection& Selection() { return form().Selection(); }
    QTimer* Timer1() const { return form_->findChild<QTimer*>("Timer1"); }
    ui::ImageList* ImageList1() const { return form_->findChild<ui::ImageList*>("ImageList1"); }
    PictureBox* Picture(const char* name) const { return Get<PictureBox>(name); }
    ui::LabelControl* Row(int k) const { return Label(QStringLiteral("LabelFile(%1)").arg(k)); }
    bool BarShown(int k) const { return !Image(QStringLiteral("Image6(%1)").arg(k))->isHidden(); }
    int First() const { return Get<ui::FileListBox>("File1")->ListIndex(); }
    int ThumbTop() const { return Image("Image15")->TopTwips(); }
    QString Counter() const { return Label("LScr")->Caption(); }
    QString Selected() const { return Label("LabelFileUT2")->Caption(); }

    // Clicks row k with the primary button.
    void ClickRow(int k) { QTest::mouseClick(Row(k), Qt::LeftButton); }

    // The colour the preview shows in its middle.
    QColor PreviewColour() const {
        return Picture("Picture1")->BackingImage().pixelColor(256, 128);
    }
    // The colour of the picture at `position` of the screenshot list.
    QColor ListColour(int position) const {
        return ImageList1()->Picture(position).toImage().pixelColor(256, 128);
    }
    // Bitmaps left in the cache folder.
    QStringList Bitmaps() const { return CacheFolder(CacheFolderPath()).List("*.bmp"); }

    QStringList names_;
};

// ---------------------------------------------------------------------------------------------
// The list keys

struct KeyCase {
    const char* what;
    int count;
    int first;     // first shown position before; -1 for an empty folder
    int selected;  // position of the selected package before; -1 for none
    int thumb;     // thumb top before
    Qt::Key key;
    bool onPreview;  // the key goes to Picture1 rather than to the window
    int firstAfter;
    int selectedAfter;  // -1: none
    int selections;     // selections run by the key
    int thumbAfter;
};

class KeyTest : public SelectionTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, KeySelectsByTheTable) {
    const KeyCase& c = GetParam();
    StartWithPackages(c.count);
    if (c.selected >= 0) Label("LabelFileUT2")->SetCaption(names_[c.selected]);
    form().UkryjBelki();
    if (c.first >= 0) form().ZawartoscFile(c.first);
    Image("Image15")->MoveTwips(3800, c.thumb);
    int selections = 0;
    QObject::connect(Label("LabelFileUT2"), &ui::LabelControl::changed, [&] { ++selections; });

    QWidget* target = c.onPreview ? static_cast<QWidget*>(Picture("Picture1")) : &form();
    QTest::keyClick(target, c.key);

    EXPECT_EQ(First(), c.firstAfter);
    EXPECT_EQ(Selected(), c.selectedAfter >= 0 ? names_[c.selectedAfter] : QString());
    EXPECT_EQ(selections, c.selections);
    EXPECT_EQ(ThumbTop(), c.thumbAfter);
    const int litRow = c.selectedAfter - c.firstAfter;
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(BarShown(k), c.selectedAfter >= 0 && k == litRow) << "row " << k;
    EXPECT_TRUE(form().isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyTest,
    ::testing::Values(
        // An empty folder: the rows the keys would select are empty; the arrows find no bar.
        KeyCase{"EmptyDown", 0, -1, -1, 960, Qt::Key_Down, false, -1, -1, 0, 960},
        KeyCase{"EmptyUp", 0, -1, -1, 960, Qt::Key_Up, true, -1, -1, 0, 960},
        KeyCase{"EmptyPageUp", 0, -1, -1, 960, Qt::Key_PageUp, false, -1, -1, 0, 960},
        KeyCase{"EmptyPageDown", 0, -1, -1, 960, Qt::Key_PageDown, true, -1, -1, 0, 960},
        KeyCase{"EmptyEnd", 0, -1, -1, 960, Qt::Key_End, false, -1, -1, 0, 960},
        KeyCase{"EmptyHome", 0, -1, -1, 960, Qt::Key_Home, true, -1, -1, 0, 960},
        // Three packages.
        KeyCase{"ThreeEndChangesNothing", 3, 0, -1, 960, Qt::Key_End, false, 0, -1, 0, 960},
        KeyCase{"ThreeHome", 3, 0, -1, 960, Qt::Key_Home, true, 0, 0, 1, 960},
        KeyCase{"ThreeDown", 3, 0, 0, 960, Qt::Key_Down, false, 0, 1, 1, 960},
        KeyCase{"ThreeDownOntoEmptyRow", 3, 0, 2, 960, Qt::Key_Down, true, 0, 2, 0, 960},
        KeyCase{"ThreeUp", 3, 0, 2, 960, Qt::Key_Up, false, 0, 1, 1, 960},
        // The list cannot move; the thumb is held at its top; the package is selected anew.
        KeyCase{"ThreeUpAtTop", 3, 0, 0, 1200, Qt::Key_Up, true, 0, 0, 1, 960},
        KeyCase{"ThreeDownWithoutBar", 3, 0, -1, 960, Qt::Key_Down, false, 0, -1, 0, 960},
        KeyCase{"ThreePageDownPastTheEnd", 3, 0, 2, 960, Qt::Key_PageDown, false, 0, 0, 1, 960},
        KeyCase{"ThreePageUp", 3, 0, 1, 960, Qt::Key_PageUp, true, 0, 0, 1, 960},
        // Seven packages, thumb step 120.
        KeyCase{"SevenEnd", 7, 0, -1, 960, Qt::Key_End, false, 0, 6, 1, 960},
        // Down in row 6 on the last package: one step down leaves row 6 empty, one step back.
        KeyCase{"SevenDownOnLastPackage", 7, 0, 6, 1200, Qt::Key_Down, true, 0, 6, 1, 1200},
        KeyCase{"SevenPageDown", 7, 0, 3, 960, Qt::Key_PageDown, false, 6, 6, 1, 960},
        KeyCase{"SevenPageUp", 7, 6, 6, 960, Qt::Key_PageUp, true, 0, 0, 1, 960},
        // Fifteen packages, thumb step 60.
        KeyCase{"FifteenUpAtTop", 15, 0, 0, 1000, Qt::Key_Up, false, 0, 0, 1, 960},
        KeyCase{"FifteenUpScrolls", 15, 5, 5, 1300, Qt::Key_Up, true, 4, 4, 1, 1240},
        KeyCase{"FifteenUpInside", 15, 5, 8, 1300, Qt::Key_Up, false, 5, 7, 1, 1300},
        KeyCase{"FifteenDownInside", 15, 5, 8, 1300, Qt::Key_Down, true, 5, 9, 1, 1300},
        KeyCase{"FifteenDownScrolls", 15, 3, 9, 1200, Qt::Key_Down, false, 4, 10, 1, 1260},
        KeyCase{"FifteenDownOnLastPackage", 15, 8, 14, 1500, Qt::Key_Down, true, 8, 14, 1, 1500},
        KeyCase{"FifteenPageDown", 15, 0, 0, 960, Qt::Key_PageDown, false, 6, 6, 1, 960},
        KeyCase{"FifteenPageDownToTwelve", 15, 6, 6, 960, Qt::Key_PageDown, true, 12, 12, 1, 960},
        KeyCase{"FifteenPageDownPastTheEnd", 15, 12, 14, 960, Qt::Key_PageDown, false, 12, 12, 1,
                960},
        KeyCase{"FifteenPageUpBySix", 15, 12, 12, 960, Qt::Key_PageUp, true, 6, 6, 1, 960},
        KeyCase{"FifteenPageUpToTheTop", 15, 3, 3, 960, Qt::Key_PageUp, false, 0, 0, 1, 960},
        KeyCase{"FifteenEnd", 15, 0, -1, 960, Qt::Key_End, true, 8, 14, 1, 960},
        KeyCase{"FifteenHome", 15, 8, 10, 1500, Qt::Key_Home, false, 0, 0, 1, 1500},
        KeyCase{"FifteenOtherKey", 15, 2, 4, 960, Qt::Key_Left, true, 2, 4, 0, 960},
        // The selected package scrolled out of view: no bar, so the arrows do nothing, while
        // the page keys, Home and End still select.
        KeyCase{"FifteenOutOfViewDown", 15, 5, 0, 960, Qt::Key_Down, false, 5, 0, 0, 960},
        KeyCase{"FifteenOutOfViewUp", 15, 5, 0, 960, Qt::Key_Up, true, 5, 0, 0, 960},
        KeyCase{"FifteenOutOfViewPageDown", 15, 5, 0, 960, Qt::Key_PageDown, false, 11, 11, 1,
                960}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.what); });

// The list keys as the user sends them: to the window, which hands them to the control with the
// focus. A text field of the options panel keeps them for itself; once the focus is elsewhere
// the keys select again, also after a selection disabled and enabled the window.
TEST_F(SelectionTest, KeysSentToTheWindowFollowTheFocus) {
    StartWithPackages(15, {{0, {kRed, kGreen}}, {14, {kBlue}}});
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    QWindow* window = form().windowHandle();
    ClickRow(0);  // the selection disables the window and enables it again
    Timer1()->stop();
    ASSERT_EQ(Selected(), "DM-Map00.ut2");

    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(Selected(), "DM-Map01.ut2");
    QTest::keyClick(window, Qt::Key_End);
    EXPECT_EQ(Selected(), "DM-Map14.ut2");
    EXPECT_TRUE(form().isEnabled());

    // The options panel open, the cursor in the time limit field.
    QTest::mouseClick(Image("Image11"), Qt::LeftButton);
    auto* timeLimit = Get<QLineEdit>("Text2");
    QTest::mouseClick(timeLimit, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), timeLimit);
    for (Qt::Key key :
         {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End}) {
        SCOPED_TRACE(key);
        QTest::keyClick(window, key);
        EXPECT_EQ(Selected(), "DM-Map14.ut2");
        EXPECT_EQ(First(), 8);
    }
    QTest::keyClick(window, Qt::Key_5);
    EXPECT_TRUE(timeLimit->text().endsWith("5"));

    // The focus on the preview, as a click gives it: the keys select again.
    ASSERT_TRUE(Picture("Picture1")->isVisible());
    QTest::mouseClick(Picture("Picture1"), Qt::LeftButton);
    ASSERT_NE(QApplication::focusWidget(), timeLimit);
    QTest::keyClick(window, Qt::Key_Home);
    EXPECT_EQ(Selected(), "DM-Map00.ut2");
    Timer1()->stop();
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(Selected(), "DM-Map01.ut2");
    EXPECT_TRUE(form().isEnabled());
}

TEST(VirtualKeyCodeTest, ListKeysHaveTheirCodes) {
    const struct {
        int qtKey;
        int code;
    } rows[] = {{Qt::Key_PageUp, 33}, {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},
                {Qt::Key_Home, 36},   {Qt::Key_Up, 38},       {Qt::Key_Down, 40},
                {Qt::Key_Left, 0},    {Qt::Key_A, 0},         {Qt::Key_Return, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.qtKey);
        EXPECT_EQ(ui::VirtualKeyCode(row.qtKey), row.code);
    }
}

// ---------------------------------------------------------------------------------------------
// Selection

TEST_F(SelectionTest, ClickOnARowShowsTheMapAndStartsTheSlideshow) {
    StartWithPackages(3, {{1, {kRed, kGreen, kBlue}}});
    ClickRow(1);

    EXPECT_EQ(Selected(), "DM-Map01.ut2");
    for (int k = 0; k < 7; ++k) EXPECT_EQ(BarShown(k), k == 1) << k;
    EXPECT_EQ(Label("LabelMapName")->Caption(), "Title");
    EXPECT_EQ(Label("LabelAutor")->Caption(), "Author");
    EXPECT_EQ(Label("LabelGame")->Caption(), "Game");
    EXPECT_FALSE(Label("LabelPicture")->isHidden());
    EXPECT_FALSE(Picture("Picture1")->isHidden());
    EXPECT_EQ(PreviewColour(), kRed);
    EXPECT_EQ(Counter(), " 1 of 3");
    EXPECT_TRUE(Timer1()->isActive());
    EXPECT_EQ(ImageList1()->Count(), 1);
    EXPECT_EQ(form().CacheFiles().CurrentIndex(), 0);
    EXPECT_TRUE(form().isEnabled());
    EXPECT_EQ(form().cursor().shape(), Qt::ArrowCursor);  // the default pointer again
    EXPECT_EQ(First(), 0);
}

// The state the selection has set up when the package name is recorded (step 8) and when the
// pipeline starts: old map gone, timer off, window disabled under the hourglass, row lit.
TEST_F(SelectionTest, SelectionStepsPrepareTheWindowBeforeThePipeline) {
    StartWithPackages(3, {{0, {kRed, kGreen}}, {2, {kBlue, kYellow, kWhite}}});
    ClickRow(0);
    ASSERT_TRUE(Timer1()->isActive());
    Get<QListWidget>("List1")->addItem("1234");
    Picture("Picture4")
        ->SetPicture(QPixmap::fromImage(QImage(kScreenshotSize, QImage::Format_RGB32)));
    QTest::mouseClick(Image("Image1"), Qt::LeftButton);  // the folder panel is open
    ASSERT_FALSE(Get("Frame1")->isHidden());

    struct Seen {
        bool enabled, waitPointer, timerOn, picture1Hidden, picturesEmpty, captionShown, panelOpen,
            summaryEmpty;
        int litRow = -1;
    } atName{}, atPipeline{};
    int listAtPipeline = -1, screenshotsAtPipeline = -1, currentAtPipeline = -2;
    auto look = [&](Seen& seen) {
        seen.enabled = form().isEnabled();
        seen.waitPointer =
            form().testAttribute(Qt::WA_SetCursor) && form().cursor().shape() == Qt::WaitCursor;
        seen.timerOn = Timer1()->isActive();
        seen.picture1Hidden = Picture("Picture1")->isHidden();
        seen.picturesEmpty =
            Picture("Picture1")->Picture().isNull() && Picture("Picture4")->Picture().isNull();
        seen.captionShown = !Label("LabelPicture")->isHidden();
        seen.panelOpen = !Get("Frame1")->isHidden() || !Get("Picture3")->isHidden();
        seen.summaryEmpty = Label("LabelMapName")->Caption().isEmpty() &&
                            Label("LabelAutor")->Caption().isEmpty() &&
                            Label("LabelGame")->Caption().isEmpty();
        for (int k = 0; k < 7; ++k)
            if (BarShown(k)) seen.litRow = k;
    };
    bool pipelineSeen = false;
    QObject::connect(Label("LabelFileUT2"), &ui::LabelControl::changed, [&] { look(atName); });
    // The pipeline's first step writes the status label.
    QObject::connect(Label("LabelNoPicture"), &ui::LabelControl::changed, [&] {
        if (pipelineSeen) return;
        pipelineSeen = true;
        look(atPipeline);
        listAtPipeline = Get<QListWidget>("List1")->count();
        screenshotsAtPipeline = ImageList1()->Count();
        currentAtPipeline = form().CacheFiles().CurrentIndex();
    });
    ClickRow(2);

    for (const Seen* seen : {&atName, &atPipeline}) {
        SCOPED_TRACE(seen == &atName ? "at the name" : "at the pipeline");
        EXPECT_FALSE(seen->enabled);
        EXPECT_TRUE(seen->waitPointer);
        EXPECT_FALSE(seen->timerOn);
        EXPECT_TRUE(seen->picture1Hidden);
        EXPECT_TRUE(seen->picturesEmpty);
        EXPECT_TRUE(seen->captionShown);
        EXPECT_FALSE(seen->panelOpen);
        EXPECT_TRUE(seen->summaryEmpty);
        EXPECT_EQ(seen->litRow, 2);
    }
    ASSERT_TRUE(pipelineSeen);
    EXPECT_EQ(listAtPipeline, 0);
    EXPECT_EQ(screenshotsAtPipeline, 0);
    EXPECT_EQ(currentAtPipeline, -1);

    EXPECT_TRUE(form().isEnabled());
    EXPECT_EQ(form().cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(Selected(), "DM-Map02.ut2");
    EXPECT_EQ(PreviewColour(), kBlue);
    EXPECT_EQ(Counter(), " 1 of 3");
}

// The list moves while the selection pumps, before the window is disabled (a press and a drag
// on the scroll track arrive then): the package selected is the one the lit row shows, and the
// arrow keys go on from it. A row the list left empty selects nothing.
TEST_F(SelectionTest, RowsMovingDuringTheSelectionKeepTheLitRowAndTheSelectionTogether) {
    struct Case {
        const char* what;
        int dragTo;  // twips below the track's top; -1: a press at 300 (positions 5 to 11)
        int first;   // first shown position afterwards
        QString selected;
        QString afterDownKey;
    };
    const Case cases[] = {
        {"scrolled by five", -1, 5, "DM-Map08.ut2", "DM-Map09.ut2"},
        {"the row left empty", 840, 14, "", ""},  // the last package alone in row 0
    };
    StartWithPackages(15, {{3, {kRed, kGreen}}, {8, {kBlue, kYellow}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Label("LabelFileUT2")->SetCaption(QString());
        form().UkryjBelki();
        form().ZawartoscFile(0);
        ASSERT_EQ(Row(3)->Caption(), "DM-Map03");
        ui::ImageControl* track = Image("Image14");
        const auto post = [&](QEvent::Type type, int yTwips, Qt::MouseButton button,
                              Qt::MouseButtons buttons) {
            const QPointF at(10, yTwips / 15);
            QCoreApplication::postEvent(track, new QMouseEvent(type, at, track->mapToGlobal(at),
                                                               button, buttons, Qt::NoModifier));
        };
        post(QEvent::MouseButtonPress, c.dragTo < 0 ? 300 : 0, Qt::LeftButton, Qt::LeftButton);
        if (c.dragTo >= 0) post(QEvent::MouseMove, c.dragTo, Qt::NoButton, Qt::LeftButton);
        post(QEvent::MouseButtonRelease, c.dragTo < 0 ? 300 : c.dragTo, Qt::LeftButton,
             Qt::NoButton);

        Selection().SelectMapRow(3);  // the click on row 3; the scroll comes in its first pump

        EXPECT_EQ(First(), c.first);
        EXPECT_EQ(Selected(), c.selected);
        for (int k = 0; k < 7; ++k) {
            EXPECT_EQ(BarShown(k),
                      !c.selected.isEmpty() && Row(k)->Caption() + ".ut2" == c.selected)
                << k;
        }
        EXPECT_EQ(BarShown(3), !c.selected.isEmpty());
        EXPECT_TRUE(form().isEnabled());
        Timer1()->stop();

        QTest::keyClick(&form(), Qt::Key_Down);
        EXPECT_EQ(Selected(), c.afterDownKey);
    }
}

TEST_F(SelectionTest, ClickOnAnEmptyRowDoesNothing) {
    StartWithPackages(3, {{1, {kRed, kGreen, kBlue}}});
    ClickRow(1);
    Selection().Tick();
    ASSERT_EQ(Counter(), " 2 of 3");
    int changes = 0;
    for (const char* label : {"LabelFileUT2", "LScr", "LabelMapName", "LabelNoPicture"})
        QObject::connect(Label(label), &ui::LabelControl::changed, [&] { ++changes; });

    ClickRow(5);

    EXPECT_EQ(changes, 0);
    EXPECT_EQ(Selected(), "DM-Map01.ut2");
    EXPECT_EQ(Counter(), " 2 of 3");
    EXPECT_EQ(PreviewColour(), kGreen);
    EXPECT_TRUE(Timer1()->isActive());
    EXPECT_EQ(ImageList1()->Count(), 2);
    EXPECT_EQ(Label("LabelMapName")->Caption(), "Title");
    for (int k = 0; k < 7; ++k) EXPECT_EQ(BarShown(k), k == 1) << k;
}

// The selected row clicked again runs the whole selection: the preview starts again from the
// first screenshot.
TEST_F(SelectionTest, ClickOnTheSelectedRowStartsTheMapAgain) {
    StartWithPackages(3, {{1, {kRed, kGreen, kBlue}}});
    ClickRow(1);
    Selection().Tick();
    Selection().Tick();
    ASSERT_EQ(Counter(), " 3 of 3");
    ASSERT_EQ(ImageList1()->Count(), 3);
    int names = 0;
    QObject::connect(Label("LabelFileUT2"), &ui::LabelControl::changed, [&] { ++names; });

    ClickRow(1);

    EXPECT_EQ(names, 1);
    EXPECT_EQ(Counter(), " 1 of 3");
    EXPECT_EQ(PreviewColour(), kRed);
    EXPECT_EQ(ImageList1()->Count(), 1);
    EXPECT_EQ(form().CacheFiles().CurrentIndex(), 0);
}

// A map never selected before is scanned on its click; the slideshow then goes through the
// screenshots the scan wrote.
TEST_F(SelectionTest, UnscannedMapIsScannedAndShown) {
    PackageBuilder builder;
    builder.Summary("Three Shots", "Someone", "XGame.xDeathMatch").Fill(100);
    for (int i = 0; i < 3; ++i)
        builder.Texture(TextureKind::Dxt1, nullptr, 10, static_cast<std::uint8_t>(0x21 + 17 * i))
            .Fill(64);
    const std::vector<std::uint8_t> bytes = builder.Build();
    QFile package(QDir(ProgramFolder()).filePath("DM-Three.ut2"));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    package.close();
    StartForm();
    Selection().SetSleep([](int) {});

    ClickRow(0);
    EXPECT_EQ(Label("LabelMapName")->Caption(), "Three Shots");
    EXPECT_EQ(Counter(), " 1 of 3");
    EXPECT_TRUE(Timer1()->isActive());
    Timer1()->stop();
    EXPECT_EQ(CacheFolder(CacheFolderPath()).List("DM-Three*"),
              (QStringList{"DM-Three.inf", "DM-Three_0.dds", "DM-Three_1.dds", "DM-Three_2.dds"}));
    for (const char* counter : {" 2 of 3", " 3 of 3", " 1 of 3"}) {
        Selection().Tick();
        EXPECT_EQ(Counter(), counter);
    }
    EXPECT_EQ(ImageList1()->Count(), 3);
    EXPECT_EQ(Bitmaps(), QStringList());
}

TEST_F(SelectionTest, MapWithOneScreenshotHasNoSlideshow) {
    StartWithPackages(2, {{0, {kYellow}}});
    ClickRow(0);
    EXPECT_EQ(Counter(), " 1 of 1");
    EXPECT_FALSE(Timer1()->isActive());
    EXPECT_EQ(PreviewColour(), kYellow);
}

// ---------------------------------------------------------------------------------------------
// Slideshow

// The window as the slideshow sees it for one tick between two screenshots that are both in the
// screenshot list: what the tick shows and each pump are logged.
class PacingWindow : public ui::SelectionWindow {
  public:
    explicit PacingWindow(QStringList& log) : log_(log) {}

    QString RowText(int) const override { return QString(); }
    bool RowBarShown(int) const override { return false; }
    int FirstShownPosition() const override { return -1; }
    int PackageCount() const override { return 0; }
    int PackagePosition(const QString&) const override { return -1; }
    void ZawartoscFile(int) override {}
    void UkryjBelki() override {}
    void PokazBelke(int) override {}
    void ClickBar(int) override {}
    QString SelectedPackage() const override { return QStringLiteral("DM-Foo.ut2"); }
    void SetSelectedPackage(const QString&) override {}
    bool FolderPanelOpen() const override { return false; }
    void Image1Click() override {}
    void SetSummary(const QString&, const QString&, const QString&) override {}
    void ShowPictureCaption() override {}
    void SetPreviewVisible(bool) override {}
    void ClearPictures() override {}
    bool LoadIncoming(int position) override {
        log_ << QStringLiteral("incoming %1").arg(position);
        return true;
    }
    void BlendIncoming(int alpha) override { log_ << QStringLiteral("blend %1").arg(alpha); }
    void TakeIncoming() override { log_ << QStringLiteral("take"); }
    void SetCounterText(const QString& text) override { log_ << QStringLiteral("counter") + text; }
    void SetSlideshowOn(bool) override {}
    void SetWaitPointer(bool) override {}
    void SetWindowEnabled(bool) override {}
    void ClearTextureOffsets() override {}
    void ClearScreenshots() override {}
    bool HasScreenshot(int position) const override { return position == 1 || position == 2; }
    void AddScreenshot(int, const QString&, const QImage&) override {}
    void LoadMapScreenshots(const QString&) override {}
    void PumpEvents() override {
        log_ << QStringLiteral("pump");
        QCoreApplication::processEvents();
    }

  private:
    QStringList& log_;
};

// Input for the window: its delivery is logged.
class InputReceiver : public QObject {
  public:
    explicit InputReceiver(QStringList& log) : log_(log) {}
    void Post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }

  protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        log_ << QStringLiteral("input");
        return true;
    }

  private:
    QStringList& log_;
};

// One tick's pacing: each of the 13 blend steps is followed by a pause of 30 ms, then by a pump.
// The pause delivers nothing, neither input that came before it nor input that came during it;
// the pump after it delivers both.
TEST(FadePacingTest, EachStepPausesThirtyMillisecondsThenPumps) {
    QTemporaryDir cache;
    for (const char* name : {"DM-Foo_0.dds", "DM-Foo_1.dds"}) {
        QFile file(QDir(cache.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    CacheList File2;
    File2.SetFolder(cache.path());
    File2.SetPattern(QStringLiteral("DM-Foo_?.dds"));
    File2.Refresh();
    ASSERT_TRUE(File2.SetCurrentIndex(0));
    TextureService textures{CacheFolder(cache.path())};
    QStringList log;
    PacingWindow window(log);
    InputReceiver input(log);
    ui::MapSelection selection(window, File2, textures);
    selection.SetBlendObserver([&](int) { input.Post(); });  // a key pressed before the pause
    selection.SetSleep([&](int milliseconds) {
        log << QStringLiteral("wait %1").arg(milliseconds);
        input.Post();  // a click during the pause
    });

    selection.Tick();

    QStringList expected{QStringLiteral("incoming 2")};
    for (int alpha = 0; alpha <= 240; alpha += 20)
        expected << QStringLiteral("blend %1").arg(alpha) << QStringLiteral("wait 30")
                 << QStringLiteral("pump") << QStringLiteral("input") << QStringLiteral("input");
    expected << QStringLiteral("take") << QStringLiteral("counter 2 of 2");
    EXPECT_EQ(log, expected);
}

TEST(AlphaBlendingTest, LaysTheSourceOverWithConstantOpacity) {
    const struct {
        int alpha;
        int level;  // of white over black
    } rows[] = {
        {0, 0},     {20, 20}, {128, 128}, {240, 240}, {255, 255}, {-5, 0},  // limited to 0
        {300, 255},                                                         // limited to 255
    };
    const QImage white = [] {
        QImage image(8, 4, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    }();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.alpha);
        QImage target(16, 4, QImage::Format_RGB32);
        target.fill(Qt::black);
        ui::AlphaBlending(target, white, row.alpha);
        EXPECT_NEAR(target.pixelColor(0, 0).red(), row.level, 1);
        EXPECT_NEAR(target.pixelColor(7, 3).green(), row.level, 1);
        EXPECT_EQ(target.pixelColor(8, 0), QColor(Qt::black));  // beyond the source: untouched
    }
    // A larger source is cut at the target's edges.
    QImage small(4, 4, QImage::Format_RGB32);
    small.fill(Qt::black);
    ui::AlphaBlending(small, white, 255);
    EXPECT_EQ(small.size(), QSize(4, 4));
    EXPECT_EQ(small.pixelColor(3, 3), QColor(Qt::white));
}

class SlideshowOrderTest : public SelectionTest, public ::testing::WithParamInterface<int> {};

// With m screenshots the ticks show 2, 3, ..., m, 1, 2, ...; each screenshot is converted on its
// first showing only, and no bitmap stays in the cache folder.
TEST_P(SlideshowOrderTest, TicksGoRoundTheScreenshots) {
    const int m = GetParam();
    const QList<QColor> palette{kRed, kGreen, kBlue, kYellow, kWhite, kMagenta};
    const QList<QColor> colours = palette.mid(0, m);
    StartWithPackages(2, {{1, colours}});
    ClickRow(1);
    Timer1()->stop();  // the test ticks by hand
    int steps = 0;
    Selection().SetBlendObserver([&](int) { ++steps; });

    for (int tick = 1; tick <= 2 * m + 1; ++tick) {
        SCOPED_TRACE(tick);
        if (tick == m + 1) {
            // The first pass is over: every screenshot is in memory, the files are not needed.
            for (const QString& name : CacheFolder(CacheFolderPath()).List("*.dds"))
                ASSERT_TRUE(QFile::remove(QDir(CacheFolderPath()).filePath(name)));
        }
        steps = 0;
        Selection().Tick();
        const int shown = tick % m;  // 0-based index of the screenshot shown
        EXPECT_EQ(form().CacheFiles().CurrentIndex(), shown);
        EXPECT_EQ(Counter(), QStringLiteral(" %1 of %2").arg(shown + 1).arg(m));
        EXPECT_EQ(PreviewColour(), colours[shown]);
        EXPECT_EQ(ImageList1()->Count(), std::min(tick + 1, m));
        EXPECT_EQ(steps, 13);
        EXPECT_EQ(Bitmaps(), QStringList());
    }
    EXPECT_EQ(ImageList1()->Key(1), "P0");
    for (int position = 2; position <= m; ++position) {
        EXPECT_EQ(ImageList1()->Key(position), QStringLiteral("P%1").arg(position));
        EXPECT_EQ(ListColour(position), colours[position - 1]);
    }
}

INSTANTIATE_TEST_SUITE_P(Screenshots, SlideshowOrderTest, ::testing::Values(2, 3, 5));

// The cross-fade lays the incoming picture over the preview in 13 steps of alpha 0, 20, ...,
// 240; the exact picture is set after the last one.
TEST_F(SelectionTest, CrossFadeStepsGoFromZeroTo240) {
    StartWithPackages(1, {{0, {kBlack, kWhite}}});
    ClickRow(0);
    Timer1()->stop();
    QList<int> alphas;
    QList<int> grey;  // the preview's level after each step
    Selection().SetBlendObserver([&](int alpha) {
        alphas << alpha;
        grey << PreviewColour().red();
    });
    Selection().Tick();

    const QList<int> expected{0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240};
    EXPECT_EQ(alphas, expected);
    // Each step lays white over the last step's result with the opacity alpha / 255, so the old
    // picture fades out step by step.
    ASSERT_EQ(grey.size(), 13);
    int before = 0;  // black
    for (int i = 0; i < grey.size(); ++i) {
        EXPECT_NEAR(grey[i], before + (255 - before) * expected[i] / 255.0, 1.5) << "step " << i;
        before = grey[i];
    }
    EXPECT_EQ(PreviewColour(), kWhite);
    EXPECT_EQ(Counter(), " 2 of 2");
}

struct InterruptCase {
    const char* what;
    enum { OtherRow, SameRow, FolderChange, Reload } action;
    int atAlpha;  // the step after which it happens
};

class InterruptTest : public SelectionTest, public ::testing::WithParamInterface<InterruptCase> {};

// A selection, a folder change or a reload during a fade ends the tick at its next step: no
// further blend, no final picture and no counter from the interrupted tick. After the last step
// the final picture and the counter are not written either.
TEST_P(InterruptTest, ChangeDuringFadeEndsTheTick) {
    const InterruptCase& c = GetParam();
    StartWithPackages(2, {{0, {kRed, kGreen, kBlue}}, {1, {kYellow, kWhite}}});
    QTemporaryDir otherFolder;
    ClickRow(0);
    Timer1()->stop();

    QList<int> alphas;
    int countersAfterAction = 0;
    QObject::connect(Label("LScr"), &ui::LabelControl::changed, [&] { ++countersAfterAction; });
    Selection().SetBlendObserver([&](int alpha) {
        alphas << alpha;
        if (alpha != c.atAlpha) return;
        switch (c.action) {
            case InterruptCase::OtherRow:
                ClickRow(1);
                break;
            case InterruptCase::SameRow:
                ClickRow(0);
                break;
            case InterruptCase::FolderChange:
                Get<ui::DirListBox>("Dir1")->SetPath(otherFolder.path());
                break;
            case InterruptCase::Reload:
                Selection().SelectionChanged();
                break;
        }
        Timer1()->stop();
        countersAfterAction = 0;
    });
    const QString counterBefore = Counter();
    Selection().Tick();

    QList<int> expected;
    for (int alpha = 0; alpha <= c.atAlpha; alpha += 20) expected << alpha;
    EXPECT_EQ(alphas, expected);
    EXPECT_EQ(countersAfterAction, 0);
    switch (c.action) {
        case InterruptCase::OtherRow:
            EXPECT_EQ(Selected(), "DM-Map01.ut2");
            EXPECT_EQ(Counter(), " 1 of 2");
            EXPECT_EQ(PreviewColour(), kYellow);
            break;
        case InterruptCase::SameRow:
            EXPECT_EQ(Counter(), " 1 of 3");
            EXPECT_EQ(PreviewColour(), kRed);
            EXPECT_EQ(form().CacheFiles().CurrentIndex(), 0);
            break;
        case InterruptCase::FolderChange:
            EXPECT_EQ(Selected(), "");
            EXPECT_TRUE(Picture("Picture1")->isHidden());
            EXPECT_TRUE(Picture("Picture1")->Picture().isNull());
            EXPECT_EQ(ImageList1()->Count(), 0);
            break;
        case InterruptCase::Reload:
            // Left partly blended, the counter as it was.
            EXPECT_EQ(Counter(), counterBefore);
            EXPECT_NE(PreviewColour(), kRed);
            EXPECT_NE(PreviewColour(), kGreen);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, InterruptTest,
    ::testing::Values(InterruptCase{"OtherRow", InterruptCase::OtherRow, 40},
                      InterruptCase{"SameRow", InterruptCase::SameRow, 40},
                      InterruptCase{"FolderChange", InterruptCase::FolderChange, 40},
                      InterruptCase{"Reload", InterruptCase::Reload, 40},
                      InterruptCase{"OtherRowAtTheLastStep", InterruptCase::OtherRow, 240},
                      InterruptCase{"SameRowAtTheLastStep", InterruptCase::SameRow, 240},
                      InterruptCase{"FolderChangeAtTheLastStep", InterruptCase::FolderChange, 240}),
    [](const ::testing::TestParamInfo<InterruptCase>& info) {
        return std::string(info.param.what);
    });

// A tick that would start while another fades is skipped.
TEST_F(SelectionTest, TickDuringAFadeIsSkipped) {
    StartWithPackages(1, {{0, {kRed, kGreen, kBlue}}});
    ClickRow(0);
    Timer1()->stop();
    int steps = 0;
    int counters = 0;
    QObject::connect(Label("LScr"), &ui::LabelControl::changed, [&] { ++counters; });
    Selection().SetBlendObserver([&](int alpha) {
        ++steps;
        if (alpha == 100) {
            EXPECT_TRUE(Selection().Fading());
            Selection().Tick();
        }
    });
    Selection().Tick();
    EXPECT_FALSE(Selection().Fading());
    EXPECT_EQ(steps, 13);
    EXPECT_EQ(counters, 1);
    EXPECT_EQ(Counter(), " 2 of 3");
    EXPECT_EQ(form().CacheFiles().CurrentIndex(), 1);
    EXPECT_EQ(ImageList1()->Count(), 2);
}

// A screenshot that cannot be converted is stepped over: the slideshow shows the ones after it,
// the counter and File2's current position follow the screenshot on screen, and the broken one
// is tried again each time round, so that it is shown once it converts.
TEST_F(SelectionTest, ScreenshotThatCannotBeConvertedIsSteppedOver) {
    StartWithPackages(1, {{0, {kRed, kGreen, kBlue}}});
    const QString broken = CacheFolder(CacheFolderPath()).CachePath("DM-Map00_1.dds");
    ASSERT_TRUE(QFile::rename(broken, broken + ".good"));
    {
        QFile spoiled(broken);
        ASSERT_TRUE(spoiled.open(QIODevice::WriteOnly | QIODevice::Truncate));
        spoiled.write("DDS not really");
    }
    ClickRow(0);
    Timer1()->stop();
    int steps = 0;
    Selection().SetBlendObserver([&](int) { ++steps; });

    struct Step {
        const char* what;
        int current;  // the screenshot index afterwards
        QString counter;
        QColor shown;
        int pictures;
        bool repairAfter;  // screenshot 2 converts from then on
    };
    const Step ticks[] = {
        {"screenshot 2 fails, 3 is shown", 2, " 3 of 3", kBlue, 2, false},
        {"round to the first", 0, " 1 of 3", kRed, 2, false},
        {"screenshot 2 fails again", 2, " 3 of 3", kBlue, 2, false},
        {"round to the first again", 0, " 1 of 3", kRed, 2, true},
        {"screenshot 2 converts", 1, " 2 of 3", kGreen, 3, false},
        {"on to 3", 2, " 3 of 3", kBlue, 3, false},
    };
    for (const Step& tick : ticks) {
        SCOPED_TRACE(tick.what);
        steps = 0;
        Selection().Tick();
        EXPECT_EQ(form().CacheFiles().CurrentIndex(), tick.current);
        EXPECT_EQ(Counter(), tick.counter);
        EXPECT_EQ(PreviewColour(), tick.shown);
        EXPECT_EQ(ImageList1()->Count(), tick.pictures);
        EXPECT_EQ(steps, 13);
        EXPECT_EQ(Bitmaps(), QStringList());
        if (tick.repairAfter) {
            ASSERT_TRUE(QFile::remove(broken));
            ASSERT_TRUE(QFile::rename(broken + ".good", broken));
        }
    }
}

// When no screenshot but the one shown can be shown, a tick draws nothing: the preview, the
// counter and File2's current position stay.
TEST_F(SelectionTest, OnlyTheShownScreenshotConvertsSoNothingMoves) {
    StartWithPackages(1, {{0, {kRed, kGreen, kBlue}}});
    for (const char* name : {"DM-Map00_1.dds", "DM-Map00_2.dds"}) {
        QFile spoiled(CacheFolder(CacheFolderPath()).CachePath(name));
        ASSERT_TRUE(spoiled.open(QIODevice::WriteOnly | QIODevice::Truncate));
        spoiled.write("DDS not really");
    }
    ClickRow(0);
    Timer1()->stop();
    int steps = 0;
    Selection().SetBlendObserver([&](int) { ++steps; });
    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        Selection().Tick();
        EXPECT_EQ(steps, 0);
        EXPECT_EQ(form().CacheFiles().CurrentIndex(), 0);
        EXPECT_EQ(Counter(), " 1 of 3");
        EXPECT_EQ(PreviewColour(), kRed);
        EXPECT_EQ(ImageList1()->Count(), 1);
        EXPECT_EQ(Bitmaps(), QStringList());
    }
}

// The timer's tick runs the slideshow.
TEST_F(SelectionTest, TimerAdvancesTheSlideshow) {
    StartWithPackages(1, {{0, {kRed, kGreen}}});
    ClickRow(0);
    ASSERT_TRUE(Timer1()->isActive());
    EXPECT_EQ(Timer1()->interval(), 2000);
    Timer1()->setInterval(10);
    QTRY_COMPARE_WITH_TIMEOUT(Counter(), QString(" 2 of 2"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(Counter(), QString(" 1 of 2"), 5000);
    EXPECT_EQ(Bitmaps(), QStringList());
}

}  // namespace
}  // namespace maplens::testing
