// maplens-scan cache where the user may open few files: every entry is staged holding its lock's
// file open until its commit, so a run of more maps than the limit allows at once must stay
// within it rather than fail the maps beyond it.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "support/package_builder.h"

namespace maplens {
namespace {

using ::maplens::testing::PackageBuilder;
using ::maplens::testing::TextureKind;

// Lowers the soft limit of open files for the scope, then gives the old one back.
class OpenFilesLimit {
  public:
    explicit OpenFilesLimit(rlim_t files) {
        ::getrlimit(RLIMIT_NOFILE, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = files;
        set_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~OpenFilesLimit() { ::setrlimit(RLIMIT_NOFILE, &old_); }
    bool Set() const { return set_; }

  private:
    rlimit old_{};
    bool set_ = false;
};

TEST(CacheOpenFilesTest, AThousandMapsUnderALimitOfAHundredFilesAreAllWritten) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("maplens-cache-open-files-test-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "maps");
    std::vector<std::string> files;
    PackageBuilder builder;
    builder.Fill(300).Summary("Small", "Someone").Fill(200);
    builder.Texture(TextureKind::Dxt1, nullptr, 10, 7).Fill(100);
    const std::vector<std::uint8_t> bytes = builder.Build();
    for (int n = 0; n < 1000; ++n) {
        const std::filesystem::path path =
            folder / "maps" / ("DM-Small" + std::to_string(n) + ".ut2");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        files.push_back(path.string());
    }

    int status = -1;
    std::vector<std::string> lines;
    {
        const OpenFilesLimit limit(100);
        ASSERT_TRUE(limit.Set());
        status = cli::Cache(folder / "cache", files,
                            [&](const std::string& line) { lines.push_back(line); });
    }
    EXPECT_EQ(status, 0);
    ASSERT_EQ(lines.size(), files.size());
    std::size_t written = 0;
    std::string firstOther;
    for (const std::string& line : lines) {
        if (line.find("\"written\"") != std::string::npos) {
            ++written;
        } else if (firstOther.empty()) {
            firstOther = line;
        }
    }
    EXPECT_EQ(written, files.size()) << firstOther;
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace maplens
