// The settings file and PLAY on the real window offscreen. The game runs in a temporary Wine
// prefix made here (registry file, drive links, the game's folders with a generated package),
// and a stand-in `wine` on PATH records the arguments and the prefix it is given.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "form_fixture.h"
#include "launch/game_launcher.h"
#include "platform/drives.h"
#include "support/game_fixture.h"
#include "ui/folder_lists.h"

namespace maplens::testing {
namespace {

// The choice is two-way: every icon other than Error prints as "Information", so a further icon
// value would need its own branch here.
inline void PrintTo(const MessageIcon icon, std::ostream* out) {
    *out << (icon == MessageIcon::Error ? "Error" : "Information");
}

constexpr char kExampleArguments[] =
    "C:\\UT2003\\Maps\\DM-Example.ut2?game=XGame.xDeathMatch?NumBots=7?Difficulty=3?MaxLives=0"
    "?TimeLimit=20?GoalScore=25?AllowTaunts=True?ForceRespawn=False?WeaponStay=True"
    "?PlayersMustBeReady=False?Translocator=True";

// The settings of the example launch, with the folder on line 1.
QByteArray ExampleSettings(const QString& folder) {
    // The spacing matters, because tests compare the saved file byte for byte: the difficulty and
    // the five flags have a space on each side, while the text fields stand exactly as typed.
    return folder.toLocal8Bit() +
           "\r\n 3 \r\n7\r\n0\r\n20\r\n25\r\n0\r\n 1 \r\n 0 \r\n 1 \r\n 0 \r\n 1 \r\n";
}

class LaunchTest : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        ASSERT_TRUE(home_.isValid());
        // Both variables are saved before anything changes them, since TearDown restores the whole
        // process's environment for the tests that follow.
        savedPath_ = qgetenv("PATH");
        savedPrefix_ = qgetenv("WINEPREFIX");
        MakePrefix();
        MakeWine();
        qputenv("WINEPREFIX", Prefix().toLocal8Bit());
        qputenv("PATH", (Bin() + ":" + QString::fromLocal8Bit(savedPath_)).toLocal8Bit());
    }
    void TearDown() override {
        qputenv("PATH", savedPath_);
        // qgetenv returns a null array for an unset variable and an empty one for a variable set
        // to nothing. Testing for null keeps that difference, so a variable that was unset is
        // unset again and not left empty.
        if (savedPrefix_.isNull()) {
            qunsetenv("WINEPREFIX");
        } else {
            qputenv("WINEPREFIX", savedPrefix_);
        }
    }

    QString Prefix() const { return home_.path() + "/prefix"; }
    QString Maps() const { return Prefix() + "/drive_c/UT2003/Maps"; }
    QString Bin() const { return home_.path() + "/bin"; }
    QString Record() const { return home_.path() + "/record"; }

    // A 64-bit prefix whose game entry stands where the 32-bit installer writes it.
    void WriteRegistry(const QByteArray& entry) {
        // Opening with WriteOnly empties the file, so a later call replaces the earlier entry
        // completely. Tests use this to swap the game's entry while the window is running.
        QFile file(Prefix() + "/system.reg");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Backslashes are escaped twice, once for C++ and once for the registry text:
        // `C:\\\\UT2003` in the source is `C:\\UT2003` in the file and means C:\UT2003.
        file.write(
            "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n"
            "#arch=win64\n\n[Software\\\\Wine\\\\Ports] 1797148296\n#time=1dd8ad6c74f2be6\n\n"
            "[Software\\\\Wow6432Node\\\\Unreal Technology\\\\Installed Apps\\\\UT2003] "
            "1797148315\n#time=1dd8ad6d2a21044\n" +
            entry + "\n");
    }

    void MakePrefix() {
        ASSERT_TRUE(QDir().mkpath(Prefix() + "/dosdevices"));
        ASSERT_TRUE(QDir().mkpath(Maps()));
        ASSERT_TRUE(QDir().mkpath(Prefix() + "/drive_c/UT2003/System"));
        // The link is relative to the dosdevices folder, so it leads to the prefix's own drive_c.
        // The game's folder can be reached through c: and through z:, which is the whole file
        // system; the expected arguments name it by C:.
        ASSERT_TRUE(QFile::link("../drive_c", Prefix() + "/dosdevices/c:"));
        ASSERT_TRUE(QFile::link("/", Prefix() + "/dosdevices/z:"));
        WriteRegistry("\"Folder\"=\"C:\\\\UT2003\\\\System\"");
        WritePackages(Maps(), {"DM-Example.ut2"});
        QFile exe(Prefix() + "/drive_c/UT2003/System/UT2003.exe");
        ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    }

