// The cache commands on the real window, offscreen: the clicks on Del all DDS, Refresh and
// Del DDS end to end, with the question answered both ways, and the question box itself.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <optional>
#include <string_view>

#include "form_fixture.h"
#include "samples/sample_maps.h"
#include "ui/message_boxes.h"
#include "ui/picture_box.h"

namespace maplens::testing {
namespace {

// What a question box showed.
struct Seen {
    bool asked = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QStringList buttons;
};

// Answers the next modal question box with Yes or No and keeps what it showed. The box is looked
// for every 10 ms until it comes or the object goes.
class Answerer {
  public:
    explicit Answerer(bool yes) : yes_(yes) {
        QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
        poll_.start(10);
    }
    const Seen& seen() const { return seen_; }

  private:
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        poll_.stop();
        seen_.asked = true;
        seen_.title = box->windowTitle();
        seen_.text = box->text();
        seen_.icon = box->icon();
        seen_.defaultButton = box->standardButton(box->defaultButton());
        for (QAbstractButton* button : box->buttons()) seen_.buttons << button->text();
        seen_.buttons.sort();
        box->button(yes_ ? QMessageBox::Yes : QMessageBox::No)->click();
    }

    bool yes_;
    QTimer poll_;
    Seen seen_;
};

TEST(QuestionBoxTest, ShowsTheQuestionAndReturnsTheAnswer) {
    const Question question{QStringLiteral("Delete DDS file"),
                            QStringLiteral("Delete  - 1 KB\r\n\r\n1  DDS file \r\n0  INF file "),
                            false};
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        Answerer answerer(yes);
        EXPECT_EQ(ui::AskQuestion(nullptr, question), yes);
        const Seen& seen = answerer.seen();
        ASSERT_TRUE(seen.asked);
        EXPECT_EQ(seen.title, question.title);
        EXPECT_EQ(seen.text, QStringLiteral("Delete  - 1 KB\n\n1  DDS file \n0  INF file "));
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.defaultButton, QMessageBox::No);
        EXPECT_EQ(seen.buttons.size(), 2);
    }
    Answerer answerer(true);
    EXPECT_TRUE(ui::AskQuestion(
        nullptr, {QStringLiteral("Delete"), QStringLiteral("Delete   <b>x</b>   file ?"), true}));
    EXPECT_EQ(answerer.seen().defaultButton, QMessageBox::Yes);
    EXPECT_EQ(answerer.seen().text, QStringLiteral("Delete   <b>x</b>   file ?"));
}

