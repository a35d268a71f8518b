// maplens-scan uz2 and redirect as a user runs them: the files they write, their lines and their
// exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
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

// A file that cannot be opened reads as no bytes, the same as an empty one, so a test that expects
// an empty file has to check by name that it is there.
Bytes ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// RunTool splits its argument string at spaces, so the quotes keep a path with a space in it
// together as one argument.
std::string Quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

// A suite of its own gives these tests their own scratch folder, because SetUp names the folder
// after the suite and the process.
class Uz2CommandTest : public ::maplens::testing::ToolFolderTest {};

// Compresses into "up", unpacks that result into "down" and compares it with the source, then
// repeats the first command to meet its own output.
TEST_F(Uz2CommandTest, APackageComesBackByteForByteAndNoFileIsReplaced) {
    const fs::path package = folder_ / "Rock.utx";
    WriteBytes(package, PackageExporting({{"Texture", "Wall"}}));
    ToolRun run = RunTool("uz2 -o " + Quoted(folder_ / "up") + " " + Quoted(package));
    EXPECT_EQ(run.status, 0) << run.output;
    const fs::path compressed = folder_ / "up" / "Rock.utx.uz2";
    EXPECT_NE(run.output.find("\"written\": "), std::string::npos) << run.output;

    run = RunTool("uz2 -d -o " + Quoted(folder_ / "down") + " " + Quoted(compressed));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadBytes(folder_ / "down" / "Rock.utx"), ReadBytes(package));

    // Again: the files are there, and stay as they are.
    const Bytes before = ReadBytes(compressed);
    // The same command as the first, so the only difference is that its output now exists; that
    // alone turns status 0 into 1.
    run = RunTool("uz2 -o " + Quoted(folder_ / "up") + " " + Quoted(package));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("exists; it is left as it is"), std::string::npos) << run.output;
    EXPECT_EQ(ReadBytes(compressed), before);
}

TEST_F(Uz2CommandTest, BrokenAndMisnamedFilesAreRefusedAndNothingIsWritten) {
    const fs::path broken = folder_ / "Broken.utx.uz2";
    // Two little-endian sizes, then data: 0x10 is 16 compressed bytes, 0x8000 is 32768 unpacked
    // bytes, but only 3 bytes follow.
    WriteBytes(broken, Bytes{0x10, 0, 0, 0, 0x00, 0x80, 0, 0, 1, 2, 3});
    ToolRun run = RunTool("uz2 -d " + Quoted(broken));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("chunk at offset 0: compressed size 16 runs past the file's end"),
              std::string::npos)
        << run.output;
    // Without -o the output goes beside the input, so this is where an unpacked file would be.
    EXPECT_FALSE(fs::exists(folder_ / "Broken.utx"));

    WriteBytes(folder_ / "Plain.utx", Bytes{1, 2, 3});
    run = RunTool("uz2 -d " + Quoted(folder_ / "Plain.utx"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("does not end in .uz2"), std::string::npos) << run.output;
}

// The names in `folder`, links and folders among them.
std::set<std::string> Names(const fs::path& folder) {
    // The error_code overloads keep a missing folder from throwing; it gives an empty set, so
    // comparing with an empty set holds whether the folder was never made or holds nothing.
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.insert(it->path().filename().string());
    return names;
}

// `size` bytes a package might hold: table-like text with runs of noise.
Bytes PackageBytes(std::size_t size) {
    Bytes bytes(size);
    // A fixed seed gives the same bytes on every run and platform, since the standard fixes the
    // sequence of mt19937. About one byte in eight is noise and the rest repeat an eight-letter
    // pattern, so chunks shrink without becoming trivial.
    std::mt19937 random(7);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = random() % 8 == 0 ? static_cast<std::uint8_t>(random())
                                     : static_cast<std::uint8_t>("ABCDabcd"[i % 8]);
    return bytes;
}