    // The stand-in writes each argument ended by a NUL byte, then its prefix and working folder,
    // and renames the record into place when it is complete.
    void MakeWine() {
        ASSERT_TRUE(QDir().mkpath(Bin()));
        QFile script(Bin() + "/wine");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The arguments go to a file of their own first, and the rename comes last. Once Record()
        // exists, both files are therefore complete, which is what lets Recorded wait for that one
        // name only.
        script.write(
            "#!/bin/sh\n"
            "record='" +
            Record().toLocal8Bit() +
            "'\n"
            "for argument in \"$@\"; do printf '%s\\0' \"$argument\"; done > \"$record.args\"\n"
            "printf '%s\\0%s\\0' \"$WINEPREFIX\" \"$(pwd)\" > \"$record.env\"\n"
            "mv \"$record.env\" \"$record\"\n");
        // The script must be closed before it is run: closing writes out the buffered text, and
        // Linux refuses to execute a file that is still open for writing.
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // Call this before Start. The bytes are written unchanged, so a test can also store short or
    // odd settings, and any earlier file is replaced.
    void WriteSettings(const QByteArray& bytes) {
        QFile file(QDir(ProgramFolder()).filePath("katalog.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray Settings() const {
        QFile file(QDir(ProgramFolder()).filePath("katalog.ini"));
        // The marker text keeps a missing file apart from an empty one when a comparison fails.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }

    // Starts the window, answers its messages and observes its end.
    void Start() {
        // The window is built and shown before the sink is set, so a message raised during
        // start-up appears as a real box and not in `messages_`. A second Start replaces the
        // window, but `messages_` and `ended_` carry over from the first.
        StartForm();
        form().SetMessageSink([this](const Message& message) { messages_.push_back(message); });
        form().SetEndSystem([this] { ++ended_; });
    }

    // What a click on a row leaves for the launch: the package and its game type.
    void SelectMap(const QString& package, const QString& gameType = "DeathMatch") {
        // The captions are set directly, without a click on a row. The game type list follows
        // LabelGame, so the second line also fills Combo2.
        Label("LabelFileUT2")->SetCaption(package);
        Label("LabelGame")->SetCaption(gameType);
    }

    // The click is handled before this returns, so messages and `ended_` can be checked at once.
    // The started program runs on its own, and its record has to be waited for.
    void Play() { QTest::mouseClick(Image("Image8"), Qt::LeftButton); }

    // The arguments and the environment the stand-in recorded; none when it did not run within
    // a few seconds.
    struct Run {
        QStringList arguments;
        QString prefix;
        QString folder;
    };
    // Looks for the record every 20 ms for up to 10 seconds, and qWait keeps the window's events
    // running meanwhile. A test that expects no launch checks that Record() is absent instead,
    // which avoids the full wait.
    std::optional<Run> Recorded() const {
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(Record()) && clock.elapsed() < 10000) QTest::qWait(20);
        QFile env(Record()), args(Record() + ".args");
        if (!env.open(QIODevice::ReadOnly) || !args.open(QIODevice::ReadOnly)) return std::nullopt;
        // Each part ends in a NUL, so splitting leaves one empty piece at the end: "a\0b\0" gives
        // "a", "b" and "". Only that last piece is dropped, so an argument that is really empty is
        // kept and counted.
        const auto split = [](const QByteArray& bytes) {
            QStringList parts;
            for (const QByteArray& part : bytes.split('\0')) parts << QString::fromLocal8Bit(part);
            parts.removeLast();  // after the last NUL
            return parts;
        };
        const QStringList environment = split(env.readAll());
        // The script writes exactly two parts, the prefix and the working folder. Any other number
        // counts as no run, which also keeps the two index accesses below in range.
        if (environment.size() != 2) return std::nullopt;
        return Run{split(args.readAll()), environment[0], environment[1]};
    }

    // The window as a refused or failed launch leaves it.
    void ExpectStillRunning() {
        EXPECT_EQ(ended_, 0);
        EXPECT_TRUE(form().isVisible());
        // A launch that succeeds releases the textures, so a window that stays open must have them
        // ready or it could not go on drawing.
        EXPECT_TRUE(form().Textures().IsReady());
    }

    void ExpectOneMessage(const QString& text, MessageIcon icon) {
        // This has to be an ASSERT: with no message at all, the accesses to `messages_[0]` below
        // would read past the end of the vector.
        ASSERT_EQ(messages_.size(), 1u);
        // The title is "Error" for both icons, so a refusal shown as Information carries it as
        // well.
        EXPECT_EQ(messages_[0].title, "Error");
        EXPECT_EQ(messages_[0].text, text);
        EXPECT_EQ(messages_[0].icon, icon);
    }

    QTemporaryDir home_;
    QByteArray savedPath_, savedPrefix_;
    std::vector<Message> messages_;
    // Counts calls of the end handler over the whole test and is never reset, so a value of 1 also
    // shows that earlier refused attempts did not end the program.
    int ended_ = 0;
};

// PLAY

TEST_F(LaunchTest, PlayStartsTheGameThroughWineAndEnds) {
    WriteSettings(ExampleSettings(Maps()));
    Start();
    EXPECT_EQ(Label("LabelDir")->Caption(), Maps());
    SelectMap("DM-Example.ut2");
    EXPECT_EQ(Get<QComboBox>("Combo2")->currentText(), "DeathMatch");

    Play();
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(ended_, 1);
    EXPECT_FALSE(form().isVisible());
    EXPECT_FALSE(form().Textures().IsReady());  // released before the game starts

    const std::optional<Run> run = Recorded();
    ASSERT_TRUE(run.has_value());
    // The program's path keeps the launcher's lower-case spelling although the file on disk is
    // UT2003.exe. The map and its options travel as one single argument.
    EXPECT_EQ(run->arguments, QStringList({"C:\\UT2003\\System\\ut2003.exe", kExampleArguments}));
    EXPECT_EQ(run->prefix, Prefix());
    EXPECT_EQ(run->folder, Prefix() + "/drive_c/UT2003/System");
    // The settings file holds the options of the launch.
    EXPECT_EQ(Settings(), ExampleSettings(Maps()));
}

// The row's name ends in ".ut2"; the game gets the package's name as it is on the disk.
TEST_F(LaunchTest, ThePackageNamedInCapitalsGoesToTheGameAsOnTheDisk) {
    WriteSettings(ExampleSettings(Maps()));
    // On a case-sensitive disk DM-Upper.UT2 and DM-Upper.ut2 are different names, so passing on
    // the selected name unchanged would point the game to a file that does not exist.
    WritePackages(Maps(), {"DM-Upper.UT2"});
    Start();
    SelectMap("DM-Upper.ut2");
    Play();
    EXPECT_EQ(ended_, 1);
    const std::optional<Run> run = Recorded();
    ASSERT_TRUE(run.has_value());
    ASSERT_EQ(run->arguments.size(), 2);
    EXPECT_TRUE(run->arguments[1].startsWith("C:\\UT2003\\Maps\\DM-Upper.UT2?game="))
        << run->arguments[1].toStdString();
}

TEST_F(LaunchTest, ChangedOptionsGoOnTheLineAndIntoTheFile) {
    WriteSettings(ExampleSettings(Maps()));
    const QString name = "DM-It's $HOME; \"x\".ut2";  // one argument, never a shell's words
    WritePackages(Maps(), {name});
    Start();
    SelectMap(name, "ctf");
    // The spaces survive in the saved file as " 7 ", but the launch argument gets the bare number,
    // TimeLimit=7.
    Get<QLineEdit>("Text2")->setText(" 7 ");
    Get<QLineEdit>("NumberOfBots")->setText("-2");
    Get<QComboBox>("Combo1")->setCurrentIndex(7);
    // These are the three boxes that the example settings tick, so afterwards all five options are
    // False.
    for (const char* box : {"Check1", "Check3", "Check5"}) Get<QCheckBox>(box)->setChecked(false);

    Play();
    const std::optional<Run> run = Recorded();
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->arguments,
              QStringList({"C:\\UT2003\\System\\ut2003.exe",
                           "C:\\UT2003\\Maps\\" + name +
                               "?game=XGame.xCTFGame?NumBots=-2?Difficulty=7?MaxLives=0"
                               "?TimeLimit=7?GoalScore=25?AllowTaunts=False?ForceRespawn=False"
                               "?WeaponStay=False?PlayersMustBeReady=False?Translocator=False"}));
    EXPECT_EQ(Settings(), Maps().toLocal8Bit() +
                              "\r\n 7 \r\n-2\r\n0\r\n 7 \r\n25\r\n0\r\n"
                              " 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n");
}

// UT2004's entry alone: PLAY starts UT2004 from its Maps folder, and names that folder when the
// map lies elsewhere.
TEST_F(LaunchTest, Ut2004EntryAlone) {
    const QString root = Prefix() + "/drive_c/Games/UT2004";
    ASSERT_TRUE(QDir().mkpath(root + "/System"));
    QFile exe(root + "/System/UT2004.exe");
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.close();
    ASSERT_TRUE(QDir().mkpath(root + "/Maps"));
    WritePackages(root + "/Maps", {"DM-Example.ut2"});
    // This overwrites the file that MakePrefix wrote, so UT2003's entry is gone although its
    // folders and program are still on the disk.
    QFile registry(Prefix() + "/system.reg");
    ASSERT_TRUE(registry.open(QIODevice::WriteOnly));
    // The entry names the game's root, unlike UT2003's entry above, which names the System folder.
    // The launch must still find root/System/UT2004.exe.
    registry.write(
        "WINE REGISTRY Version 2\n\n#arch=win64\n\n"
        "[Software\\\\Wow6432Node\\\\Unreal Technology\\\\Installed Apps\\\\UT2004] 1797148315\n"
        "\"Folder\"=\"C:\\\\Games\\\\UT2004\"\n");
    registry.close();

    WriteSettings(ExampleSettings(Maps()));  // UT2003's Maps folder
    Start();
    EXPECT_EQ(Label("LabelGameFolder")->Caption(), "UT2004 \u2014 " + root);
    SelectMap("DM-Example.ut2");
    Play();
    ExpectOneMessage("Play only maps in  [ UT2004 \\ Maps ]  directory !!!",
                     MessageIcon::Information);
    ExpectStillRunning();

    messages_.clear();
    WriteSettings(ExampleSettings(root + "/Maps"));
    // A new start is needed for the window to read the changed folder from the settings file.
    // `ended_` is still 0 here because the first attempt was refused.
    Start();
    SelectMap("DM-Example.ut2");
    Play();
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(ended_, 1);
    const std::optional<Run> run = Recorded();
    ASSERT_TRUE(run.has_value());
    QString arguments = QString::fromLatin1(kExampleArguments);
    // Only the Maps folder differs between the two games, so the rest of the expected options is
    // reused unchanged.
    arguments.replace("C:\\UT2003\\Maps", "C:\\Games\\UT2004\\Maps");
    EXPECT_EQ(run->arguments, QStringList({"C:\\Games\\UT2004\\System\\UT2004.exe", arguments}));
    EXPECT_EQ(run->folder, root + "/System");
}

// A native UT2004 chosen under Config: PLAY starts its program directly with local paths; a
// chosen folder that lost its game is said once at the next start, and UT2003's entry serves.
TEST_F(LaunchTest, ANativeGameChosenUnderConfig) {
    const QString root = home_.path() + "/ut2004";
    ASSERT_TRUE(QDir().mkpath(root + "/System"));
    const QString program = root + "/System/ut2004-bin";
    ASSERT_TRUE(QFile::copy(MAPLENS_NATIVE_STAND_IN, program));
    ASSERT_TRUE(QDir().mkpath(root + "/Maps"));
    WritePackages(root + "/Maps", {"DM-Example.ut2"});
    const QString record = home_.path() + "/native-record";
    qputenv("MAPLENS_STAND_IN_RECORD", record.toLocal8Bit());

    WriteSettings(ExampleSettings(root + "/Maps"));
    Start();
    // Nothing has been chosen yet, so the game from the prefix's registry is the one in use.
    EXPECT_EQ(Label("LabelGameFolder")->Caption(), "UT2003 \u2014 " + Prefix() + "/drive_c/UT2003");
    QStringList asked;
    form().SetFolderChooser([&](const QString& start) {
        asked << start;
        return root;  // the root folder: its System folder is taken
    });
    QTest::mouseClick(Image("Image11"), Qt::LeftButton);  // opens the options panel
    QTest::mouseClick(Label("LabelGameFolder"), Qt::LeftButton);
    // The chooser is asked once and opens at the System folder of the game in use at that moment.
    EXPECT_EQ(asked, QStringList{Prefix() + "/drive_c/UT2003/System"});
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(Label("LabelGameFolder")->Caption(), "UT2004 \u2014 " + root);
    QFile ini(QDir(ProgramFolder()).filePath("maplens.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // The chooser returned the root, yet the file stores the System folder, in UTF-8 and with CRLF
    // line ends.
    EXPECT_EQ(ini.readAll(), "[Game]\r\nSystemFolder=" + (root + "/System").toUtf8() + "\r\n");
    ini.close();

    SelectMap("DM-Example.ut2");
    Play();
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(ended_, 1);
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(record) && clock.elapsed() < 10000) QTest::qWait(20);
    QFile recorded(record);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    QString arguments = QString::fromLatin1(kExampleArguments);
    // A native game gets a local path, so the Windows folder is replaced together with its last
    // backslash: C:\UT2003\Maps\DM-Example.ut2 becomes root/Maps/DM-Example.ut2.
    arguments.replace("C:\\UT2003\\Maps\\", root + "/Maps/");
    EXPECT_EQ(recorded.readAll(),
              arguments.toLocal8Bit() + '\0' + (root + "/System").toLocal8Bit() + '\0');
    EXPECT_FALSE(QFile::exists(Record()));  // Wine was not asked
    EXPECT_EQ(Settings(), ExampleSettings(root + "/Maps"));

    // The game is gone: said once, in a message box as the window comes up, then UT2003's entry
    // is the game in use.
    ASSERT_TRUE(QFile::remove(program));
    QStringList said;
    QTimer answer;
    // A modal box runs its own event loop and holds up Start until it is answered. The timer still
    // fires inside that loop, so it has to be running before the window starts.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        said << box->text();
        box->button(QMessageBox::Ok)->click();
    });
    answer.start(10);
    // `said` is not cleared between the two starts. A size of 1 after both therefore means that
    // the first start told about the lost game and the second kept quiet.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        Start();
        QTest::qWait(100);
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].contains(root + "/System")) << said[0].toStdString();
        EXPECT_EQ(Label("LabelGameFolder")->Caption(),
                  "UT2003 \u2014 " + Prefix() + "/drive_c/UT2003");
    }
}

