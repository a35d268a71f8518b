// The names that appear in a watched folder: files made there and files moved in, in order; and
// nothing known once the folder itself is gone, or the watch stopped.
#include "platform/folder_watch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace maplens::platform {
namespace {

bool MakeFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

TEST(FolderWatchTest, TellsTheNamesMadeOrMovedInAndNothingOnceTheFolderGoes) {
    QTemporaryDir root;
    const QDir folder(QDir(root.path()).filePath("MapsDDS"));
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    ASSERT_TRUE(MakeFile(QDir(root.path()).filePath("outside.part")));
    ASSERT_TRUE(MakeFile(folder.filePath("before.inf")));

    FolderWatch watch(folder.path());
    ASSERT_TRUE(watch.Watching());
    EXPECT_EQ(watch.Appeared(), QStringList());
    ASSERT_TRUE(MakeFile(folder.filePath("DM-Foo_0.dds.part")));
    ASSERT_TRUE(
        QFile::rename(folder.filePath("DM-Foo_0.dds.part"), folder.filePath("DM-Foo_0.dds")));
    ASSERT_TRUE(
        QFile::rename(QDir(root.path()).filePath("outside.part"), folder.filePath("dm-foo.inf")));
    ASSERT_TRUE(QFile::remove(folder.filePath("before.inf")));  // a removal adds no name
    EXPECT_EQ(watch.Appeared(), QStringList({"DM-Foo_0.dds.part", "DM-Foo_0.dds", "dm-foo.inf"}));
    EXPECT_EQ(watch.Appeared(), QStringList());

    // The folder moved away, and another made in its place: what appears there is not known.
    ASSERT_TRUE(QDir(root.path()).rename("MapsDDS", "Old"));
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    ASSERT_TRUE(MakeFile(folder.filePath("DM-Bar.inf")));
    EXPECT_EQ(watch.Appeared(), std::nullopt);
    EXPECT_FALSE(watch.Watching());
    EXPECT_EQ(watch.Appeared(), std::nullopt);
}

TEST(FolderWatchTest, NothingIsKnownOnceStopped) {
    QTemporaryDir root;
    FolderWatch watch(root.path());
    ASSERT_TRUE(watch.Watching());
    ASSERT_TRUE(MakeFile(QDir(root.path()).filePath("DM-Foo.inf")));
    watch.Stop();
    EXPECT_FALSE(watch.Watching());
    EXPECT_EQ(watch.Appeared(), std::nullopt);
    ASSERT_TRUE(MakeFile(QDir(root.path()).filePath("DM-Bar.inf")));
    EXPECT_EQ(watch.Appeared(), std::nullopt);
}

TEST(FolderWatchTest, AFolderThatIsNotThereIsNotWatched) {
    QTemporaryDir root;
    FolderWatch watch(QDir(root.path()).filePath("missing"));
    EXPECT_FALSE(watch.Watching());
    EXPECT_EQ(watch.Appeared(), std::nullopt);
}

}  // namespace
}  // namespace maplens::platform
