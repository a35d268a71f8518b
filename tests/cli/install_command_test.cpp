// maplens-scan install: a pack's plan line by line, its copy into the game, what a second run
// finds, conflicts and refused members, and the commands that read a redirect's package.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/tool_run.h"
#include "package/uz2_format.h"
#include "support/game_fixture.h"
#include "support/package_builder.h"
#if MAPLENS_HAVE_LIBARCHIVE
#include "support/archive_builder.h"
#endif

namespace maplens {
namespace {

namespace fs = std::filesystem;
using ::maplens::testing::MakeGame;
using ::maplens::testing::MapImporting;
using ::maplens::testing::PackageBuilder;
using ::maplens::testing::PackageExporting;
using ::maplens::testing::RunTool;
using ::maplens::testing::TableBuilder;
using ::maplens::testing::TextureKind;
using ::maplens::testing::ToolFolderTest;
using ::maplens::testing::ToolRun;
using ::maplens::testing::UmodBuilder;
using ::maplens::testing::WriteBytes;

// Takes the characters as they stand, with no terminating zero, so a member's content is exactly
// as long as its text.
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Binary mode keeps line ends and other bytes unchanged. A file that cannot be opened reads as an
// empty vector, so comparing it with the bytes of map_ or texture_ fails the test instead of
// throwing.
std::vector<std::uint8_t> ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A plain substring search over the whole output: key order, spaces and quotes in the expected
// text have to match the tool's JSON to the character, and a hit may be on any line.
bool Has(const std::string& output, const std::string& part) {
    return output.find(part) != std::string::npos;
}

// Gives each test a game folder and two packages that fit together: map_ imports the texture Rock
// from PackTex, and texture_ exports it. Umod() packs both, Install() runs the tool against the
// game, and the tests then compare the output text and the files under folder_ / "game".
class InstallCommandTest : public ToolFolderTest {
  protected:
    void SetUp() override {
        ToolFolderTest::SetUp();
        system_ = MakeGame(folder_ / "game");
        map_ = MapImporting({{"Texture", "PackTex.Rock"}, {"Class", "Engine.Level"}});
        texture_ = PackageExporting({{"Texture", "Rock"}});
    }

    // An installer of a map, the texture package it needs, its own manifest and a readme.
    std::vector<std::uint8_t> Umod() const {
        // Two members have a place in the game and two do not, which is where the dry run's totals
        // of 2 new and 2 skipped come from. The names are stored with backslashes, while the tool
        // is expected to print these with forward slashes.
        return UmodBuilder()
            .File("System\\Manifest.ini", Bytes("[Setup]"))
            .File("Textures\\PackTex.utx", texture_)
            .File("Maps\\DM-Pack.ut2", map_)
            .File("Help\\DM-Pack-Readme.txt", Bytes("read me"))
            .Build();
    }

    // The options are joined directly to the game path, so they must be empty or begin with a
    // space, as " --dry-run" does. The status and error text stay in `run`, which each call
    // overwrites.
    std::string Install(const std::string& pack, const std::string& options, ToolRun* run) {
        *run = RunTool("install " + pack + " --game " + system_.generic_string() + options);
        return run->output;
    }