// Answers every modal message box that comes while it lives: Yes where it asks, OK where it
// tells; keeps their texts in order.
class BoxAnswerer {
  public:
    // Polling works because the box's own event loop delivers the timer while the caller is
    // blocked. The timer is a member, so the connection and its use of `this` end together with
    // the object.
    BoxAnswerer() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            texts << box->text();
            // button() returns null when the box has no Yes button, and that is how a question is
            // told from a plain notice.
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            (yes != nullptr ? yes : box->button(QMessageBox::Ok))->click();
        });
        poll_.start(10);
    }
    QStringList texts;

  private:
    QTimer poll_;
};

// A map the game downloaded, in its Cache under a name that says nothing: the drive list offers
// the downloads as a place, the list shows the map by its real name, and PLAY installs it with
// the package it needs (asked first, reported after), then plays it from the game's Maps.
TEST_F(LaunchTest, ADownloadedMapIsInstalledThenPlayed) {
    const QString root = home_.path() + "/ut2004";
    ASSERT_TRUE(QDir().mkpath(root + "/System"));
    ASSERT_TRUE(QFile::copy(MAPLENS_NATIVE_STAND_IN, root + "/System/ut2004-bin"));
    ASSERT_TRUE(QDir().mkpath(root + "/Maps"));
    const QString record = home_.path() + "/native-record";
    qputenv("MAPLENS_STAND_IN_RECORD", record.toLocal8Bit());
    const std::filesystem::path cache = (root + "/Cache").toStdString();
    // The map imports Rocks.Floor, which ties it to the second package below. Its four GUID
    // numbers, written as eight hex digits each, form the file name in the cache: 0xA, 0xB, 0xC,
    // 0xD give 0000000A0000000B0000000C0000000D.
    TableBuilder map(119);
    map.ExportObject("myLevel", "Level");
    map.ImportObject("Rocks.Floor", "Texture");
    WriteBytes(cache / "0000000A0000000B0000000C0000000D.uxx",
               map.Guid({0xA, 0xB, 0xC, 0xD}).Build());
    TableBuilder rocks(119);
    // This export answers the map's import of Rocks.Floor; the package name Rocks comes only from
    // the line in cache.ini.
    rocks.ExportObject("Floor", "Texture");
    WriteBytes(cache / "00000001000000020000000300000004.uxx", rocks.Guid({1, 2, 3, 4}).Build());
    std::ofstream(cache / "cache.ini") << "[Cache]\r\n"
                                          "0000000A0000000B0000000C0000000D=DM-Foo.ut2\r\n"
                                          "00000001000000020000000300000004=Rocks.utx\r\n";
    QFile ini(QDir(ProgramFolder()).filePath("maplens.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Chooses the native game in advance, in the same form that a choice under Config writes.
    ini.write("[Game]\r\nSystemFolder=" + (root + "/System").toUtf8() + "\r\n");
    ini.close();

    WriteSettings(ExampleSettings(root + "/Maps"));
    Start();
    auto* drives = Get<ui::DriveListBox>("Drive1");
    // The downloads come after the real drives. The test takes the last item, since the number of
    // drives depends on the machine.
    ASSERT_EQ(drives->itemText(drives->count() - 1), "Downloaded maps");
    drives->setCurrentIndex(drives->count() - 1);
    EXPECT_EQ(Label("LabelFile(0)")->Caption(), "DM-Foo");
    EXPECT_EQ(Label("LabelFile(1)")->Caption(), "");  // the package is no map of the place

    SelectMap("DM-Foo.ut2");
    // Created only after Start, so it collects just the boxes that PLAY brings up: first the
    // question, then the report.
    BoxAnswerer answers;
    Play();
    ASSERT_EQ(answers.texts.size(), 2u) << answers.texts.join("|").toStdString();
    EXPECT_EQ(answers.texts[0],
              "Install DM-Foo and the package it needs from the downloads into the game?");
    EXPECT_TRUE(answers.texts[1].startsWith("Rocks.utx was installed into"))
        << answers.texts[1].toStdString();
    EXPECT_TRUE(QFile::exists(root + "/Maps/DM-Foo.ut2"));
    EXPECT_TRUE(QFile::exists(root + "/Textures/Rocks.utx"));
    // Installing copies the download and does not move it, so the cached file must still be there.
    EXPECT_TRUE(QFile::exists(root + "/Cache/0000000A0000000B0000000C0000000D.uxx"));
    // The question and the report appear as real boxes and do not pass through the message sink,
    // so `messages_` stays empty.
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(ended_, 1);
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(record) && clock.elapsed() < 10000) QTest::qWait(20);
    QFile recorded(record);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    // The question mark after the name marks the end of the path, so this proves that the
    // installed copy is played and not the cached file.
    EXPECT_TRUE(recorded.readAll().contains((root + "/Maps/DM-Foo.ut2?").toLocal8Bit()));
}

TEST_F(LaunchTest, NoMapSelectedDoesNothing) {
    WriteSettings(ExampleSettings(Maps()));
    Start();
    Play();
    EXPECT_TRUE(messages_.empty());
    ExpectStillRunning();
    EXPECT_FALSE(QFile::exists(Record()));
}

TEST_F(LaunchTest, MissingInstallationEntry) {
    WriteSettings(ExampleSettings(Maps()));
    // Four entries that give no usable folder. The third reads C:\UT once unescaped, which is five
    // characters and so one too short; the fourth lacks its closing quote.
    const struct {
        const char* name;
        QByteArray entry;
    } rows[] = {
        {"no value", "\"Version\"=\"1\""},
        {"a number", "\"Folder\"=dword:00000001"},
        {"shorter than six characters", "\"Folder\"=\"C:\\\\UT\""},
        {"broken text", "\"Folder\"=\"C:\\\\UT2003"},
    };
    // One start serves all rows: the registry is changed while the window is open, so each PLAY
    // has to read it again.
    Start();
    SelectMap("DM-Example.ut2");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        messages_.clear();
        WriteRegistry(row.entry);
        Play();
        ExpectOneMessage("No find Unreal Tournament 2003 directory ?", MessageIcon::Error);
        ExpectStillRunning();
    }
    // No registry file at all.
    messages_.clear();
    QFile::remove(Prefix() + "/system.reg");
    Play();
    ExpectOneMessage("No find Unreal Tournament 2003 directory ?", MessageIcon::Error);
    ExpectStillRunning();
    EXPECT_EQ(Settings(), ExampleSettings(Maps()));  // nothing saved
    EXPECT_FALSE(QFile::exists(Record()));
}