TEST_F(Uz2CommandTest, EveryShapeComesBackByteForByteWithNothingElseLeft) {
    // The sizes sit around the 32768-byte chunk: none, a single byte, exactly one chunk, and
    // 32769, which leaves a last chunk of one byte. 300 * 32768 + 123 makes 301 chunks, the last
    // of 123 bytes.
    const struct {
        const char* what;
        Bytes package;
    } cases[] = {
        {"empty", {}},
        {"one byte", {0x42}},
        {"one full chunk", PackageBytes(32768)},
        {"one full chunk and a byte", PackageBytes(32769)},
        {"a package of many chunks", PackageBytes(300 * 32768 + 123)},
        {"a built package", PackageExporting({{"Texture", "Wall"}, {"Sound", "Boom"}})},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // Every row uses the same file names, and the tool refuses to replace a file, so what the
        // row before left would make this one fail with status 1.
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "in");
        const fs::path package = folder_ / "in" / "Rock.utx";
        WriteBytes(package, row.package);
        ToolRun run = RunTool("uz2 -o " + Quoted(folder_ / "up") + " " + Quoted(package));
        ASSERT_EQ(run.status, 0) << run.output;
        const fs::path compressed = folder_ / "up" / "Rock.utx.uz2";
        EXPECT_EQ(Names(folder_ / "up"), std::set<std::string>{"Rock.utx.uz2"});
        // The closing brace ends the number, so a size of 12 cannot match a line that says 123.
        EXPECT_NE(run.output.find("\"bytes\": " + std::to_string(fs::file_size(compressed)) + "}"),
                  std::string::npos)
            << run.output;

        run = RunTool("uz2 -d -o " + Quoted(folder_ / "down") + " " + Quoted(compressed));
        EXPECT_EQ(run.status, 0) << run.output;
        // For the empty package a missing file would compare equal too; the check of the names
        // after this one shows that the file was made.
        EXPECT_EQ(ReadBytes(folder_ / "down" / "Rock.utx"), row.package);
        EXPECT_EQ(Names(folder_ / "down"), std::set<std::string>{"Rock.utx"});
        // The package's own name and size (the folder is spelled as the system spells it).
        EXPECT_NE(run.output.find("Rock.utx\", \"bytes\": " + std::to_string(row.package.size()) +
                                  "}"),
                  std::string::npos)
            << run.output;
    }
}

// A file that breaks the format part way leaves no output, cut short or temporary; nor does a
// folder where no file can be made.
TEST_F(Uz2CommandTest, AFailedRunLeavesNoFileInTheOutputFolder) {
    // 600 chunks, so that much output has been produced before the damage in the last one is met.
    const Bytes package = PackageBytes(600 * 32768);
    WriteBytes(folder_ / "Rock.utx", package);
    ASSERT_EQ(RunTool("uz2 " + Quoted(folder_ / "Rock.utx")).status, 0);
    Bytes file = ReadBytes(folder_ / "Rock.utx.uz2");
    // The last chunk's checksum: every batch before it is written by then.
    file[file.size() - 1] ^= 0xFF;
    // The damaged copy goes into a folder of its own under the same name; the intact Rock.utx.uz2
    // stays where it was, as the input for -d further down.
    WriteBytes(folder_ / "in" / "Rock.utx.uz2", file);
    ToolRun run = RunTool("uz2 -d -o " + Quoted(folder_ / "out") + " " +
                          Quoted(folder_ / "in" / "Rock.utx.uz2"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("the zlib stream is damaged"), std::string::npos) << run.output;
    EXPECT_EQ(Names(folder_ / "out"), std::set<std::string>{});

    // A plain file stands where the output path needs a folder, so "NoFolder/x" cannot be created.
    // Both inputs are good, which leaves the output as the only cause of failure.
    WriteBytes(folder_ / "NoFolder", {});
    for (const char* flag : {"", "-d "}) {
        SCOPED_TRACE(flag);
        const fs::path input = folder_ / (*flag ? "Rock.utx.uz2" : "Rock.utx");
        run = RunTool("uz2 " + std::string(flag) + "-o " + Quoted(folder_ / "NoFolder" / "x") +
                      " " + Quoted(input));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(": cannot be written"), std::string::npos) << run.output;
    }
}

