// The Wine side of the game: reading the installation entry from a prefix's registry file, and
// the prefix's drive links in both directions.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>
#include <string>

#include "gtest/gtest.h"
#include "platform/wine_paths.h"
#include "platform/wine_registry.h"

// It stands outside the namespaces because googletest finds a PrintTo by the namespace of its
// argument, and QString is a global type. Without it a failed comparison would list the text
// character by character.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace maplens::platform {
namespace {

// The first line is what marks the file as a registry: the rows "no header" and "other header"
// below have a good key and value, yet give nothing.
constexpr char kHeader[] =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n";
// Four backslashes in the source are two in the file, and the file's own escaping makes these one
// separator in the key's name. The number after the bracket plays no part in the match: another
// row ends its key with 1 and is found too.
constexpr char kKey[] = "[Software\\\\Unreal Technology\\\\Installed Apps\\\\UT2003] 1797148303\n";
constexpr char kKey32[] =
    "[Software\\\\Wow6432Node\\\\Unreal Technology\\\\Installed Apps\\\\UT2003] 1797148315\n";

std::optional<std::u16string> GameFolder(const std::string& file) {
    return FindWineGameFolder(file);
}

// Since it returns a value, it can't use ASSERT_TRUE, which needs a void function. After a failed
// open the caller goes on with an empty string, so its own checks fail as well.
std::string ReadTestFile(const char* name) {
    QFile file(QStringLiteral(MAPLENS_TESTDATA_DIR "/wine/%1").arg(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().toStdString();
}

TEST(WineRegistryTest, TheRealFileOfA64BitPrefix) {
    const std::string file = ReadTestFile("system.reg");
    EXPECT_TRUE(IsWin64Registry(file));
    // The 32-bit installer's entry comes first; its folder has a character outside ASCII.
    EXPECT_EQ(GameFolder(file), u"D:\\Gry\\Turniej \u00dc\\System");
    // Asking for the plain key by its full name shows that the same file holds both entries, so
    // the folder found above was a choice between two.
    EXPECT_EQ(FindWineRegistryString(file, "Software\\Unreal Technology\\Installed Apps\\UT2003",
                                     "Folder"),
              u"C:\\UT2003\\System");
    EXPECT_EQ(FindWineRegistryString(file,
                                     "Software\\Microsoft\\WindowsRuntime\\ActivatableClassId\\"
                                     "Windows.System.UserProfile.GlobalizationPreferences",
                                     "DllPath"),
              u"C:\\windows\\system32\\windows.globalization.dll");
    // A number and a binary value are no strings.
    EXPECT_EQ(FindWineRegistryString(file, "Software\\Wine\\LicenseInformation",
                                     "Kernel-MUI-Number-Allowed"),
              std::nullopt);
    EXPECT_EQ(FindWineRegistryString(file, "Software\\Wow6432Node\\Policies", "SymbolicLinkValue"),
              std::nullopt);
}

// Beyond the plain case, the rows fix which key wins, how text is unescaped, which value types
// count as text (a plain string and str(2), but not str(7), dword or hex), and that a file cut off
// anywhere in the key or value gives nothing rather than a partial folder. The search for a value
// ends at the next key.
TEST(WineRegistryTest, GameFolderCases) {
    struct Row {
        const char* name;
        std::string file;
        // nullopt means that no usable entry was found; u"" is an entry whose text is empty. The
        // comparison keeps the two apart.
        std::optional<std::u16string> folder;
    };
    // The arch line decides whether the Wow6432Node key counts. In the win64 row it wins although
    // it comes second in the file; in the win32 row it is passed over although it comes first.
    const std::string win64 = std::string(kHeader) + "#arch=win64\n\n";
    const std::string win32 = std::string(kHeader) + "#arch=win32\n\n";
    // In the "escapes" row, \x takes at most four hex digits: \x00f3d is U+00F3 and then a plain
    // d, and \x0041B is A and then B. Fewer digits end at the first character that is not one, so
    // \x141 before a backslash is U+0141. \101 is octal, 65, again an A.
    const Row rows[] = {
        {"plain key",
         std::string(kHeader) + kKey + "#time=1\n\"Folder\"=\"C:\\\\UT2003\\\\System\"\n",
         u"C:\\UT2003\\System"},
        {"64-bit prefix, 32-bit key first",
         win64 + kKey + "\"Folder\"=\"C:\\\\A\\\\System\"\n\n" + kKey32 +
             "\"Folder\"=\"C:\\\\B\\\\System\"\n",
         u"C:\\B\\System"},
        {"64-bit prefix, only the plain key", win64 + kKey + "\"Folder\"=\"C:\\\\A\\\\System\"\n",
         u"C:\\A\\System"},
        {"32-bit prefix ignores a 32-bit view key",
         win32 + kKey32 + "\"Folder\"=\"C:\\\\B\\\\System\"\n\n" + kKey +
             "\"Folder\"=\"C:\\\\A\\\\System\"\n",
         u"C:\\A\\System"},
        {"names without regard to case",
         std::string(kHeader) +
             "[software\\\\UNREAL TECHNOLOGY\\\\installed apps\\\\ut2003] 1\n\"FOLDER\"=\"x\"\n",
         u"x"},
        {"escapes",
         std::string(kHeader) + kKey +
             "\"Folder\"=\"C:\\\\Gry \\\"Z\\\" \\x141\\x00f3d\\x17a\\\\\\x0041B\\t\\101\"\n",
         u"C:\\Gry \"Z\" \u0141\u00f3d\u017a\\AB\tA"},
        {"UTF-8 text as it stands", std::string(kHeader) + kKey + "\"Folder\"=\"C:\\\\\xc5\x81\"\n",
         u"C:\\\u0141"},
        {"expandable string", std::string(kHeader) + kKey + "\"Folder\"=str(2):\"C:\\\\UT\"\n",
         u"C:\\UT"},
        {"other values first",
         std::string(kHeader) + kKey +
             "@=\"default\"\n\"Version\"=dword:00000001\n"
             "\"Folder\"=\"C:\\\\UT\"\n",
         u"C:\\UT"},
        {"CR LF line ends", std::string(kHeader) + kKey + "\"Folder\"=\"C:\\\\UT\"\r\n", u"C:\\UT"},
        {"empty value", std::string(kHeader) + kKey + "\"Folder\"=\"\"\n", u""},
        {"missing key", std::string(kHeader) + "[Software\\\\Other] 1\n\"Folder\"=\"C:\\\\UT\"\n",
         std::nullopt},
        {"value in the next key",
         std::string(kHeader) + kKey +
             "\"Other\"=\"1\"\n\n[Software\\\\Next] 1\n"
             "\"Folder\"=\"C:\\\\UT\"\n",
         std::nullopt},
        {"missing value", std::string(kHeader) + kKey + "\"Folders\"=\"C:\\\\UT\"\n", std::nullopt},
        {"a number", std::string(kHeader) + kKey + "\"Folder\"=dword:00000010\n", std::nullopt},
        {"bytes", std::string(kHeader) + kKey + "\"Folder\"=hex:43,3a,00\n", std::nullopt},
        {"multi-string", std::string(kHeader) + kKey + "\"Folder\"=str(7):\"C:\\\\UT\"\n",
         std::nullopt},
        {"no header", std::string(kKey) + "\"Folder\"=\"C:\\\\UT\"\n", std::nullopt},
        {"other header", std::string("REGEDIT4\n") + kKey + "\"Folder\"=\"C:\\\\UT\"\n",
         std::nullopt},
        {"unterminated text", std::string(kHeader) + kKey + "\"Folder\"=\"C:\\\\UT\n",
         std::nullopt},
        {"escape at the end", std::string(kHeader) + kKey + "\"Folder\"=\"C:\\", std::nullopt},
        {"unterminated key",
         std::string(kHeader) +
             "[Software\\\\Unreal Technology\\\\Installed Apps\\\\UT2003\n\"Folder\"=\"x\"\n",
         std::nullopt},
        {"file cut in the value", std::string(kHeader) + kKey + "\"Folder\"=\"C:\\\\U",
         std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GameFolder(row.file), row.folder);
    }
}

// Drive links

class WinePathsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        prefix_ = folder_.path() + "/prefix";
        ASSERT_TRUE(QDir().mkpath(prefix_ + "/dosdevices"));
        ASSERT_TRUE(QDir().mkpath(prefix_ + "/drive_c/UT2003/Maps"));
        ASSERT_TRUE(QDir().mkpath(folder_.path() + "/cd"));
        // A relative link counts from the folder it lies in, here dosdevices, so it leads to the
        // prefix's own drive_c.
        ASSERT_TRUE(QFile::link("../drive_c", prefix_ + "/dosdevices/c:"));
        // With the root as a drive, every absolute path has at least one Windows form.
        ASSERT_TRUE(QFile::link("/", prefix_ + "/dosdevices/z:"));
        ASSERT_TRUE(QFile::link(folder_.path() + "/cd", prefix_ + "/dosdevices/d:"));
        // Its name differs from the d: link by one colon only; D:\Maps must still lead to the cd
        // folder. The device need not exist for the link to be made.
        ASSERT_TRUE(QFile::link("/dev/sr0", prefix_ + "/dosdevices/d::"));  // a raw device
    }
    // Each test gets a fixture of its own, so a test may delete a link without harm to the others.
    QTemporaryDir folder_;
    QString prefix_;
};

// The translation doesn't ask whether the result exists: System is not made here and still gets
// its path. Doubled and trailing separators are dropped, and an empty result means that there is
// no local form.
TEST_F(WinePathsTest, WindowsPathsToLocalPaths) {
    struct Row {
        const char* windows;
        QString local;
    };
    const Row rows[] = {
        {"C:\\UT2003\\Maps", prefix_ + "/drive_c/UT2003/Maps"},
        {"c:\\UT2003\\MAPS", prefix_ + "/drive_c/UT2003/MAPS"},  // letters kept as written
        {"C:\\UT2003\\System\\", prefix_ + "/drive_c/UT2003/System"},
        {"C:\\", prefix_ + "/drive_c"},
        {"C:", prefix_ + "/drive_c"},
        {"C:/UT2003//Maps", prefix_ + "/drive_c/UT2003/Maps"},
        {"Z:\\home\\player\\Maps", "/home/player/Maps"},
        {"Z:\\", "/"},
        {"D:\\Maps", folder_.path() + "/cd/Maps"},  // an absolute link
        {"E:\\Maps", ""},                           // no such drive
        {"\\UT2003\\Maps", ""},                     // no drive letter
        {"UT2003", ""},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.windows);
        EXPECT_EQ(WineToLocalPath(prefix_, QString::fromLatin1(row.windows)), row.local);
    }
}

