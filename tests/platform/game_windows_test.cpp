// The game on Windows, through the real system: the installation entry read from the registry in
// both of its views, and PLAY starting a stand-in for the game, which records the command line
// and the working folder it got. The entries are written with the system's own registry tool
// (`reg add`); under Wine they land in the scratch prefix the tests run in.
#include <windows.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <optional>
#include <ostream>

#include "gtest/gtest.h"
#include "launch/game_launcher.h"
#include "platform/game.h"

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace maplens {
namespace {

constexpr char kPlainKey[] = "HKLM\\Software\\Unreal Technology\\Installed Apps\\UT2003";
constexpr char kKey32[] = "HKLM\\Software\\Wow6432Node\\Unreal Technology\\Installed Apps\\UT2003";

// Runs the registry tool; its exit code, or -1 when it did not run.
int Reg(const QStringList& arguments) {
    QProcess reg;
    reg.start(QStringLiteral("reg.exe"), arguments);
    if (!reg.waitForFinished(30000) || reg.exitStatus() != QProcess::NormalExit) return -1;
    return reg.exitCode();
}

bool KeyExists(const char* key) {
    return Reg({QStringLiteral("query"), QString::fromLatin1(key)}) == 0;
}

// The entry of the game's installation, written in one place of the registry.
class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A machine with the game installed keeps its entry: these tests write their own.
        if (KeyExists(kPlainKey) || KeyExists(kKey32)) {
            GTEST_SKIP() << "the game's installation entry exists on this machine; it is left as "
                            "it is";
        }
        if (!AddFolder(kPlainKey, "probe")) {
            GTEST_SKIP() << "the registry tool cannot write under HKEY_LOCAL_MACHINE here (it "
                            "needs administrator rights on Windows)";
        }
        Delete(kPlainKey);
        owner_ = true;
    }
    void TearDown() override {
        if (!owner_) return;
        Delete(kPlainKey);
        Delete(kKey32);
    }

    static bool AddFolder(const char* key, const QString& folder) {
        return Reg({QStringLiteral("add"), QString::fromLatin1(key), QStringLiteral("/v"),
                    QStringLiteral("Folder"), QStringLiteral("/t"), QStringLiteral("REG_SZ"),
                    QStringLiteral("/d"), folder, QStringLiteral("/f")}) == 0;
    }
    static void Delete(const char* key) {
        Reg({QStringLiteral("delete"), QString::fromLatin1(key), QStringLiteral("/f")});
    }

    bool owner_ = false;
};

// The registry's answer: the folder and its terminating character.
QString Answer(const char* folder) {
    return QString::fromLatin1(folder) + QChar(u'\0');
}

TEST_F(RegistryTest, EntryInTheViewOf32BitProgramsOnly) {
    ASSERT_TRUE(AddFolder(kKey32, "C:\\Games\\UT2003\\System"));
    EXPECT_EQ(platform::ReadGameFolder(), Answer("C:\\Games\\UT2003\\System"));
}

TEST_F(RegistryTest, EntryUnderThePlainKeyOnly) {
    ASSERT_TRUE(AddFolder(kPlainKey, "C:\\UT2003\\System"));
    EXPECT_EQ(platform::ReadGameFolder(), Answer("C:\\UT2003\\System"));
}

TEST_F(RegistryTest, BothEntriesThe32BitViewWins) {
    // The game's installer is a 32-bit program: its entry is the one in the 32-bit view.
    ASSERT_TRUE(AddFolder(kPlainKey, "C:\\Plain\\System"));
    ASSERT_TRUE(AddFolder(kKey32, "D:\\Installed\\System"));
    EXPECT_EQ(platform::ReadGameFolder(), Answer("D:\\Installed\\System"));
}

TEST_F(RegistryTest, NoEntry) {
    EXPECT_EQ(platform::ReadGameFolder(), QString());
}

TEST_F(RegistryTest, AValueShorterThanTheSystemFolderName) {
    ASSERT_TRUE(AddFolder(kPlainKey, "C:\\UT"));
    // Read as it stands, terminator included ...
    EXPECT_EQ(platform::ReadGameFolder(), Answer("C:\\UT"));
}

TEST_F(RegistryTest, AFolderInTheAnsiCodePage) {
    if (GetACP() != 1252) {
        GTEST_SKIP() << "the ANSI code page here is " << GetACP() << ", not 1252";
    }
    const QString folder = QStringLiteral(u"C:\\Spiele\\Turnier \u00dc\u00e9\u20ac\\System");
    ASSERT_TRUE(AddFolder(kKey32, folder));
    EXPECT_EQ(platform::ReadGameFolder(), folder + QChar(u'\0'));
}

// The launch with a window that answers as the example of the game's command line: the folder
// C:\UT2003\Maps shown, DM-Example.ut2 selected, a DeathMatch, 7 bots, skill 3, 0 lives, time
// limit 20, score limit 25, taunts, weapon stay and the translocator on.
class ExampleWindow : public LaunchHost {
  public:
    QString SelectedPackage() const override { return QStringLiteral("DM-Example.ut2"); }
    QString CurrentFolder() const override { return folder; }
    LaunchOptions Options() const override {
        LaunchOptions options;
        options.gameType = QStringLiteral("DeathMatch");
        options.numberOfBots = QStringLiteral("7");
        options.botSkill = 3;
        options.maxLives = QStringLiteral("0");
        options.timeLimit = QStringLiteral("20");
        options.scoreLimit = QStringLiteral("25");
        options.checks = {true, false, true, false, true};
        return options;
    }
    void SaveSettings() override { ++saved; }
    void InitDirect3D() override {}
    void ReleaseDirect3D() override {}
    void HideWindow() override {}
    void ShowWindow() override {}
    void ShowMessage(const Message& message) override { messages.append(message.text); }
    void EndSystem() override { ended = true; }

