/*
 * Checks how the names and search patterns of a map's cache files are derived from its package
 * name, and that patterns and names agree. The first two tests compare strings, and the second
 * also runs each pattern against the name built from the same map. The last one creates files in a
 * temporary folder and lists them through CacheFolder, so the patterns meet real directory
 * contents.
 */
#include "cache/cache_names.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "cache/cache_folder.h"

namespace maplens {
namespace {

TEST(CacheNamesTest, NamesOfAMapsEntry) {
    struct Case {
        QString actual;
        const char* expected;
    };
    // DM-Foo.ut2 gives DM-Foo, and it is this stem, not the package's file name, that the other
    // name functions take.
    const QString map = MapName(QStringLiteral("DM-Foo.ut2"));
    const Case cases[] = {
        {map, "DM-Foo"},
        {MapName(QStringLiteral("CTF-Bar.UT2")), "CTF-Bar"},
        {MapName(QStringLiteral("abc")), ""},  // shorter than an extension
        {SummaryFileName(map), "DM-Foo.inf"},
        {ScreenshotFileName(map, 0), "DM-Foo_0.dds"},
        {ScreenshotFileName(map, 12), "DM-Foo_12.dds"},  // no leading zeros, no blanks
        {RawDumpFileName(map, 3), "DM-Foo_3.upt"},
        {PaintedBitmapFileName(map, 3), "DM-Foo_3.bmp"},
        {ScreenshotSetPattern(map), "DM-Foo_?.dds"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, QString::fromLatin1(c.expected));
    }
}

TEST(CacheNamesTest, PatternsOfMapNamesWithPatternCharacters) {
    struct Case {
        const char* map;
        const char* escaped;
    };
    const Case cases[] = {
        {"DM-Foo", "DM-Foo"}, {"DM-*", "DM-\\*"},   {"DM-?x?", "DM-\\?x\\?"},
        {"a\\b", "a\\\\b"},   {"DM-[1]", "DM-[1]"},  // brackets are no pattern characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        const QString map = QString::fromLatin1(c.map);
        EXPECT_EQ(EscapePattern(map), QString::fromLatin1(c.escaped));
        EXPECT_EQ(SummaryFilePattern(map), QString::fromLatin1(c.escaped) + ".inf");
        EXPECT_EQ(ScreenshotSetPattern(map), QString::fromLatin1(c.escaped) + "_?.dds");
        // A map called DM-* has the file DM-*.inf and the pattern DM-\*.inf. Escaping and matching
        // must treat the backslash alike, or the map's own pattern would miss its files.
        EXPECT_TRUE(MatchesPattern(SummaryFilePattern(map), SummaryFileName(map)));
        EXPECT_TRUE(MatchesPattern(ScreenshotSetPattern(map), ScreenshotFileName(map, 7)));
    }
}

TEST(CacheNamesTest, ScreenshotSetHoldsTheFirstTenInAnyCase) {
    QTemporaryDir dir;
    const QString map = QStringLiteral("DM-Foo");
    for (const QString& name :
         {ScreenshotFileName(map, 0), QStringLiteral("DM-FOO_1.DDS"), ScreenshotFileName(map, 9),
          ScreenshotFileName(map, 10), SummaryFileName(map), ScreenshotFileName("DM-Foo2", 0),
          RawDumpFileName(map, 2)}) {
        QFile file(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const CacheFolder folder(dir.path());
    EXPECT_EQ(folder.List(ScreenshotSetPattern(map)),
              QStringList({"DM-Foo_0.dds", "DM-FOO_1.DDS", "DM-Foo_9.dds"}));
    EXPECT_EQ(folder.List(QLatin1String(kSummaryFilesPattern)), QStringList({"DM-Foo.inf"}));
    // The five are DM-Foo's 0, 1, 9 and 10 and DM-Foo2_0. The set's pattern leaves out the last
    // two because its ? takes one character and comes straight after "DM-Foo_".
    EXPECT_EQ(folder.List(QLatin1String(kScreenshotFilesPattern)).size(), 5);
}

}  // namespace
}  // namespace maplens
