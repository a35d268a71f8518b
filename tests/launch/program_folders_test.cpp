// Where the program keeps its files and where its map list starts: beside a program run from its
// build folder, in the user's data folder for an installed one, never inside an installation;
// and the system's answers that the choice is made from, down to a Wine prefix that knows the
// game.
#include "launch/program_folders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>

#include "gtest/gtest.h"
#include "platform/user_folders.h"

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace maplens {
namespace {

// What the system answers, one field a question.
struct Answers {
    // An empty string stands for no answer. The rows name just the fields that matter to them, and
    // the others keep this default.
    const char* program = "";
    // Empty for a program that is not installed.
    const char* prefix = "";
    const char* home = "";
    const char* dataHome = "";
    const char* gameMaps = "";
};

// Hands out the canned answers unchanged, so a row's outcome depends on ChooseProgramFolders
// alone.
class FakeSystem : public FolderSystem {
  public:
    explicit FakeSystem(const Answers& answers) : answers_(answers) {}

    QString ProgramFolder() const override { return answers_.program; }
    QString InstallPrefix() const override { return answers_.prefix; }
    QString SampleMapsFolder() const override {
        // Follows from the prefix: "/usr" gives "/usr/share/maplens/maps". Without a prefix the
        // path would be meaningless, and the rows without one expect the program's own folder as
        // start instead.
        return QString(answers_.prefix) + "/share/maplens/maps";
    }
    QString HomeFolder() const override { return answers_.home; }
    QString UserDataHome() const override { return answers_.dataHome; }
    QString GameMapFolder() const override { return answers_.gameMaps; }

  private:
    Answers answers_;
};

TEST(ProgramFoldersTest, Choices) {
    struct Row {
        const char* why;
        Answers system;
        const char* data;  // empty: refused
        // Empty as well in a refused row.
        const char* start;
    };
    // The refusals turn on where the data folder lies. Inside the prefix it is refused, unless the
    // prefix itself lies in the user's home, as /home/ann/.local does. A home of "/" would make
    // that exception fit /usr too, so it must not count as a home. The comparison has to stop at a
    // path separator: "/usrdata" begins with the letters of "/usr" but is outside it.
    const Row rows[] = {
        {"a build folder keeps everything beside the program",
         {.program = "/home/ann/maplens/build/src/app",
          .home = "/home/ann",
          .dataHome = "/home/ann/.local/share"},
         "/home/ann/maplens/build/src/app",
         "/home/ann/maplens/build/src/app"},
        {"so does a copy elsewhere, whatever the game",
         {.program = "/srv/tools/", .home = "/home/ann", .gameMaps = "/games/UT2003/Maps"},
         "/srv/tools",
         "/srv/tools"},
        {"installed: the user's data folder and the sample maps",
         {.program = "/usr/bin",
          .prefix = "/usr",
          .home = "/home/ann",
          .dataHome = "/home/ann/.local/share"},
         "/home/ann/.local/share/maplens",
         "/usr/share/maplens/maps"},
        {"installed, with the game known to Wine: its map folder",
         {.program = "/usr/bin",
          .prefix = "/usr",
          .home = "/home/ann",
          .dataHome = "/home/ann/.local/share",
          .gameMaps = "/home/ann/.wine/drive_c/UT2003/Maps"},
         "/home/ann/.local/share/maplens",
         "/home/ann/.wine/drive_c/UT2003/Maps"},
        {"XDG_DATA_HOME elsewhere",
         {.program = "/opt/maplens/bin",
          .prefix = "/opt/maplens",
          .home = "/home/ann",
          .dataHome = "/data/ann"},
         "/data/ann/maplens",
         "/opt/maplens/share/maplens/maps"},
        {"root has its own home, outside the installation",
         {.program = "/usr/bin",
          .prefix = "/usr",
          .home = "/root",
          .dataHome = "/root/.local/share"},
         "/root/.local/share/maplens",
         "/usr/share/maplens/maps"},
        {"installed into the user's own ~/.local, which is also where the data go",
         {.program = "/home/ann/.local/bin",
          .prefix = "/home/ann/.local",
          .home = "/home/ann",
          .dataHome = "/home/ann/.local/share"},
         "/home/ann/.local/share/maplens",
         "/home/ann/.local/share/maplens/maps"},
        {"a folder whose name only starts like the prefix's is outside it",
         {.program = "/usr/bin", .prefix = "/usr", .home = "/home/ann", .dataHome = "/usrdata"},
         "/usrdata/maplens",
         "/usr/share/maplens/maps"},
        {"XDG_DATA_HOME inside a system installation is refused",
         {.program = "/usr/bin", .prefix = "/usr", .home = "/root", .dataHome = "/usr/share"},
         "",
         ""},
        {"so is the installation's own folder",
         {.program = "/opt/maplens/bin",
          .prefix = "/opt/maplens",
          .home = "/home/ann",
          .dataHome = "/opt/maplens"},
         "",
         ""},
        {"a home of / holds every installation, and counts as none",
         {.program = "/usr/bin", .prefix = "/usr", .home = "/", .dataHome = "/usr/local/share"},
         "",
         ""},
        {"no home and no XDG_DATA_HOME", {.program = "/usr/bin", .prefix = "/usr"}, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const ProgramFolders folders = ChooseProgramFolders(FakeSystem(row.system));
        EXPECT_EQ(folders.data, row.data);
        EXPECT_EQ(folders.start, row.start);
        // The error must be empty exactly when a data folder is expected: "/srv/tools" calls for
        // no error, "" calls for one. A failure prints the error text.
        EXPECT_EQ(folders.error.isEmpty(), *row.data != '\0') << folders.error.toStdString();
    }
}

// Sets an environment variable for the life of the object, or unsets it (a null value).
class ScopedVariable {
  public:
    // The old state is read in the initialisers, before the body changes the variable. The value
    // is used only here, so a caller may pass a pointer into a temporary byte array.
    ScopedVariable(const char* name, const char* value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), saved_(qgetenv(name)) {
        if (value == nullptr) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    ~ScopedVariable() {
        // A variable that was set but empty is put back as empty, not removed; the saved bytes
        // alone would not tell the two cases apart clearly.
        if (had_) {
            qputenv(name_, saved_);
        } else {
            qunsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    bool had_;
    QByteArray saved_;
};

TEST(UserFoldersTest, DataHomeByTheXdgRules) {
    struct Row {
        const char* xdgDataHome;  // null: not set
        const char* home;
        const char* dataHome;
    };
    // An absolute XDG_DATA_HOME wins, even with an empty HOME, and loses its trailing slash.
    // Unset, empty or relative, it gives way to .local/share under HOME.
    const Row rows[] = {
        {nullptr, "/home/ann", "/home/ann/.local/share"},
        {"", "/home/ann", "/home/ann/.local/share"},
        {"/data/ann/", "/home/ann", "/data/ann"},
        {"relative/share", "/home/ann", "/home/ann/.local/share"},  // to be ignored
        {"/data/ann", "", "/data/ann"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.xdgDataHome == nullptr ? "unset" : row.xdgDataHome);
        // Both objects end with each turn of the loop, so no row sees the variables of the one
        // before.
        const ScopedVariable data("XDG_DATA_HOME", row.xdgDataHome);
        const ScopedVariable home("HOME", row.home);
        EXPECT_EQ(platform::UserDataHome(), row.dataHome);
    }
}

TEST(UserFoldersTest, AnInstallationIsABinFolderBesideTheSharedFiles) {
    QTemporaryDir folder;
    // The temporary folder may itself be reached through a link. The resolved path is used because
    // InstallPrefixOf answers with links resolved.
    const QString prefix = QDir(folder.path()).canonicalPath() + "/prefix";
    ASSERT_TRUE(QDir().mkpath(prefix + "/bin"));
    ASSERT_TRUE(QDir().mkpath(folder.path() + "/build/src/app"));
    ASSERT_TRUE(QDir().mkpath(folder.path() + "/copy/bin"));

    // Until the sample maps are there, the bin folder is any folder: ~/.local/bin beside a
    // user's data folder ~/.local/share/maplens, for one.
    ASSERT_TRUE(QDir().mkpath(prefix + "/share/maplens/MapsDDS"));
    EXPECT_EQ(platform::InstallPrefixOf(prefix + "/bin"), "");
    // Creating this one folder turns the same bin folder into an installation, as the repeated
    // query below shows.
    ASSERT_TRUE(QDir().mkpath(platform::InstalledSampleMaps(prefix)));
    EXPECT_EQ(platform::InstalledSampleMaps(prefix), prefix + "/share/maplens/maps");

    EXPECT_EQ(platform::InstallPrefixOf(prefix + "/bin"), prefix);
    EXPECT_EQ(platform::InstallPrefixOf(prefix + "/bin/"), prefix);
    EXPECT_EQ(platform::InstallPrefixOf(prefix + "/share/../bin"), prefix);
    // Three folders that are no installation: one not named bin, a bin without sample maps beside
    // it, and one that does not exist.
    EXPECT_EQ(platform::InstallPrefixOf(folder.path() + "/build/src/app"), "");
    EXPECT_EQ(platform::InstallPrefixOf(folder.path() + "/copy/bin"), "");
    EXPECT_EQ(platform::InstallPrefixOf(folder.path() + "/missing/bin"), "");

    // A link to the program's folder is the folder it names.
    ASSERT_TRUE(QFile::link(prefix + "/bin", folder.path() + "/linked"));
    EXPECT_EQ(platform::InstallPrefixOf(folder.path() + "/linked"), prefix);
}

// A Wine prefix whose registry holds the game's entry, with the map folder in other capitals.
class GameMapFolderTest : public ::testing::Test {
  protected:
    // Makes the System folder but no Maps folder, so that each test decides whether the latter
    // exists. The link for drive C is relative to dosdevices, as its "../" shows.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        wine_ = QDir(folder_.path()).canonicalPath() + "/wine";
        ASSERT_TRUE(QDir().mkpath(wine_ + "/dosdevices"));
        ASSERT_TRUE(QDir().mkpath(wine_ + "/drive_c/UT2003/System"));
        ASSERT_TRUE(QFile::link("../drive_c", wine_ + "/dosdevices/c:"));
    }

    // The value must come already escaped as in the registry file, with each backslash doubled;
    // the C++ literal doubles them again. Opening for writing empties the file, so a second call
    // replaces the entry.
    void WriteRegistry(const QByteArray& folderValue) {
        QFile file(wine_ + "/system.reg");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "WINE REGISTRY Version 2\n"
            ";; All keys relative to REGISTRY\\\\Machine\n\n"
            "[Software\\\\Unreal Technology\\\\Installed Apps\\\\UT2003] 1797148303\n"
            "\"Folder\"=\"" +
            folderValue + "\"\n");
    }

    QTemporaryDir folder_;
    QString wine_;
};

TEST_F(GameMapFolderTest, TheGamesMapFolderWhenItExists) {
    WriteRegistry("C:\\\\UT2003\\\\System");
    const ScopedVariable prefix("WINEPREFIX", wine_.toUtf8().constData());
    const SystemFolders system("/usr/bin");

    // The entry is there, the folder not yet.
    EXPECT_EQ(system.GameMapFolder(), "");
    ASSERT_TRUE(QDir().mkpath(wine_ + "/drive_c/UT2003/Maps"));
    // The same object answers differently once the folder exists, so the first answer must not be
    // remembered. C:\UT2003\System leads to the Maps folder beside System, given through drive_c
    // and not through the dosdevices link.
    EXPECT_EQ(system.GameMapFolder(), wine_ + "/drive_c/UT2003/Maps");
}

TEST_F(GameMapFolderTest, NoEntryNoFolder) {
    // The Maps folder exists here, so the empty answers below come from the registry alone.
    ASSERT_TRUE(QDir().mkpath(wine_ + "/drive_c/UT2003/Maps"));
    const ScopedVariable prefix("WINEPREFIX", wine_.toUtf8().constData());
    const SystemFolders system("/usr/bin");
    EXPECT_EQ(system.GameMapFolder(), "");  // no registry file
    WriteRegistry("C:");                    // too short to end in a System folder
    EXPECT_EQ(system.GameMapFolder(), "");
    WriteRegistry("Q:\\\\UT2003\\\\System");  // a drive the prefix has no link for
    EXPECT_EQ(system.GameMapFolder(), "");
}

TEST(SystemFoldersTest, AProgramOutsideAnInstallationIsNotInstalled) {
    QTemporaryDir folder;
    const SystemFolders system(folder.path());
    EXPECT_EQ(system.InstallPrefix(), "");
    const ProgramFolders folders = ChooseProgramFolders(system);
    EXPECT_EQ(folders.data, folder.path());
    EXPECT_EQ(folders.start, folder.path());
}

// Resolving a path that does not fully exist yields nothing in Qt, so the existing part has to be
// resolved first and the rest appended: link/.local becomes home/.local, then share is added.
// Unresolved links could hide that a data folder lies inside an installation.
TEST(SystemFoldersTest, LinksInTheDataFolderAreResolvedAsFarAsItExists) {
    QTemporaryDir folder;
    const QString real = QDir(folder.path()).canonicalPath();
    ASSERT_TRUE(QDir().mkpath(real + "/home/.local"));
    ASSERT_TRUE(QFile::link(real + "/home", real + "/link"));
    const ScopedVariable home("HOME", (real + "/link").toUtf8().constData());
    // Unset, so that the data folder is derived from HOME and passes through the link.
    const ScopedVariable data("XDG_DATA_HOME", nullptr);
    const SystemFolders system("/usr/bin");
    EXPECT_EQ(system.HomeFolder(), real + "/home");
    // .local exists, share not yet.
    EXPECT_EQ(system.UserDataHome(), real + "/home/.local/share");
}

}  // namespace
}  // namespace maplens