// A path in drive_c lies below both c: and the root's z:, and the closer drive must win. Only a
// bare drive keeps its final backslash.
TEST_F(WinePathsTest, LocalPathsToWindowsPaths) {
    struct Row {
        QString local;
        const char* windows;
    };
    const Row rows[] = {
        {prefix_ + "/drive_c/UT2003/Maps/DM-Example.ut2", "C:\\UT2003\\Maps\\DM-Example.ut2"},
        {prefix_ + "/drive_c/UT2003/Maps/", "C:\\UT2003\\Maps"},
        {prefix_ + "/drive_c", "C:\\"},
        {prefix_ + "/drive_cx/a", "Z:\\"},  // not below drive_c: the root's drive
        {folder_.path() + "/cd/x.ut2", "D:\\x.ut2"},
        {"/home/player/DM-A;$'\".ut2", "Z:\\home\\player\\DM-A;$'\".ut2"},
        {"/", "Z:\\"},
        {"relative/path", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.local.toStdString());
        QString expected = QString::fromLatin1(row.windows);
        // The temporary folder's name is known only at run time, so the table can't hold this
        // row's full answer. For a prefix /tmp/a/prefix it is Z:\tmp\a\prefix\drive_cx\a.
        // Comparing bare text beginnings would wrongly give C: here.
        if (row.local.startsWith(prefix_ + "/drive_cx"))
            expected = "Z:" + QString(row.local).replace('/', '\\');
        EXPECT_EQ(LocalToWinePath(prefix_, row.local), expected);
    }
    // Without a root link, a path outside every drive has no Windows form.
    QFile::remove(prefix_ + "/dosdevices/z:");
    EXPECT_EQ(LocalToWinePath(prefix_, "/home/player/x.ut2"), "");
    EXPECT_EQ(LocalToWinePath(folder_.path() + "/no-prefix", prefix_ + "/drive_c"), "");
}