TEST_F(LaunchTest, OnlyTheGamesMapFolder) {
    ASSERT_TRUE(QDir().mkpath(Maps() + "/Sub"));
    ASSERT_TRUE(QDir().mkpath(home_.path() + "/other/UT2003/Maps"));
    // The last two folders look right but are not: one lies below the real Maps folder, the other
    // ends in UT2003/Maps outside the prefix. Comparing only the end of the path would let the
    // last one through.
    const QString folders[] = {ProgramFolder(), Maps() + "/Sub",
                               home_.path() + "/other/UT2003/Maps"};
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        WritePackages(folder, {"DM-Example.ut2"});
        WriteSettings(ExampleSettings(folder));
        messages_.clear();
        Start();
        SelectMap("DM-Example.ut2");
        Play();
        ExpectOneMessage("Play only maps in  [ UT2003 \\ Maps ]  directory !!!",
                         MessageIcon::Information);
        ExpectStillRunning();
        EXPECT_EQ(Settings(), ExampleSettings(folder));
    }
    EXPECT_FALSE(QFile::exists(Record()));
}

// Without a sink the window shows a real message box, modal, with an OK button.
TEST_F(LaunchTest, TheWindowShowsARealMessageBox) {
    QFile::remove(Prefix() + "/system.reg");
    WriteSettings(ExampleSettings(Maps()));
    // StartForm is used here and not Start, because Start would set the sink and no box would
    // appear.
    StartForm();
    SelectMap("DM-Example.ut2");
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        // Stopped before the click so that the box is read and answered only once.
        answer.stop();
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    });
    answer.start(10);
    Play();
    EXPECT_EQ(title, "Error");
    EXPECT_EQ(text, "No find Unreal Tournament 2003 directory ?");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_TRUE(form().isVisible());
}

