// A package that changed after its cache entry was filled: one still being downloaded when it
// was first selected, or replaced by a newer version under the same name. The entry is older
// than the package (by their modification times) and is filled again, in the window on the
// next selection and by the command-line tool; an unchanged package is never scanned again.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <filesystem>
#include <string>

#include "cache/pipeline_fixture.h"
#include "cli/commands.h"
#include "platform/files.h"
#include "support/package_builder.h"

namespace maplens {
namespace {

using ::maplens::testing::kScanCalls;
using ::maplens::testing::PackageBuilder;
using ::maplens::testing::PipelineTest;
using ::maplens::testing::TextureKind;

std::vector<std::uint8_t> Package(std::string_view title, int screenshots) {
    PackageBuilder builder;
    builder.Summary(title, "Someone", "XGame.xDeathMatch").Fill(100);
    for (int i = 0; i < screenshots; ++i) {
        builder.Texture(TextureKind::Dxt1, nullptr, 10, static_cast<std::uint8_t>(0x30 + i))
            .Fill(64);
    }
    return builder.Build();
}

struct Change {
    const char* what;
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
    QStringList screenshotsAfter;
};

std::vector<Change> Changes() {
    const std::vector<std::uint8_t> whole = Package("DM-Late", 2);
    // Cut inside the first texture: the summary is there, no screenshot is whole yet.
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + 4000);
    return {
        {"download completed", cut, whole, {"DM-Late_0.dds", "DM-Late_1.dds"}},
        {"newer version", Package("DM-Old", 1), whole, {"DM-Late_0.dds", "DM-Late_1.dds"}},
        {"version without screenshots", whole, Package("DM-Late", 0), {}},
    };
}

class ChangedPackageTest : public PipelineTest {
  protected:
    QString PackageFile() const { return QDir(packageDir_.path()).filePath("DM-Late.ut2"); }

    // Dates the package `seconds` before its entry's summary file (negative: after it), moving
    // whichever of the two into the past, so that what is filled now is newer than both.
    void DatePackage(int seconds) {
        namespace fs = std::filesystem;
        const fs::path summary = platform::ToFileSystemPath(CachePath("DM-Late.inf"));
        const fs::path package = platform::ToFileSystemPath(PackageFile());
        if (seconds > 0) {
            fs::last_write_time(package,
                                fs::last_write_time(summary) - std::chrono::seconds(seconds));
        } else {
            fs::last_write_time(summary,
                                fs::last_write_time(package) + std::chrono::seconds(seconds));
        }
    }

    bool Scanned() const {
        const auto& calls = display_.calls;
        return std::search(calls.begin(), calls.end(), kScanCalls.begin(), kScanCalls.end()) !=
               calls.end();
    }

    bool Shown(const std::string& title) const {
        for (const std::string& call : display_.calls) {
            if (call.rfind("summary=" + title + "|", 0) == 0) return true;
        }
        return false;
    }

    QStringList Screenshots() const { return CacheFiles().filter(".dds"); }
};

TEST_F(ChangedPackageTest, TheWindowFillsAnEntryOlderThanItsPackageAgain) {
    for (const Change& change : Changes()) {
        SCOPED_TRACE(change.what);
        for (const QString& name : CacheFiles()) QFile::remove(CachePath(name));
        WritePackage("DM-Late.ut2", change.before);
        Load("DM-Late.ut2");
        ASSERT_TRUE(QFileInfo::exists(CachePath("DM-Late.inf")));

        // Written again, an older time: the entry stays as it is.
        WritePackage("DM-Late.ut2", change.after);
        DatePackage(10);
        Load("DM-Late.ut2");
        EXPECT_FALSE(Scanned());

        // Modified after the entry was filled: filled again, then taken from the cache.
        DatePackage(-10);
        Load("DM-Late.ut2");
        EXPECT_TRUE(Scanned());
        EXPECT_TRUE(Shown("DM-Late"));
        EXPECT_EQ(Screenshots(), change.screenshotsAfter);
        Load("DM-Late.ut2");
        EXPECT_FALSE(Scanned());
        EXPECT_TRUE(Shown("DM-Late"));
    }
}

TEST_F(ChangedPackageTest, TheCacheCommandFillsAnEntryOlderThanItsPackageAgain) {
    const auto run = [&] {
        std::vector<std::string> lines;
        const int status =
            cli::Cache(platform::ToFileSystemPath(cacheDir_.path()), {PackageFile().toStdString()},
                       [&](const std::string& line) { lines.push_back(line); });
        EXPECT_EQ(status, 0);
        return lines.size() == 1 ? lines[0]
                                 : std::string("(lines: ") + std::to_string(lines.size()) + ")";
    };
    const std::string cached =
        "{\"file\": \"" + PackageFile().toStdString() + "\", \"cached\": true}";
    for (const Change& change : Changes()) {
        SCOPED_TRACE(change.what);
        for (const QString& name : CacheFiles()) QFile::remove(CachePath(name));
        WritePackage("DM-Late.ut2", change.before);
        EXPECT_NE(run(), cached);

        WritePackage("DM-Late.ut2", change.after);
        DatePackage(10);
        EXPECT_EQ(run(), cached);

        DatePackage(-10);
        EXPECT_NE(run(), cached);
        EXPECT_EQ(Screenshots(), change.screenshotsAfter);
        EXPECT_EQ(run(), cached);
    }
}

}  // namespace
}  // namespace maplens
