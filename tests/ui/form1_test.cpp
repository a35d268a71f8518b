// The main window driven offscreen: layout, stacking, fixed size, start-up state, panel toggles
// and the hover faces of the bottom buttons.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include "form_fixture.h"
#include "ui/folder_lists.h"
#include "ui/picture_box.h"

namespace maplens::testing {
namespace {

using ui::Form1;
using ui::ImageControl;

// Layout

TEST_F(FormTest, ControlsStandWhereTheLayoutPutsThem) {
    StartForm();
    struct Row {
        const char* name;
        const char* parent;
        QRect pixels;  // the layout's twips divided by 15, to the nearest pixel
        bool shown;
    };
    const Row rows[] = {
        {"Picture1", "Form1", {19, 165, 512, 256}, true},
        {"Image7", "Form1", {1, 429, 77, 27}, true},
        {"Image8", "Form1", {472, 429, 77, 27}, true},
        {"Image11", "Form1", {395, 429, 77, 27}, true},
        {"Image22", "Form1", {236, 429, 77, 27}, true},
        {"LabelFile(0)", "Form1", {8, 40, 241, 17}, true},
        {"LabelFile(6)", "Form1", {8, 136, 241, 17}, true},
        {"Image2(0)", "Form1", {253, 132, 24, 24}, true},
        {"Image2(1)", "Form1", {253, 37, 24, 24}, true},
        {"Image1", "Form1", {522, 7, 24, 24}, true},
        {"Image14", "Form1", {248, 64, 33, 65}, true},
        {"Image15", "Form1", {253, 64, 24, 4}, true},
        {"Image6(3)", "Form1", {10, 93, 236, 6}, false},  // hidden by the start-up
        {"LabelDir", "Form1", {16, 10, 497, 17}, true},
        {"LabelNoPicture", "Form1", {192, 264, 185, 49}, false},
        {"Frame1", "Form1", {296, 40, 245, 383}, false},  // moved in by the start-up
        {"Picture3", "Form1", {292, 36, 254, 390}, false},
        {"Picture6", "Form1", {80, 96, 390, 277}, false},
        {"Picture5", "Form1", {328, 152, 217, 273}, false},
        {"File1", "Form1", {552, 0, 81, 58}, false},
        {"Label7", "Picture6", {144, 72, 105, 25}, true},
        {"Dir1", "Frame1", {0, 20, 246, 363}, true},
        {"Drive1", "Frame1", {0, -1, 247, 22}, true},
        {"Text3", "Picture5", {160, 87, 41, 24}, true},
        {"Combo1", "Picture5", {80, 239, 121, 22}, true},
        {"LScr", "Picture1", {45, 0, 73, 16}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* control = Get(row.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->parentWidget()->objectName(), row.parent);
        EXPECT_EQ(control->geometry(), row.pixels);
        EXPECT_EQ(!control->isHidden(), row.shown);
    }
}

TEST_F(FormTest, ArraysAreReachableByElementName) {
    StartForm();
    for (const char* array : {"LabelFile", "Image6"}) {
        for (int i = 0; i < 7; ++i)
            EXPECT_NE(Get(QStringLiteral("%1(%2)").arg(array).arg(i)), nullptr);
    }
    for (const char* pair : {"Image2", "Image3", "Image4", "Image5", "Image9", "Image10", "Image12",
                             "Image16", "Image18", "Image21", "Image23"}) {
        for (int i = 0; i < 2; ++i)
            EXPECT_NE(Image(QStringLiteral("%1(%2)").arg(pair).arg(i)), nullptr);
    }
    for (int i = 0; i < 3; ++i) EXPECT_NE(Image(QStringLiteral("Image19(%1)").arg(i)), nullptr);
}

// Windowed controls lie above plain images and labels; the earlier row above the later one.
TEST_F(FormTest, StackingOrderDecidesWhatIsHit) {
    StartForm();
    struct Row {
        const char* shown;     // made visible first ("" for none)
        const char* at;        // the control whose centre is probed
        const char* expected;  // the control found there (or its container)
    };
    const Row rows[] = {
        {"LabelNoPicture", "LabelNoPicture", "Picture1"},  // the preview covers the status text
        {"", "Image15", "Image14"},                        // the track covers the thumb
        {"Picture5", "Picture5", "Picture5"},              // the options panel covers the preview
        {"Picture6", "Picture6", "Picture6"},              // the about panel covers both
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.at);
        if (*row.shown) Get(row.shown)->show();
        QWidget* hit = form().childAt(PointOf(Get(row.at)));
        while (hit && hit->parentWidget() != &form()) hit = hit->parentWidget();
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->objectName(), row.expected);
    }
    // The about panel over the options panel over the folder panel.
    Image("Image1")->show();
    Get("Picture3")->show();
    Get("Frame1")->show();
    const QPoint overlap = PointOf(Get("Picture5"), QPoint(5, 100));
    QWidget* hit = form().childAt(overlap);
    while (hit && hit->parentWidget() != &form()) hit = hit->parentWidget();
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->objectName(), "Picture6");
}