    // What MakeGame returned, passed on as --game. Copied files are looked for under folder_ /
    // "game", not under this path.
    fs::path system_;
    std::vector<std::uint8_t> map_, texture_;
};

TEST_F(InstallCommandTest, ADryRunPlansEveryMemberAndWritesNothing) {
    const std::string pack = Write("DM-Pack.umod", Umod());
    ToolRun run;
    const std::string out = Install(pack, " --dry-run", &run);
    EXPECT_EQ(run.status, 0) << out << run.errors;
    // The expected text stops at the destination's key, because its value depends on the folder
    // the test runs in.
    EXPECT_TRUE(Has(out,
                    "{\"member\": \"Textures/PackTex.utx\", \"file\": \"PackTex.utx\", "
                    "\"state\": \"new\", \"destination\": "))
        << out;
    EXPECT_TRUE(Has(out,
                    "{\"member\": \"Maps/DM-Pack.ut2\", \"file\": \"DM-Pack.ut2\", "
                    "\"state\": \"new\""))
        << out;
    EXPECT_TRUE(Has(out,
                    "{\"member\": \"System/Manifest.ini\", \"file\": null, \"state\": "
                    "\"skipped\""))
        << out;
    EXPECT_TRUE(Has(out,
                    "{\"member\": \"Help/DM-Pack-Readme.txt\", \"file\": null, \"state\": "
                    "\"skipped\", \"destination\": null, \"reason\": \"the game does not "
                    "use files of its kind\"}"))
        << out;
    // The map needs the pack's texture package, which the game lacks.
    EXPECT_TRUE(Has(out,
                    "{\"map\": \"Maps/DM-Pack.ut2\", \"needs\": \"complete\", \"packages\": "
                    "[{\"package\": \"Engine\", \"in\": \"game\", \"missing\": []}, "
                    "{\"package\": \"PackTex\", \"in\": \"pack\", \"missing\": []}]"))
        << out;
    // The four members of Umod() are all accounted for here: 2 new and 2 skipped.
    EXPECT_TRUE(Has(out,
                    "\"new\": 2, \"installed\": 0, \"conflicts\": 0, \"skipped\": 2, "
                    "\"refused\": 0, \"dryRun\": true}"))
        << out;
    // The game starts without these two folders, so their absence shows that a dry run does not
    // even create directories.
    EXPECT_FALSE(fs::exists(folder_ / "game" / "Maps"));
    EXPECT_FALSE(fs::exists(folder_ / "game" / "Textures"));
}

TEST_F(InstallCommandTest, AnInstallCopiesEachFileWhereTheGameLooksAndOnlyOnce) {
    const std::string pack = Write("DM-Pack.umod", Umod());
    ToolRun run;
    std::string out = Install(pack, "", &run);
    EXPECT_EQ(run.status, 0) << out << run.errors;
    EXPECT_TRUE(Has(out, "\"outcome\": \"copied\"")) << out;
    // The outcome above would match with one copied file; this total requires both the map and the
    // texture package.
    EXPECT_TRUE(Has(out, "\"copied\": 2, \"failed\": 0}")) << out;
    EXPECT_EQ(ReadAll(folder_ / "game" / "Maps" / "DM-Pack.ut2"), map_);
    EXPECT_EQ(ReadAll(folder_ / "game" / "Textures" / "PackTex.utx"), texture_);
    EXPECT_FALSE(fs::exists(folder_ / "game" / "System" / "Manifest.ini"));
    EXPECT_FALSE(fs::exists(folder_ / "game" / "Help"));

    // The same pack again, over the files the first run left. Identical files must count as
    // installed, not as conflicts, and the run still succeeds.
    out = Install(pack, "", &run);
    EXPECT_EQ(run.status, 0) << out;
    EXPECT_TRUE(Has(out, "\"new\": 0, \"installed\": 2, \"conflicts\": 0")) << out;
    EXPECT_TRUE(Has(out, "\"in\": \"game\"")) << out;
}

TEST_F(InstallCommandTest, AConflictStopsTheWholeInstall) {
    // The game's own PackTex.utx, another build of it.
    TableBuilder other(119);
    // Same file name and same export as the pack's package, so the map's need would be met either
    // way; the GUID and the bytes make it another build.
    other.Guid({1, 2, 3, 4}).ExportObject("Rock", "Texture");
    WriteBytes(folder_ / "game" / "Textures" / "PackTex.utx", other.Build());
    const auto before = ReadAll(folder_ / "game" / "Textures" / "PackTex.utx");
    const std::string pack = Write("DM-Pack.umod", Umod());
    ToolRun run;
    const std::string out = Install(pack, "", &run);
    EXPECT_EQ(run.status, 1) << out;
    EXPECT_TRUE(Has(out, "\"state\": \"conflict\"")) << out;
    // The four GUID numbers are printed as eight hex digits each, run together: 1, 2, 3, 4 become
    // 00000001 00000002 00000003 00000004.
    EXPECT_TRUE(Has(out, "GUID 00000001000000020000000300000004")) << out;
    EXPECT_TRUE(Has(out, "\"outcome\": \"not-copied\"")) << out;
    // The map has no rival in the game, yet it must stay out too: one conflicting member holds
    // back the others.
    EXPECT_FALSE(fs::exists(folder_ / "game" / "Maps" / "DM-Pack.ut2"));
    EXPECT_EQ(ReadAll(folder_ / "game" / "Textures" / "PackTex.utx"), before);
}

TEST_F(InstallCommandTest, AMapNeedingWhatNeitherHasIsShownMissing) {
    // Two ways to lack something: no package Nowhere exists in the game or the pack, while PackTex
    // is in the pack but exports Rock and not Sand.
    const std::string pack =
        Write("DM-Lacks.umod",
              UmodBuilder()
                  .File("Maps\\DM-Lacks.ut2",
                        MapImporting({{"Texture", "Nowhere.Rock"}, {"Texture", "PackTex.Sand"}}))
                  .File("Textures\\PackTex.utx", texture_)
                  .Build());
    ToolRun run;
    const std::string out = Install(pack, " --dry-run", &run);
    // Missing needs are reported but do not fail the dry run.
    EXPECT_EQ(run.status, 0) << out;
    // A package found nowhere has a null place and an empty list, whereas a package that was found
    // lists the objects it lacks.
    EXPECT_TRUE(Has(out,
                    "\"needs\": \"missing\", \"packages\": [{\"package\": \"Engine\", "
                    "\"in\": \"game\", \"missing\": []}, {\"package\": \"Nowhere\", "
                    "\"in\": null, \"missing\": []}, {\"package\": \"PackTex\", \"in\": "
                    "\"pack\", \"missing\": [\"Texture PackTex.Sand\"]}]"))
        << out;
}

TEST_F(InstallCommandTest, UnreadablePacksAndRefusedMembersFail) {
    // The second member is a valid map, there to show what happens to good members beside a
    // refused one.
    const std::string unsafe = Write(
        "Unsafe.umod",
        UmodBuilder().File("..\\..\\Evil.u", texture_).File("Maps\\DM-Pack.ut2", map_).Build());
    ToolRun run;
    std::string out = Install(unsafe, "", &run);
    EXPECT_EQ(run.status, 1) << out;
    // The refused name keeps its backslashes, doubled by JSON and doubled again by the C++
    // literal.
    EXPECT_TRUE(Has(out,
                    "{\"member\": \"..\\\\..\\\\Evil.u\", \"file\": null, \"state\": "
                    "\"refused\", \"destination\": null, \"reason\": \"the name leads out of "
                    "its folder (\\\"..\\\")\"}"))
        << out;
    // Nothing of a pack with a refused member is copied.
    EXPECT_TRUE(Has(out, "\"state\": \"new\", \"destination\": ")) << out;
    EXPECT_TRUE(Has(out, "\"outcome\": \"not-copied\"")) << out;
    EXPECT_FALSE(fs::exists(folder_ / "game" / "Maps"));
    // Two steps up from a folder such as game/Maps lands in folder_, and two steps up from game
    // itself lands in its parent, so both places are checked.
    EXPECT_FALSE(fs::exists(folder_ / "Evil.u"));
    EXPECT_FALSE(fs::exists(folder_.parent_path() / "Evil.u"));

    // One byte short at the end is enough to make the pack unreadable, and the run must report an
    // error without copying anything.
    std::vector<std::uint8_t> cut = Umod();
    cut.pop_back();
    out = Install(Write("Cut.umod", cut), "", &run);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(out, "\"error\": ")) << out;
    EXPECT_FALSE(fs::exists(folder_ / "game" / "Maps"));