TEST_F(LaunchTest, AFieldWithoutANumberStopsBeforeAnythingIsSaved) {
    WriteSettings(ExampleSettings(Maps()));
    // "2 5" shows that a space inside the number makes it invalid, whereas spaces around it are
    // accepted, as the " 7 " of an earlier test shows.
    const struct {
        const char* field;
        const char* text;
        const char* caption;
    } rows[] = {
        {"NumberOfBots", "", "Number of Bots"},
        {"Text1", "x", "Max lives"},
        {"Text2", "", "Time limit"},
        {"Text3", "2 5", "Score limit"},
    };
    Start();
    SelectMap("DM-Example.ut2");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field);
        messages_.clear();
        auto* field = Get<QLineEdit>(row.field);
        // The good text is put back after each row, so only one field is wrong at a time and the
        // message must name that field.
        const QString kept = field->text();
        field->setText(row.text);
        Play();
        ExpectOneMessage(QStringLiteral("Enter a number in \"%1\".").arg(row.caption),
                         MessageIcon::Information);
        ExpectStillRunning();
        // The refused text stays in the field for the user to correct.
        EXPECT_EQ(field->text(), row.text);
        field->setText(kept);
    }
    EXPECT_EQ(Settings(), ExampleSettings(Maps()));
    EXPECT_FALSE(QFile::exists(Record()));
}

