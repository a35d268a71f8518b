// maplens-scan downloads against a game and its download cache made here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tool_run.h"
#include "package/package_tables.h"
#include "support/game_fixture.h"

namespace maplens {
namespace {

namespace fs = std::filesystem;
using DownloadsTest = ::maplens::testing::ToolFolderTest;
using ::maplens::testing::MakeGame;
using ::maplens::testing::RunTool;
using ::maplens::testing::TableBuilder;
using ::maplens::testing::ToolRun;
using ::maplens::testing::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

// Guid(1) is 1, 0x10000001, 0x20000001, 0x30000001: the words differ from each other, and another
// n gives another guid.
PackageGuid Guid(std::uint32_t n) {
    return {{n, 0x10000000 + n, 0x20000000 + n, 0x30000000 + n}};
}

Bytes Package(const PackageGuid& guid, const char* exported) {
    TableBuilder builder(119);
    builder.ExportObject(exported, "Texture");
    return builder.Guid(guid.words).Build();
}

// The import is what makes the map need another package: Rocks.Floor asks for Floor in the package
// Rocks.
Bytes Map(const PackageGuid& guid, const char* imported) {
    TableBuilder builder(119);
    builder.ExportObject("myLevel", "Level");
    builder.ImportObject(imported, "Texture");
    return builder.Guid(guid.words).Build();
}

// Every file under `folder` with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    // Keys are full paths, so two snapshots of one folder are equal only when no file was added,
    // removed or changed. Empty folders do not count.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

std::vector<std::string> Lines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The cache holds one example of each case: DM-Foo needs Rocks, which the game lacks; Trees is in
// the game with the same guid; DM-Clash needs Walls, which the game has under another guid; Gone
// is named without a file, and one file has no name. The order of the Cache calls is the order of
// the lines in cache.ini, and the listing test finds its entries by that position.
class DownloadsCommandTest : public DownloadsTest {
  protected:
    void SetUp() override {
        DownloadsTest::SetUp();
        // No native game's own cache of this user's joins in.
        qputenv("HOME", QByteArray::fromStdString(folder_.string()));
        system_ = MakeGame(folder_ / "Game");
        cache_ = folder_ / "Game" / "Cache";
        Cache(Guid(1), "DM-Foo.ut2", Map(Guid(1), "Rocks.Floor"));
        Cache(Guid(2), "Rocks.utx", Package(Guid(2), "Floor"));
        Cache(Guid(3), "Trees.utx", Package(Guid(3), "Bark"));
        Cache(Guid(4), "DM-Clash.ut2", Map(Guid(4), "Walls.Brick"));
        Cache(Guid(5), "Walls.utx", Package(Guid(5), "Brick"));
        ini_ += GuidText(Guid(6)) + "=Gone.utx\r\n";
        WriteBytes(cache_ / (GuidText(Guid(7)) + ".uxx"), Package(Guid(7), "Stray"));
        // Written once, after each Cache call has added its line to ini_. The unnamed stream
        // closes at the end of the statement, so the file is complete before the tool runs.
        std::ofstream(cache_ / "cache.ini", std::ios::binary) << ini_;
        // The game has Trees as cached, and another Walls.
        WriteBytes(folder_ / "Game" / "Textures" / "Trees.utx", Package(Guid(3), "Bark"));
        // Same name and export as the cached Walls, but guid 9 against 5, which makes it a
        // conflict.
        WriteBytes(folder_ / "Game" / "Textures" / "Walls.utx", Package(Guid(9), "Brick"));
    }

    // The file on disk is named by its guid alone; the real name goes only into ini_.
    void Cache(const PackageGuid& guid, const std::string& name, const Bytes& bytes) {
        WriteBytes(cache_ / (GuidText(guid) + ".uxx"), bytes);
        ini_ += GuidText(guid) + "=" + name + "\r\n";
    }
    std::string Game(const std::string& relative) const {
        return (folder_ / "Game" / relative).make_preferred().string();
    }

