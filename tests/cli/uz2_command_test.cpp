// maplens-scan uz2 and redirect as a user runs them: the files they write, their lines and their
// exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/tool_run.h"
#include "support/game_fixture.h"

namespace maplens {
namespace {

namespace fs = std::filesystem;
using ::maplens::testing::MakeGame;
using ::maplens::testing::MapImporting;
using ::maplens::testing::PackageExporting;
using ::maplens::testing::RunTool;
using ::maplens::testing::ToolRun;
using ::maplens::testing::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

// Tests put small files into the fixture's fresh folder, start the tool as a separate process, and
// judge it by its exit status, by pieces of its printed lines and by the bytes left on disk. Paths
// pass through Quoted into the one string that RunTool splits, and ReadBytes fetches whole files
// for comparison. Runs within a test build on each other, so their order matters: what one run
// writes is the input or the existing target of the next.
Bytes ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// RunTool splits its string at spaces, so the quotes keep a folder such as "my temp/up" together
// as one argument.
std::string Quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

// The class name becomes the suite name, which the base fixture puts into the folder name.
class Uz2CommandTest : public ::maplens::testing::ToolFolderTest {};

TEST_F(Uz2CommandTest, APackageComesBackByteForByteAndNoFileIsReplaced) {
    const fs::path package = folder_ / "Rock.utx";
    WriteBytes(package, PackageExporting({{"Texture", "Wall"}}));
    ToolRun run = RunTool("uz2 -o " + Quoted(folder_ / "up") + " " + Quoted(package));
    EXPECT_EQ(run.status, 0) << run.output;
    // The suffix is added to the whole file name, and -d takes off just that suffix: Rock.utx,
    // Rock.utx.uz2, Rock.utx.
    const fs::path compressed = folder_ / "up" / "Rock.utx.uz2";
    EXPECT_NE(run.output.find("\"written\": "), std::string::npos) << run.output;

    run = RunTool("uz2 -d -o " + Quoted(folder_ / "down") + " " + Quoted(compressed));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadBytes(folder_ / "down" / "Rock.utx"), ReadBytes(package));

    // Again: the files are there, and stay as they are.
    const Bytes before = ReadBytes(compressed);
    run = RunTool("uz2 -o " + Quoted(folder_ / "up") + " " + Quoted(package));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("exists; it is left as it is"), std::string::npos) << run.output;
    EXPECT_EQ(ReadBytes(compressed), before);
}

TEST_F(Uz2CommandTest, BrokenAndMisnamedFilesAreRefusedAndNothingIsWritten) {
    const fs::path broken = folder_ / "Broken.utx.uz2";
    // The first four bytes are 16 in little-endian order, the size the message reports, but the
    // whole file is 11 bytes long.
    WriteBytes(broken, Bytes{0x10, 0, 0, 0, 0x00, 0x80, 0, 0, 1, 2, 3});
    ToolRun run = RunTool("uz2 -d " + Quoted(broken));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("chunk at offset 0: compressed size 16 runs past the file's end"),
              std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(folder_ / "Broken.utx"));

    WriteBytes(folder_ / "Plain.utx", Bytes{1, 2, 3});
    run = RunTool("uz2 -d " + Quoted(folder_ / "Plain.utx"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("does not end in .uz2"), std::string::npos) << run.output;
}

TEST_F(Uz2CommandTest, RedirectReportsEachPackageAndFailsWhenOneIsMissing) {
    const fs::path system = MakeGame(folder_ / "game");
    WriteBytes(folder_ / "game/Maps/DM-Rock.ut2", MapImporting({{"Texture", "Rock.Wall"}}));
    const std::string game = " --game " + Quoted(system) + " --out " + Quoted(folder_ / "www");
    ToolRun run = RunTool("redirect" + game);
    EXPECT_EQ(run.status, 1) << run.output;  // the game lacks Rock
    EXPECT_NE(run.output.find("{\"package\": \"Rock\", \"missing\": true, \"neededBy\": "
                              "[\"DM-Rock.ut2\"]}"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("{\"package\": \"DM-Rock.ut2\", \"written\": \"DM-Rock.ut2.uz2\""),
              std::string::npos)
        << run.output;
    // Both counts are 2 although Rock is missing, so a missing package is not among the packages
    // counted.
    EXPECT_NE(run.output.find("{\"summary\": {\"maps\": 1, \"packages\": 2, \"written\": 2"),
              std::string::npos)
        << run.output;

    WriteBytes(folder_ / "game/Textures/Rock.utx", PackageExporting({{"Texture", "Wall"}}));
    // The output folder still holds the first run's files; redirect reports the map as unchanged
    // and succeeds, where uz2 would end with 1.
    run = RunTool("redirect" + game + " --maps DM-Rock");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("{\"package\": \"DM-Rock.ut2\", \"unchanged\": \"DM-Rock.ut2.uz2\"}"),
              std::string::npos)
        << run.output;

    // A required option, a value or a file is lacking, or an option is unknown. Status 2 keeps
    // such calls apart from the 1 of a failed run.
    for (const char* usage :
         {"redirect --out x", "redirect --game x", "redirect --game x --out y --maps",
          "redirect --game x --out y --bogus", "uz2", "uz2 -d", "uz2 -o"}) {
        EXPECT_EQ(RunTool(usage).status, 2) << usage;
    }
}

}  // namespace
}  // namespace maplens
