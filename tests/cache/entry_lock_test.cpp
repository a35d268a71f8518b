// Two fills of one cache folder at once (the window open while the command-line tool prepares the
// same cache, or two runs of the tool): each entry is filled by one of them at a time, and the
// one that waited takes the entry the other placed instead of removing it.
#include "platform/entry_lock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "cache/cache_entry.h"
#include "cache/pipeline_fixture.h"
#include "cli/commands.h"
#include "platform/files.h"
#include "support/package_builder.h"

namespace maplens {
namespace {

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

std::vector<std::uint8_t> Package(std::string_view title) {
    PackageBuilder builder;
    builder.Summary(title, "Someone", "XGame.xDeathMatch").Fill(100);
    builder.Texture(TextureKind::Dxt1).Fill(64);
    return builder.Build();
}

class TwoFillsTest : public PipelineTest {
  protected:
    TwoFillsTest() { WritePackage("DM-Foo.ut2", Package("From the package")); }

    // Another fill of DM-Foo: holds the entry's lock, and while the test's own fill starts,
    // places its entry (a summary file naming it, one screenshot) and lets the lock go.
    std::thread OtherFill(std::atomic<bool>& holding) {
        return std::thread([this, &holding] {
            const EntryFillLock lock(CacheFolder(cacheDir_.path()), "DM-Foo");
            holding = true;
            std::this_thread::sleep_for(300ms);
            WriteFileBytes(CachePath("DM-Foo_0.dds.part"), "other screenshot");
            QFile::rename(CachePath("DM-Foo_0.dds.part"), CachePath("DM-Foo_0.dds"));
            WriteFileBytes(CachePath("DM-Foo.inf.part"), "From the other fill\r\nX\r\nY\r\n");
            QFile::rename(CachePath("DM-Foo.inf.part"), CachePath("DM-Foo.inf"));
        });
    }

    void WaitUntilHeld(const std::atomic<bool>& holding) {
        while (!holding) std::this_thread::sleep_for(5ms);
    }

    void ExpectTheOtherFillsEntry() {
        EXPECT_EQ(CacheFiles(), QStringList({"DM-Foo.inf", "DM-Foo_0.dds"}));
        EXPECT_EQ(ReadFileBytes(CachePath("DM-Foo_0.dds")), "other screenshot");
        EXPECT_TRUE(ReadFileBytes(CachePath("DM-Foo.inf")).startsWith("From the other fill"));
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

TEST_F(TwoFillsTest, TheCacheCommandTakesTheEntryPlacedWhileItWaited) {
    std::atomic<bool> holding = false;
    std::thread other = OtherFill(holding);
    WaitUntilHeld(holding);
    const QString package = QDir(packageDir_.path()).filePath("DM-Foo.ut2");
    std::vector<std::string> lines;
    const int status =
        cli::Cache(platform::ToFileSystemPath(cacheDir_.path()), {package.toStdString()},
                   [&](const std::string& line) { lines.push_back(line); });
    other.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines, std::vector<std::string>(
                         {"{\"file\": \"" + package.toStdString() + "\", \"cached\": true}"}));
    ExpectTheOtherFillsEntry();
}

}  // namespace
}  // namespace maplens
