// Two fills of one cache folder at once (the window open while the command-line tool prepares the
// same cache, or two runs of the tool): each entry is filled by one of them at a time, and the
// one that waited takes the entry the other placed instead of removing it.
#include "platform/entry_lock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cache/cache_entry.h"
#include "cache/pipeline_fixture.h"
#include "cli/commands.h"
#include "platform/files.h"
#include "support/package_builder.h"

namespace maplens {
namespace {

using ::maplens::testing::kNoPictureCalls;
using ::maplens::testing::kScanCalls;
using ::maplens::testing::PackageBuilder;
using ::maplens::testing::PipelineTest;
using ::maplens::testing::ReadFileBytes;
using ::maplens::testing::TextureKind;
using ::maplens::testing::WriteFileBytes;
using namespace std::chrono_literals;

TEST(EntryLockTest, OneHolderPerEntry) {
    QTemporaryDir folder;
    const QString lockFile = QDir(folder.path()).filePath("MapsDDS.lock");
    auto first = std::make_unique<platform::EntryLock>(lockFile, "dm-foo");
    ASSERT_TRUE(first->Held());
    {
        // Another entry is not held up.
        const platform::EntryLock other(lockFile, "dm-bar");
        EXPECT_TRUE(other.Held());
    }
    std::atomic<bool> taken = false;
    std::thread second([&] {
        const platform::EntryLock same(lockFile, "dm-foo");
        taken = same.Held();
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(taken);  // waits while the first holds it
    first.reset();
    second.join();
    EXPECT_TRUE(taken);
}

// Waits until `done` says so, for a few seconds at most; false when it never did.
bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(EntryLockTest, GivesUpOnAHolderThatNeverLetsGo) {
    QTemporaryDir folder;
    const QString lockFile = QDir(folder.path()).filePath("MapsDDS.lock");
    const platform::EntryLock first(lockFile, "DM-Foo");
    ASSERT_TRUE(first.Held());
    // The same entry, its name in other letters' case.
    const platform::EntryLock second(lockFile, "dm-FOO", 100ms);
    EXPECT_FALSE(second.Held());
    EXPECT_TRUE(second.Refused());
    EXPECT_EQ(second.Problem(),
              "another program holds the lock of dm-FOO in " + QDir::toNativeSeparators(lockFile));
}

// Many fills of two entries at once, each holding its entry for a moment: never two holders of
// one entry, and every fill has its entry (the wait, a few seconds, is never used up). The last
// holder removes the lock file only when no one else holds a byte of it: removed under another
// entry's holder, the next fill of that entry would lock a new file in its place.
TEST(EntryLockTest, NeverTwoHoldersOfOneEntry) {
    QTemporaryDir folder;
    const QString lockFile = QDir(folder.path()).filePath("MapsDDS.lock");
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    const QString keys[] = {"dm-foo", "dm-bar"};
    std::atomic<int> holders[2] = {0, 0};
    std::atomic<int> most = 0, notHeld = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, entry = t % 2] {
            for (int round = 0; round < kRounds; ++round) {
                const platform::EntryLock lock(lockFile, keys[entry]);
                if (!lock.Held()) {
                    ++notHeld;
                    continue;
                }
                const int now = ++holders[entry];
                int seen = most;
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::yield();  // held for a moment, as a fill holds it
                --holders[entry];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(most, 1);
    EXPECT_EQ(notHeld, 0);
    EXPECT_FALSE(QFileInfo::exists(lockFile));  // gone with the last holder
}

#ifndef _WIN32

// The bytes of the file a link leads to, or "(none)".
QByteArray VictimBytes(const QString& target) {
    return QFileInfo::exists(target) ? ReadFileBytes(target) : QByteArray("(none)");
}

// A lock file that is not a regular file of the user's own is not used, and is left as it was:
// another user could hold it for good, a link would lead the lock (and its removal) elsewhere, a
// pipe would stall the open.
TEST(EntryLockTest, RefusesALockFileThatIsNotTheUsersOwn) {
    enum class Shape { Pipe, Folder, LinkToFile, DanglingLink, OtherUsersFile };
    const struct {
        const char* what;
        Shape shape;
    } rows[] = {
        {"pipe", Shape::Pipe},
        {"folder", Shape::Folder},
        {"link to a file of the user's", Shape::LinkToFile},
        {"dangling link", Shape::DanglingLink},
        {"another user's file", Shape::OtherUsersFile},  // giving it away takes the administrator
    };
    constexpr uid_t kOtherUser = 65534;  // nobody
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.shape == Shape::OtherUsersFile && ::geteuid() != 0) continue;
        QTemporaryDir folder;
        const QString lockFile = QDir(folder.path()).filePath("MapsDDS.lock");
        const QString target = QDir(folder.path()).filePath("target");
        const QByteArray name = QFile::encodeName(lockFile);
        switch (row.shape) {
            case Shape::Pipe:
                ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
                break;
            case Shape::Folder:
                ASSERT_TRUE(QDir().mkpath(lockFile));
                break;
            case Shape::LinkToFile:
                ASSERT_TRUE(WriteFileBytes(target, "the user's"));
                [[fallthrough]];
            case Shape::DanglingLink:
                ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), name.constData()), 0);
                break;
            case Shape::OtherUsersFile:
                ASSERT_TRUE(WriteFileBytes(lockFile, ""));
                ASSERT_EQ(::chown(name.constData(), kOtherUser, kOtherUser), 0);
                break;
        }
        struct stat before;
        ASSERT_EQ(::lstat(name.constData(), &before), 0);
        {
            const platform::EntryLock lock(lockFile, "dm-foo", 100ms);
            EXPECT_FALSE(lock.Held());
            EXPECT_TRUE(lock.Refused());
            EXPECT_EQ(lock.Problem(), "the lock file " + QDir::toNativeSeparators(lockFile) +
                                          " is not a file of the user's own");
        }
        struct stat after;
        ASSERT_EQ(::lstat(name.constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(VictimBytes(target), row.shape == Shape::LinkToFile ? "the user's" : "(none)");
    }
}

// Where no file can be made (the tests run as the administrator, who may write any folder: a
// missing folder stands for one the user may not write), no lock is held and none refused: the
// caller goes on alone.
TEST(EntryLockTest, NoLockWhereNoFileCanBeMade) {
    QTemporaryDir folder;
    ASSERT_TRUE(WriteFileBytes(QDir(folder.path()).filePath("file"), "x"));
    const char* const lockFiles[] = {
        "missing/MapsDDS.lock",
        "file/MapsDDS.lock",  // a file where the folder would be
    };
    for (const char* lockFile : lockFiles) {
        SCOPED_TRACE(lockFile);
        const platform::EntryLock lock(QDir(folder.path()).filePath(lockFile), "dm-foo", 100ms);
        EXPECT_FALSE(lock.Held());
        EXPECT_FALSE(lock.Refused());
        EXPECT_TRUE(lock.Problem().isEmpty());
    }
}

// True when a lock of another open file than `fd`'s lies anywhere in the file.
bool LockedByAnother(int fd) {
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

// A holder that lets go may remove the lock file while a waiter has it open: the waiter, once it
// holds its byte of the removed file, opens the name again, and holds its entry in the file that
// every other fill finds. No waiter holds nothing while it waits, which would let any holder that
// goes remove the file under it.
TEST(EntryLockTest, AWaiterWhoseFileWasRemovedTakesTheNameAgain) {
    QTemporaryDir folder;
    const QString lockFile = QDir(folder.path()).filePath("MapsDDS.lock");
    const QByteArray name = QFile::encodeName(lockFile);
    // The holder: the entry's byte of the file, locked by hand.
    const int holder = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    struct flock entry = {};
    entry.l_type = F_WRLCK;
    entry.l_whence = SEEK_SET;
    entry.l_start = static_cast<off_t>(platform::EntryLock::KeyOffset("dm-foo"));
    entry.l_len = 1;
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &entry), 0);