TEST_F(LaunchTest, AGameThatCannotBeStartedLeavesTheProgramRunning) {
    WriteSettings(ExampleSettings(Maps()));
    Start();
    SelectMap("DM-Example.ut2");

    // No wine on PATH.
    qputenv("PATH", (home_.path() + "/empty").toLocal8Bit());
    Play();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].title, "Error");
    EXPECT_TRUE(messages_[0].text.contains("Wine is not installed"))
        << messages_[0].text.toStdString();
    EXPECT_EQ(messages_[0].icon, MessageIcon::Error);
    ExpectStillRunning();

    // The game's executable is gone.
    qputenv("PATH", (Bin() + ":" + QString::fromLocal8Bit(savedPath_)).toLocal8Bit());
    // Removed while the window is open, so the program must be looked for at each PLAY and not
    // only at the start.
    QFile::remove(Prefix() + "/drive_c/UT2003/System/UT2003.exe");
    messages_.clear();
    Play();
    ExpectOneMessage("The game could not be started: C:\\UT2003\\System\\ut2003.exe was not found.",
                     MessageIcon::Error);
    ExpectStillRunning();
    EXPECT_FALSE(QFile::exists(Record()));

    // Then it can start after all.
    QFile exe(Prefix() + "/drive_c/UT2003/System/ut2003.exe");
    // The new file has the lower-case name, so together with the other tests both spellings are
    // shown to start.
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.close();
    messages_.clear();
    Play();
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(ended_, 1);
    EXPECT_TRUE(Recorded().has_value());
}

