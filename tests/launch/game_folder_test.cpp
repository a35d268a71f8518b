// Which game is in use: the program a System folder holds, the installation entries of both games
// in a Wine prefix made here, the folder the player chose and its file maplens.ini.
#include "launch/game_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "launch/game_choice.h"
#include "launch/program_folders.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace maplens {
namespace {

// The start of an ELF file, as a native program of the game begins.
const QByteArray kElf(
    "\x7f"
    "ELF\x02\x01\x01",
    7);

class GameFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        savedPrefix_ = qgetenv("WINEPREFIX");
        qputenv("WINEPREFIX", Prefix().toLocal8Bit());
        ASSERT_TRUE(QDir().mkpath(Prefix() + "/dosdevices"));
        ASSERT_TRUE(QFile::link("../drive_c", Prefix() + "/dosdevices/c:"));
        ASSERT_TRUE(QFile::link("/", Prefix() + "/dosdevices/z:"));
    }
    void TearDown() override {
        if (savedPrefix_.isNull()) {
            qunsetenv("WINEPREFIX");
        } else {
            qputenv("WINEPREFIX", savedPrefix_);
        }
    }

    QString Prefix() const { return home_.path() + "/prefix"; }
    QString DriveC() const { return Prefix() + "/drive_c"; }

    static void WriteFile(const QString& path, const QByteArray& bytes, bool executable = false) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        if (executable) {
            ASSERT_TRUE(file.setPermissions(file.permissions() | QFile::ExeOwner));
        }
    }

    // The prefix's registry with `keys`, each a key line's path and its Folder value, escaped as
    // Wine writes them.
    void WriteRegistry(std::initializer_list<std::pair<const char*, const char*>> keys,
                       bool win64 = false) {
        QByteArray text =
            "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n";
        if (win64) text += "#arch=win64\n\n";
        for (const auto& [key, folder] : keys) {
            text += QByteArray("[") + key + "] 1797148315\n#time=1dd8ad6d2a21044\n\"Folder\"=\"" +
                    folder + "\"\n\n";
        }
        WriteFile(Prefix() + "/system.reg", text);
    }

    QTemporaryDir home_;
    QByteArray savedPrefix_;
};

// A System folder's program says which game it is.
TEST_F(GameFolderTest, TheProgramSaysWhichGame) {
    struct File {
        const char* name;
        QByteArray bytes;
        bool executable;
    };
    const struct {
        const char* reason;
        std::vector<File> files;
        std::optional<GameKind> kind;
        bool native;
    } rows[] = {
        {"UT2003's program", {{"ut2003.exe", "MZ", false}}, GameKind::UT2003, false},
        {"in capitals", {{"UT2003.EXE", "MZ", false}}, GameKind::UT2003, false},
        {"UT2004's program", {{"UT2004.exe", "MZ", false}}, GameKind::UT2004, false},
        {"both: the newer game",
         {{"ut2003.exe", "MZ", false}, {"UT2004.exe", "MZ", false}},
         GameKind::UT2004,
         false},
        {"a native program", {{"ut2004-bin", kElf, true}}, GameKind::UT2004, true},
        {"a native 64-bit program",
         {{"UT2004-bin-linux-amd64", kElf, true}},
         GameKind::UT2004,
         true},
        {"an ELF file nobody may run", {{"ut2004-bin", kElf, false}}, std::nullopt, false},
        {"a script, not an ELF file", {{"ut2004", "#!/bin/sh\n", true}}, std::nullopt, false},
        {"another game's native program", {{"ut2003-bin", kElf, true}}, std::nullopt, false},
        {"only the ini file", {{"UT2004.ini", "[Core.System]\n", false}}, std::nullopt, false},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        const QString system = home_.path() + QStringLiteral("/game%1/System").arg(++n);
        for (const File& file : row.files)
            WriteFile(system + "/" + file.name, file.bytes, file.executable);
        const std::optional<Game> game = GameInFolder(system);
        ASSERT_EQ(game.has_value(), row.kind.has_value());
        if (!game) continue;
        EXPECT_EQ(game->kind, *row.kind);
        EXPECT_EQ(game->native, row.native);
        EXPECT_EQ(game->localSystemFolder, system);
    }
    // A folder of the program's name is no program.
    ASSERT_TRUE(QDir().mkpath(home_.path() + "/folder/System/UT2004.exe"));
    EXPECT_EQ(GameInFolder(home_.path() + "/folder/System"), std::nullopt);
}