    QString folder = QStringLiteral("C:\\UT2003\\Maps");
    int saved = 0;
    QStringList messages;
    bool ended = false;
};

constexpr char16_t kExampleLine[] =
    u"C:\\UT2003\\System\\ut2003.exe C:\\UT2003\\Maps\\DM-Example.ut2?game=XGame.xDeathMatch"
    u"?NumBots=7?Difficulty=3?MaxLives=0?TimeLimit=20?GoalScore=25?AllowTaunts=True"
    u"?ForceRespawn=False?WeaponStay=True?PlayersMustBeReady=False?Translocator=True";

// The game installed in C:\UT2003 as the example has it, with the stand-in as its executable.
class GameStartTest : public RegistryTest {
  protected:
    void SetUp() override {
        RegistryTest::SetUp();
        if (IsSkipped()) return;
        if (QFileInfo::exists(kGame)) {
            GTEST_SKIP() << "C:\\UT2003 exists on this machine; it is left as it is";
        }
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("C:/UT2003/System")));
        madeGame_ = true;
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("C:/UT2003/Maps")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(MAPLENS_GAME_STAND_IN),
                                QStringLiteral("C:/UT2003/System/ut2003.exe")));
        QFile map(QStringLiteral("C:/UT2003/Maps/DM-Example.ut2"));
        ASSERT_TRUE(map.open(QIODevice::WriteOnly));
        ASSERT_TRUE(AddFolder(kPlainKey, "C:\\UT2003\\System"));
    }
    void TearDown() override {
        if (madeGame_) QDir(QString::fromLatin1(kGame)).removeRecursively();
        RegistryTest::TearDown();
    }

    // The stand-in's record: the command line and the working folder; nothing when it did not
    // start within ten seconds.
    static std::optional<QStringList> WaitForRecord() {
        QFile record(QStringLiteral("C:/UT2003/System/started.txt"));
        QElapsedTimer clock;
        clock.start();
        while (!record.exists() && clock.elapsed() < 10000) QThread::msleep(20);
        if (!record.open(QIODevice::ReadOnly)) return std::nullopt;
        const QByteArray bytes = record.readAll();
        const QString text =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
        return text.split(u'\n');
    }

    static constexpr char kGame[] = "C:/UT2003";
    bool madeGame_ = false;
};

TEST_F(GameStartTest, PlayStartsTheGameWithTheExampleLineInItsSystemFolder) {
    ExampleWindow window;
    GameLauncher(window).Play();
    EXPECT_TRUE(window.messages.isEmpty()) << window.messages.join('\n').toStdString();
    EXPECT_EQ(window.saved, 1);
    EXPECT_TRUE(window.ended);

    const std::optional<QStringList> record = WaitForRecord();
    ASSERT_TRUE(record.has_value()) << "the stand-in for the game did not start";
    ASSERT_EQ(record->size(), 2);
    EXPECT_EQ(record->at(0), QString::fromUtf16(kExampleLine));
    EXPECT_EQ(QDir::cleanPath(record->at(1)).toLower(), QStringLiteral("c:/ut2003/system"));
}

TEST_F(GameStartTest, TheMapsFolderInOtherCapitals) {
    ExampleWindow window;
    window.folder = QStringLiteral("c:\\ut2003\\maps");
    GameLauncher(window).Play();
    EXPECT_TRUE(window.messages.isEmpty()) << window.messages.join('\n').toStdString();
    const std::optional<QStringList> record = WaitForRecord();
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(record->at(0).startsWith(
        QStringLiteral("C:\\UT2003\\System\\ut2003.exe c:\\ut2003\\maps\\DM-Example.ut2?")));
    EXPECT_TRUE(window.ended);
}

TEST_F(GameStartTest, AShortEntryIsNoInstallation) {
    ASSERT_TRUE(AddFolder(kPlainKey, "C:\\UT"));
    ExampleWindow window;
    GameLauncher(window).Play();
    EXPECT_EQ(window.messages, QStringList{QString::fromLatin1(kNoGameFolderText)});
    EXPECT_EQ(window.saved, 0);
    EXPECT_FALSE(window.ended);
}

TEST_F(GameStartTest, AMissingExecutableKeepsTheProgramRunning) {
    ASSERT_TRUE(QFile::remove(QStringLiteral("C:/UT2003/System/ut2003.exe")));
    ExampleWindow window;
    GameLauncher(window).Play();
    EXPECT_FALSE(window.ended);
    ASSERT_EQ(window.messages.size(), 1);
    EXPECT_TRUE(window.messages.front().contains(QStringLiteral("ut2003.exe")))
        << window.messages.front().toStdString();
}

}  // namespace
}  // namespace maplens
