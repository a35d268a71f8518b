// Names on Windows: the cache folder's files are found, listed, replaced and deleted without
// regard to letter case, and `katalog.ini` holds its texts in the ANSI code page.
#include <windows.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "cache/cache_folder.h"
#include "gtest/gtest.h"
#include "launch/settings_file.h"

namespace maplens {
namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(CacheNamesWindowsTest, FilesAreFoundInAnyCase) {
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    // The folder itself in other capitals than the program asks for.
    ASSERT_TRUE(QDir(program.path()).mkdir("MAPSDDS"));
    const CacheFolder cache(QDir(program.path()).filePath("MapsDDS"));
    ASSERT_TRUE(Write(QDir(cache.path()).filePath("DM-SUNSET.INF"), "Sunset\r\n"));
    ASSERT_TRUE(Write(QDir(cache.path()).filePath("dm-sunset_0.dds"), "DDS 0"));
    ASSERT_TRUE(Write(QDir(cache.path()).filePath("Dm-Sunset_1.DDS"), "DDS 1"));

    const QString summary = cache.FindExisting("DM-Sunset.inf");
    ASSERT_FALSE(summary.isEmpty());
    EXPECT_EQ(ReadAll(summary), "Sunset\r\n");
    EXPECT_EQ(cache.List("DM-Sunset_*.dds"), (QStringList{"dm-sunset_0.dds", "Dm-Sunset_1.DDS"}));

    // A write replaces the file of that name in whatever case it has; one file remains.
    const QByteArray replaced = "replaced";
    ASSERT_TRUE(cache.WriteWhole(
        "DM-Sunset_0.dds",
        std::span(reinterpret_cast<const std::uint8_t*>(replaced.data()), replaced.size())));
    EXPECT_EQ(cache.List("*_0.dds").size(), 1);
    EXPECT_EQ(ReadAll(cache.FindExisting("DM-SUNSET_0.DDS")), replaced);

    EXPECT_TRUE(cache.Remove("dm-SUNSET_1.dds"));
    EXPECT_EQ(cache.List("*.dds").size(), 1);
}

TEST(SettingsWindowsTest, TheFolderIsWrittenInTheAnsiCodePage) {
    if (GetACP() != 1252) {
        GTEST_SKIP() << "the ANSI code page here is " << GetACP() << ", not Windows-1252";
    }
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    Settings settings;
    settings.folder = QStringLiteral(u"C:\\Spiele\\M\u00fcller \u00c9t\u00e9 \u20ac \u00bd\\Maps");
    ASSERT_TRUE(SaveSettingsFile(program.path(), settings));

    const QByteArray bytes = ReadAll(SettingsPath(program.path()));
    // One byte per character: ü E9 ... as Windows-1252 has them (the euro sign is 0x80).
    const QByteArray folderLine = "C:\\Spiele\\M\xfcller \xc9t\xe9 \x80 \xbd\\Maps\r\n";
    EXPECT_TRUE(bytes.startsWith(folderLine)) << bytes.left(40).toHex(' ').toStdString();

    EXPECT_EQ(LoadSettingsFile(program.path()).folder, settings.folder);
}

TEST(SettingsWindowsTest, AFileWrittenElsewhereInWindows1252IsRead) {
    if (GetACP() != 1252) {
        GTEST_SKIP() << "the ANSI code page here is " << GetACP() << ", not Windows-1252";
    }
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    ASSERT_TRUE(Write(SettingsPath(program.path()),
                      "D:\\Gry\\Mapy \xe6\xf0\x9c\r\n 2 \r\n4\r\n0\r\n0\r\n0\r\n0\r\n"));
    EXPECT_EQ(LoadSettingsFile(program.path()).folder,
              QStringLiteral(u"D:\\Gry\\Mapy \u00e6\u00f0\u0153"));
}

}  // namespace
}  // namespace maplens
