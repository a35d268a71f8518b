/*
 * Runs the tool's deps and gallery commands over small maps and a game folder built by the tests,
 * then checks the printed JSON or the written page. A map's imports decide which packages it
 * needs, and these are looked up in the game's folders. For deps the exit status is the verdict: 0
 * when all maps are complete, 1 when one is not, 2 when no map is given.
 */
#include <gtest/gtest.h>

#include <QtGlobal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/tool_run.h"
#include "launch/game_folder.h"
#include "support/game_fixture.h"

namespace maplens {
namespace {

using DepsTest = ::maplens::testing::ToolFolderTest;
using ::maplens::testing::MakeGame;
using ::maplens::testing::MapImporting;
using ::maplens::testing::PackageExporting;
using ::maplens::testing::RunTool;
using ::maplens::testing::TableBuilder;
using ::maplens::testing::ToolRun;
using ::maplens::testing::WriteBytes;

TEST_F(DepsTest, PrintsWhatEachMapNeedsAndFailsUnlessAllAreComplete) {
    const std::string game = (folder_ / "Game").generic_string();
    const std::string system = MakeGame(folder_ / "Game").generic_string();
    WriteBytes(folder_ / "Game" / "Sounds" / "Boom.uax", PackageExporting({{"Sound", "Big"}}));
    const std::string complete = Write("DM-Complete.ut2", MapImporting({{"Sound", "Boom.Big"}}));
    // boom and Boom find the same Boom.uax and give one entry with only Small missing. Absent has
    // no file at all, so its file is null and its missing list stays empty. Version 128 is above
    // the game's 119, which sets newerThanGame.
    const std::string lacking = Write(
        "DM-Lacking.ut2",
        MapImporting(
            {{"Sound", "boom.Small"}, {"Sound", "Boom.Big"}, {"Texture", "Absent.Floor.Tile"}},
            128));
    const std::string broken = Write("DM-Broken.ut2", {0xC1, 0x83, 0x2A, 0x9E, 0x77});

    const ToolRun run =
        RunTool("deps --game " + system + " " + complete + " " + lacking + " " + broken);
    // Package files are printed in the system's own form, as JSON strings.
    const auto printed = [](const std::string& path) {
        std::string out;
        // On Windows C:/G/Boom.uax becomes C:\G\Boom.uax and then has each backslash doubled;
        // elsewhere the path stays as it is.
        for (const char c : std::filesystem::path(path).make_preferred().string()) {
            if (c == '\\') out += '\\';
            out += c;
        }
        return out;
    };
    const std::string boom = printed(game + "/Sounds/Boom.uax");
    const std::string engine = "{\"package\": \"Engine\", \"file\": \"" +
                               printed(system + "/Engine.u") + "\", \"missing\": []}";
    // The whole output is compared, so order counts: maps as given on the command line, and needs
    // as Absent, boom, Engine although boom is imported first.
    const std::string expected =
        "{\"file\": \"" + complete +
        "\", \"version\": 119, \"gameVersion\": 119, \"newerThanGame\": false, \"needs\": [{"
        "\"package\": \"Boom\", \"file\": \"" +
        boom + "\", \"missing\": []}, " + engine + "], \"complete\": true}\n" +
        "{\"file\": \"" + lacking +
        "\", \"version\": 128, \"gameVersion\": 119, \"newerThanGame\": true, \"needs\": [{"
        "\"package\": \"Absent\", \"file\": null, \"missing\": []}, {\"package\": \"boom\", "
        "\"file\": \"" +
        boom + "\", \"missing\": [\"Sound boom.Small\"]}, " + engine +
        "], \"complete\": false}\n" + "{\"file\": \"" + broken +
        "\", \"error\": \"not a package: the file is shorter than a package header\"}\n";
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.status, 1);

    // Run alone, the complete map gives 0, and the lacking map is enough for 1 without the broken
    // one.
    EXPECT_EQ(RunTool("deps --game " + system + " " + complete).status, 0);
    EXPECT_EQ(RunTool("deps --game " + system + " " + lacking).status, 1);
    EXPECT_EQ(RunTool("deps --game " + system).status, 2);
}

TEST_F(DepsTest, APackageThatCannotBeReadSaysWhy) {
    const std::string system = MakeGame(folder_ / "Game").generic_string();
    // The package is there under the right name but its tables cannot be read, so Crafted.Floor
    // counts as missing and the reason follows the missing list.
    maplens::testing::WriteOverfullPackage(folder_ / "Game" / "Textures" / "Crafted.utx");
    const std::string map = Write("DM-Crafted.ut2", MapImporting({{"Texture", "Crafted.Floor"}}));
    const ToolRun run = RunTool("deps --game " + system + " " + map);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("\"missing\": [\"Texture Crafted.Floor\"], \"error\": \"the name "
                              "table claims 2097153 entries, more than a package holds\"}"),
              std::string::npos)
        << run.output;
    // A package that was read has no error.
    EXPECT_EQ(run.output.find("\"error\""), run.output.rfind("\"error\"")) << run.output;
}

