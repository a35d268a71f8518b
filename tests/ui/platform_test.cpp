// The platform layer of the window: the drives of the folder panel, the pause that delivers no
// events and the single-instance lock, down to the real program started twice.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "gtest/gtest.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/single_instance.h"

namespace maplens::platform {
namespace {

// Drives

TEST(DrivesTest, RootIsTheFirstDrive) {
    const QList<Drive> drives = Drives();
    ASSERT_FALSE(drives.isEmpty());
    EXPECT_TRUE(QDir(drives.first().root).isRoot()) << drives.first().root.toStdString();
    for (const Drive& drive : drives)
        EXPECT_TRUE(QFileInfo(drive.root).isDir()) << drive.root.toStdString();
}

TEST(DrivesTest, PathBelongsToTheLongestRootFolderByFolder) {
    const QList<Drive> drives = {
        {"/", "/"}, {"/media/usb", "/media/usb"}, {"/media/usb2", "/media/usb2"}};
    struct Row {
        const char* path;
        const char* root;
    };
    const Row rows[] = {
        {"/media/usb/maps", "/media/usb"},
        {"/media/usb", "/media/usb"},
        {"/media/usb2/", "/media/usb2"},
        {"/media/usbx/maps", "/"},  // a longer name is not a folder below the root
        {"/media/usb/../usb2/x", "/media/usb2"},
        {"/home/player", "/"},
        {"/", "/"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(DriveRootOf(row.path, drives), row.root);
    }
    EXPECT_EQ(DriveRootOf("/anything", {{"/media/usb", "u"}}), "");
}

// Pumping and pausing

// The pause blocks without delivering what arrives meanwhile; the pump delivers it.
TEST(EventsTest, SleepDeliversNothingPumpDeliversAll) {
    int delivered = 0;
    QObject receiver;
    for (int i = 0; i < 2; ++i)
        QMetaObject::invokeMethod(
            &receiver, [&] { ++delivered; }, Qt::QueuedConnection);
    Sleep(1);
    EXPECT_EQ(delivered, 0);
    PumpEvents();
    EXPECT_EQ(delivered, 2);
}

// Single-instance lock

TEST(SingleInstanceLockTest, OneHolderPerProgramFolder) {
    QTemporaryDir first, second;
    auto holder = std::make_unique<SingleInstanceLock>();
    ASSERT_TRUE(holder->Acquire(first.path()));
    SingleInstanceLock same, other;
    EXPECT_FALSE(same.Acquire(first.path() + "/."));  // another spelling of the same folder
    EXPECT_TRUE(other.Acquire(second.path()));
    holder.reset();
    SingleInstanceLock after;
    EXPECT_TRUE(after.Acquire(first.path()));
}

TEST(SingleInstanceLockTest, NameDependsOnTheFolderOnly) {
    QTemporaryDir folder;
    EXPECT_EQ(SingleInstanceLock::LockName(folder.path()),
              SingleInstanceLock::LockName(folder.path() + "/sub/.."));
    QTemporaryDir another;
    EXPECT_NE(SingleInstanceLock::LockName(folder.path()),
              SingleInstanceLock::LockName(another.path()));
}

// Waits until the program started from `folder` has made its cache folder there.
bool WaitForCacheFolderIn(const QString& folder) {
    for (int i = 0; i < 200; ++i) {
        if (QFileInfo(QDir(folder).filePath("MapsDDS")).isDir()) return true;
        QTest::qWait(50);
    }
    return false;
}

// The program started from a copy in a temporary folder, which is its program folder.
class SecondStartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        program_ = QDir(folder_.path()).filePath(QFileInfo(MAPLENS_PROGRAM).fileName());
        ASSERT_TRUE(QFile::copy(MAPLENS_PROGRAM, program_));
        ASSERT_TRUE(QFile(program_).setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    }
    void TearDown() override {
        for (QProcess* process : {&first_, &third_}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QString Path(const QString& name) const { return QDir(folder_.path()).filePath(name); }

    // Waits until the running program has made its cache folder.
    bool WaitForCacheFolder() const { return WaitForCacheFolderIn(folder_.path()); }

    QTemporaryDir folder_;
    QString program_;
    QProcess first_, third_;
};

TEST_F(SecondStartTest, SecondStartEndsAtOnceAndTouchesNothing) {
    first_.start(program_, {});
    ASSERT_TRUE(first_.waitForStarted(10000));
    ASSERT_TRUE(WaitForCacheFolder());

    // The cache folder goes and a settings file appears; a second start must leave both so. The
    // first may still be looking into the folder it has just made, which Windows does not let
    // go meanwhile.
    bool removed = false;
    for (int attempt = 0; attempt < 40 && !removed; ++attempt) {
        removed = QDir(Path("MapsDDS")).removeRecursively();
        if (!removed) QTest::qWait(50);
    }
    ASSERT_TRUE(removed);
    const QByteArray settings = "/maps\r\n 3 \r\n";
    {
        QFile file(Path("katalog.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    const QDateTime written = QFileInfo(Path("katalog.ini")).lastModified();

    QProcess second;
    second.start(program_, {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(Path("MapsDDS")));
    QFile file(Path("katalog.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), settings);
    EXPECT_EQ(QFileInfo(Path("katalog.ini")).lastModified(), written);
    EXPECT_EQ(first_.state(), QProcess::Running);

    // However the first instance ends, the system drops its lock: the next start runs.
    first_.kill();
    ASSERT_TRUE(first_.waitForFinished(10000));
    third_.start(program_, {});
    ASSERT_TRUE(third_.waitForStarted(10000));
    EXPECT_TRUE(WaitForCacheFolder());
    EXPECT_EQ(third_.state(), QProcess::Running);
}

TEST_F(SecondStartTest, AStartFromAnotherFolderRuns) {
    first_.start(program_, {});
    ASSERT_TRUE(first_.waitForStarted(10000));
    ASSERT_TRUE(WaitForCacheFolder());

    QTemporaryDir another;
    const QString copy = QDir(another.path()).filePath(QFileInfo(program_).fileName());
    ASSERT_TRUE(QFile::copy(program_, copy));
    third_.start(copy, {});
    ASSERT_TRUE(third_.waitForStarted(10000));
    EXPECT_TRUE(WaitForCacheFolderIn(another.path()));
    EXPECT_EQ(third_.state(), QProcess::Running);
    EXPECT_EQ(first_.state(), QProcess::Running);
    third_.kill();
    third_.waitForFinished(10000);
}

}  // namespace
}  // namespace maplens::platform