// Settings at start-up and shut-down

TEST_F(LaunchTest, FirstStartWithoutSettings) {
    // With no settings file, the numbers become 0, the boxes are clear and the folder list opens
    // at the program's folder. No map is selected, so the game type list is empty.
    Start();
    for (const char* field : {"NumberOfBots", "Text1", "Text2", "Text3", "Text4"})
        EXPECT_EQ(Get<QLineEdit>(field)->text(), "0") << field;
    EXPECT_EQ(Get<QComboBox>("Combo1")->currentText(), "Novice");
    for (const char* box : {"Check1", "Check2", "Check3", "Check4", "Check5"})
        EXPECT_FALSE(Get<QCheckBox>(box)->isChecked()) << box;
    EXPECT_EQ(Get<ui::DirListBox>("Dir1")->Path(), ProgramFolder());
    EXPECT_EQ(Get<QComboBox>("Combo2")->count(), 0);
}

TEST_F(LaunchTest, ASavedFolderThatCannotBeSelected) {
    const QString gone = home_.path() + "/gone/Maps";
    // The first saved path lies on an existing drive, but its folder was never made. The second is
    // not a local path at all, so no drive can match it.
    const struct {
        const char* name;
        QString saved;
        QString shown;
    } rows[] = {
        // The drive is selected, the folder is not: the drive's root.
        {"folder gone", gone, platform::DriveRootOf(gone, platform::Drives())},
        // No drive holds it (a Windows path on Linux): the program's folder.
        {"no such drive", "C:\\Games\\UT2003\\Maps", ProgramFolder()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the folder line is written, so these starts also read a file that ends before the
        // other settings.
        WriteSettings(row.saved.toLocal8Bit() + "\r\n");
        Start();
        EXPECT_EQ(Get<ui::DirListBox>("Dir1")->Path(), row.shown);
        EXPECT_EQ(Label("LabelDir")->Caption(), row.shown);
    }
}

TEST_F(LaunchTest, SettingsSurviveARestart) {
    // Odd values on purpose: 6.5 selects index 6, 1e999 is too large for a number and becomes 0,
    // and &H10 is hexadecimal for 16. Of the flags, 0.7 counts as ticked, while 2 and -1 leave
    // their boxes clear.
    WriteSettings(Maps().toLocal8Bit() +
                  "\r\n6.5\r\n49\r\n9999\r\n1e999\r\n25\r\n&H10\r\n"
                  "0.7\r\n2\r\n 1 \r\n-1\r\n1\r\n");
    Start();
    EXPECT_EQ(Get<ui::DirListBox>("Dir1")->Path(), Maps());
    EXPECT_EQ(Label("LabelFile(0)")->Caption(), "DM-Example");
    EXPECT_EQ(Get<QComboBox>("Combo1")->currentIndex(), 6);
    EXPECT_EQ(Get<QLineEdit>("NumberOfBots")->text(), "49");
    EXPECT_EQ(Get<QLineEdit>("Text1")->text(), "9999");  // whole, in a field of three
    EXPECT_EQ(Get<QLineEdit>("Text2")->text(), "0");
    EXPECT_EQ(Get<QLineEdit>("Text3")->text(), "25");
    EXPECT_EQ(Get<QLineEdit>("Text4")->text(), "16");
    const bool checked[] = {true, false, true, false, true};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Get<QCheckBox>(QStringLiteral("Check%1").arg(i + 1))->isChecked(), checked[i]);

    QTest::mouseClick(Image("Image7"), Qt::LeftButton);  // exit: the shut-down saves
    // The file comes back in its regular form: " 6 ", 0 and 16 replace 6.5, 1e999 and &H10, and
    // each flag is 1 or 0.
    const QByteArray saved = Maps().toLocal8Bit() +
                             "\r\n 6 \r\n49\r\n9999\r\n0\r\n25\r\n16\r\n"
                             " 1 \r\n 0 \r\n 1 \r\n 0 \r\n 1 \r\n";
    EXPECT_EQ(Settings(), saved);
    EXPECT_EQ(ended_, 0);  // closing is not the launch's end

    Start();
    EXPECT_EQ(Get<ui::DirListBox>("Dir1")->Path(), Maps());
    EXPECT_EQ(Get<QComboBox>("Combo1")->currentIndex(), 6);
    EXPECT_EQ(Get<QLineEdit>("Text1")->text(), "9999");
    form().close();
    // Reading the regular form and saving it again must give the same bytes, so settings do not
    // drift from one start to the next.
    EXPECT_EQ(Settings(), saved);
}