// UT2004's entry names its System folder or the root folder holding it, in either registry view.
TEST_F(GameFolderTest, Ut2004FromItsEntry) {
    WriteFile(DriveC() + "/Games/UT2004/System/UT2004.exe", "MZ");
    ASSERT_TRUE(QDir().mkpath(DriveC() + "/Games/UT2004/Maps"));
    const char* const plain = "Software\\\\Unreal Technology\\\\Installed Apps\\\\UT2004";
    const char* const wow =
        "Software\\\\Wow6432Node\\\\Unreal Technology\\\\Installed Apps\\\\UT2004";
    const struct {
        const char* reason;
        const char* key;
        const char* folder;
        bool win64;
    } rows[] = {
        {"the System folder", plain, "C:\\\\Games\\\\UT2004\\\\System", false},
        {"the root folder", plain, "C:\\\\Games\\\\UT2004", false},
        {"the root folder with a backslash", plain, "C:\\\\Games\\\\UT2004\\\\", false},
        {"other letter case", plain, "c:\\\\games\\\\ut2004\\\\SYSTEM", false},
        {"where a 32-bit installer writes", wow, "C:\\\\Games\\\\UT2004", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        WriteRegistry({{row.key, row.folder}}, row.win64);
        const std::optional<Game> game = FindGame(QString());
        ASSERT_TRUE(game.has_value());
        EXPECT_EQ(game->kind, GameKind::UT2004);
        EXPECT_FALSE(game->native);
        EXPECT_EQ(game->executable, "C:\\Games\\UT2004\\System\\UT2004.exe");
        EXPECT_EQ(game->localSystemFolder, DriveC() + "/Games/UT2004/System");
        EXPECT_EQ(game->localMapFolder, DriveC() + "/Games/UT2004/Maps");
        EXPECT_EQ(DescribeGame(game), "UT2004 \u2014 " + DriveC() + "/Games/UT2004");
    }
    // An installed copy's first folder is that game's Maps folder.
    EXPECT_EQ(SystemFolders(home_.path()).GameMapFolder(), DriveC() + "/Games/UT2004/Maps");

    // An entry whose folder holds no UT2004 is no game.
    WriteRegistry({{plain, "C:\\\\Games"}});
    EXPECT_EQ(FindGame(QString()), std::nullopt);
    EXPECT_EQ(DescribeGame(std::nullopt), "No game found \u2014 choose its folder");
}

// The chosen folder, then UT2003's entry as PLAY has always read it, then UT2004's.
TEST_F(GameFolderTest, TheOrderOfTheSources) {
    WriteFile(DriveC() + "/UT2004/System/UT2004.exe", "MZ");
    WriteFile(home_.path() + "/native/System/ut2004-bin", kElf, true);
    const char* const ut2003 = "Software\\\\Unreal Technology\\\\Installed Apps\\\\UT2003";
    const char* const ut2004 = "Software\\\\Unreal Technology\\\\Installed Apps\\\\UT2004";
    // UT2003's entry is taken as it is written, even where its folder is missing.
    WriteRegistry({{ut2003, "C:\\\\UT2003\\\\System"}, {ut2004, "C:\\\\UT2004"}});
    std::optional<Game> game = FindGame(QString());
    ASSERT_TRUE(game.has_value());
    EXPECT_EQ(game->kind, GameKind::UT2003);
    EXPECT_EQ(game->executable, "C:\\UT2003\\System\\ut2003.exe");
    EXPECT_EQ(game->localSystemFolder, QString());

    // A chosen native folder comes first, and is started with local paths.
    game = FindGame(home_.path() + "/native/System");
    ASSERT_TRUE(game.has_value());
    EXPECT_EQ(game->kind, GameKind::UT2004);
    EXPECT_TRUE(game->native);
    EXPECT_EQ(game->executable, home_.path() + "/native/System/ut2004-bin");
    EXPECT_EQ(game->localMapFolder, home_.path() + "/native/Maps");

    // A chosen folder without a game counts for nothing.
    game = FindGame(home_.path());
    ASSERT_TRUE(game.has_value());
    EXPECT_EQ(game->kind, GameKind::UT2003);

    WriteRegistry({{ut2004, "C:\\\\UT2004"}});
    game = FindGame(QString());
    ASSERT_TRUE(game.has_value());
    EXPECT_EQ(game->kind, GameKind::UT2004);
}

// The chosen folder in maplens.ini: written whole, katalog.ini left alone, a folder that no
// longer holds a game dropped and reported once.
TEST_F(GameFolderTest, TheChoiceIsKept) {
    const QString data = home_.path() + "/data";
    ASSERT_TRUE(QDir().mkpath(data));
    const QString steam = home_.path() + "/steamapps/common/Unreal Tournament 2004";
    WriteFile(steam + "/System/UT2004.exe", "MZ");
    WriteFile(data + "/katalog.ini", "C:\\Maps\r\n 3 \r\n");

    GameChoice choice(data);
    EXPECT_EQ(choice.Load(), QString());
    // A folder without a game is refused, and nothing is written.
    EXPECT_FALSE(choice.Choose(home_.path() + "/steamapps").isEmpty());
    EXPECT_FALSE(QFile::exists(data + "/maplens.ini"));
    // The root folder stands for the System folder it holds.
    EXPECT_EQ(choice.Choose(steam), QString());
    EXPECT_EQ(choice.ChosenFolder(), steam + "/System");
    EXPECT_EQ(choice.Describe(), "UT2004 \u2014 " + steam);
    QFile ini(data + "/maplens.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(ini.readAll(), "[Game]\r\nSystemFolder=" + (steam + "/System").toUtf8() + "\r\n");
    ini.close();
    QFile katalog(data + "/katalog.ini");
    ASSERT_TRUE(katalog.open(QIODevice::ReadOnly));
    EXPECT_EQ(katalog.readAll(), "C:\\Maps\r\n 3 \r\n");

    GameChoice next(data);
    EXPECT_EQ(next.Load(), QString());
    EXPECT_EQ(next.ChosenFolder(), steam + "/System");

    // The game went: reported once, then forgotten.
    ASSERT_TRUE(QFile::remove(steam + "/System/UT2004.exe"));
    GameChoice gone(data);
    EXPECT_TRUE(gone.Load().contains(QDir::toNativeSeparators(steam + "/System")));
    EXPECT_EQ(gone.ChosenFolder(), QString());
    GameChoice after(data);
    EXPECT_EQ(after.Load(), QString());
    EXPECT_EQ(LoadChosenGameFolder(data), QString());
}

// deps and gallery check against the game in use of the copy they belong to: the folder chosen in
// its window, else the installed game.
TEST_F(GameFolderTest, TheCommandLineToolUsesTheGameInUse) {
    const QString program = home_.path() + "/program";
    WriteFile(DriveC() + "/UT2004/System/UT2004.exe", "MZ");
    WriteFile(home_.path() + "/chosen/System/ut2003.exe", "MZ");
    WriteRegistry({{"Software\\\\Unreal Technology\\\\Installed Apps\\\\UT2004", "C:\\\\UT2004"}});
    ASSERT_TRUE(QDir().mkpath(program));
    EXPECT_EQ(GameInUseSystemFolder(program), DriveC() + "/UT2004/System");
    ASSERT_TRUE(SaveChosenGameFolder(program, home_.path() + "/chosen/System"));
    EXPECT_EQ(GameInUseSystemFolder(program), home_.path() + "/chosen/System");
}

TEST(ChoiceFileTest, ReadsTheKeyOfItsSection) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const struct {
        QByteArray text;
        QString folder;
    } rows[] = {
        {"[Game]\r\nSystemFolder=/g/System\r\n", "/g/System"},
        {"[game]\nsystemfolder = /g/System \n", "/g/System"},
        {"[Other]\nSystemFolder=/g/System\n", ""},  // another section's key
        {"SystemFolder=/g/System\n[Game]\n", ""},   // before any section
        {"[Game]\nFolder=/g/System\n", ""},
        {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        QFile file(data.path() + "/maplens.ini");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(row.text);
        file.close();
        EXPECT_EQ(LoadChosenGameFolder(data.path()), row.folder);
    }
}

}  // namespace
}  // namespace maplens
