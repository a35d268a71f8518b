// maplens-scan cache, run in this process: entries whole or not at all on a disk that fills up,
// entries that a cut-short run left, and maps given more than once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cache/atomic_file.h"
#include "cache/cache_entry.h"
#include "cli/cache_packages.h"
#include "cli/commands.h"
#include "cli/scan_report.h"

namespace maplens {
namespace {

using ::maplens::testing::FolderContent;
using ::maplens::testing::WriteCachePackages;
using Content = std::map<std::string, QByteArray>;

struct CommandRun {
    int status;
    std::vector<std::string> lines;
};

CommandRun CacheRun(const std::filesystem::path& out, const std::vector<std::string>& files) {
    CommandRun run;
    run.status =
        cli::Cache(out, files, [&](const std::string& line) { run.lines.push_back(line); });
    return run;
}

// The files of the map `map` in `content`.
Content EntryOf(const Content& content, const std::string& map) {
    Content entry;
    for (const auto& [name, bytes] : content) {
        if (ClassifyEntryFile(QString::fromStdString(map), QString::fromStdString(name)) !=
            EntryFileKind::None) {
            entry[name] = bytes;
        }
    }
    return entry;
}

Content Without(Content content, const Content& removed) {
    for (const auto& [name, bytes] : removed) content.erase(name);
    return content;
}

// What differs between two folders' contents, one name a line; empty when nothing does.
std::string Differences(const Content& actual, const Content& expected) {
    std::string differences;
    for (const auto& [name, bytes] : actual) {
        const auto it = expected.find(name);
        if (it == expected.end()) {
            differences += "extra " + name + "\n";
        } else if (it->second != bytes) {
            differences += "different " + name + "\n";
        }
    }
    for (const auto& [name, bytes] : expected) {
        if (!actual.contains(name)) differences += "missing " + name + "\n";
    }
    return differences;
}

std::string PathOf(const std::vector<std::string>& files, const std::string& map) {
    const auto it = std::find_if(files.begin(), files.end(), [&](const std::string& file) {
        return std::filesystem::path(file).stem().string() == map;
    });
    return it == files.end() ? std::string() : *it;
}

std::string Cached(const std::string& file) {
    return "{\"file\": " + cli::JsonString(file) + ", \"cached\": true}";
}

class CacheCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ =
            std::filesystem::temp_directory_path() /
            ("maplens-cache-command-test-" + std::to_string(QCoreApplication::applicationPid()));
        std::filesystem::remove_all(folder_);
        files_ = WriteCachePackages(folder_ / "maps");
        const CommandRun clean = CacheRun(folder_ / "reference", files_);
        ASSERT_EQ(clean.status, 0);
        reference_ = FolderContent(folder_ / "reference");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
    std::vector<std::string> files_;
    Content reference_;
};

TEST_F(CacheCommandTest, CleanRunWritesEveryEntryWhole) {
    // 16 DXT1 maps of 1 to 3 screenshots (31), 4 + 4 maps of the other two kinds (7 each), 30
    // screenshots of one map, and a summary alone.
    std::size_t screenshots = 0, summaries = 0;
    for (const auto& [name, bytes] : reference_) {
        if (name.ends_with(".inf")) ++summaries;
        if (name.ends_with(".dds") || name.ends_with(".DDS")) ++screenshots;
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    }
    EXPECT_EQ(summaries, files_.size());
    EXPECT_EQ(screenshots, 31u + 7u + 7u + 30u);
    EXPECT_EQ(reference_.at("BR-Pixels2_2.DDS").size(), 87528);
    EXPECT_EQ(reference_.at("CTF-Blocks2_2.dds").size(), 87528);  // re-encoded to DXT1
}

// A 4-bytes-per-pixel screenshot becomes its DXT1 file in memory: no raw dump or bitmap is
// written on the way, so neither can fail the entry. The bytes are those of the window's route
// through the files (MaplensScanTest.CacheFillsTheFolderAsTheProgramDoes).
TEST_F(CacheCommandTest, RawScreenshotsWriteNoDumpOrBitmap) {
    std::mutex mutex;
    QStringList written;
    const std::filesystem::path out = folder_ / "out";
    {
        const ScopedWriteFault record([&](const QString& path) {
            const std::lock_guard lock(mutex);
            written.append(QFileInfo(path).fileName());
            return WriteFault{};
        });
        const CommandRun run = CacheRun(out, files_);
        EXPECT_EQ(run.status, 0);
    }
    EXPECT_TRUE(written.contains(QStringLiteral("BR-Pixels1_1.DDS.part")))
        << written.join(u' ').toStdString();
    for (const QString& name : written) {
        EXPECT_FALSE(name.contains(QLatin1String(".upt"), Qt::CaseInsensitive) ||
                     name.contains(QLatin1String(".bmp"), Qt::CaseInsensitive))
            << name.toStdString();
    }
    EXPECT_EQ(Differences(FolderContent(out), reference_), "");
}

TEST_F(CacheCommandTest, FullDiskLeavesNoEntryAndTheNextRunCompletesIt) {
    struct Case {
        const char* name;
        const char* failing;  // every file whose name begins with it fails
        const char* map;
        const char* reported;  // the file named in the error
    };
    const Case cases[] = {
        {"DXT1 screenshot", "DM-Plain1_1.dds", "DM-Plain1", "DM-Plain1_1.dds"},
        {"screenshot beyond the set", "DM-Many0_17.dds", "DM-Many0", "DM-Many0_17.dds"},
        {"16-byte-block screenshot", "CTF-Blocks1_0.dds", "CTF-Blocks1", "CTF-Blocks1_0.dds"},
        {"a later 16-byte-block screenshot", "CTF-Blocks2_2.dds", "CTF-Blocks2",
         "CTF-Blocks2_2.dds"},
        {"re-encoded raw screenshot", "BR-Pixels2_2.DDS", "BR-Pixels2", "BR-Pixels2_2.dds"},
        {"summary file", "DOM-Bare.inf", "DOM-Bare", "DOM-Bare.inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path out = folder_ / "out";
        std::filesystem::remove_all(out);
        const std::string failingFile = PathOf(files_, c.map);
        {
            const ScopedWriteFault full([&](const QString& path) {
                return QFileInfo(path).fileName().startsWith(QLatin1String(c.failing))
                           ? WriteFault{7, false}
                           : WriteFault{};
            });
            const CommandRun run = CacheRun(out, files_);
            EXPECT_EQ(run.status, 1);
            ASSERT_EQ(run.lines.size(), files_.size());
            for (std::size_t i = 0; i < files_.size(); ++i) {
                if (files_[i] == failingFile) {
                    EXPECT_EQ(run.lines[i],
                              cli::ErrorReport(files_[i],
                                               std::string("cannot be written: ") + c.reported));
                } else {
                    EXPECT_NE(run.lines[i].find("\"written\": ["), std::string::npos);
                }
            }
        }
        // Nothing of the failed entry, every other entry whole.
        EXPECT_EQ(Differences(FolderContent(out), Without(reference_, EntryOf(reference_, c.map))),
                  "");

        const CommandRun again = CacheRun(out, files_);
        EXPECT_EQ(again.status, 0);
        for (std::size_t i = 0; i < files_.size(); ++i) {
            if (files_[i] == failingFile) {
                EXPECT_NE(again.lines[i].find("\"written\": ["), std::string::npos);
            } else {
                EXPECT_EQ(again.lines[i], Cached(files_[i]));
            }
        }
        EXPECT_EQ(Differences(FolderContent(out), reference_), "");
    }
}

// What a kill or a power loss can leave of a run, and what the next run makes of it: entries whose
// moves into place were cut short are written anew; leftovers beside whole entries go; the files
// of maps that are not given stay.
TEST_F(CacheCommandTest, CutShortEntriesAreFilledAgainAndLeftoversRemoved) {
    const std::filesystem::path out = folder_ / "out";
    std::filesystem::copy(folder_ / "reference", out);
    const auto write = [&](const std::string& name, const char* bytes) {
        std::ofstream(out / name, std::ios::binary) << bytes;
    };
    const auto remove = [&](const std::string& name) {
        ASSERT_TRUE(std::filesystem::remove(out / name)) << name;
    };
    // The moves stopped after the first screenshot.
    remove("DM-Plain2.inf");
    remove("DM-Plain2_1.dds");
    write("DM-Plain2.inf.part", "T\r\n");
    write("DM-Plain2_1.dds.part", "DDS ");
    // Killed while staging: nothing in place yet.
    for (const auto& [name, bytes] : EntryOf(reference_, "CTF-Blocks0")) remove(name);
    write("CTF-Blocks0_0.dds.part", "DDS cut short");
    write("CTF-Blocks0_0.BMP", "BM");
    // Killed in the last move: every screenshot in place, beyond the set too, its summary not.
    remove("DM-Many0.inf");
    write("DM-Many0.inf.part", "DM-Many0\r\nSomeone\r\n");
    write("DM-Many0_3.dds", "not the screenshot");  // a screenshot that replaced an older one
    // Leftovers of a fill, of the display and of the writer beside a whole entry.
    for (const char* name : {"BR-Pixels0_0.upt", "BR-Pixels0_1.bmp", "BR-Pixels0_0.BMP",
                             "BR-Pixels0_0.DDS.k3x9a1", "BR-Pixels0.inf.abc123"}) {
        write(name, "left");
    }
    // A map whose package is not given keeps whatever it has.
    const Content others = {
        {"DM-Other.inf.part", "x"}, {"DM-Other_0.upt", "y"}, {"DM-Other_0.dds", "z"}};
    for (const auto& [name, bytes] : others) write(name, bytes.constData());

    const CommandRun run = CacheRun(out, files_);
    EXPECT_EQ(run.status, 0);
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const std::string map = std::filesystem::path(files_[i]).stem().string();
        const bool filled = map == "DM-Plain2" || map == "CTF-Blocks0" || map == "DM-Many0";
        SCOPED_TRACE(map);
        if (filled) {
            EXPECT_NE(run.lines[i].find("\"written\": ["), std::string::npos);
        } else {
            EXPECT_EQ(run.lines[i], Cached(files_[i]));
        }
    }
    Content expected = reference_;
    expected.insert(others.begin(), others.end());
    EXPECT_EQ(Differences(FolderContent(out), expected), "");
}

TEST_F(CacheCommandTest, MapGivenTwiceIsFilledOnce) {
    // The same map name in three folders, in another case in a fourth; the first cannot be read.
    for (const char* sub : {"a", "b", "c", "d"}) std::filesystem::create_directories(folder_ / sub);
    std::filesystem::create_directories(folder_ / "a" / "DM-Plain0.ut2");
    std::filesystem::copy_file(PathOf(files_, "DM-Plain0"), folder_ / "b" / "DM-Plain0.ut2");
    std::filesystem::copy_file(PathOf(files_, "DM-Plain1"), folder_ / "c" / "DM-Plain0.ut2");
    std::filesystem::copy_file(PathOf(files_, "DM-Plain1"), folder_ / "d" / "dm-plain0.ut2");
    const std::vector<std::string> given = {
        (folder_ / "a" / "DM-Plain0.ut2").string(), (folder_ / "b" / "DM-Plain0.ut2").string(),
        (folder_ / "c" / "DM-Plain0.ut2").string(), (folder_ / "d" / "dm-plain0.ut2").string()};
    const std::filesystem::path out = folder_ / "out";

    const CommandRun run = CacheRun(out, given);
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.lines.size(), 4u);
    EXPECT_NE(run.lines[0].find("\"error\": "), std::string::npos);
    EXPECT_NE(run.lines[1].find("\"written\": ["), std::string::npos);
    EXPECT_EQ(run.lines[2], Cached(given[2]));
    EXPECT_EQ(run.lines[3], Cached(given[3]));
    EXPECT_EQ(Differences(FolderContent(out), EntryOf(reference_, "DM-Plain0")), "");
}