// A name taken by a file, a link to one or a link that leads nowhere: left as it is, both ways.
TEST_F(Uz2CommandTest, AnOutputNameThatIsTakenIsLeftAlone) {
    WriteBytes(folder_ / "Rock.utx", PackageBytes(40000));
    // Makes the compressed input for the -d half of each case, in "in" so that clearing "out" does
    // not remove it.
    ASSERT_EQ(
        RunTool("uz2 -o " + Quoted(folder_ / "in") + " " + Quoted(folder_ / "Rock.utx")).status, 0);
    const struct {
        const char* what;
        std::function<void(const fs::path& at, std::error_code& ec)> make;
    } cases[] = {
        {"a file",
         [](const fs::path& at, std::error_code&) {
             WriteBytes(at, {'m', 'i', 'n', 'e'});
         }},
        {"a link to a file",
         [](const fs::path& at, std::error_code& ec) {
             // The link's target is relative and resolves against the link's own folder, so
             // "Theirs" has to be written next to it.
             WriteBytes(at.parent_path() / "Theirs", {'m', 'i', 'n', 'e'});
             fs::create_symlink("Theirs", at, ec);
         }},
        {"a link that leads nowhere",
         [](const fs::path& at, std::error_code& ec) { fs::create_symlink("Nowhere", at, ec); }},
    };
    for (const auto& row : cases) {
        for (const bool decompress : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (decompress ? ", uz2 -d" : ", uz2"));
            const fs::path out = folder_ / "out";
            fs::remove_all(out);
            fs::create_directories(out);
            const fs::path taken = out / (decompress ? "Rock.utx" : "Rock.utx.uz2");
            std::error_code ec;
            row.make(taken, ec);
            // The skip ends the whole test, not just this row; the plain file comes first in the
            // table, so it has been tried both ways by then.
            if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
            const std::set<std::string> before = Names(out);
            const fs::path input =
                decompress ? folder_ / "in" / "Rock.utx.uz2" : folder_ / "Rock.utx";
            const ToolRun run = RunTool("uz2 " + std::string(decompress ? "-d " : "") + "-o " +
                                        Quoted(out) + " " + Quoted(input));
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.output.find("exists; it is left as it is"), std::string::npos)
                << run.output;
            // A file created through the dangling link would show up here as an extra name.
            EXPECT_EQ(Names(out), before);
            // This follows links, so for a link the bytes compared are those of "Theirs"; the link
            // that leads nowhere has nothing to read.
            if (fs::is_regular_file(taken)) {
                EXPECT_EQ(ReadBytes(taken), (Bytes{'m', 'i', 'n', 'e'}));
            }
        }
    }
}

// Two runs share one output folder: the first lacks a package that the map imports, the second has
// it and finds the map's compressed file from the first.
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
    // A missing package fails the run but does not stop it: the packages that were found are still
    // written and counted.
    EXPECT_NE(run.output.find("{\"summary\": {\"maps\": 1, \"packages\": 2, \"written\": 2"),
              std::string::npos)
        << run.output;

    WriteBytes(folder_ / "game/Textures/Rock.utx", PackageExporting({{"Texture", "Wall"}}));
    run = RunTool("redirect" + game + " --maps DM-Rock");
    EXPECT_EQ(run.status, 0) << run.output;
    // This depends on the first run having written the file. Unlike uz2, redirect does not count
    // an output that is already there as a failure.
    EXPECT_NE(run.output.find("{\"package\": \"DM-Rock.ut2\", \"unchanged\": \"DM-Rock.ut2.uz2\"}"),
              std::string::npos)
        << run.output;

    // Status 2 marks a command line that is incomplete or has an unknown option, apart from the 1
    // of a run that started and failed.
    for (const char* usage :
         {"redirect --out x", "redirect --game x", "redirect --game x --out y --maps",
          "redirect --game x --out y --bogus", "uz2", "uz2 -d", "uz2 -o"}) {
        EXPECT_EQ(RunTool(usage).status, 2) << usage;
    }
}

}  // namespace
}  // namespace maplens
