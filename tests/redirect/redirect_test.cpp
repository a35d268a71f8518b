/*
 * Drives WriteRedirect end to end: the fixture builds a small game in a temporary folder, runs the
 * writer and compares the outcomes, the summary and the files on disk. Several tests chain runs on
 * one output folder, because what a later run does depends on the .uz2 files and the
 * maplens-redirect.json left by the earlier one. Each call of Run returns a fresh map of outcomes,
 * while summary_ is shared and describes the latest run made through it. Tests that expect a
 * refusal call WriteRedirect themselves, since Run demands success. The last two tests check file
 * names and map lists on plain strings, with no game.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cache/atomic_file.h"
#include "package/uz2_format.h"
#include "platform/entry_lock.h"
#include "platform/files.h"
#include "redirect/redirect_folder.h"
#include "redirect/redirect_packages.h"
#include "redirect/redirect_run.h"
#include "support/game_fixture.h"

namespace {

namespace fs = std::filesystem;
using maplens::redirect::PackageOutcome;
using maplens::redirect::RedirectOptions;
using maplens::redirect::RedirectSummary;
using maplens::testing::MakeGame;
using maplens::testing::MapImporting;
using maplens::testing::PackageExporting;
using maplens::testing::TableBuilder;
using maplens::testing::WriteBytes;
using Bytes = std::vector<std::uint8_t>;
using Kind = PackageOutcome::Kind;
using Strings = std::vector<std::string>;

// A file that cannot be opened reads as empty, so a comparison with known contents fails instead
// of throwing. Binary mode keeps line ends and control bytes as they are stored.
Bytes ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& file, const std::string& text) {
    WriteBytes(file, Bytes(text.begin(), text.end()));
}

// A game whose map DM-Rock needs the texture package Rock.utx, which needs the mesh package
// Boulders.usx (a package that needs a package); DM-Sand needs Sand.utx. Every map also needs
// Engine (its level's class).
class RedirectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The random number keeps test processes that run side by side out of each other's
        // folders.
        root_ = fs::path(::testing::TempDir()) /
                ("redirect_test_" + std::to_string(std::random_device()()));
        fs::remove_all(root_);
        // MakeGame returns the System folder, so the game's root is its parent.
        system_ = MakeGame(root_ / "game");
        game_ = system_.parent_path();
        // Each import is written as package, dot, object: "Rock.Wall" makes the map need the
        // package Rock.
        WriteBytes(game_ / "Maps/DM-Rock.ut2", MapImporting({{"Texture", "Rock.Wall"}}));
        WriteBytes(game_ / "Maps/DM-Sand.ut2", MapImporting({{"Texture", "Sand.Dune"}}));
        TableBuilder rock;
        rock.ExportObject("Wall", "Texture");
        // The map never mentions Boulders; it can only be found by reading Rock's own imports.
        rock.ImportObject("Boulders.Big", "StaticMesh");
        WriteBytes(game_ / "Textures/Rock.utx", rock.Build());
        WriteBytes(game_ / "StaticMeshes/Boulders.usx", PackageExporting({{"StaticMesh", "Big"}}));
        // Large enough for several chunks, so that a changed package is a real compression.
        TableBuilder sand;
        sand.ExportObject("Dune", "Texture");
        sand.Body(Bytes(100000, 7));
        WriteBytes(game_ / "Textures/Sand.utx", sand.Build());
        out_ = root_ / "redirect";
    }
    // Runs after failed and skipped tests too, so every file a test makes has to lie under root_.
    void TearDown() override { fs::remove_all(root_); }

    // With no maps given the run picks them itself: those of the map lists, or every map when
    // there are none.
    RedirectOptions Options(Strings maps = {}) {
        RedirectOptions options;
        options.systemFolder = system_;
        options.outDir = out_;
        options.maps = std::move(maps);
        options.threads = 2;
        return options;
    }

    // The outcomes of a run, by package name; the run must succeed.
    std::map<std::string, PackageOutcome> Run(const RedirectOptions& options) {
        // The callback fills this map without a lock although two threads are asked for, so it
        // relies on outcomes being reported one at a time. Keys are package names: a second
        // outcome for the same name would replace the first.
        std::map<std::string, PackageOutcome> outcomes;
        std::string error;
        // EXPECT and not ASSERT, because an ASSERT can only be used in a function returning void.
        EXPECT_TRUE(maplens::redirect::WriteRedirect(
            options, [&](const PackageOutcome& o) { outcomes[o.package] = o; }, &summary_, &error))
            << error;
        return outcomes;
    }

    // Reduces a run to names and kinds, so that one comparison also catches a package too many or
    // too few.
    static std::map<std::string, Kind> Kinds(const std::map<std::string, PackageOutcome>& run) {
        std::map<std::string, Kind> kinds;
        for (const auto& [name, outcome] : run) kinds[name] = outcome.kind;
        return kinds;
    }

    // The package that DIR/NAME.uz2 holds.
    Bytes Decompressed(const std::string& name) {
        // Callers pass the name with its .uz2 ending. A failed decompression is recorded without
        // ending the test, so the caller's comparison still runs.
        Bytes package;
        std::string error;
        EXPECT_TRUE(maplens::Uz2DecompressFile(out_ / name, package, &error)) << name << error;
        return package;
    }

    // Directory iteration has no fixed order, hence the sort. It goes by byte value, so capitals
    // come before small letters and "index.html" follows "Sand.utx.uz2". Subfolders are listed by
    // name but not entered.
    Strings FolderNames() {
        Strings names;
        for (const auto& entry : fs::directory_iterator(out_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // SetUp only names out_ and does not create it, so a test that needs the folder before the
    // first run has to make it.
    fs::path root_, system_, game_, out_;
    // Replaced by each run, not added to: the rotation test sees maps go from 1 to 2, where a
    // running total would give 3.
    RedirectSummary summary_;
};

TEST_F(RedirectTest, AMapAndEveryPackageItNeedsAreCompressedFollowingPackagesThatNeedPackages) {
    const auto run = Run(Options({"DM-Rock"}));
    // DM-Sand and Sand.utx are absent because naming a map limits the run to it and to what it
    // needs.
    EXPECT_EQ(Kinds(run), (std::map<std::string, Kind>{{"Boulders.usx", Kind::Written},
                                                       {"DM-Rock.ut2", Kind::Written},
                                                       {"Engine.u", Kind::Written},
                                                       {"Rock.utx", Kind::Written}}));
    for (const char* file : {"Maps/DM-Rock.ut2", "Textures/Rock.utx", "StaticMeshes/Boulders.usx",
                             "System/Engine.u"}) {
        SCOPED_TRACE(file);
        const fs::path source = game_ / file;
        // The round trip has to give back the source byte for byte; the compressed bytes
        // themselves are not pinned down.
        EXPECT_EQ(Decompressed(source.filename().string() + ".uz2"), ReadBytes(source));
        EXPECT_EQ(run.at(source.filename().string()).bytes, fs::file_size(source));
    }
    // The whole folder is compared: four packages and the manifest. No lock file may be left once
    // a run has ended.
    EXPECT_EQ(FolderNames(), (Strings{"Boulders.usx.uz2", "DM-Rock.ut2.uz2", "Engine.u.uz2",
                                      "Rock.utx.uz2", "maplens-redirect.json"}));
    EXPECT_EQ(summary_.maps, 1u);
    EXPECT_EQ(summary_.written, 4u);
    EXPECT_EQ(summary_.missing, 0u);
}

TEST_F(RedirectTest, ASecondRunWithNothingChangedWritesNothing) {
    Run(Options());
    // The outcome alone would only show what the run reports; the file's time shows that the file
    // was not written again.
    const auto before = fs::last_write_time(out_ / "Sand.utx.uz2");
    const auto run = Run(Options());
    for (const auto& [name, outcome] : run) EXPECT_EQ(outcome.kind, Kind::Unchanged) << name;
    EXPECT_EQ(run.size(), 6u);  // both maps, their three packages and Engine
    EXPECT_EQ(fs::last_write_time(out_ / "Sand.utx.uz2"), before);
    EXPECT_EQ(summary_.unchanged, 6u);
}

TEST_F(RedirectTest, AChangedPackageIsWrittenAgainAndOneNoLongerNeededLeaves) {
    Run(Options());
    TableBuilder sand;
    sand.ExportObject("Dune", "Texture");
    // Both the length and the fill byte differ from SetUp's 100000 sevens.
    sand.Body(Bytes(70000, 9));
    WriteBytes(game_ / "Textures/Sand.utx", sand.Build());
    // The modification time may fall in the same tick as the first one's.
    fs::last_write_time(game_ / "Textures/Sand.utx",
                        fs::last_write_time(game_ / "Textures/Sand.utx") + std::chrono::seconds(5));
    auto run = Run(Options());
    EXPECT_EQ(run.at("Sand.utx").kind, Kind::Written);
    EXPECT_EQ(run.at("Rock.utx").kind, Kind::Unchanged);
    EXPECT_EQ(Decompressed("Sand.utx.uz2"), ReadBytes(game_ / "Textures/Sand.utx"));

    // Files of others in the folder stay, whatever their names.
    WriteText(out_ / "Other.utx.uz2", "not ours");
    WriteText(out_ / "index.html", "the server's page");
    // Narrowing the run to DM-Sand leaves DM-Rock, Rock and Boulders without a user, which gives
    // the three removals. Engine stays because DM-Sand needs it as well.
    run = Run(Options({"DM-Sand"}));
    EXPECT_EQ(Kinds(run), (std::map<std::string, Kind>{{"Boulders.usx", Kind::Removed},
                                                       {"DM-Rock.ut2", Kind::Removed},
                                                       {"DM-Sand.ut2", Kind::Unchanged},
                                                       {"Engine.u", Kind::Unchanged},
                                                       {"Rock.utx", Kind::Removed},
                                                       {"Sand.utx", Kind::Unchanged}}));
    // Other.utx.uz2 has the ending of a compressed package and still stays: a file is removed
    // because a run wrote it, not because of its name.
    EXPECT_EQ(FolderNames(), (Strings{"DM-Sand.ut2.uz2", "Engine.u.uz2", "Other.utx.uz2",
                                      "Sand.utx.uz2", "index.html", "maplens-redirect.json"}));
    EXPECT_EQ(summary_.removed, 3u);
}

TEST_F(RedirectTest, ACompressedFileDeletedOrReplacedByHandIsWrittenAgain) {
    Run(Options({"DM-Rock"}));
    fs::remove(out_ / "Rock.utx.uz2");
    // The source packages stay as they were, so the run has to look at the compressed files
    // themselves. One that trusted its manifest alone would report both packages as Unchanged.
    WriteText(out_ / "Boulders.usx.uz2", "cut short");
    const auto run = Run(Options({"DM-Rock"}));
    EXPECT_EQ(run.at("Rock.utx").kind, Kind::Written);
    EXPECT_EQ(run.at("Boulders.usx").kind, Kind::Written);
    // The control: a compressed file nobody touched is not written again along with the other two.
    EXPECT_EQ(run.at("DM-Rock.ut2").kind, Kind::Unchanged);
    EXPECT_EQ(Decompressed("Boulders.usx.uz2"), ReadBytes(game_ / "StaticMeshes/Boulders.usx"));
}

TEST_F(RedirectTest, AFileOfAPackagesNameThatNoRunWroteIsLeftAloneAndThePackageFails) {
    // Placed before the first run, so no manifest can name it as written by us.
    WriteText(out_ / "Rock.utx.uz2", "the admin's own");
    const auto run = Run(Options({"DM-Rock"}));
    // Run still expects success here: a package that fails is reported in its outcome and in
    // summary_.failed, but does not make WriteRedirect return false.
    EXPECT_EQ(run.at("Rock.utx").kind, Kind::Failed);
    EXPECT_NE(run.at("Rock.utx").error.find("no run of ours wrote it"), std::string::npos);
    EXPECT_EQ(ReadBytes(out_ / "Rock.utx.uz2"),
              Bytes({'t', 'h', 'e', ' ', 'a', 'd', 'm', 'i', 'n', '\'', 's', ' ', 'o', 'w', 'n'}));
    // Its needs are still followed.
    EXPECT_EQ(run.at("Boulders.usx").kind, Kind::Written);
    EXPECT_EQ(summary_.failed, 1u);
}

TEST_F(RedirectTest, APackageTheGameLacksIsMissingWithWhatNeedsIt) {
    fs::remove(game_ / "StaticMeshes/Boulders.usx");
    WriteBytes(game_ / "Maps/DM-Gone.ut2",
               MapImporting({{"Texture", "Rock.Wall"}, {"Sound", "Loud.Bang"}}));
    const auto run = Run(Options({"DM-Rock", "DM-Gone", "DM-NotThere"}));
    // A package that was not found has no file to take an extension from, so it is reported as
    // "Boulders", not "Boulders.usx".
    EXPECT_EQ(run.at("Boulders").kind, Kind::Missing);
    // neededBy names the direct user only: Rock.utx, not the map that led to Rock.
    EXPECT_EQ(run.at("Boulders").neededBy, Strings{"Rock.utx"});
    EXPECT_EQ(run.at("Loud").neededBy, Strings{"DM-Gone.ut2"});
    EXPECT_EQ(run.at("DM-NotThere").kind, Kind::Missing);
    // A map asked for by name was needed by no package, so its list is empty.
    EXPECT_EQ(run.at("DM-NotThere").neededBy, Strings{});
    EXPECT_EQ(run.at("Rock.utx").kind, Kind::Written);
    // Boulders, Loud and DM-NotThere make three. DM-Gone.ut2 exists and is not one of them.
    EXPECT_EQ(summary_.missing, 3u);
}

TEST_F(RedirectTest, TheRotationComesFromTheMapListsElseEveryMap) {
    // DM-Sand is listed twice, once with an extension and once with an option after the question
    // mark, and counts as one map. The Maps line under Engine.GameInfo lies outside a map list and
    // must not bring in DM-Rock.
    WriteText(system_ / "UT2003.ini",
              "[Core.System]\r\nPaths=../System/*.u\r\nPaths=../Maps/*.ut2\r\n"
              "Paths=../Textures/*.utx\r\nPaths=../StaticMeshes/*.usx\r\n"
              "[XInterface.MapListDeathMatch]\r\nMaps=DM-Sand.ut2\r\nMaps=DM-Sand?Game=X\r\n"
              "[Engine.GameInfo]\r\nMaps=DM-Rock\r\n");
    auto run = Run(Options());
    EXPECT_EQ(run.count("DM-Sand.ut2"), 1u);
    EXPECT_EQ(run.count("DM-Rock.ut2"), 0u);
    EXPECT_EQ(summary_.maps, 1u);

    // With no map list left, both maps are taken. DM-Sand is Unchanged because the run above wrote
    // it, while DM-Rock is new. Only the Maps folder is on the paths now, so just the maps are
    // checked.
    WriteText(system_ / "UT2003.ini", "[Core.System]\r\nPaths=../Maps/*.ut2\r\n");
    run = Run(Options());
    EXPECT_EQ(run.at("DM-Sand.ut2").kind, Kind::Unchanged);
    EXPECT_EQ(run.at("DM-Rock.ut2").kind, Kind::Written);
    EXPECT_EQ(summary_.maps, 2u);
}

TEST_F(RedirectTest, PackagesEveryPlayerHasAreLeftOutAndNotFollowed) {
    // A clean installation holds Engine and Rock (and so whatever Rock needs).
    const fs::path clean = root_ / "clean";
    WriteText(clean / "System/Engine.u", "");
    WriteText(clean / "Textures/Rock.utx", "");
    RedirectOptions options = Options({"DM-Rock"});
    options.excludeFrom = clean;
    // Boulders is not in the clean folder, yet it is absent here: it is needed only through Rock,
    // and an excluded package is not read for its needs.
    EXPECT_EQ(Kinds(Run(options)), (std::map<std::string, Kind>{{"DM-Rock.ut2", Kind::Written}}));

    // A list of names, with and without extension, comments and Windows line ends.
    WriteText(root_ / "stock.txt", "; stock packages\r\nengine.u\r\n\r\nBoulders\r\n");
    // The same option takes a folder or a text file. "engine.u" matches Engine.u despite the
    // letter case, and "Boulders" matches Boulders.usx without its extension. Rock is not listed,
    // so it is now written, while the map from the run before is Unchanged.
    options.excludeFrom = root_ / "stock.txt";
    EXPECT_EQ(Kinds(Run(options)), (std::map<std::string, Kind>{{"DM-Rock.ut2", Kind::Unchanged},
                                                                {"Rock.utx", Kind::Written}}));
}

TEST_F(RedirectTest, AManifestEditedByHandNeverLeadsOutOfTheFolder) {
    const fs::path victim = root_ / "victim.uz2";
    WriteText(victim, "keep");
    fs::create_directories(out_ / "sub");
    WriteText(out_ / "sub/x.uz2", "keep");
    WriteText(out_ / "notes.txt", "keep");
    // Each "written" value is 4, the length of "keep", so a comparison of sizes would not spare
    // these files; the names have to be refused. They lead to the parent folder, to a subfolder
    // with either slash, or to a file without the .uz2 ending. The pending list is a second way in
    // and gets the same kinds of names. In JSON the double backslash stands for one.
    WriteText(out_ / "maplens-redirect.json",
              R"({"version": 1, "files": [
                  {"name": "../victim.uz2", "source": "", "size": "1", "modified": "1", "written": "4"},
                  {"name": "sub/x.uz2", "source": "", "size": "1", "modified": "1", "written": "4"},
                  {"name": "sub\\x.uz2", "source": "", "size": "1", "modified": "1", "written": "4"},
                  {"name": "notes.txt", "source": "", "size": "1", "modified": "1", "written": "4"}],
                 "pending": ["../victim.uz2", "..", "/etc/passwd.uz2"]})");
    const auto run = Run(Options({"DM-Sand"}));
    // The manifest's entries must not be reported as removed either.
    for (const auto& [name, outcome] : run) EXPECT_NE(outcome.kind, Kind::Removed) << name;
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(fs::exists(out_ / "sub/x.uz2"));
    EXPECT_TRUE(fs::exists(out_ / "notes.txt"));
}

TEST_F(RedirectTest, WhatTookThePlaceOfAFileNoLongerNeededIsLeftAlone) {
    // Writes all six packages, so the manifest lists the two files that are replaced below.
    Run(Options());
    // Someone put a link and a folder where two files of ours were.
    const fs::path victim = root_ / "victim.txt";
    WriteText(victim, "keep");
    fs::remove(out_ / "Rock.utx.uz2");
    std::error_code linkError;
    // The overload with an error code does not throw. Creating links can need a privilege, as on
    // Windows, and the test is then skipped.
    fs::create_symlink(victim, out_ / "Rock.utx.uz2", linkError);
    if (linkError) GTEST_SKIP() << "no symbolic links here: " << linkError.message();
    fs::remove(out_ / "Boulders.usx.uz2");
    fs::create_directories(out_ / "Boulders.usx.uz2");
    const auto run = Run(Options({"DM-Sand"}));
    // What took a file's place gives no outcome at all, neither Removed nor Failed. DM-Rock.ut2,
    // left as it was written, shows that removal itself took place in this run.
    EXPECT_EQ(run.count("Rock.utx"), 0u);
    EXPECT_EQ(run.count("Boulders.usx"), 0u);
    EXPECT_EQ(run.at("DM-Rock.ut2").kind, Kind::Removed);
    EXPECT_TRUE(fs::is_symlink(out_ / "Rock.utx.uz2"));
    EXPECT_TRUE(fs::is_directory(out_ / "Boulders.usx.uz2"));
    // The link's target keeps its contents, so nothing was written through the link.
    EXPECT_EQ(ReadBytes(victim), (Bytes{'k', 'e', 'e', 'p'}));
}

TEST_F(RedirectTest, TheGamesOwnFoldersAreRefusedAsTheRedirect) {
    for (const fs::path& folder : {game_, system_, game_ / "Maps", game_ / "Textures"}) {
        SCOPED_TRACE(folder.string());
        RedirectOptions options = Options({"DM-Rock"});
        options.outDir = folder;
        std::string error;
        // Called directly because Run expects success. The summary pointer may be null.
        EXPECT_FALSE(maplens::redirect::WriteRedirect(
            options, [](const PackageOutcome&) {}, nullptr, &error));
        EXPECT_NE(error.find("a folder of the game itself"), std::string::npos) << error;
    }
    // A refusal has to come before the first write: neither a compressed map nor a manifest may
    // appear among the game's files.
    EXPECT_FALSE(fs::exists(game_ / "Maps/DM-Rock.ut2.uz2"));
    EXPECT_FALSE(fs::exists(game_ / "maplens-redirect.json"));
}

TEST_F(RedirectTest, AFullDiskLeavesThePreviousFileWholeAndTheNextRunWritesIt) {
    Run(Options({"DM-Sand"}));
    const Bytes previous = ReadBytes(out_ / "Sand.utx.uz2");
    TableBuilder sand;
    sand.ExportObject("Dune", "Texture");
    sand.Body(Bytes(90000, 3));
    WriteBytes(game_ / "Textures/Sand.utx", sand.Build());
    fs::last_write_time(game_ / "Textures/Sand.utx",
                        fs::last_write_time(game_ / "Textures/Sand.utx") + std::chrono::seconds(5));
    {
        // Only paths ending in Sand.utx.uz2 get the limit of ten bytes; other files get a default
        // WriteFault. The fault ends with this block, so the run after it can write again.
        const maplens::ScopedWriteFault full([](const QString& path) {
            maplens::WriteFault fault;
            if (path.endsWith(QLatin1String("Sand.utx.uz2"))) fault.bytesAccepted = 10;
            return fault;
        });
        const auto run = Run(Options({"DM-Sand"}));
        EXPECT_EQ(run.at("Sand.utx").kind, Kind::Failed);
        // The old compressed file has to survive byte for byte, so a new one may replace it only
        // once it is complete.
        EXPECT_EQ(ReadBytes(out_ / "Sand.utx.uz2"), previous);
    }
    // The source has not changed since the failed run. It is written now only if that run did not
    // record the new Sand.utx as done.
    const auto run = Run(Options({"DM-Sand"}));
    EXPECT_EQ(run.at("Sand.utx").kind, Kind::Written);
    EXPECT_EQ(Decompressed("Sand.utx.uz2"), ReadBytes(game_ / "Textures/Sand.utx"));
    for (const std::string& name : FolderNames())
        EXPECT_EQ(name.find(".uz2."), std::string::npos) << "a temporary file left: " << name;
}

TEST_F(RedirectTest, ARunWaitsForTheTurnOfAnotherAndWritesNothingWithoutIt) {
    // The lock file lies in the output folder, which no run has created yet.
    fs::create_directories(out_);
    const QString lockFile = maplens::platform::FromFileSystemPath(out_ / "maplens-redirect.lock");
    RedirectOptions options = Options({"DM-Rock"});
    options.turnWait = std::chrono::milliseconds(200);
    {
        const maplens::platform::EntryLock other(lockFile, QStringLiteral("maplens-redirect.lock"));
        ASSERT_TRUE(other.Held());
        std::string error;
        EXPECT_FALSE(maplens::redirect::WriteRedirect(
            options, [](const PackageOutcome&) {}, nullptr, &error));
        EXPECT_NE(error.find("lock"), std::string::npos) << error;
        // The lock is the only thing in the folder: a run that does not get its turn leaves
        // neither packages nor a manifest.
        EXPECT_EQ(FolderNames(), Strings{"maplens-redirect.lock"});
    }
    // Once the other run ends, the turn is this one's.
    options.turnWait = std::chrono::seconds(5);
    // Declared outside the block so that it can be joined after the lock's owner has gone out of
    // scope.
    std::thread release;
    {
        // Held through a pointer so that the thread can release the lock while the run below is
        // waiting.
        auto other = std::make_unique<maplens::platform::EntryLock>(
            lockFile, QStringLiteral("maplens-redirect.lock"));
        release = std::thread([&other] {
            // 300 milliseconds are longer than the short wait above but far below the five seconds
            // allowed now, so the run has to wait and still gets its turn.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            other.reset();
        });
        // DM-Rock, Rock, Boulders and Engine.
        EXPECT_EQ(Run(options).size(), 4u);
    }
    release.join();
}

TEST(RedirectNamesTest, OnlyPlainNamesOfCompressedPackagesAreOurs) {
    using maplens::redirect::IsCompressedFileName;
    // A name has to be a single path component on every platform, so both slashes and the colon
    // are refused wherever the test runs. "..uz2" fails because only a dot is left once the ending
    // is taken off.
    const struct {
        const char* name;
        bool ours;
    } cases[] = {
        {"DM-Rock.ut2.uz2", true},
        {"Rock.utx.uz2", true},
        {".uz2", false},  // nothing before the ending
        {"Rock.utx", false},
        {"../Rock.utx.uz2", false},
        {"sub/Rock.utx.uz2", false},
        {"sub\\Rock.utx.uz2", false},
        {"C:Rock.utx.uz2", false},  // a drive's folder on Windows
        {"..uz2", false},
        {"Rock\n.utx.uz2", false},
    };
    for (const auto& row : cases) EXPECT_EQ(IsCompressedFileName(row.name), row.ours) << row.name;
}

TEST(RedirectNamesTest, MapListsAreReadFromTheirSectionsOnly) {
    // Section names and keys match in any letter case, spaces around a value are dropped, an index
    // such as [2] is accepted and everything from the question mark on is cut. A repeated map
    // keeps its first spelling and place, so "dm-antalus" adds nothing. An extension stays as
    // written, and an empty value gives no entry.
    const std::string ini =
        "[XInterface.MapListDeathMatch]\n"
        "Maps=DM-Antalus\n"
        "Maps = DM-Asbestos.ut2 \n"
        "Maps[2]=CTF-Face?Game=XGame.xCTFGame\n"
        "Maps=dm-antalus\n"  // given again, in other letter case
        "[xinterface.maplistcapturetheflag]\n"
        "MAPS=CTF-Citadel\n"
        "[Engine.GameInfo]\n"
        "Maps=DM-NotAList\n"
        "[MapListNotes]\n"
        "Maps=\n";
    EXPECT_EQ(maplens::redirect::ReadMapLists(ini),
              (Strings{"DM-Antalus", "DM-Asbestos.ut2", "CTF-Face", "CTF-Citadel"}));
}

}  // namespace