    fs::path system_, cache_;
    std::string ini_ = "[Cache]\r\n";
};

TEST_F(DownloadsCommandTest, ListsEachEntryWithItsStatusAgainstTheGame) {
    const ToolRun run = RunTool("downloads --game " + system_.generic_string());
    EXPECT_EQ(run.status, 0) << run.errors;
    const auto lines = Lines(run.output);
    // Six lines of cache.ini plus the file that has no line there, which comes last.
    ASSERT_EQ(lines.size(), 7u) << run.output;
    const std::string cache = "\"cache\": \"" + cache_.lexically_normal().string() + "\"}";
    EXPECT_EQ(lines[0],
              "{\"key\": \"" + GuidText(Guid(1)) + "\", \"file\": \"" + GuidText(Guid(1)) +
                  ".uxx\", \"name\": \"DM-Foo.ut2\", \"type\": "
                  "\"map\", \"guid\": \"" +
                  GuidText(Guid(1)) + "\", \"status\": \"new\", \"installedAs\": null, " + cache);
    EXPECT_NE(lines[2].find("\"status\": \"installed\", \"installedAs\": \"" +
                            Game("Textures/Trees.utx") + "\""),
              std::string::npos)
        << lines[2];
    EXPECT_NE(lines[4].find("\"status\": \"conflict\""), std::string::npos) << lines[4];
    EXPECT_NE(lines[4].find(GuidText(Guid(9))), std::string::npos) << lines[4];
    // Without a file there is no guid to read, yet the type is still given as textures.
    EXPECT_NE(lines[5].find("\"file\": null, \"name\": \"Gone.utx\", \"type\": \"textures\", "
                            "\"guid\": null, \"status\": \"missing-file\""),
              std::string::npos)
        << lines[5];
    EXPECT_EQ(lines[6],
              "{\"file\": \"" + GuidText(Guid(7)) + ".uxx\", \"status\": \"unnamed\", " + cache);
}

TEST_F(DownloadsCommandTest, InstallsAMapWithWhatItNeedsAndLeavesTheCacheAlone) {
    const auto cacheBefore = Snapshot(cache_);
    // The dry run lists the map and Rocks, the package it needs, and must not copy the map, so the
    // real run below still has work to do.
    ToolRun run =
        RunTool("downloads --game " + system_.generic_string() + " --install DM-Foo.ut2 --dry-run");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Lines(run.output).size(), 2u) << run.output;
    EXPECT_NE(run.output.find("\"file\": \"Rocks.utx\", \"status\": \"new\""), std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(Game("Maps/DM-Foo.ut2")));

    // The name matches without regard to case, and the output gives it in the cache's spelling.
    // Rocks is expected first, ahead of the map that needs it.
    run = RunTool("downloads --install dm-foo.UT2 --game " + system_.generic_string());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output,
              "{\"install\": \"DM-Foo.ut2\", \"file\": \"Rocks.utx\", \"status\": "
              "\"copied\", \"to\": \"" +
                  Game("Textures/Rocks.utx") +
                  "\"}\n"
                  "{\"install\": \"DM-Foo.ut2\", \"file\": \"DM-Foo.ut2\", \"status\": "
                  "\"copied\", \"to\": \"" +
                  Game("Maps/DM-Foo.ut2") + "\"}\n");
    EXPECT_EQ(Snapshot(cache_), cacheBefore);
    EXPECT_TRUE(fs::exists(Game("Maps/DM-Foo.ut2")));
    EXPECT_TRUE(fs::exists(Game("Textures/Rocks.utx")));
}

TEST_F(DownloadsCommandTest, AConflictHoldsTheMapBackAndFails) {
    const auto gameBefore = Snapshot(folder_ / "Game");
    // One --install takes several names. Walls conflicts, so DM-Clash is not copied either; the
    // other two names give one error line each, four lines in all.
    const ToolRun run = RunTool("downloads --game " + system_.generic_string() +
                                " --install DM-Clash.ut2 DM-Absent.ut2 Rocks.utx");
    EXPECT_EQ(run.status, 1);
    const auto lines = Lines(run.output);
    ASSERT_EQ(lines.size(), 4u) << run.output;
    EXPECT_NE(lines[0].find("\"file\": \"Walls.utx\", \"status\": \"conflict\""), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("\"file\": \"DM-Clash.ut2\", \"status\": \"not-copied\""),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("{\"install\": \"DM-Absent.ut2\", \"error\": "), std::string::npos);
    // Rocks.utx is in the cache, but as textures and not as a map; named by itself it gives an
    // error.
    EXPECT_NE(lines[3].find("{\"install\": \"Rocks.utx\", \"error\": "), std::string::npos);
    EXPECT_EQ(Snapshot(folder_ / "Game"), gameBefore);
}

TEST_F(DownloadsCommandTest, RefusesOptionsWithoutWhatTheyNeed) {
    // In turn: a dry run without an install, no name after --install, no folder after --game, an
    // option where a name belongs, and a stray argument. Status 2 tells these apart from the 1 of
    // a failed install.
    for (const char* args : {"downloads --dry-run", "downloads --install", "downloads --game",
                             "downloads --install --dry-run", "downloads extra"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(RunTool(args).status, 2);
    }
}

}  // namespace
}  // namespace maplens