    // A readable package, but not a container of members, so install has to turn it down.
    out = Install(Write("NoPack.ut2", map_), "", &run);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(out, "not a pack")) << out;
}

#if MAPLENS_HAVE_LIBARCHIVE
TEST_F(InstallCommandTest, AZipOr7zInstallsByExtensionWhateverItsFolders) {
    using ::maplens::testing::ArchiveFormat;
    using ::maplens::testing::FileMember;
    for (const ArchiveFormat format : {ArchiveFormat::Zip, ArchiveFormat::SevenZip}) {
        const std::string name = format == ArchiveFormat::Zip ? "DM-Pack.zip" : "DM-Pack.7z";
        SCOPED_TRACE(name);
        const fs::path map = folder_ / "game" / "Maps" / "DM-Pack.ut2";
        const fs::path texture = folder_ / "game" / "Textures" / "PackTex.utx";
        // Both rounds share one game folder. Without the removal the second archive would find its
        // files installed and the "new" check below would fail. In the first round there is
        // nothing to remove, which fs::remove accepts.
        fs::remove(map);  // what the pack before installed
        fs::remove(texture);
        // The folders inside the archive match none of the game's, so the destination has to come
        // from the extension: stuff/PackTex.utx must end up in Textures.
        const std::string pack =
            Write(name, ::maplens::testing::BuildArchive(
                            format, {FileMember("DM-Pack/DM-Pack.ut2", map_),
                                     FileMember("DM-Pack/stuff/PackTex.utx", texture_),
                                     FileMember("DM-Pack/shot.jpg", Bytes("jpeg"))}));
        ToolRun run;
        const std::string out = Install(pack, "", &run);
        EXPECT_EQ(run.status, 0) << out;
        EXPECT_EQ(ReadAll(map), map_);
        EXPECT_EQ(ReadAll(texture), texture_);
        EXPECT_TRUE(Has(out,
                        "{\"member\": \"DM-Pack/DM-Pack.ut2\", \"file\": \"DM-Pack.ut2\", "
                        "\"state\": \"new\""))
            << out;
        EXPECT_TRUE(Has(out,
                        "{\"member\": \"DM-Pack/shot.jpg\", \"file\": null, \"state\": "
                        "\"skipped\""))
            << out;
    }
}
#endif