    std::atomic<bool> decided = false, held = false, release = false;
    std::thread waiter([&] {
        const platform::EntryLock lock(lockFile, "dm-foo");
        held = lock.Held();
        decided = true;
        while (!release) std::this_thread::sleep_for(1ms);
    });
    EXPECT_TRUE(WaitFor([&] { return LockedByAnother(holder); }));  // the waiter has it open
    ::unlink(name.constData());
    ::close(holder);
    EXPECT_TRUE(WaitFor([&] { return decided.load(); }));
    EXPECT_TRUE(held);
    {
        const platform::EntryLock other(lockFile, "dm-foo", 100ms);
        EXPECT_FALSE(other.Held());
        EXPECT_TRUE(other.Refused());
    }
    release = true;
    waiter.join();
}

#endif

#ifdef _WIN32

// A lock file that was there before the lock is used and left as it was: the system says nothing
// of its owner here, and it may be another's. One the lock made goes with its last holder. A
// link in its place is neither followed nor removed.
TEST(EntryLockTest, AFileThatStoodInTheLocksPlaceStaysAndALinkIsNotFollowed) {
    QTemporaryDir folder;
    const QString lockFile = QDir(folder.path()).filePath("MapsDDS.lock");
    ASSERT_TRUE(WriteFileBytes(lockFile, "another's"));
    {
        const platform::EntryLock lock(lockFile, "dm-foo");
        EXPECT_TRUE(lock.Held());
    }
    EXPECT_EQ(ReadFileBytes(lockFile), "another's");

    ASSERT_TRUE(QFile::remove(lockFile));
    {
        const platform::EntryLock lock(lockFile, "dm-foo");
        EXPECT_TRUE(lock.Held());
        EXPECT_TRUE(QFileInfo::exists(lockFile));
    }
    EXPECT_FALSE(QFileInfo::exists(lockFile));

    const QString target = QDir(folder.path()).filePath("target");
    ASSERT_TRUE(WriteFileBytes(target, "the user's"));
    const std::wstring link = QDir::toNativeSeparators(lockFile).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(target).toStdWString();
    // Wine answers that it made the link, and makes none.
    if (!::CreateSymbolicLinkW(link.c_str(), to.c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
        ::GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "this system makes no links for the user";
    }
    {
        const platform::EntryLock lock(lockFile, "dm-foo", 100ms);
        EXPECT_FALSE(lock.Held());
        EXPECT_TRUE(lock.Refused());
    }
    EXPECT_EQ(ReadFileBytes(target), "the user's");
    EXPECT_TRUE(QFileInfo(lockFile).isSymLink());
}

#endif

std::vector<std::uint8_t> Package(std::string_view title) {
    PackageBuilder builder;
    builder.Summary(title, "Someone", "XGame.xDeathMatch").Fill(100);
    builder.Texture(TextureKind::Dxt1).Fill(64);
    return builder.Build();
}

class TwoFillsTest : public PipelineTest {
  protected:
    TwoFillsTest() { WritePackage("DM-Foo.ut2", Package("From the package")); }

    // Another fill of DM-Foo (of a map spelled `map`): holds the entry's lock, and while the
    // test's own fill starts, places its entry (a summary file naming it, one screenshot) and
    // lets the lock go.
    std::thread OtherFill(std::atomic<bool>& holding, const QString& map = "DM-Foo") {
        return std::thread([this, &holding, map] {
            const EntryFillLock lock(CacheFolder(cacheDir_.path()), map);
            holding = true;
            std::this_thread::sleep_for(300ms);
            WriteFileBytes(CachePath(map + "_0.dds.part"), "other screenshot");
            QFile::rename(CachePath(map + "_0.dds.part"), CachePath(map + "_0.dds"));
            WriteFileBytes(CachePath(map + ".inf.part"), "From the other fill\r\nX\r\nY\r\n");
            QFile::rename(CachePath(map + ".inf.part"), CachePath(map + ".inf"));
        });
    }

    void WaitUntilHeld(const std::atomic<bool>& holding) {
        while (!holding) std::this_thread::sleep_for(5ms);
    }

    QString LockFile() const { return EntryFillLock::LockFile(CacheFolder(cacheDir_.path())); }

    void ExpectTheOtherFillsEntry(const QString& map = "DM-Foo") {
        EXPECT_EQ(CacheFiles(), QStringList({map + ".inf", map + "_0.dds"}));
        EXPECT_EQ(ReadFileBytes(CachePath(map + "_0.dds")), "other screenshot");
        EXPECT_TRUE(ReadFileBytes(CachePath(map + ".inf")).startsWith("From the other fill"));
    }
};

TEST_F(TwoFillsTest, TheWindowTakesTheEntryPlacedWhileItWaited) {
    std::atomic<bool> holding = false;
    std::thread other = OtherFill(holding);
    WaitUntilHeld(holding);
    Load("DM-Foo.ut2");
    other.join();
    const auto& calls = display_.calls;
    EXPECT_EQ(std::search(calls.begin(), calls.end(), kScanCalls.begin(), kScanCalls.end()),
              calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "summary=From the other fill|X|Y"),
              calls.end());
    ExpectTheOtherFillsEntry();
}

// Also when the other fill's map is spelled otherwise (the entry is the same, whatever the case
// of its name), and among other packages of the run.
TEST_F(TwoFillsTest, TheCacheCommandTakesTheEntryPlacedWhileItWaited) {
    WritePackage("DM-Bar.ut2", Package("Another map"));
    for (const QString map : {"DM-Foo", "dm-foo"}) {
        for (const bool others : {false, true}) {
            SCOPED_TRACE(map.toStdString() + (others ? ", among others" : ""));
            for (const QString& file : CacheFiles()) QFile::remove(CachePath(file));
            std::atomic<bool> holding = false;
            std::thread other = OtherFill(holding, map);
            WaitUntilHeld(holding);
            const QString package = QDir(packageDir_.path()).filePath("DM-Foo.ut2");
            std::vector<std::string> files = {package.toStdString()};
            if (others)
                files.push_back(QDir(packageDir_.path()).filePath("DM-Bar.ut2").toStdString());
            std::vector<std::string> lines;
            const int status = cli::Cache(platform::ToFileSystemPath(cacheDir_.path()), files,
                                          [&](const std::string& line) { lines.push_back(line); });
            other.join();
            EXPECT_EQ(status, 0);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.front(),
                      "{\"file\": \"" + package.toStdString() + "\", \"cached\": true}");
            for (const QString& file : CacheFiles())
                if (file.startsWith("DM-Bar")) QFile::remove(CachePath(file));
            ExpectTheOtherFillsEntry(map);
        }
    }
}