class CacheCommandsUiTest : public FormTest {
  protected:
    // A package with `screenshots` DXT1 screenshots in the program folder, where the map list
    // starts.
    void WriteMap(const QString& fileName, const char* title, int screenshots) {
        PackageBuilder package;
        package.Summary(title, "Someone").Fill(40);
        for (int i = 0; i < screenshots; ++i)
            package.Texture(TextureKind::Dxt1, nullptr, 10, std::uint8_t(0x20 + 0x30 * i)).Fill(40);
        const std::vector<std::uint8_t> bytes = package.Build();
        QFile file(QDir(ProgramFolder()).filePath(fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }

    QStringList CacheFiles() const {
        return QDir(QDir(ProgramFolder()).filePath(QStringLiteral("MapsDDS")))
            .entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    }

    void Click(const char* control, Qt::MouseButton button = Qt::LeftButton) {
        QWidget* widget = Get(QString::fromLatin1(control));
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, button);
    }
    // Clicks `control` and answers the question it asks.
    Seen ClickAnswering(const char* control, bool yes) {
        Answerer answerer(yes);
        Click(control);
        return answerer.seen();
    }

    // Starts the window; the slideshow's ticks are kept out of the way, so that the screenshot
    // shown is the one the commands left.
    void Start() {
        StartForm();
        Get<QTimer>(QStringLiteral("Timer1"))->setInterval(3600 * 1000);
    }

    ui::PictureBox* Preview() const { return Get<ui::PictureBox>(QStringLiteral("Picture1")); }
    bool SlideshowOn() const { return Get<QTimer>(QStringLiteral("Timer1"))->isActive(); }
    QString Counter() const { return Label(QStringLiteral("LScr"))->Caption(); }
};

TEST_F(CacheCommandsUiTest, DelDdsDeletesTheShownScreenshotOnYesOnly) {
    WriteMap(QStringLiteral("DM-Three.ut2"), "Three", 3);
    Start();
    Click("LabelFile(0)");
    ASSERT_EQ(Counter(), QStringLiteral(" 1 of 3"));
    ASSERT_TRUE(SlideshowOn());

    Seen seen = ClickAnswering("Image22", false);
    ASSERT_TRUE(seen.asked);
    EXPECT_EQ(seen.title, QStringLiteral("Delete"));
    EXPECT_EQ(seen.text, QStringLiteral("Delete   DM-Three_0.dds   file ?"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.defaultButton, QMessageBox::Yes);
    EXPECT_EQ(CacheFiles(),
              QStringList({"DM-Three.inf", "DM-Three_0.dds", "DM-Three_1.dds", "DM-Three_2.dds"}));
    EXPECT_EQ(Counter(), QStringLiteral(" 1 of 3"));
    EXPECT_TRUE(SlideshowOn());

    seen = ClickAnswering("Image22", true);
    ASSERT_TRUE(seen.asked);
    EXPECT_EQ(CacheFiles(), QStringList({"DM-Three.inf", "DM-Three_1.dds", "DM-Three_2.dds"}));
    EXPECT_EQ(Counter(), QStringLiteral(" 1 of 2"));
    EXPECT_TRUE(SlideshowOn());
    EXPECT_TRUE(Preview()->isVisible());
    EXPECT_FALSE(Preview()->Picture().isNull());
    EXPECT_TRUE(form().isEnabled());

    // Down to the last one, then the no-picture state; the picture kept hidden is no file.
    EXPECT_TRUE(ClickAnswering("Image22", true).asked);
    EXPECT_EQ(Counter(), QStringLiteral(" 1 of 1"));
    EXPECT_FALSE(SlideshowOn());
    EXPECT_TRUE(ClickAnswering("Image22", true).asked);
    EXPECT_EQ(CacheFiles(), QStringList({"DM-Three.inf"}));
    EXPECT_EQ(Counter(), QString());
    EXPECT_FALSE(Preview()->isVisible());
    EXPECT_TRUE(Label(QStringLiteral("LabelNoPicture"))->isVisible());
    EXPECT_EQ(Label(QStringLiteral("LabelMapName"))->Caption(), QStringLiteral("Three"));
    EXPECT_FALSE(ClickAnswering("Image22", true).asked);
    EXPECT_EQ(CacheFiles(), QStringList({"DM-Three.inf"}));
}

// After a tick that met a screenshot that cannot be converted, Del DDS asks about, and deletes,
// the screenshot whose picture the preview shows and whose number the counter shows.
TEST_F(CacheCommandsUiTest, DelDdsAfterAFailedConversionTakesTheScreenshotShown) {
    struct Case {
        const char* map;
        int screenshots;
        const char* counter;  // after the tick
        const char* shown;    // the file on screen
    };
    const Case cases[] = {
        {"DM-Three", 3, " 3 of 3", "DM-Three_2.dds"},  // the broken second one is stepped over
        {"DM-Two", 2, " 1 of 2", "DM-Two_0.dds"},      // nothing else can be shown
    };
    for (const Case& c : cases) WriteMap(QString::fromLatin1(c.map) + ".ut2", c.map, c.screenshots);
    Start();
    form().Selection().SetSleep([](int) {});
    const QDir cache(QDir(ProgramFolder()).filePath(QStringLiteral("MapsDDS")));
    for (int row = 0; row < 2; ++row) {
        const Case& c = cases[row];  // the list shows DM-Three before DM-Two
        SCOPED_TRACE(c.map);
        Click(QStringLiteral("LabelFile(%1)").arg(row).toLatin1().constData());
        ASSERT_EQ(Counter(), QStringLiteral(" 1 of %1").arg(c.screenshots));
        // Every screenshot's picture, then the second one broken.
        QMap<QString, QImage> pictures;
        for (int n = 0; n < c.screenshots; ++n) {
            QString name = QStringLiteral("%1_%2.dds").arg(c.map).arg(n);
            ASSERT_TRUE(form().Textures().DdsToBmp(name));
            const QString bitmap = cache.filePath(QStringLiteral("%1_%2.BMP").arg(c.map).arg(n));
            ASSERT_TRUE(pictures[QStringLiteral("%1_%2.dds").arg(c.map).arg(n)].load(bitmap));
            ASSERT_TRUE(QFile::remove(bitmap));
        }
        QFile broken(cache.filePath(QStringLiteral("%1_1.dds").arg(c.map)));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("DDS not really");
        broken.close();

        form().Selection().Tick();
        EXPECT_EQ(Counter(), QString::fromLatin1(c.counter));
        const QImage onScreen =
            Preview()->Picture().toImage().convertToFormat(QImage::Format_RGB32);
        QString shownFile;  // the file whose picture the preview shows
        for (auto picture = pictures.cbegin(); picture != pictures.cend(); ++picture) {
            if (picture.value().convertToFormat(QImage::Format_RGB32) == onScreen)
                shownFile = picture.key();
        }
        EXPECT_EQ(shownFile, QString::fromLatin1(c.shown));
        const QStringList before = CacheFiles();

        const Seen seen = ClickAnswering("Image22", true);

        ASSERT_TRUE(seen.asked);
        EXPECT_EQ(seen.text, QStringLiteral("Delete   %1   file ?").arg(shownFile));
        QStringList expected = before;
        expected.removeOne(shownFile);
        EXPECT_EQ(CacheFiles(), expected);
    }
}

TEST_F(CacheCommandsUiTest, DelAllDdsAsksAndEmptiesTheCacheOnYes) {
    WriteMap(QStringLiteral("DM-One.ut2"), "One", 1);
    WriteMap(QStringLiteral("DM-Three.ut2"), "Three", 3);
    Start();
    Click("LabelFile(0)");
    Click("LabelFile(1)");
    ASSERT_EQ(CacheFiles().size(), 6);
    ASSERT_TRUE(SlideshowOn());

    // Four screenshots of 87528 bytes: 350 KB.
    Seen seen = ClickAnswering("Image13", false);
    ASSERT_TRUE(seen.asked);
    EXPECT_EQ(seen.title, QStringLiteral("Delete DDS file"));
    EXPECT_EQ(seen.text, QStringLiteral("Delete  - 350 KB\n\n4  DDS file \n2  INF file "));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.defaultButton, QMessageBox::No);
    EXPECT_EQ(CacheFiles().size(), 6);
    EXPECT_TRUE(SlideshowOn());
    EXPECT_TRUE(Preview()->isVisible());
    EXPECT_EQ(Label(QStringLiteral("LabelFileUT2"))->Caption(), QStringLiteral("DM-Three.ut2"));

    seen = ClickAnswering("Image13", true);
    ASSERT_TRUE(seen.asked);
    EXPECT_EQ(CacheFiles(), QStringList());
    EXPECT_FALSE(SlideshowOn());
    EXPECT_FALSE(Preview()->isVisible());
    EXPECT_TRUE(Preview()->Picture().isNull());
    EXPECT_FALSE(Label(QStringLiteral("LabelNoPicture"))->isVisible());
    EXPECT_EQ(Label(QStringLiteral("LabelFileUT2"))->Caption(), QString());
    EXPECT_EQ(Label(QStringLiteral("LabelMapName"))->Caption(), QString());
    EXPECT_FALSE(Image(QStringLiteral("Image6(1)"))->isVisible());

    // Nothing is selected and nothing shown: Refresh and Del DDS do nothing.
    EXPECT_FALSE(ClickAnswering("Image17", true).asked);
    EXPECT_FALSE(ClickAnswering("Image22", true).asked);
    EXPECT_EQ(CacheFiles(), QStringList());

    // The next selection scans again.
    Click("LabelFile(1)");
    EXPECT_EQ(CacheFiles().size(), 4);
    EXPECT_EQ(Counter(), QStringLiteral(" 1 of 3"));
}

TEST_F(CacheCommandsUiTest, RefreshScansTheSelectedPackageAgain) {
    WriteMap(QStringLiteral("DM-Foo.ut2"), "Old", 3);
    Start();
    Click("LabelFile(0)");
    ASSERT_EQ(Counter(), QStringLiteral(" 1 of 3"));
    WriteMap(QStringLiteral("DM-Foo.ut2"), "New", 2);

    EXPECT_FALSE(ClickAnswering("Image17", true).asked);

    EXPECT_EQ(CacheFiles(), QStringList({"DM-Foo.inf", "DM-Foo_0.dds", "DM-Foo_1.dds"}));
    EXPECT_EQ(Label(QStringLiteral("LabelMapName"))->Caption(), QStringLiteral("New"));
    EXPECT_EQ(Counter(), QStringLiteral(" 1 of 2"));
    EXPECT_TRUE(SlideshowOn());
    EXPECT_TRUE(Preview()->isVisible());
    EXPECT_TRUE(form().isEnabled());
    EXPECT_EQ(form().cursor().shape(), Qt::ArrowCursor);
}

// A command clicked while a tick cross-fades (the tick pumps events between its steps) ends the
// fade: the tick draws and writes nothing over what the command left, also when the map
// reloaded is the one the tick fades.
TEST_F(CacheCommandsUiTest, ACommandDuringACrossFadeEndsIt) {
    struct Case {
        const char* button;
        std::optional<bool> answer;  // none: no question
        const char* counter;         // as the command leaves it
    };
    const Case cases[] = {
        {"Image17", std::nullopt, " 1 of 3"},  // Refresh
        {"Image22", false, " 1 of 3"},         // Del DDS, No
        {"Image22", true, " 1 of 2"},          // Del DDS, Yes
        {"Image13", true, " 1 of 3"},          // Del all DDS, Yes: the counter stays
    };
    WriteMap(QStringLiteral("DM-Foo.ut2"), "Foo", 3);
    Start();
    form().Selection().SetSleep([](int) {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Selected with an empty cache: the map is scanned and has its three screenshots.
        const QDir cache(QDir(ProgramFolder()).filePath(QStringLiteral("MapsDDS")));
        for (const QString& name : CacheFiles()) QFile::remove(cache.filePath(name));
        Click("LabelFile(0)");
        ASSERT_EQ(Counter(), QStringLiteral(" 1 of 3"));
        QList<int> alphas;
        bool asked = false;
        QPixmap leftByCommand;
        form().Selection().SetBlendObserver([&](int alpha) {
            alphas << alpha;
            if (alpha != 40) return;
            if (c.answer) {
                asked = ClickAnswering(c.button, *c.answer).asked;
            } else {
                Click(c.button);
            }
            leftByCommand = Preview()->Image();
        });

        form().Selection().Tick();
        form().Selection().SetBlendObserver(nullptr);

        EXPECT_EQ(alphas, (QList<int>{0, 20, 40}));
        EXPECT_EQ(asked, c.answer.has_value());
        EXPECT_FALSE(form().Selection().Fading());
        EXPECT_EQ(Counter(), QString::fromLatin1(c.counter));
        EXPECT_EQ(Preview()->Image().toImage(), leftByCommand.toImage());
        if (std::string_view(c.button) != "Image13") {
            EXPECT_EQ(form().CacheFiles().CurrentIndex(), 0);
        }
    }
}

// The sample maps of a first start, one for each kind of screenshot and one without: Refresh
// scans each again to the same display, Del DDS takes its first screenshot, Del all DDS empties
// the cache.
TEST_F(CacheCommandsUiTest, TheThreeButtonsOnTheSampleMaps) {
    QString error;
    ASSERT_FALSE(samples::WriteSampleMaps(ProgramFolder(), &error).isEmpty())
        << error.toStdString();
    Start();
    const auto counter = [](int count) {
        return count == 0 ? QString() : QStringLiteral(" 1 of %1").arg(count);
    };
    for (const samples::SampleMap& map : samples::SampleMaps()) {
        SCOPED_TRACE(map.fileName);
        const QString row = QString::fromLatin1(map.fileName).chopped(4);
        int index = 0;
        while (index < 7 && Label(QStringLiteral("LabelFile(%1)").arg(index))->Caption() != row)
            ++index;
        ASSERT_LT(index, 7);
        Click(QStringLiteral("LabelFile(%1)").arg(index).toLatin1().constData());
        ASSERT_EQ(Counter(), counter(map.screenshots));

        EXPECT_FALSE(ClickAnswering("Image17", true).asked);
        EXPECT_EQ(Label(QStringLiteral("LabelMapName"))->Caption(), QString::fromLatin1(map.title));
        EXPECT_EQ(Counter(), counter(map.screenshots));
        EXPECT_EQ(form().CacheFiles().Count(), map.screenshots);

        EXPECT_EQ(ClickAnswering("Image22", true).asked, map.screenshots > 0);
        EXPECT_EQ(Counter(), counter(std::max(0, map.screenshots - 1)));
        EXPECT_EQ(SlideshowOn(), map.screenshots > 2);
    }
    EXPECT_TRUE(ClickAnswering("Image13", true).asked);
    EXPECT_EQ(CacheFiles(), QStringList());
    EXPECT_FALSE(Preview()->isVisible());
}

TEST_F(CacheCommandsUiTest, OnlyThePrimaryButtonClicks) {
    WriteMap(QStringLiteral("DM-Foo.ut2"), "Foo", 2);
    Start();
    Click("LabelFile(0)");
    const QStringList files = CacheFiles();
    for (const char* button : {"Image13", "Image17", "Image22"}) {
        SCOPED_TRACE(button);
        Answerer answerer(true);
        Click(button, Qt::RightButton);
        EXPECT_FALSE(answerer.seen().asked);
        EXPECT_EQ(CacheFiles(), files);
        EXPECT_EQ(Counter(), QStringLiteral(" 1 of 2"));
    }
}

}  // namespace
}  // namespace maplens::testing
