// Where the single-instance lock lies on Linux: only where the user alone can write (the runtime
// folder, else the data folder itself), never under a name that another user can make first in
// the shared temporary folder; and nothing of it is left once it is let go.
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "gtest/gtest.h"
#include "platform/single_instance.h"

namespace maplens::platform {
namespace {

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Sets XDG_RUNTIME_DIR (unset for an empty value) while it lives.
class RuntimeFolder {
  public:
    explicit RuntimeFolder(const QString& folder)
        : had_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")), saved_(qgetenv("XDG_RUNTIME_DIR")) {
        if (folder.isEmpty()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
        }
    }
    ~RuntimeFolder() {
        if (had_) {
            qputenv("XDG_RUNTIME_DIR", saved_);
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
    }

  private:
    bool had_;
    QByteArray saved_;
};

TEST(InstanceLockPlaceTest, OnlyWhereTheUserAloneWritesAndGoneAtTheEnd) {
    QTemporaryDir privateRuntime, sharedRuntime, data;
    ASSERT_EQ(::chmod(QFile::encodeName(privateRuntime.path()).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(sharedRuntime.path()).constData(), 0777), 0);

    // Another user makes the lock of the temporary folder's old name and holds it.
    const QString planted = QDir(QDir::tempPath())
                                .filePath(SingleInstanceLock::LockName(data.path()) +
                                          QStringLiteral("-%1.lock").arg(::getuid()));
    const int plantedFile =
        ::open(QFile::encodeName(planted).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(plantedFile, 0);
    // Gone after the test, however it ends.
    const std::unique_ptr<const QString, void (*)(const QString*)> removePlanted(
        &planted, [](const QString* path) { QFile::remove(*path); });
    ASSERT_EQ(::flock(plantedFile, LOCK_EX | LOCK_NB), 0);

    struct Row {
        const char* what;
        QString runtime;
        QString lockFolder;  // where the lock lies while it is held
    };
    const Row rows[] = {
        {"runtime folder", privateRuntime.path(), privateRuntime.path()},
        {"no runtime folder", QString(), data.path()},
        {"runtime folder others may write", sharedRuntime.path(), data.path()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const RuntimeFolder runtime(row.runtime);
        const QStringList before = Entries(row.lockFolder);
        auto holder = std::make_unique<SingleInstanceLock>();
        ASSERT_TRUE(holder->Acquire(data.path()));
        EXPECT_EQ(Entries(row.lockFolder).size(), before.size() + 1);
        SingleInstanceLock second;
        EXPECT_FALSE(second.Acquire(data.path()));
        holder.reset();
        // Nothing is left behind, and the next start takes the lock.
        EXPECT_EQ(Entries(row.lockFolder), before);
        EXPECT_EQ(Entries(sharedRuntime.path()), QStringList());
        SingleInstanceLock next;
        EXPECT_TRUE(next.Acquire(data.path()));
    }
    ::close(plantedFile);
}

}  // namespace
}  // namespace maplens::platform
