#include "cache/cache_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryDir>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "cache/atomic_file.h"
#include "cache/cache_entry.h"
#include "cache/cache_list.h"
#include "cache/cache_location.h"
#include "cache/test_images.h"

namespace maplens {
namespace {

using ::maplens::testing::ReadFileBytes;
using ::maplens::testing::WriteFileBytes;

// The cache goes into MapsDDS of the data folder; where no file can be made there (here a plain
// file stands where a folder should be, which holds for root too), a temporary folder stands in
// and the message names the folder that failed.
TEST(CacheLocationTest, TemporaryFolderWhereMapsDdsCannotBeWritten) {
    const QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    struct Case {
        const char* name;
        const char* fileInTheWay;  // relative to the data folder's parent; none: writable
        const char* failedFolder;  // named in the message
    } cases[] = {
        {"writable", nullptr, nullptr},
        {"data folder is a file", "data", "data"},
        {"MapsDDS is a file", "data/MapsDDS", "data/MapsDDS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QTemporaryDir parent(root.filePath(QStringLiteral("XXXXXX")));
        const QDir dir(parent.path());
        if (c.fileInTheWay != nullptr) {
            dir.mkpath(QFileInfo(dir.filePath(QLatin1String(c.fileInTheWay))).path());
            WriteFileBytes(dir.filePath(QLatin1String(c.fileInTheWay)), QByteArray("x"));
        }
        QString temporary;
        {
            const CacheLocation location(dir.filePath(QStringLiteral("data")));
            if (c.failedFolder == nullptr) {
                EXPECT_EQ(location.Path(), dir.filePath(QStringLiteral("data/MapsDDS")));
                EXPECT_TRUE(QFileInfo(location.Path()).isDir());
                EXPECT_TRUE(location.Problem().isEmpty());
                continue;
            }
            temporary = location.Path();
            EXPECT_FALSE(temporary.startsWith(dir.path()));
            EXPECT_TRUE(QFileInfo(temporary).isDir());
#ifndef _WIN32
            // The entries' lock beside the stand-in lies in a folder that only the user may
            // write, not in the temporary folder that every user shares.
            const QFileInfo lockFolder(
                QFileInfo(EntryFillLock::LockFile(CacheFolder(temporary))).path());
            EXPECT_TRUE(lockFolder.isDir());
            EXPECT_EQ(lockFolder.ownerId(), ::geteuid());
            EXPECT_FALSE(
                lockFolder.permissions().testAnyFlags(QFile::WriteGroup | QFile::WriteOther));
#endif
            EXPECT_TRUE(location.Problem().contains(
                QDir::toNativeSeparators(dir.filePath(QLatin1String(c.failedFolder)))))
                << location.Problem().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(temporary));  // the stand-in goes with the location
    }
}

TEST(MatchesPatternTest, WildcardsIgnoringCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.inf", "DM-Foo.inf", true},
        {"*.inf", "DM-Foo.INF", true},
        {"*.inf", "DM-Foo.inf.bak", false},
        {"*.dds", "x.DdS", true},
        {"*.dds", "x.dds.Ab12cd", false},  // a temporary file of a write in progress
        {"DM-Foo_?.dds", "DM-Foo_0.dds", true},
        {"DM-Foo_?.dds", "dm-foo_9.DDS", true},
        {"DM-Foo_?.dds", "DM-Foo_10.dds", false},  // exactly one character
        {"DM-Foo_?.dds", "DM-Foo_.dds", false},
        {"DM-Foo_?.dds", "DM-Foo2_0.dds", false},
        {"DM-Foo_?.dds", "DM-Foo_0.bmp", false},
        {"*", "anything", true},
        {"*", "", true},
        {"?", "", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"**x", "abcx", true},
        {"DM-\\*_?.dds", "DM-*_0.dds", true},  // an escaped '*' matches itself
        {"DM-\\*_?.dds", "DM-Other_0.dds", false},
        {"DM-\\?.inf", "dm-?.INF", true},  // an escaped '?' matches itself, case ignored
        {"DM-\\?.inf", "DM-A.inf", false},
        {"a\\\\b", "a\\b", true},  // an escaped backslash
        {"a\\\\b", "ab", false},
        {"a\\b", "ab", true},    // an escaped ordinary character is that character
        {"a\\", "a\\", true},    // a backslash at the end stands for itself
        {"[ab]", "[ab]", true},  // brackets are ordinary characters
        {"[ab]", "a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        EXPECT_EQ(MatchesPattern(QString::fromLatin1(c.pattern), QString::fromLatin1(c.name)),
                  c.matches);
    }
}

class CacheFolderTest : public ::testing::Test {
  protected:
    QString Path(const char* name) const { return QDir(dir_.path()).filePath(QLatin1String(name)); }
    void Touch(const char* name, const QByteArray& content = "x") {
        ASSERT_TRUE(WriteFileBytes(Path(name), content));
    }
    QStringList Files() const { return QDir(dir_.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir_;
    CacheFolder folder_{dir_.path()};
};

TEST_F(CacheFolderTest, ListsByPatternInCaseInsensitiveOrder) {
    for (const char* name : {"b_1.DDS", "B_0.dds", "a.inf", "b_10.dds", "b_2.bmp", "A_0.dds"}) {
        Touch(name);
    }
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("c_0.dds")));  // folders are not listed
    EXPECT_EQ(folder_.List(QStringLiteral("*.dds")),
              QStringList({"A_0.dds", "B_0.dds", "b_1.DDS", "b_10.dds"}));
    EXPECT_EQ(folder_.List(QStringLiteral("b_?.dds")), QStringList({"B_0.dds", "b_1.DDS"}));
    EXPECT_EQ(folder_.List(QStringLiteral("*.INF")), QStringList({"a.inf"}));
}

TEST_F(CacheFolderTest, LooksUpAndRemovesIgnoringCase) {
    Touch("MAP_0.dds");
    EXPECT_EQ(folder_.FindExisting(QStringLiteral("map_0.DDS")), Path("MAP_0.dds"));
    EXPECT_EQ(folder_.CachePath(QStringLiteral("MAP_0.DDS")), Path("MAP_0.dds"));
    EXPECT_EQ(folder_.CachePath(QStringLiteral("MAP_1.DDS")), Path("MAP_1.DDS"));  // none yet
    EXPECT_TRUE(folder_.FindExisting(QStringLiteral("MAP_1.dds")).isEmpty());

    Touch("map_0.DDS");  // two variants, as another program could leave them
    EXPECT_TRUE(folder_.Remove(QStringLiteral("Map_0.Dds")));
    EXPECT_TRUE(Files().isEmpty());
    EXPECT_FALSE(folder_.Remove(QStringLiteral("Map_0.Dds")));
}

TEST_F(CacheFolderTest, WritingReplacesTheCaseVariantSoOneFileRemains) {
    Touch("MAP_0.dds", "old");
    Touch("map_0.DdS", "old too");
    const QByteArray content("new");
    ASSERT_TRUE(folder_.WriteWhole(
        QStringLiteral("MAP_0.DDS"),
        std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size())));
    ASSERT_EQ(Files().size(), 1);
    EXPECT_EQ(Files().front().toLower(), QStringLiteral("map_0.dds"));
    EXPECT_EQ(ReadFileBytes(Path(Files().front().toLatin1().constData())), content);
}

TEST_F(CacheFolderTest, WritesAreWholeOrNothing) {
    for (const Durability durability : {Durability::Flushed, Durability::Transient}) {
        SCOPED_TRACE(durability == Durability::Flushed ? "flushed" : "transient");
        Touch("MAP_0.dds", "complete old screenshot");
        EXPECT_FALSE(folder_.WriteWhole(
            QStringLiteral("MAP_0.dds"),
            [](QIODevice& device) {
                device.write("half a screensh");
                return false;  // as when the disk fills up
            },
            durability));
        EXPECT_EQ(Files(), QStringList({"MAP_0.dds"}));  // no temporary file left either
        EXPECT_EQ(ReadFileBytes(Path("MAP_0.dds")), QByteArray("complete old screenshot"));

        const std::uint8_t fresh[] = {'n', 'e', 'w'};
        EXPECT_TRUE(folder_.WriteWhole(QStringLiteral("map_0.DDS"), fresh, durability));
        EXPECT_EQ(Files(), QStringList({"MAP_0.dds"}));
        EXPECT_EQ(ReadFileBytes(Path("MAP_0.dds")), QByteArray("new"));

        // A target that cannot be created at all.
        EXPECT_FALSE(WriteFileAtomically(Path("missing/x.dds"), fresh, durability));
    }
}

TEST_F(CacheFolderTest, CacheListKeepsNamesCountAndPosition) {
    CacheList list;
    EXPECT_EQ(list.CurrentIndex(), -1);
    list.SetFolder(dir_.path());
    list.SetPattern(QStringLiteral("DM-Foo_?.dds"));
    Touch("DM-Foo_1.DDS");
    Touch("dm-foo_0.dds");
    Touch("DM-Foo_12.dds");
    Touch("DM-Foo.inf");
    EXPECT_EQ(list.Count(), 0);  // nothing until refreshed
    list.Refresh();
    EXPECT_EQ(list.Names(), QStringList({"dm-foo_0.dds", "DM-Foo_1.DDS"}));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.CurrentIndex(), -1);

    EXPECT_TRUE(list.SetCurrentIndex(1));
    EXPECT_EQ(list.CurrentName(), QStringLiteral("DM-Foo_1.DDS"));
    EXPECT_FALSE(list.SetCurrentIndex(2));
    EXPECT_FALSE(list.SetCurrentIndex(-2));
    EXPECT_EQ(list.CurrentIndex(), 1);
    EXPECT_TRUE(list.Name(5).isEmpty());

    ASSERT_TRUE(QFile::remove(Path("DM-Foo_1.DDS")));
    list.Refresh();  // the position no longer names an entry
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.CurrentIndex(), -1);
}

}  // namespace
}  // namespace maplens