TEST_F(FormTest, SizeSnapsBackToTheClientArea) {
    Form1& window = StartForm();
    EXPECT_EQ(window.size(), Form1::kClientSize);
    window.resize(700, 600);
    EXPECT_EQ(window.size(), Form1::kClientSize);
    window.showMinimized();
    QTest::qWait(20);
    EXPECT_EQ(window.size(), Form1::kClientSize);
    window.showNormal();
    window.resize(300, 200);
    EXPECT_EQ(window.size(), Form1::kClientSize);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
}

// Start-up

TEST_F(FormTest, StartUpLeavesTheDocumentedState) {
    WritePackages(ProgramFolder(), {"DM-Alpha.ut2", "CTF-Beta.ut2"});
    Form1& window = StartForm();

    EXPECT_TRUE(QDir(ProgramFolder()).exists("MapsDDS"));
    EXPECT_TRUE(window.Textures().IsReady());
    EXPECT_EQ(window.CacheFiles().Folder(), QDir(ProgramFolder()).filePath("MapsDDS"));
    EXPECT_EQ(window.CacheFiles().Pattern(), "*.dds");
    EXPECT_EQ(window.CacheFiles().CurrentIndex(), -1);
    EXPECT_TRUE(window.windowTitle().contains("Map Lens"));
    EXPECT_TRUE(window.windowTitle().contains("1.2 Beta"));
    EXPECT_FALSE(window.windowIcon().isNull());

    // The list shows the program's folder.
    EXPECT_EQ(Label("LabelDir")->Caption(), QDir::toNativeSeparators(ProgramFolder()));
    EXPECT_EQ(Label("LabelFile(0)")->Caption(), "CTF-Beta");
    EXPECT_EQ(Label("LabelFile(1)")->Caption(), "DM-Alpha");
    EXPECT_EQ(Label("LabelFile(2)")->Caption(), "");
    EXPECT_EQ(Label("LabelIleMap")->Caption(), "2");
    for (int k = 0; k < 7; ++k) EXPECT_TRUE(Image(QStringLiteral("Image6(%1)").arg(k))->isHidden());

    // Summary and status texts.
    EXPECT_EQ(Label("LabelMapName")->Caption(), "Map Lens 1.2 Beta");
    EXPECT_FALSE(Label("LabelAutor")->Caption().isEmpty());
    EXPECT_EQ(Label("LabelGame")->Caption(), "Unreal Tournament 2003");
    EXPECT_EQ(Label("LabelFileUT2")->Caption(), "");
    EXPECT_EQ(Label("LScr")->Caption(), "");
    EXPECT_EQ(Label("LabelNoPicture")->Caption(), "Sorry...\r\nNo Picture");
    EXPECT_TRUE(Label("LabelNoPicture")->isHidden());

    // The preview shows the start-up picture.
    auto* preview = Get<ui::PictureBox>("Picture1");
    ASSERT_FALSE(preview->Picture().isNull());
    EXPECT_EQ(preview->Picture().toImage(), Get<ui::PictureBox>("Picture2")->Picture().toImage());
    EXPECT_TRUE(preview->isVisible());

    // Options and panels.
    for (const char* field : {"Text1", "Text2", "Text3", "Text4"})
        EXPECT_EQ(Get<QLineEdit>(field)->text(), "0");
    for (const char* box : {"Check1", "Check2", "Check3", "Check4", "Check5"})
        EXPECT_FALSE(Get<QCheckBox>(box)->isChecked());
    EXPECT_EQ(Get<QComboBox>("Combo2")->count(), 0);
    for (const char* panel : {"Frame1", "Picture3", "Picture5", "Picture6"})
        EXPECT_TRUE(Get(panel)->isHidden());
    EXPECT_FALSE(window.findChild<QTimer*>("Timer1")->isActive());
}

