/*
 * Checks the JSON lines, exit statuses and written files of the info, export and cache commands.
 * Each test builds packages with known texts and screenshots in a folder of its own, runs a
 * command on them and compares the reports, mostly as whole lines. Tests of the tool as a user
 * sees it go through RunTool; those that need the separate lines, or a simulated write failure,
 * call the cli functions with a callback that collects each line. The exit statuses follow one
 * scheme: 0 when every file succeeded, 1 when one failed, 2 for wrong usage.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cache/atomic_file.h"
#include "cache/offscreen_display.h"
#include "cache/screenshot_pipeline.h"
#include "cache/texture_service.h"
#include "cli/commands.h"
#include "cli/scan_report.h"
#include "cli/tool_run.h"
#include "support/package_builder.h"

namespace maplens {
namespace {

using ::maplens::testing::PackageBuilder;
using ::maplens::testing::TextureKind;

TEST(JsonStringTest, EscapesAndRepairs) {
    struct Case {
        std::string input;
        std::string json;
    };
    // The second text with a nul needs its length given, 9 counting the tab and the nul, as a
    // plain literal would end at the nul. The literals split before "d" because d is a hexadecimal
    // digit and would be read as part of the escape. The overlong pair gives two replacement
    // characters, one for each byte, while the cut sequence of one byte gives one.
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"quote \" and \\", "\"quote \\\" and \\\\\""},
        {std::string("tab\t nul\0", 9), "\"tab\\u0009 nul\\u0000\""},
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "\"\xC5\x81\xC3\xB3"
         "d\xC5\xBA\""},                               // valid UTF-8 stays
        {"bad \xFF end", "\"bad \xEF\xBF\xBD end\""},  // invalid byte
        {"cut \xC5", "\"cut \xEF\xBF\xBD\""},          // cut sequence
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},  // overlong
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(cli::JsonString(c.input), c.json);
    }
}

using MaplensScanTest = ::maplens::testing::ToolFolderTest;
using ::maplens::testing::RunTool;
using ::maplens::testing::ToolRun;

TEST_F(MaplensScanTest, InfoPrintsOneLinePerFileAndFailsForUnreadableOnes) {
    // Receives the offset of the texture's data from the builder, so the expected report need not
    // hard-code it.
    std::size_t top = 0;
    PackageBuilder b;
    // Texts in Windows-1250: 0x80 is the euro sign, 0x81 has no character; the game type is
    // not cleaned, so "\xA3\xF3\x64\x9F" stays and reads as a Polish place name.
    b.Summary("CTF-\x80\x81", "Me \"quoted\"", "XGame.x\xA3\xF3\x64\x9F")
        .Fill(10)
        .Texture(TextureKind::Dxt1, &top);
    const std::string good = Write("CTF-Lodz.ut2", b.Build());
    const std::string missing = (folder_ / "DM-Gone.ut2").generic_string();

    // One unreadable file makes the status 1, yet the readable one is still reported in full. The
    // last check runs that file alone and gets 0.
    const ToolRun run = RunTool("info " + good + " " + missing);
    EXPECT_EQ(run.status, 1);
    // In the title, 0x80 becomes E2 82 AC and 0x81, which has no character, becomes EF BF BD. The
    // game type A3 F3 64 9F becomes C5 81 C3 B3 64 C5 BA, and the part up to "XGame.x" is gone
    // from it.
    const std::string expected =
        "{\"file\": \"" + good +
        "\", \"title\": \"CTF-\xE2\x82\xAC\xEF\xBF\xBD\", \"author\": \"Me \\\"quoted\\\"\", "
        "\"gameType\": \"\xC5\x81\xC3\xB3"
        "d\xC5\xBA\", \"textureFormat\": 1, \"textureOffsets\": [" +
        std::to_string(top) + "]}\n{\"file\": \"" + missing +
        "\", \"error\": \"the package does not exist\"}\n";
    EXPECT_EQ(run.output, expected);

    EXPECT_EQ(RunTool("info " + good).status, 0);
}

// The packages are scanned side by side, the reports come in the order given: a large package
// first, whose scan takes longest, then packages that fail at once, then it again.
TEST_F(MaplensScanTest, InfoReportsInTheOrderGiven) {
    std::size_t top = 0;
    PackageBuilder b;
    // 24 << 20 is 25,165,824 bytes of filling before the texture. With a small package the scans
    // could end in the order given by chance.
    b.Summary("DM-Large", "Me", "XGame.xDeathMatch").Fill(std::size_t{24} << 20);
    b.Texture(TextureKind::Dxt1, &top);
    const std::string large = Write("DM-Large.ut2", b.Build());
    std::vector<std::string> files = {large};
    // The 40 names have no file behind them. With the large package at both ends there are 42
    // entries, and the repeated one must be reported twice.
    for (int i = 0; i < 40; ++i) files.push_back(Path("DM-Gone" + std::to_string(i) + ".ut2"));
    files.push_back(large);

    std::vector<std::string> lines;
    EXPECT_EQ(cli::Info(files, [&](const std::string& line) { lines.push_back(line); }), 1);
    // An assertion that ends the test, because the loop below indexes lines by the position in
    // files.
    ASSERT_EQ(lines.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        // rfind with position 0 looks at the start of the line alone, so this tests for a prefix.
        EXPECT_EQ(lines[i].rfind("{\"file\": \"" + files[i] + "\"", 0), 0u) << lines[i];
        const bool found =
            lines[i].find("\"textureOffsets\": [" + std::to_string(top) + "]") != std::string::npos;
        // The offset may appear in the first and last lines and in no other, so a report matched
        // to the wrong file shows up.
        EXPECT_EQ(found, files[i] == large) << lines[i];
    }
}

TEST_F(MaplensScanTest, ExportWritesPngsAndTheSummaryUnderTheCacheNames) {
    PackageBuilder dxt1;
    dxt1.Summary("DM-Two", "Me")
        .Fill(10)
        .Texture(TextureKind::Dxt1)
        .Fill(10)
        .Texture(TextureKind::Dxt1);
    // Has no summary, unlike the first package, and still gets a JSON file beside its picture.
    PackageBuilder rgba;
    rgba.Fill(10).Texture(TextureKind::Rgba32, nullptr, 2, 0x11);
    const std::string two = Write("DM-Two.ut2", dxt1.Build());
    const std::string pixels = Write("BR-Pixels.ut2", rgba.Build());
    const std::string missing = (folder_ / "DM-Gone.ut2").generic_string();
    const std::filesystem::path out = folder_ / "out";

    // The missing package stands between the two good ones, to show that a failure does not stop
    // those after it.
    const ToolRun run =
        RunTool("export --out " + out.generic_string() + " " + two + " " + missing + " " + pixels);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output,
              "{\"file\": \"" + two +
                  "\", \"written\": [\"DM-Two_0.png\", \"DM-Two_1.png\", \"DM-Two.json\"]}\n"
                  "{\"file\": \"" +
                  missing +
                  "\", \"error\": \"the package does not exist\"}\n"
                  "{\"file\": \"" +
                  pixels + "\", \"written\": [\"BR-Pixels_0.png\", \"BR-Pixels.json\"]}\n");

    for (const char* name : {"DM-Two_0.png", "DM-Two_1.png", "BR-Pixels_0.png"}) {
        SCOPED_TRACE(name);
        const QImage image(QString::fromStdString((out / name).generic_string()));
        EXPECT_EQ(image.size(), QSize(512, 256));
    }
    // The 4-bytes-a-pixel screenshot keeps its colours: the builder's pixel bytes are blue,
    // green, red and alpha at the first pixel.
    const QImage painted(QString::fromStdString((out / "BR-Pixels_0.png").generic_string()));
    const std::vector<std::uint8_t>& bytes = rgba.bytes();
    std::size_t top = 0;
    // The first builder was not asked for the offset. Repeating the same calls on a new one gives
    // the same layout, and so the offset that fits the bytes above.
    PackageBuilder().Fill(10).Texture(TextureKind::Rgba32, &top, 2, 0x11);
    // The bytes are stored blue first, so red is at top + 2, green at top + 1 and blue at top.
    EXPECT_EQ(painted.pixel(0, 0), qRgb(bytes[top + 2], bytes[top + 1], bytes[top]));

    std::ifstream json(out / "DM-Two.json");
    std::string line;
    std::getline(json, line);
    // getline drops the line end, so the info report is cut to the same length before the
    // comparison. The file holds the same line that info prints.
    EXPECT_EQ(line, RunTool("info " + two).output.substr(0, line.size()));
    EXPECT_FALSE(std::filesystem::exists(out / "DM-Gone.json"));
}

// Every file of `folder` with its bytes.
std::map<std::string, QByteArray> FolderContent(const std::filesystem::path& folder) {
    // A map sorts by name, so two folders compare equal whatever order the file system lists them
    // in.
    std::map<std::string, QByteArray> content;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        QFile file(QString::fromStdString(entry.path().generic_string()));
        // A file that cannot be opened keeps its place with a marker, so it still counts and shows
        // up as a difference.
        content[entry.path().filename().generic_string()] =
            file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }
    return content;
}

TEST_F(MaplensScanTest, CacheFillsTheFolderAsTheProgramDoes) {
    PackageBuilder dxt1, rgba;
    dxt1.Summary("DM-Two", "Me")
        .Fill(10)
        .Texture(TextureKind::Dxt1)
        .Fill(10)
        .Texture(TextureKind::Dxt1);
    rgba.Summary("BR-Pixels", "Me", "XGame.xBombingRun")
        .Fill(10)
        .Texture(TextureKind::Rgba32, nullptr, 2, 0x11);
    const std::string two = Write("DM-Two.ut2", dxt1.Build());
    const std::string pixels = Write("BR-Pixels.ut2", rgba.Build());
    // Has a summary but no screenshot, so its entry is the .inf file by itself.
    const std::string bare = Write("DOM-Bare.ut2", PackageBuilder().Summary("Bare", "").Build());
    const std::string missing = (folder_ / "DM-Gone.ut2").generic_string();
    const std::filesystem::path out = folder_ / "MapsDDS";

    const std::string files = two + " " + missing + " " + pixels + " " + bare;
    const ToolRun run = RunTool("cache --dir " + out.generic_string() + " " + files);
    EXPECT_EQ(run.status, 1);
    // The extension differs in case by texture kind: .dds for DXT1 and .DDS for the 4-byte pixels.
    // The removal further down has to use the same spelling where file names are case-sensitive.
    EXPECT_EQ(run.output,
              "{\"file\": \"" + two +
                  "\", \"written\": [\"DM-Two_0.dds\", \"DM-Two_1.dds\", \"DM-Two.inf\"]}\n"
                  "{\"file\": \"" +
                  missing + "\", \"error\": \"the package does not exist\"}\n{\"file\": \"" +
                  pixels +
                  "\", \"written\": [\"BR-Pixels_0.DDS\", \"BR-Pixels.inf\"]}\n"
                  "{\"file\": \"" +
                  bare + "\", \"written\": [\"DOM-Bare.inf\"]}\n");

    // The same names and bytes as the program's pipeline writes, nothing left over.
    QTemporaryDir programCache;
    // The reference folder is filled by the pipeline itself rather than by stored files. The
    // texture service and the cache list must both be given this one folder, and be set up before
    // the pipeline fills any entry.
    TextureService textures{CacheFolder(programCache.path())};
    textures.InitDirect3D();
    CacheList File2;
    File2.SetFolder(programCache.path());
    OffscreenDisplay display;
    ScreenshotPipeline pipeline(textures, File2, display);
    for (const char* map : {"DM-Two", "BR-Pixels", "DOM-Bare"}) {
        pipeline.FillCacheEntry(QString::fromStdString((folder_ / map).generic_string()) + ".ut2",
                                QString::fromLatin1(map));
    }
    const auto content = FolderContent(out);
    EXPECT_EQ(content, FolderContent(programCache.path().toStdString()));
    // Three files for DM-Two, two for BR-Pixels and one for DOM-Bare; the missing package leaves
    // none. The count also rules out two empty folders comparing equal.
    EXPECT_EQ(content.size(), 6u);
    // Title, author and game type, each ended by CR LF. FolderContent reads without text
    // translation, so the line ends are compared too.
    EXPECT_EQ(content.at("DM-Two.inf"), QByteArray("DM-Two\r\nMe\r\nDeathMatch\r\n"));

    // A second run finds every entry; a summary file alone or a screenshot alone is an entry.
    std::filesystem::remove(out / "DM-Two.inf");
    std::filesystem::remove(out / "BR-Pixels_0.DDS");
    // DM-Two now has its screenshots without a summary, and BR-Pixels a summary without its
    // screenshot. The status is 0, as the missing package is not in this list.
    const ToolRun again = RunTool("cache --dir " + out.generic_string() + " " + two + " " + pixels);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.output, "{\"file\": \"" + two + "\", \"cached\": true}\n{\"file\": \"" +
                                pixels + "\", \"cached\": true}\n");
}

// Read as a wildcard, DM-* would also match DM-Other.inf. The other map is cached first, so that
// such a match would wrongly report the star map as cached instead of written.
TEST_F(MaplensScanTest, CacheMatchesMapNamesLiterally) {
    const std::string other = Write("DM-Other.ut2", PackageBuilder().Summary("Other", "").Build());
    const std::string star = Write("DM-*.ut2", PackageBuilder().Summary("Star", "").Build());
    // Some systems, Windows among them, do not allow '*' in a file name.
    if (!std::filesystem::exists(star)) GTEST_SKIP() << "file names here cannot hold '*'";
    const std::filesystem::path out = folder_ / "cache";
    std::vector<std::string> lines;
    const auto print = [&](const std::string& line) { lines.push_back(line); };
    EXPECT_EQ(cli::Cache(out, {other, star}, print), 0);
    EXPECT_EQ(lines, std::vector<std::string>(
                         {"{\"file\": \"" + other + "\", \"written\": [\"DM-Other.inf\"]}",
                          "{\"file\": \"" + star + "\", \"written\": [\"DM-*.inf\"]}"}));
}

// Lets the writing of one chosen file fail in each case, and checks that the command reports it
// and leaves no cut file behind.
TEST_F(MaplensScanTest, FullDiskIsReportedAsAnError) {
    const std::string package =
        Write("DM-Foo.ut2",
              PackageBuilder().Summary("DM-Foo", "Me").Fill(10).Texture(TextureKind::Dxt1).Build());
    struct Case {
        const char* name;
        const char* failing;  // the file that runs out of disk
        std::function<int(const std::filesystem::path&, const cli::PrintLine&)> command;
        const char* error;
    };
    // The two commands word the failure differently: export puts the file name before "cannot be
    // written", cache puts it after.
    const Case cases[] = {
        {"export, JSON", "DM-Foo.json",
         [&](const std::filesystem::path& out, const cli::PrintLine& print) {
             return cli::Export(out, {package}, print);
         },
         "DM-Foo.json: cannot be written"},
        {"export, PNG", "DM-Foo_0.png",
         [&](const std::filesystem::path& out, const cli::PrintLine& print) {
             return cli::Export(out, {package}, print);
         },
         "DM-Foo_0.png: cannot be written"},
        {"cache, screenshot", "DM-Foo_0.dds",
         [&](const std::filesystem::path& out, const cli::PrintLine& print) {
             return cli::Cache(out, {package}, print);
         },
         "cannot be written: DM-Foo_0.dds"},
        {"cache, summary", "DM-Foo.inf",
         [&](const std::filesystem::path& out, const cli::PrintLine& print) {
             return cli::Cache(out, {package}, print);
         },
         "cannot be written: DM-Foo.inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path out = folder_ / "out";
        // All cases share this folder, so it is emptied first; a file left by the case before
        // would upset the checks below.
        std::filesystem::remove_all(out);
        std::vector<std::string> lines;
        // The file, or a cache entry's file staged under its name and ".part".
        const ScopedWriteFault full([&](const QString& path) {
            // Matching the start of the name catches the temporary file as well as the final one.
            // DM-Foo.json does not match DM-Foo_0.png, so in the JSON case the picture is still
            // written.
            return QFileInfo(path).fileName().startsWith(QLatin1String(c.failing))
                       ? WriteFault{7, false}
                       : WriteFault{};
        });
        EXPECT_EQ(c.command(out, [&](const std::string& line) { lines.push_back(line); }), 1);
        // The error is the sole line for the package: no "written" report may come before it, even
        // if another of its files was completed.
        EXPECT_EQ(lines, std::vector<std::string>({cli::ErrorReport(package, c.error)}));
        EXPECT_FALSE(std::filesystem::exists(out / c.failing));
        // The iterator throws if the folder does not exist, so this also requires that the failed
        // command has created it.
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            // Neither the file nor its temporary file (the name and a random suffix) is left,
            // and of a cache entry nothing at all.
            EXPECT_NE(entry.path().filename().generic_string().rfind(c.failing, 0), 0u)
                << entry.path();
            // The fault strikes after 7 bytes, so a longer file is not one that was cut by it.
            EXPECT_GT(std::filesystem::file_size(entry.path()), 7u) << entry.path();
            // The search gives 0 when the case's name begins with "cache", so in those cases a
            // single file left in the folder fails the test. Export may keep the files it
            // finished.
            EXPECT_NE(std::string(c.name).rfind("cache", 0), 0u) << entry.path();
        }
    }
}

// Wrong usage has a status of its own, 2, so that a caller can tell it from a package that failed,
// which gives 1. The cases are no command, a command without files, an unknown command and, at the
// end, an option without its value.
TEST_F(MaplensScanTest, UsageErrorsAndHelp) {
    EXPECT_EQ(RunTool("").status, 2);
    EXPECT_EQ(RunTool("info").status, 2);
    EXPECT_EQ(RunTool("frobnicate x").status, 2);
    const ToolRun help = RunTool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("maplens-scan info FILE..."), std::string::npos);
    EXPECT_NE(help.output.find("maplens-scan cache --dir FOLDER FILE..."), std::string::npos);
    EXPECT_EQ(RunTool("cache --dir").status, 2);
}

}  // namespace
}  // namespace maplens