#ifndef _WIN32

// A pipe where the cache's lock file goes (beside the cache folder, in the shared temporary
// folder): no fill touches an entry's files.
class RefusedLockTest : public TwoFillsTest {
  protected:
    RefusedLockTest() { EXPECT_EQ(::mkfifo(QFile::encodeName(LockFile()).constData(), 0600), 0); }
    ~RefusedLockTest() override { QFile::remove(LockFile()); }
};

// The window shows what is in place: the screenshot of an entry whose fill was cut short, else
// the no-picture text.
TEST_F(RefusedLockTest, TheWindowShowsWhatIsInPlace) {
    const struct {
        const char* what;
        bool screenshotInPlace;
    } rows[] = {
        {"no entry", false},
        {"an unfinished entry", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (const QString& name : CacheFiles()) QFile::remove(CachePath(name));
        if (row.screenshotInPlace) {
            // A screenshot made by a fill before the pipe came; its summary file still staged.
            QFile::rename(LockFile(), LockFile() + ".pipe");
            Load("DM-Foo.ut2");
            QFile::rename(LockFile() + ".pipe", LockFile());
            ASSERT_TRUE(QFile::remove(CachePath("DM-Foo.inf")));
            ASSERT_TRUE(MarkEntryUnfinished(CacheFolder(cacheDir_.path()), "DM-Foo"));
        }
        const auto before = CacheContent();
        Load("DM-Foo.ut2");
        const auto& calls = display_.calls;
        EXPECT_EQ(std::search(calls.begin(), calls.end(), kScanCalls.begin(), kScanCalls.end()),
                  calls.end());
        if (row.screenshotInPlace) {
            EXPECT_NE(std::find(calls.begin(), calls.end(), "add 1 P0"), calls.end());
        } else {
            EXPECT_NE(std::search(calls.begin(), calls.end(), kNoPictureCalls.begin(),
                                  kNoPictureCalls.end()),
                      calls.end());
        }
        EXPECT_EQ(CacheContent(), before);
    }
}

// The tool reports the map as an error and ends with status 1.
TEST_F(RefusedLockTest, TheCacheCommandReportsTheMap) {
    const QString package = QDir(packageDir_.path()).filePath("DM-Foo.ut2");
    std::vector<std::string> lines;
    const int status =
        cli::Cache(platform::ToFileSystemPath(cacheDir_.path()), {package.toStdString()},
                   [&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lines,
              std::vector<std::string>(
                  {"{\"file\": \"" + package.toStdString() + "\", \"error\": \"the lock file " +
                   LockFile().toStdString() + " is not a file of the user's own\"}"}));
    EXPECT_TRUE(CacheFiles().isEmpty());
}

#endif

}  // namespace
}  // namespace maplens