TEST_F(WinePathsTest, FilesAreFoundWithoutRegardToCase) {
    ASSERT_TRUE(QDir().mkpath(prefix_ + "/drive_c/UT2003/System"));
    QFile exe(prefix_ + "/drive_c/UT2003/System/UT2003.exe");
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.close();
    // Folders and file name alike are matched, and the answer has the spelling on the disk.
    EXPECT_EQ(FindCaseInsensitively(prefix_ + "/drive_c/ut2003/system/ut2003.exe"),
              prefix_ + "/drive_c/UT2003/System/UT2003.exe");
    EXPECT_EQ(FindCaseInsensitively(prefix_ + "/drive_c/UT2003/System/UT2003.exe"),
              prefix_ + "/drive_c/UT2003/System/UT2003.exe");
    // When the last part is not found, the path comes back just as asked, without correcting the
    // folders that do match.
    const QString missing = prefix_ + "/drive_c/ut2003/system/other.exe";
    EXPECT_EQ(FindCaseInsensitively(missing), missing);
}

TEST(WinePrefixTest, VariableOrHomeFolder) {
    // The environment belongs to the whole test process, so the value is put back at the end. The
    // checks are EXPECT_EQ because a failed ASSERT_EQ would return before that.
    const QByteArray saved = qgetenv("WINEPREFIX");
    qputenv("WINEPREFIX", "/opt/games/prefix");
    EXPECT_EQ(WinePrefix(), "/opt/games/prefix");
    qunsetenv("WINEPREFIX");
    EXPECT_EQ(WinePrefix(), QDir::homePath() + "/.wine");
    // A variable that is set but empty counts as not set.
    qputenv("WINEPREFIX", "");
    EXPECT_EQ(WinePrefix(), QDir::homePath() + "/.wine");
    // A null array means that the variable was not set; an empty one that is not null is restored
    // as empty.
    if (saved.isNull())
        qunsetenv("WINEPREFIX");
    else
        qputenv("WINEPREFIX", saved);
}

}  // namespace
}  // namespace maplens::platform