// The gallery asks the same check: a card is marked when its map lacks something, and not
// otherwise.
TEST_F(DepsTest, GalleryMarksTheCardsOfMapsThatLackSomething) {
    const std::string system = MakeGame(folder_ / "Game").generic_string();
    WriteBytes(folder_ / "Game" / "Sounds" / "Boom.uax", PackageExporting({{"Sound", "Big"}}));
    const std::string complete = Write("DM-Complete.ut2", MapImporting({{"Sound", "Boom.Big"}}));
    const std::string lacking = Write("DM-Lacking.ut2", MapImporting({{"Sound", "Boom.Small"}}));
    // Lacks nothing, so its mark can come only from version 128 against the game's 119.
    const std::string newer = Write("DM-Newer.ut2", MapImporting({{"Sound", "Boom.Big"}}, 128));

    const ToolRun run = RunTool("gallery --out " + Path("page") + " --game " + system + " " +
                                complete + " " + lacking + " " + newer);
    // Unlike deps, gallery ends with 0 though one map lacks something.
    ASSERT_EQ(run.status, 0) << run.output;
    std::ifstream in(folder_ / "page" / "index.html", std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The card of each map, from its data-file to the next card.
    const auto card = [&](const std::string& file) {
        const std::size_t start = page.find("data-file=\"" + file + "\"");
        EXPECT_NE(start, std::string::npos) << file;
        // After the last card the search gives npos, and substr cuts the oversized length at the
        // end of the page.
        return page.substr(start, page.find("<li class=\"card\"", start) - start);
    };
    EXPECT_EQ(card("DM-Complete.ut2").find("class=\"mark\""), std::string::npos);
    EXPECT_NE(card("DM-Lacking.ut2").find("Needs packages the game lacks"), std::string::npos);
    EXPECT_NE(card("DM-Newer.ut2").find("Made for a newer game"), std::string::npos);
}

// deps and the gallery give a package's name in the same text: its Windows-1250 bytes decoded.
TEST_F(DepsTest, PackageNamesAreTheSameTextForDepsAndTheGallery) {
    const std::string system = MakeGame(folder_ / "Game").generic_string();
    // 0xE9 is U+00E9 and 0xA5 U+0104 in Windows-1250.
    const std::string map = Write("DM-Cafe.ut2", MapImporting({{"Texture", "Caf\xE9\xA5.Menu"}}));
    // The same two letters in UTF-8: U+00E9 is C3 A9 and U+0104 is C4 84.
    const std::string name = "Caf\xC3\xA9\xC4\x84";
    const ToolRun deps = RunTool("deps --game " + system + " " + map);
    EXPECT_NE(deps.output.find("{\"package\": \"" + name + "\", \"file\": null"), std::string::npos)
        << deps.output;

    const ToolRun gallery =
        RunTool("gallery --out " + Path("page") + " --game " + system + " " + map);
    ASSERT_EQ(gallery.status, 0) << gallery.output;
    std::ifstream in(folder_ / "page" / "index.html", std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The page's JSON has no space after the colon, unlike the output of deps.
    EXPECT_NE(page.find("\"name\":\"" + name + "\""), std::string::npos);
}

TEST_F(DepsTest, NamesFromThePackageAreEscaped) {
    TableBuilder map(119);
    map.ImportObject(std::string("Q\"\\\x01\x81\xA3") + ".Thing", "Texture");
    const std::string file = Write("DM-Odd.ut2", map.Build());
    // NoGame is never created, so there is no game version to read.
    const ToolRun run = RunTool("deps --game " + Path("NoGame") + " " + file);
    EXPECT_NE(run.output.find("{\"package\": \"Q\\\"\\\\\\u0001\xEF\xBF\xBD\xC5\x81\", "
                              "\"file\": null, \"missing\": []}"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\"gameVersion\": null"), std::string::npos) << run.output;
}

TEST_F(DepsTest, WithoutAGameNothingIsFound) {
    // An empty Wine prefix: no installation entry.
    const QByteArray prefix = qgetenv("WINEPREFIX");
    qputenv("WINEPREFIX", QByteArray::fromStdString(Path("prefix")));
    std::filesystem::create_directories(folder_ / "prefix");
    const std::string map = Write("DM-Alone.ut2", MapImporting({{"Sound", "Boom.Big"}}));
    // Asked while the empty prefix is still set, as it is for the run below.
    const bool installed = !InstalledSystemFolder().isEmpty();  // the registry, on Windows
    const ToolRun run = RunTool("deps " + map);
    // Restored before the skip and the checks, which can leave the test, so later tests in this
    // process see the old value. A null array means the variable was not set, so it is removed
    // again rather than set to an empty text.
    if (prefix.isNull()) {
        qunsetenv("WINEPREFIX");
    } else {
        qputenv("WINEPREFIX", prefix);
    }
    if (installed) GTEST_SKIP() << "the game is installed on this machine";
    // With no game version to compare, newerThanGame is false rather than null. Each need has a
    // null file, so the map is incomplete.
    EXPECT_EQ(run.output,
              "{\"file\": \"" + map +
                  "\", \"version\": 119, \"gameVersion\": null, \"newerThanGame\": false, "
                  "\"needs\": [{\"package\": \"Boom\", \"file\": null, \"missing\": []}, "
                  "{\"package\": \"Engine\", \"file\": null, \"missing\": []}], \"complete\": "
                  "false}\n");
    EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace maplens
