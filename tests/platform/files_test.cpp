// Where a whole-file write goes: through symbolic links to the file they lead to, and never over
// a file the user made read-only.
#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "gtest/gtest.h"

namespace maplens::platform {
namespace {

class WriteTargetTest : public ::testing::Test {
  protected:
    QString Path(const QString& name) const { return QDir(folder_.path()).filePath(name); }
    void MakeFile(const QString& name, mode_t mode = 0644) const {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(Path(name)).constData(), mode), 0);
    }
    void MakeLink(const QString& name, const QString& leadsTo) const {
        ASSERT_EQ(::symlink(QFile::encodeName(leadsTo).constData(),
                            QFile::encodeName(Path(name)).constData()),
                  0);
    }

    QTemporaryDir folder_;
};

TEST_F(WriteTargetTest, LinksLeadToTheFileTheyName) {
    ASSERT_TRUE(QDir(folder_.path()).mkpath("real"));
    MakeFile("real/settings.ini");
    MakeLink("relative.ini", "real/settings.ini");
    MakeLink("absolute.ini", Path("real/settings.ini"));
    MakeLink("real/inner.ini", "settings.ini");  // relative to the link's own folder
    MakeLink("chain.ini", "real/inner.ini");
    MakeLink("dangling.ini", "real/not-yet.ini");
    struct Row {
        const char* name;
        const char* target;
    };
    const Row rows[] = {
        {"plain.ini", "plain.ini"},  // no file yet: written as it is named
        {"real/settings.ini", "real/settings.ini"},
        {"relative.ini", "real/settings.ini"},
        {"absolute.ini", "real/settings.ini"},
        {"chain.ini", "real/settings.ini"},
        {"dangling.ini", "real/not-yet.ini"},  // the link's file is made
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QString target;
        ASSERT_TRUE(ResolveWriteTarget(Path(row.name), &target));
        EXPECT_EQ(QDir::cleanPath(target), QDir::cleanPath(Path(row.target)));
    }
}

TEST_F(WriteTargetTest, FilesThatMayNotBeWrittenAreRefused) {
    MakeFile("read-only.ini", 0444);
    MakeFile("no-permission.ini", 0);
    MakeLink("to-read-only.ini", "read-only.ini");
    MakeLink("loop-a.ini", "loop-b.ini");
    MakeLink("loop-b.ini", "loop-a.ini");
    ASSERT_TRUE(QDir(folder_.path()).mkpath("folder.ini"));
    for (const char* name :
         {"read-only.ini", "no-permission.ini", "to-read-only.ini", "loop-a.ini", "folder.ini"}) {
        SCOPED_TRACE(name);
        QString target = QStringLiteral("unchanged");
        EXPECT_FALSE(ResolveWriteTarget(Path(name), &target));
        EXPECT_EQ(target, QStringLiteral("unchanged"));
    }
}

// A row's package, named DM-Upper.ut2 by the list, is found in any case, preferring the name as
// given, and is named as on the disk.
TEST_F(WriteTargetTest, PackagesAreFoundWithoutRegardToCase) {
    MakeFile("DM-Upper.UT2");
    MakeFile("DM-Both.ut2");
    MakeFile("DM-Both.UT2");
    MakeFile("dm-both.Ut2");
    MakeLink("DM-Linked.UT2", "DM-Upper.UT2");
    MakeLink("DM-Dangling.UT2", "DM-Gone.UT2");
    ASSERT_TRUE(QDir(folder_.path()).mkpath("DM-Folder.UT2"));
    struct Row {
        const char* asked;
        const char* found;  // "" for none
    };
    const Row rows[] = {
        {"DM-Upper.ut2", "DM-Upper.UT2"},
        {"DM-Upper.UT2", "DM-Upper.UT2"},
        {"DM-Both.ut2", "DM-Both.ut2"},  // the name as given first
        {"DM-BOTH.UT2", "DM-Both.UT2"},  // else the first in order ignoring case
        {"DM-Linked.ut2", "DM-Linked.UT2"},
        {"DM-Dangling.ut2", ""},
        {"DM-Folder.ut2", ""},
        {"DM-None.ut2", ""},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.asked);
        const QString found = FindFileIgnoringCase(folder_.path(), row.asked);
        EXPECT_EQ(found, QString(row.found).isEmpty() ? QString() : Path(row.found));
    }
}

}  // namespace
}  // namespace maplens::platform
