// The settings file: its exact bytes, the reading of every line with its bounds, and the round
// trip through a program folder.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>

#include "gtest/gtest.h"
#include "launch/settings_file.h"
#include "launch/settings_format.h"

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace maplens {

// The values, readable in failure messages.
void PrintTo(const Settings& settings, std::ostream* out) {
    *out << '{' << settings.folder.toStdString() << ", skill " << settings.botSkill << ", bots "
         << settings.numberOfBots.toStdString() << ", lives " << settings.maxLives.toStdString()
         << ", time " << settings.timeLimit.toStdString() << ", score "
         << settings.scoreLimit.toStdString() << ", friendly fire "
         << settings.friendlyFire.toStdString() << ", boxes";
    for (bool checked : settings.checks) *out << ' ' << checked;
    *out << '}';
}

namespace {

// A file whose line `index` (0-based) is `line` and whose other lines are empty.
std::string FileWithLine(int index, const std::string& line) {
    std::string file;
    for (int i = 0; i < kSettingsLines; ++i) file += (i == index ? line : "") + "\r\n";
    return file;
}

TEST(SettingsFormatTest, WritesTwelveLinesEndedByCrLf) {
    SettingsRecord record;
    record.folder = "C:\\Games\\UT2003\\Maps";
    record.botSkill = 3;
    record.numberOfBots = "7";
    record.maxLives = "0";
    record.timeLimit = "20";
    record.scoreLimit = "25";
    record.friendlyFire = "0";
    record.checks = {true, false, true, false, true};
    EXPECT_EQ(FormatSettings(record),
              "C:\\Games\\UT2003\\Maps\r\n 3 \r\n7\r\n0\r\n20\r\n25\r\n0\r\n"
              " 1 \r\n 0 \r\n 1 \r\n 0 \r\n 1 \r\n");

    // No skill selected, texts as typed.
    record.botSkill = -1;
    record.numberOfBots = "ab";
    record.timeLimit = " 12";
    const std::string file = FormatSettings(record);
    EXPECT_NE(file.find("\r\n-1 \r\nab\r\n0\r\n 12\r\n"), std::string::npos);
}

TEST(SettingsFormatTest, IntegerForm) {
    EXPECT_EQ(IntegerForm(0), " 0 ");
    EXPECT_EQ(IntegerForm(7), " 7 ");
    EXPECT_EQ(IntegerForm(-1), "-1 ");
    EXPECT_EQ(IntegerForm(-2147483647 - 1), "-2147483648 ");
}

TEST(SettingsFormatTest, LinesEndAtCrLfCrOrLf) {
    const auto lines = SplitSettingsLines("a\r\nb\rc\nd\r\r\ne\n\nf\n\rg");
    const std::string expected[] = {"a", "b", "c", "d", "",
                                    "e", "",  "f", "",  "g"};  // the last line without its end
    for (int i = 0; i < 10; ++i) EXPECT_EQ(lines[i], expected[i]) << i;
    for (int i = 10; i < kSettingsLines; ++i) EXPECT_EQ(lines[i], "");
    // Extra lines after the twelfth are not read.
    std::string many;
    for (int i = 0; i < 20; ++i) many += std::to_string(i) + "\r\n";
    EXPECT_EQ(SplitSettingsLines(many)[11], "11");
}

TEST(SettingsFormatTest, EachLineIsReadWithinItsBounds) {
    struct Row {
        int line;  // 0-based
        const char* text;
        const char* field;  // the field's text, or the skill index, or the box "0"/"1"
    };
    const Row rows[] = {
        {1, " 3 ", "3"},
        {1, "-1 ", "0"},  // no skill was selected: Novice
        {1, "7", "7"},
        {1, "7.4", "0"},  // above 7 before rounding
        {1, "6.6", "7"},
        {1, "6.5", "6"},  // halves to even
        {1, "2.5", "2"},
        {1, "3.5", "4"},
        {1, "8", "0"},
        {1, "1e999", "0"},
        {2, "49", "49"},
        {2, "50", "0"},
        {2, "49.5", "0"},
        {2, "-0.1", "0"},
        {2, "abc", "0"},
        {2, "12 ", "12"},
        {2, "&H1F", "31"},
        {3, "9999", "9999"},  // shown whole although three characters can be typed
        {3, "10000", "0"},
        {3, "007", "7"},
        {3, " 12 ", "12"},
        {3, "2.50", "2.5"},
        {3, "1e999", "0"},  // out of range
        {3, "-0", "0"},
        {4, "20", "20"},
        {5, "9999.5", "0"},
        {6, "0.25", "0.25"},
        {7, " 1 ", "1"},
        {7, "2", "0"},
        {7, "0.7", "1"},  // rounded to 1
        {7, "0.5", "0"},  // halves to even
        {7, "1.5", "0"},  // above 1 before rounding
        {7, "-1", "0"},
        {11, "1", "1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.line + 1) + ": " + row.text);
        const SettingsRecord record = ParseSettings(FileWithLine(row.line, row.text));
        std::string field;
        switch (row.line) {
            case 1:
                field = std::to_string(record.botSkill);
                break;
            case 2:
                field = record.numberOfBots;
                break;
            case 3:
                field = record.maxLives;
                break;
            case 4:
                field = record.timeLimit;
                break;
            case 5:
                field = record.scoreLimit;
                break;
            case 6:
                field = record.friendlyFire;
                break;
            default:
                field = record.checks[row.line - 7] ? "1" : "0";
        }
        EXPECT_EQ(field, row.field);
    }
}

TEST(SettingsFormatTest, MissingLinesReadAsEmpty) {
    for (const char* file : {"", "D:\\Maps", "D:\\Maps\r\n 5 \r\n"}) {
        SCOPED_TRACE(file);
        SettingsRecord expected;
        const std::string text = file;
        expected.folder = text.substr(0, text.find('\r'));
        if (text.find(" 5 ") != std::string::npos) expected.botSkill = 5;
        EXPECT_EQ(ParseSettings(file), expected);
    }
}

TEST(SettingsFormatTest, WrittenValuesReadBack) {
    SettingsRecord record;
    record.folder = "/home/player/Maps";
    record.botSkill = 7;
    record.numberOfBots = "49";
    record.maxLives = "3";
    record.timeLimit = "999";
    record.scoreLimit = "9999";
    record.friendlyFire = "0.5";
    record.checks = {false, true, false, true, true};
    EXPECT_EQ(ParseSettings(FormatSettings(record)), record);

    // A text that starts with no number comes back as 0.
    record.numberOfBots = "x1";
    record.timeLimit = "";
    SettingsRecord read = ParseSettings(FormatSettings(record));
    EXPECT_EQ(read.numberOfBots, "0");
    EXPECT_EQ(read.timeLimit, "0");
}

// The file in a program folder

class SettingsFileTest : public ::testing::Test {
  protected:
    QString Folder() const { return folder_.path(); }
    void WriteFile(const QByteArray& bytes) const {
        QFile file(SettingsPath(Folder()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray ReadFile() const {
        QFile file(SettingsPath(Folder()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir folder_;
};

TEST_F(SettingsFileTest, MissingFileOrEmptyFolderLineGiveTheProgramFolder) {
    Settings expected;
    expected.folder = Folder();
    EXPECT_EQ(LoadSettingsFile(Folder()), expected);

    WriteFile("\r\n 2 \r\n");
    expected.botSkill = 2;
    EXPECT_EQ(LoadSettingsFile(Folder()), expected);
}

TEST_F(SettingsFileTest, RoundTripKeepsAnyFolderName) {
    Settings settings;
    // Any name the system's encoding can hold: UTF-8 holds every one, an ANSI code page its own.
    settings.folder = QStringLiteral("/home/gracz/Mapy \u0141\u00f3d\u017a ;$'\"");
    if (QString::fromLocal8Bit(settings.folder.toLocal8Bit()) != settings.folder)
        settings.folder = QStringLiteral("C:/Gry/Mapy \u00e9t\u00e9 ;$'\"");
    settings.botSkill = 4;
    settings.numberOfBots = QStringLiteral("12");
    settings.maxLives = QStringLiteral("3");
    settings.timeLimit = QStringLiteral("20");
    settings.scoreLimit = QStringLiteral("9999");
    settings.friendlyFire = QStringLiteral("1");
    settings.checks = {true, true, false, false, true};
    ASSERT_TRUE(SaveSettingsFile(Folder(), settings));
    EXPECT_EQ(LoadSettingsFile(Folder()), settings);
    // In the locale's encoding (UTF-8 here), ended by CR LF.
    EXPECT_TRUE(ReadFile().startsWith(settings.folder.toLocal8Bit() + "\r\n 4 \r\n12\r\n"));
    EXPECT_TRUE(ReadFile().endsWith(" 1 \r\n 1 \r\n 0 \r\n 0 \r\n 1 \r\n"));
}

TEST_F(SettingsFileTest, AFolderThatCannotBeWrittenLeavesNothingBehind) {
    // A program folder that is a file: nothing can be created in it.
    const QString notAFolder = QDir(Folder()).filePath(QStringLiteral("plain"));
    QFile plain(notAFolder);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(SaveSettingsFile(notAFolder, Settings{}));
    EXPECT_FALSE(SaveSettingsFile(QDir(Folder()).filePath(QStringLiteral("gone")), Settings{}));

    // A settings file that is a folder is left alone, and no temporary file stays.
    ASSERT_TRUE(QDir(Folder()).mkdir(QString::fromLatin1(kSettingsFileName)));
    EXPECT_FALSE(SaveSettingsFile(Folder(), Settings{}));
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"plain"});
}

// A file saved by an editor that ends lines with LF alone, or with CR alone, keeps its values.
TEST_F(SettingsFileTest, FileWithOtherLineEndsReadsItsValues) {
    Settings expected;
    expected.folder = QStringLiteral("/games/ut2003/Maps");
    expected.botSkill = 5;
    expected.numberOfBots = QStringLiteral("8");
    expected.maxLives = QStringLiteral("3");
    expected.timeLimit = QStringLiteral("20");
    expected.scoreLimit = QStringLiteral("25");
    expected.friendlyFire = QStringLiteral("1");
    expected.checks = {true, false, true, true, false};
    const QByteArray crLf =
        "/games/ut2003/Maps\r\n 5 \r\n8\r\n3\r\n20\r\n25\r\n1\r\n 1 \r\n 0 \r\n 1 \r\n 1 \r\n 0 "
        "\r\n";
    for (const char* lineEnd : {"\n", "\r"}) {
        SCOPED_TRACE(lineEnd[0] == '\n' ? "LF" : "CR");
        WriteFile(QByteArray(crLf).replace("\r\n", lineEnd));
        EXPECT_EQ(LoadSettingsFile(Folder()), expected);
    }
}

// A settings file the user made read-only pins the options: saving leaves it as it was.
TEST_F(SettingsFileTest, ReadOnlyFileStaysAsItWas) {
    const QByteArray pinned = "/pinned\r\n 3 \r\n";
    WriteFile(pinned);
    QFile file(SettingsPath(Folder()));
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    ASSERT_TRUE(file.setPermissions(readOnly));
    Settings settings;
    settings.folder = QStringLiteral("/elsewhere");
    EXPECT_FALSE(SaveSettingsFile(Folder(), settings));
    EXPECT_EQ(ReadFile(), pinned);
    EXPECT_FALSE(file.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QString::fromLatin1(kSettingsFileName)});
    // Writable again, it is saved.
    ASSERT_TRUE(file.setPermissions(readOnly | QFile::WriteOwner));
    EXPECT_TRUE(SaveSettingsFile(Folder(), settings));
    EXPECT_EQ(LoadSettingsFile(Folder()).folder, settings.folder);
}

TEST_F(SettingsFileTest, RewritingReplacesTheWholeFile) {
    WriteFile(QByteArray(5000, 'x'));
    Settings settings;
    settings.folder = Folder();
    ASSERT_TRUE(SaveSettingsFile(Folder(), settings));
    EXPECT_EQ(ReadFile(), (Folder() + "\r\n 0 \r\n0\r\n0\r\n0\r\n0\r\n0\r\n"
                                      " 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n")
                              .toLocal8Bit());
}

}  // namespace
}  // namespace maplens