TEST_F(LaunchTest, TheTypingLimitHoldsForALongerTextFromTheFile) {
    // The first three lines, for the folder, the difficulty and the bots, are empty; the fourth
    // belongs to Text1.
    WriteSettings("\r\n\r\n\r\n9999\r\n");
    Start();
    auto* field = Get<QLineEdit>("Text1");
    field->setFocus();
    // Moves the cursor to the end without selecting, since typing over a selection would replace
    // the text and the limit would not be tested.
    field->end(false);
    QTest::keyClick(field, Qt::Key_5);
    EXPECT_EQ(field->text(), "9999");  // no fifth character
    // The two deletions turn 9999 into 99. The 1 then makes 991, which is full at three
    // characters, so the 2 is refused.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_1);
    QTest::keyClick(field, Qt::Key_2);
    EXPECT_EQ(field->text(), "991");  // three characters again
}

TEST_F(LaunchTest, GameTypeListFollowsEveryCaption) {
    Start();
    auto* combo = Get<QComboBox>("Combo2");
    // One caption can offer several types, as DeathMatch does, and a part of a name is enough, as
    // "bombing" finds BombingRun. TeamGame as a caption offers nothing, although it appears as an
    // item under DeathMatch.
    const struct {
        const char* caption;
        QStringList items;
    } rows[] = {
        {"DeathMatch", {"DeathMatch", "TeamGame"}},
        {"CTFGame", {"CTFGame"}},
        {"TeamGame", {}},
        {"bombing", {"BombingRun"}},
        {"", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.caption);
        Label("LabelGame")->SetCaption(row.caption);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        EXPECT_EQ(items, row.items);
        // A filled list selects its first item, and an empty one has no selection, which Qt
        // reports as -1.
        EXPECT_EQ(combo->currentIndex(), row.items.isEmpty() ? -1 : 0);
    }
    // The folder change clears the caption, and with it the list.
    Label("LabelGame")->SetCaption("DeathMatch");
    // Moves off the first item, so that the clearing is tested with a user's choice in place.
    combo->setCurrentIndex(1);
    Get<ui::DirListBox>("Dir1")->SetPath(Maps());
    EXPECT_EQ(combo->count(), 0);
}

TEST_F(LaunchTest, ShutDownGoesOnWhenTheSettingsCannotBeWritten) {
    // A folder of that name cannot be opened as a file, so both reading and saving the settings
    // fail in this test.
    ASSERT_TRUE(QDir(ProgramFolder()).mkdir("katalog.ini"));  // in the way of the file
    Start();
    form().close();
    EXPECT_FALSE(form().isVisible());
    EXPECT_FALSE(form().Textures().IsReady());
    // The failed save is not reported through the sink, and closing still hides the window and
    // releases the textures.
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(QFileInfo(QDir(ProgramFolder()).filePath("katalog.ini")).isDir());
}

}  // namespace
}  // namespace maplens::testing