TEST_F(InstallCommandTest, ARedirectsPackageIsReadByInfoAndDeps) {
    PackageBuilder map;
    map.Tag()
        .Fill(60)
        .Summary("Squeezed", "Someone", "XGame.xDeathMatch")
        .Texture(TextureKind::Dxt1);
    std::string error;
    // The package is stored compressed and handed to the commands below as it is, with no
    // unpacking step by the test.
    const std::string uz2 = Write("DM-Squeezed.ut2.uz2", Uz2Compress(map.Build(), &error, 1));
    ToolRun run = RunTool("info " + uz2);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "\"title\": \"Squeezed\", \"author\": \"Someone\"")) << run.output;
    EXPECT_TRUE(Has(run.output, "\"textureFormat\": 1")) << run.output;
    run = RunTool("thumbnail -s 128 " + uz2 + " " + Path("thumbnail.png"));
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_GT(fs::file_size(Path("thumbnail.png")), 0u);
    run = RunTool("export --out " + Path("export") + " " + uz2);
    EXPECT_EQ(run.status, 0) << run.output;
    // Both extensions are dropped from the output names: DM-Squeezed.ut2.uz2 gives
    // DM-Squeezed_0.png, not DM-Squeezed.ut2_0.png.
    EXPECT_TRUE(Has(run.output, "\"written\": [\"DM-Squeezed_0.png\", \"DM-Squeezed.json\"]"))
        << run.output;

    const std::string needs = Write("DM-Needs.ut2.uz2", Uz2Compress(map_, &error, 1));
    // Nothing was installed in this test, so the game lacks PackTex. Unlike the install dry run,
    // deps answers a missing package with status 1.
    run = RunTool("deps --game " + system_.generic_string() + " " + needs);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Has(run.output, "{\"package\": \"PackTex\", \"file\": null")) << run.output;

    std::vector<std::uint8_t> broken = Uz2Compress(map_, &error, 1);
    // Flipping all bits of the first byte guarantees that it differs from the valid file, whatever
    // its value was.
    broken[0] ^= 0xFF;
    run = RunTool("info " + Write("DM-Broken.ut2.uz2", broken));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.output, "\"error\": ")) << run.output;
}

}  // namespace
}  // namespace maplens