// Two entries moved into place in one batch, of which only the second cannot be: a folder holds
// its summary file's name. Each is reported by its own fate.
TEST_F(CacheCommandTest, OnlyTheEntryThatCannotBeMovedFailsInItsBatch) {
    const std::filesystem::path out = folder_ / "out";
    std::filesystem::create_directories(out / "DM-Plain1.inf");
    const std::vector<std::string> given = {PathOf(files_, "DM-Plain0"),
                                            PathOf(files_, "DM-Plain1")};

    const CommandRun run = CacheRun(out, given);
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.lines.size(), 2u);
    EXPECT_NE(run.lines[0].find("\"written\": ["), std::string::npos) << run.lines[0];
    EXPECT_EQ(run.lines[1], cli::ErrorReport(given[1], "cannot be written: DM-Plain1.inf"));
    std::filesystem::remove(out / "DM-Plain1.inf");
    EXPECT_EQ(Differences(FolderContent(out), EntryOf(reference_, "DM-Plain0")), "");
}

TEST_F(CacheCommandTest, NameWithoutAMapNameIsNoPackage) {
    struct Row {
        const char* name;
        const char* map;  // nullptr: not a package file name
    };
    const Row rows[] = {
        {"ut2", nullptr},   // shorter than the extension
        {".ut2", nullptr},  // the extension alone
        {"A.ut2", "A"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::filesystem::path maps = folder_ / "short";
        const std::filesystem::path out = folder_ / "out";
        std::filesystem::remove_all(maps);
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(maps);
        std::filesystem::copy_file(PathOf(files_, "DM-Plain0"), maps / row.name);
        const std::string file = (maps / row.name).string();

        const CommandRun run = CacheRun(out, {file});
        ASSERT_EQ(run.lines.size(), 1u);
        if (row.map == nullptr) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.lines[0], cli::ErrorReport(file, "not a package file name"));
            EXPECT_EQ(FolderContent(out), Content());
        } else {
            EXPECT_EQ(run.status, 0);
            const std::string map = row.map;
            EXPECT_EQ(run.lines[0], "{\"file\": " + cli::JsonString(file) + ", \"written\": [\"" +
                                        map + "_0.dds\", \"" + map + ".inf\"]}");
            EXPECT_EQ(FolderContent(out).size(), 2u);
        }
    }
}

}  // namespace
}  // namespace maplens