TEST_F(FormTest, StartUpGoesOnWhenTheCacheFolderExists) {
    ASSERT_TRUE(QDir(ProgramFolder()).mkdir("MapsDDS"));
    QFile kept(QDir(ProgramFolder()).filePath("MapsDDS/DM-Alpha_0.dds"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    Form1& window = StartForm();
    EXPECT_TRUE(kept.exists());
    EXPECT_EQ(window.CacheFiles().Names(), QStringList{"DM-Alpha_0.dds"});
    EXPECT_EQ(Label("LabelGame")->Caption(), "Unreal Tournament 2003");
}

TEST_F(FormTest, ExitButtonClosesTheWindow) {
    Form1& window = StartForm();
    QTest::mouseClick(Image("Image7"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.Textures().IsReady());  // the conversion is released on the way out
}

// A start whose program folder cannot be listed runs no folder change, so the cache list keeps
// the layout's own pattern.
TEST_F(FormTest, CacheListStartsWithTheLayoutsPattern) {
    const QString notAFolder = QDir(ProgramFolder()).filePath("program");
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    Form1 window(notAFolder);
    EXPECT_EQ(window.CacheFiles().Pattern(), "*.dds");
}

// Every setting of a caption is a change, also one to the same text; a carriage return and
// line feed break the line on screen while the caption keeps them.
TEST(LabelControlTest, EverySettingRaisesChange) {
    ui::LabelControl label;
    int changes = 0;
    QObject::connect(&label, &ui::LabelControl::changed, [&] { ++changes; });
    label.SetCaption("Unreal Tournament 2003");
    label.SetCaption("Unreal Tournament 2003");
    label.SetCaption("");
    EXPECT_EQ(changes, 3);
    label.SetCaption("Sorry...\r\nNo Picture");
    EXPECT_EQ(label.Caption(), "Sorry...\r\nNo Picture");
    EXPECT_EQ(label.text(), "Sorry...\nNo Picture");
    label.SetCaption("<b>not bold</b>");
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

// A file named to read backwards ("DM-\u202Egnp.ut2" shows as "DM-2tu.png") or with isolates
// around a part shows as its characters stand; the caption keeps them, as the name is theirs.
TEST(LabelControlTest, DirectionControlsOfANameAreNotShown) {
    ui::LabelControl label;
    const QString name = QString::fromUtf8(
        "DM-\u202Egnp\u202C.\u2066ut2\u2069\u200F\u061C\u200E\u202A\u202B\u202D\u2067\u2068");
    label.SetCaption(name);
    EXPECT_EQ(label.Caption(), name);
    EXPECT_EQ(label.text(), QStringLiteral("DM-gnp.ut2"));
}

// Panels

TEST_F(FormTest, FolderButtonOpensAndClosesThePanelWithItsBackground) {
    StartForm();
    ImageControl* button = Image("Image1");
    for (bool open : {true, false, true}) {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(!Get("Frame1")->isHidden(), open);
        EXPECT_EQ(!Get("Picture3")->isHidden(), open);
    }
}

TEST_F(FormTest, FolderButtonShowsItsPressedFaceWhileHeld) {
    StartForm();
    ImageControl* button = Image("Image1");
    for (Qt::MouseButton mouse : {Qt::LeftButton, Qt::RightButton}) {
        QTest::mousePress(button, mouse);
        EXPECT_TRUE(button->ShowsPictureOf(*Image("Image5(1)")));
        QTest::mouseRelease(button, mouse);
        EXPECT_TRUE(button->ShowsPictureOf(*Image("Image5(0)")));
    }
    EXPECT_EQ(button->pixmap().toImage(), Image("Image5(0)")->pixmap().toImage());
}

// A Click is the primary button's: other buttons change no panel and do not close the window.
TEST_F(FormTest, ButtonsActOnThePrimaryButtonOnly) {
    Form1& window = StartForm();
    const struct {
        const char* button;
        const char* panel;
    } rows[] = {{"Image11", "Picture5"}, {"Image20", "Picture6"}, {"Image1", "Frame1"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.button);
        for (Qt::MouseButton mouse : {Qt::RightButton, Qt::MiddleButton}) {
            QTest::mouseClick(Image(row.button), mouse);
            EXPECT_TRUE(Get(row.panel)->isHidden());
        }
        QTest::mouseClick(Image(row.button), Qt::LeftButton);
        EXPECT_FALSE(Get(row.panel)->isHidden());
    }
    // A right press held while the left button clicks does not spoil the click.
    QTest::mousePress(Image("Image11"), Qt::LeftButton);
    QTest::mouseClick(Image("Image11"), Qt::RightButton);
    QTest::mouseRelease(Image("Image11"), Qt::LeftButton);
    EXPECT_TRUE(Get("Picture5")->isHidden());
    for (Qt::MouseButton mouse : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseClick(Image("Image7"), mouse);
        EXPECT_TRUE(window.isVisible());
    }
    QTest::mouseClick(Image("Image7"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

// A label of fixed size breaks a long text between words inside its box: a long title takes the
// two lines of LabelMapName, both whole. Labels sized to their text keep one line.
TEST_F(FormTest, LabelsWrapTheirWordsInsideTheirBoxes) {
    StartForm();
    ui::LabelControl* title = Label("LabelMapName");
    title->SetCaption("The Longest Title Of Them All");
    EXPECT_TRUE(title->wordWrap());
    EXPECT_FALSE(Label("LFile")->wordWrap());

    const QImage shown = title->grab().toImage();
    const QColor yellow(255, 255, 0);
    int top = shown.height(), bottom = -1, left = shown.width(), right = -1;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            if (pixel.red() < 200 || pixel.green() < 200 || pixel.blue() > 80) continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    ASSERT_GE(bottom, 0) << "no text drawn";
    const int lineHeight = title->fontMetrics().height();
    EXPECT_GT(bottom - top, lineHeight) << "one line only";
    EXPECT_LT(bottom, shown.height());
    EXPECT_GT(left, 0) << "cut at the left";
    EXPECT_LT(right, shown.width() - 1) << "cut at the right";
}

TEST_F(FormTest, PanelsOpenAndCloseIndependently) {
    StartForm();
    EXPECT_EQ(Image("Image11")->toolTip(), "Not available");
    QTest::mouseClick(Image("Image11"), Qt::LeftButton);
    QTest::mouseClick(Image("Image1"), Qt::LeftButton);
    QTest::mouseClick(Image("Image20"), Qt::LeftButton);
    for (const char* panel : {"Picture5", "Frame1", "Picture3", "Picture6"}) {
        SCOPED_TRACE(panel);
        EXPECT_FALSE(Get(panel)->isHidden());
    }
    QTest::mouseClick(Image("Image20"), Qt::LeftButton);
    EXPECT_TRUE(Get("Picture6")->isHidden());
    EXPECT_FALSE(Get("Picture5")->isHidden());
    QTest::mouseClick(Image("Image11"), Qt::LeftButton);
    EXPECT_TRUE(Get("Picture5")->isHidden());
    EXPECT_FALSE(Get("Frame1")->isHidden());
}

// Hover rule

struct Button {
    const char* name;
    const char* faces;
};
constexpr Button kButtons[] = {
    {"Image7", "Image9"},   {"Image8", "Image10"},  {"Image11", "Image12"}, {"Image13", "Image16"},
    {"Image17", "Image18"}, {"Image20", "Image21"}, {"Image22", "Image23"}};

class HoverTest : public FormTest {
  protected:
    ImageControl* Face(const Button& button, int index) const {
        return Image(QStringLiteral("%1(%2)").arg(button.faces).arg(index));
    }
    // Every button shows its hover face and the about panel is open.
    void PrepareAllHovered() {
        for (const Button& button : kButtons) Image(button.name)->CopyPictureFrom(*Face(button, 1));
        Get("Picture6")->show();
    }
};

TEST_F(HoverTest, MoveSetsTheWholeRowOfFaces) {
    StartForm();
    struct Row {
        const char* over;       // control under the pointer; "" for the window's background
        const char* hovered;    // button with its hover face; "" for none
        const char* untouched;  // button whose face is left as it was; "" for none
        bool aboutStaysOpen;
    };
    const Row rows[] = {
        {"Image7", "Image7", "", false},   {"Image8", "Image8", "", false},
        {"Image11", "Image11", "", false}, {"Image13", "Image13", "", false},
        {"Image17", "Image17", "", false}, {"Image22", "Image22", "", false},
        {"Image20", "Image20", "", true},  {"", "", "", false},
        {"Picture1", "", "Image20", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(*row.over ? row.over : "background");
        PrepareAllHovered();
        QPoint point(540, 200);  // the background right of the preview
        if (*row.over) {
            // Inside the preview, clear of the open about panel and the counter labels.
            point = QString(row.over) == "Picture1" ? PointOf(Get("Picture1"), QPoint(490, 240))
                                                    : PointOf(Get(row.over));
        }
        QWidget* hit = form().childAt(point);
        EXPECT_EQ(hit ? hit->objectName() : QString(), QString(row.over));
        QTest::mouseMove(&form(), point);

        for (const Button& button : kButtons) {
            SCOPED_TRACE(button.name);
            ImageControl* control = Image(button.name);
            const int expected =
                QString(button.name) == row.hovered || QString(button.name) == row.untouched;
            EXPECT_TRUE(control->ShowsPictureOf(*Face(button, expected)));
            EXPECT_EQ(control->pixmap().cacheKey(), Face(button, expected)->pixmap().cacheKey());
        }
        EXPECT_EQ(!Get("Picture6")->isHidden(), row.aboutStaysOpen);
    }
}

TEST_F(HoverTest, MovesOverOtherControlsChangeNoFace) {
    StartForm();
    Get("Picture5")->show();
    for (const char* over : {"LabelFile(2)", "LabelDir", "Image2(0)", "Image14", "Image1",
                             "LabelMapName", "Picture5"}) {
        SCOPED_TRACE(over);
        PrepareAllHovered();
        QTest::mouseMove(&form(), PointOf(Get(over), QPoint(10, 5)));
        for (const Button& button : kButtons)
            EXPECT_TRUE(Image(button.name)->ShowsPictureOf(*Face(button, 1)));
        EXPECT_FALSE(Get("Picture6")->isHidden());
    }
}

TEST_F(HoverTest, MovingFromButtonToButtonPassesTheHoverFaceOn) {
    StartForm();
    QTest::mouseMove(&form(), PointOf(Image("Image17")));
    QTest::mouseMove(&form(), PointOf(Image("Image22")));
    EXPECT_TRUE(Image("Image17")->ShowsPictureOf(*Image("Image18(0)")));
    EXPECT_TRUE(Image("Image22")->ShowsPictureOf(*Image("Image23(1)")));
    // The About button keeps its hover face when the pointer passes on to the preview.
    QTest::mouseMove(&form(), PointOf(Image("Image20")));
    QTest::mouseMove(&form(), PointOf(Get("Picture1"), QPoint(300, 240)));
    EXPECT_TRUE(Image("Image20")->ShowsPictureOf(*Image("Image21(1)")));
    EXPECT_TRUE(Image("Image22")->ShowsPictureOf(*Image("Image23(0)")));
}

}  // namespace
}  // namespace maplens::testing
