// The game's download cache made here: cache.ini in the forms seen in the wild, the .uxx files
// it names, and a map installed with the packages it needs.
#include "downloads/download_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "downloads/download_install.h"
#include "support/game_fixture.h"

namespace {

namespace fs = std::filesystem;
using maplens::CacheProblem;
using maplens::PackageGuid;
using maplens::testing::TableBuilder;
using maplens::testing::WriteBytes;
using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

// The tests go from the ini text alone, to a cache folder whose ini lines are matched with files,
// to installing a map out of that folder. A GUID ties the parts together: its 32 hex digits are
// the ini key and the file name, and the package header must hold the same value.
// DownloadCacheTest lays out a game with an empty cache, and MapInstallTest fills it with a map,
// packages and their ini. An install test reads the cache, finds the map's entry, plans with an
// installer and then runs the plan; the entry points into the cache, which must outlive it.
constexpr PackageGuid kMapGuid = {{0x41DC369D, 0x43B02F64, 0x11CE75B2, 0x6A5C4022}};

// Gives a different GUID for each n, as n is the first word. Guid(3) is 3, 0xABCD0003, 0,
// 0x33333333; the letters in the second word give the letter case tests something to fold. The
// remainder keeps the last product within 32 bits, at most 15 * 0x11111111 = 0xFFFFFFFF.
PackageGuid Guid(std::uint32_t n) {
    return {{n, 0xABCD0000 + n, 0, 0x11111111 * (n % 16)}};
}

TEST(CacheIniTest, ReadsTheCacheSectionInEveryFormSeen) {
    struct Case {
        std::string text;
        Strings entries;  // "line:key=name" of each entry, "!" after the key when it is no GUID
    };
    // The four words of kMapGuid written one after another, eight digits each.
    const std::string key = "41DC369D43B02F6411CE75B26A5C4022";
    const Case cases[] = {
        {"[Cache]\r\n" + key + "=DM-Foo.ut2\r\n", {"2:" + key + "=DM-Foo.ut2"}},
        {"[Cache]\n" + key + "=DM-Foo.ut2", {"2:" + key + "=DM-Foo.ut2"}},  // no last line break
        {"[cache]\n" + key + "-3=DM-Foo.ut2\n", {"2:" + key + "-3=DM-Foo.ut2"}},
        {"[Cache]\n  " + key + " = DM-Foo.ut2 \t\n", {"2:" + key + "=DM-Foo.ut2"}},
        {"[Other]\n" + key + "=A.utx\n[Cache]\n; a comment\n\n" + key + "=B.utx\n[More]\nx=y\n",
         {"6:" + key + "=B.utx"}},
        {"[Cache]\nno equals sign\n" + key + "=\n", {"3:" + key + "="}},
        {"[Cache]\n" + key.substr(1) + "=A.utx\n", {"2:" + key.substr(1) + "!=A.utx"}},
        {"[Cache]\n" + key + "-=A.utx\n", {"2:" + key + "-!=A.utx"}},      // "-" without its number
        {"[Cache]\n" + key + "-x1=A.utx\n", {"2:" + key + "-x1!=A.utx"}},  // no number
        {"[Cache]\n" + key + "-1234567890=A.utx\n", {"2:" + key + "-1234567890!=A.utx"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Strings entries;
        // One string for each entry lets a single comparison cover the count, the order and the
        // fields.
        for (const auto& line : maplens::ReadCacheIni(c.text)) {
            entries.push_back(std::to_string(line.line) + ":" + line.key + (line.guid ? "" : "!") +
                              "=" + line.name);
        }
        EXPECT_EQ(entries, c.entries);
    }
}

TEST(CacheIniTest, LongLinesAndManyLinesTakeLinearTime) {
    // The key and the name are 1 MiB each. A reader that scans again from the start for each
    // character or line would show here as a test that hardly ends.
    std::string text = "[Cache]\n" + std::string(1 << 20, 'A') + "=" + std::string(1 << 20, 'b');
    for (int i = 0; i < 100000; ++i)
        text += "\n41DC369D43B02F6411CE75B26A5C4022=DM-" + std::to_string(i) + ".ut2";
    const auto lines = maplens::ReadCacheIni(text);
    ASSERT_EQ(lines.size(), 100001u);
    // The key is all hex digits, so its length is what keeps it from being a GUID.
    EXPECT_FALSE(lines[0].guid);
    EXPECT_EQ(lines.back().name, "DM-99999.ut2");
}

class DownloadCacheTest : public ::testing::Test {
  protected:
    // The process id keeps test programs running at the same time apart, and the first removal
    // clears what an earlier process with the same id may have left.
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("maplens-downloads-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        system_ = maplens::testing::MakeGame(root_ / "game");
        cache_ = root_ / "game" / "Cache";
        fs::create_directories(cache_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before a test reads the cache. An earlier cache.ini is replaced.
    void WriteIni(const std::string& text) { std::ofstream(cache_ / "cache.ini") << text; }
    // A package whose header holds `guid`, as `file` of the cache.
    void Cached(const std::string& file, const PackageGuid& guid) {
        // The file name and the GUID in the header are set separately, so that a test can make
        // them disagree.
        TableBuilder builder(119);
        builder.ExportObject("Rock", "Texture");
        WriteBytes(cache_ / file, builder.Guid(guid.words).Build());
    }

    fs::path root_, system_, cache_;
};

TEST_F(DownloadCacheTest, EachEntryFindsItsFileAndIsCheckedAgainstItsKey) {
    const std::string g1 = maplens::GuidText(Guid(1)), g2 = maplens::GuidText(Guid(2)),
                      g3 = maplens::GuidText(Guid(3)), g4 = maplens::GuidText(Guid(4)),
                      g5 = maplens::GuidText(Guid(5)), g6 = maplens::GuidText(Guid(6));
    Cached(g1 + ".uxx", Guid(1));                                        // KEY.uxx
    // Its ini key below carries "-2" after the digits, which the file name lacks.
    Cached(g2 + ".uxx", Guid(2));                                        // the digits alone
    Cached(maplens::FoldCase(g3) + ".UXX", Guid(3));                     // other letter case
    Cached(g4 + ".uxx", Guid(1));                                        // another GUID inside
    WriteBytes(cache_ / (g5 + ".uxx"), {1, 2, 3});                       // no package
    Cached("00000000000000000000000000000000.uxx", Guid(7));             // no line names it
    // The target is a good package holding Guid(1). Following the link would end in GuidDiffers,
    // so the NotAFile expected below shows that the link itself is refused.
    fs::create_symlink(cache_ / (g1 + ".uxx"), cache_ / (g6 + ".uxx"));  // a link
    // Opening a pipe that has no writer blocks, so the reader must look at the kind of file before
    // it opens it; otherwise this test would hang.
    ASSERT_EQ(::mkfifo((cache_ / "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF.uxx").c_str(), 0600), 0);
    // The last four lines share g1, whose file is good, so their refusal comes from the name
    // alone: a parent folder, a drive, a backslash, a control character. The text ends without a
    // line break, which the tail appended below supplies.
    WriteIni("[Cache]\r\n" + g1 + "=DM-One.ut2\r\n" + g2 + "-2=Two.utx\r\n" + g3 + "=Three.u\r\n" +
             g4 + "=Four.uax\r\n" + g5 + "=Five.usx\r\n" + g6 +
             "=Six.umx\r\nFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF=Pipe.utx\r\n"
             "0123456789ABCDEF0123456789ABCDEF=Gone.utx\r\n" +
             g1 + "=../Escape.utx\r\n" + g1 + "=C:Drive.utx\r\n" + g1 + "=A\\B.utx\r\n" + g1 +
             "=Con\x01trol.utx");
    // A name with a NUL byte, written by bytes.
    {
        std::ofstream out(cache_ / "cache.ini", std::ios::binary | std::ios::app);
        // The NUL needs a string of counted length, because a plain literal would be cut off
        // there; write() then takes the size explicitly.
        const std::string tail =
            std::string("\r\n") + g1 + "=Nul" + std::string(1, '\0') + ".utx\r\nnot-a-guid=Bad.utx";
        out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    }
    const maplens::DownloadCache cache = maplens::ReadDownloadCache(cache_);
    // This list is for trouble with the cache as a whole; a bad line keeps its trouble in its own
    // entry.
    EXPECT_TRUE(cache.problems.empty());
    struct Expected {
        const char* name;
        CacheProblem problem;
    };
    // The rows follow the ini lines, twelve from WriteIni and two from the tail, since entries are
    // compared by position.
    const Expected expected[] = {
        {"DM-One.ut2", CacheProblem::None},       {"Two.utx", CacheProblem::None},
        {"Three.u", CacheProblem::None},          {"Four.uax", CacheProblem::GuidDiffers},
        {"Five.usx", CacheProblem::Unreadable},   {"Six.umx", CacheProblem::NotAFile},
        {"Pipe.utx", CacheProblem::NotAFile},     {"Gone.utx", CacheProblem::MissingFile},
        {"../Escape.utx", CacheProblem::Refused}, {"C:Drive.utx", CacheProblem::Refused},
        {"A\\B.utx", CacheProblem::Refused},      {"Con\x01trol.utx", CacheProblem::Refused},
        {"Nul", CacheProblem::Refused},  // the line as the reader takes it, up to the NUL
        {"Bad.utx", CacheProblem::Refused},
    };
    // Fatal on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(cache.entries.size(), std::size(expected));
    for (std::size_t i = 0; i < cache.entries.size(); ++i) {
        const maplens::CacheEntry& entry = cache.entries[i];
        SCOPED_TRACE(entry.name);
        // Compares just as many characters as the expected name has, so the row "Nul" does not
        // depend on what may follow.
        EXPECT_EQ(entry.name.substr(0, std::string(expected[i].name).size()), expected[i].name);
        EXPECT_EQ(maplens::CacheProblemName(entry.problem),
                  std::string(maplens::CacheProblemName(expected[i].problem)))
            << entry.reason;
        // An entry has a reason exactly when it has a problem.
        EXPECT_EQ(entry.problem == CacheProblem::None, entry.reason.empty()) << entry.reason;
    }
    // fileName is the name as it is on disk: without the key's "-2" here, and in its own letter
    // case in the next entry.
    EXPECT_EQ(cache.entries[1].fileName, g2 + ".uxx");
    EXPECT_EQ(cache.entries[2].fileName, maplens::FoldCase(g3) + ".UXX");
    // The entry carries the GUID found inside the file, not the g4 of its key, and the reason
    // names it too.
    EXPECT_EQ(cache.entries[3].guid, Guid(1));
    EXPECT_NE(cache.entries[3].reason.find(g1), std::string::npos);
    // A file that an ini line names is not listed here, even when its entry has a problem.
    EXPECT_EQ(cache.unnamed, (Strings{"00000000000000000000000000000000.uxx"}));
    EXPECT_EQ(maplens::FindEntry(cache, "dm-one.UT2"), &cache.entries[0]);
    EXPECT_EQ(maplens::FindEntry(cache, "Four.uax"), nullptr);  // a problem: not taken
}

TEST_F(DownloadCacheTest, ACacheWithoutItsIniSaysSoAndListsItsFilesAsUnnamed) {
    Cached("0123456789ABCDEF0123456789ABCDEF.uxx", Guid(1));
    const maplens::DownloadCache cache = maplens::ReadDownloadCache(cache_);
    // The missing ini is one problem of the cache, not an error that stops the listing of its
    // files.
    EXPECT_EQ(cache.problems.size(), 1u);
    EXPECT_TRUE(cache.entries.empty());
    EXPECT_EQ(cache.unnamed, (Strings{"0123456789ABCDEF0123456789ABCDEF.uxx"}));
}

TEST_F(DownloadCacheTest, TheCacheIsWhereTheGameIniSaysAndInTheUsersOwnFolder) {
    const fs::path home = root_ / "home";
    maplens::GameFolder defaults(system_);
    // The user's folder does not exist yet, so it is left out and the Cache folder beside the
    // game's system folder stands alone.
    EXPECT_EQ(maplens::DownloadCacheFolders(defaults, home), (std::vector<fs::path>{cache_}));
    fs::create_directories(home / ".ut2004" / "Cache");
    // The path is taken from the system folder and its backslash read as a separator, giving
    // game/Downloads. That folder is listed first although nothing has created it.
    std::ofstream(system_ / "UT2003.ini") << "[Core.System]\r\nCachePath=..\\Downloads\r\n";
    maplens::GameFolder chosen(system_);
    EXPECT_EQ(maplens::DownloadCacheFolders(chosen, home),
              (std::vector<fs::path>{root_ / "game" / "Downloads", home / ".ut2004" / "Cache"}));
}

// A map needing four packages, three of which the cache holds.
class MapInstallTest : public DownloadCacheTest {
  protected:
    void SetUp() override {
        // Must run first, as it sets cache_ and creates the folder that the files below go into.
        DownloadCacheTest::SetUp();
        TableBuilder map(119);
        map.ExportObject("myLevel", "Level");
        for (const char* path : {"Rocks.Floor", "Trees.Bark", "Walls.Brick", "Absent.Thing"})
            map.ImportObject(path, "Texture");
        // Engine is imported as well, yet the tests expect it neither in the plan nor among what
        // the map still lacks.
        map.ImportObject("Engine.Level", "Class", "Core");
        WriteBytes(cache_ / (maplens::GuidText(kMapGuid) + ".uxx"),
                   map.Guid(kMapGuid.words).Build());
        std::string ini = "[Cache]\n" + maplens::GuidText(kMapGuid) + "=DM-Foo.ut2\n";
        // The map is the first ini line, so the package with Guid(n) is entries[n]: Rocks 1, Trees
        // 2, Walls 3, Unused 4. The tests below pick files by these positions.
        std::uint32_t n = 1;
        // Unused exports Brick just as Walls does, so a planner that chose packages by object and
        // not by package name could take the wrong one.
        for (const char* name : {"Rocks.utx", "Trees.utx", "Walls.utx", "Unused.utx"}) {
            TableBuilder package(119);
            package.ExportObject(std::string(name).substr(0, 5) == "Rocks"   ? "Floor"
                                 : std::string(name).substr(0, 5) == "Trees" ? "Bark"
                                                                             : "Brick",
                                 "Texture");
            WriteBytes(cache_ / (maplens::GuidText(Guid(n)) + ".uxx"),
                       package.Guid(Guid(n).words).Build());
            ini += maplens::GuidText(Guid(n)) + "=" + name + "\n";
            ++n;
        }
        WriteIni(ini);
    }

    std::vector<maplens::InstalledFile> Install(maplens::MapInstall& plan,
                                                maplens::GameInstaller& installer) {
        return installer.Install(plan.plan);
    }
};

TEST_F(MapInstallTest, AMapIsInstalledWithThePackagesItNeedsThatTheCacheHolds) {
    const maplens::DownloadCache cache = maplens::ReadDownloadCache(cache_);
    const maplens::CacheEntry* map = maplens::FindEntry(cache, "DM-Foo.ut2");
    ASSERT_NE(map, nullptr);
    maplens::GameInstaller installer(system_);
    maplens::MapInstall install = maplens::PlanMapInstall(cache, *map, installer);
    ASSERT_TRUE(install.error.empty()) << install.error;
    Strings planned;
    for (const auto& file : install.plan.files) planned.push_back(file.source.name);
    // The map comes after the packages it needs. Absent is in neither the cache nor the plan, and
    // its lack does not make planning fail.
    EXPECT_EQ(planned, (Strings{"Rocks.utx", "Trees.utx", "Walls.utx", "DM-Foo.ut2"}));
    EXPECT_EQ(maplens::InstallQuestion(install),
              "Install DM-Foo and the 3 packages it needs from the downloads into the game?");

    const auto results = installer.Install(install.plan);
    for (const auto& result : results) {
        EXPECT_EQ(result.outcome, maplens::InstallOutcome::Copied) << result.name << result.reason;
    }
    // The extension decides the folder: .ut2 goes to Maps and .utx to Textures.
    EXPECT_TRUE(fs::exists(root_ / "game" / "Maps" / "DM-Foo.ut2"));
    EXPECT_TRUE(fs::exists(root_ / "game" / "Textures" / "Walls.utx"));
    EXPECT_FALSE(fs::exists(root_ / "game" / "Textures" / "Unused.utx"));
    maplens::RequirementChecker checker(system_);
    maplens::MapRequirements after;
    std::string error;
    ASSERT_TRUE(checker.Check(root_ / "game" / "Maps" / "DM-Foo.ut2", after, &error)) << error;
    const Strings report = maplens::InstallReport(results, after);
    // Four lines for the copied files in plan order, then one for what is still missing.
    ASSERT_EQ(report.size(), 5u);
    EXPECT_EQ(report[0].rfind("Rocks.utx was installed into ", 0), 0u) << report[0];
    EXPECT_EQ(report[4], "The map still lacks: Absent.");

    // Again: everything is there, nothing to copy.
    const maplens::MapInstall again = maplens::PlanMapInstall(cache, *map, installer);
    // The same installer is used again, so planning has to notice the files copied since its first
    // plan. With no package left to bring, the question drops that part.
    EXPECT_EQ(maplens::InstallQuestion(again), "Install DM-Foo from the downloads into the game?");
}

TEST_F(MapInstallTest, WhatTheGameHasCountsNoMoreAndAnotherVersionHoldsTheMapBack) {
    const maplens::DownloadCache cache = maplens::ReadDownloadCache(cache_);
    const maplens::CacheEntry* map = maplens::FindEntry(cache, "DM-Foo.ut2");
    ASSERT_NE(map, nullptr);
    fs::create_directories(root_ / "game" / "Textures");
    // The bytes of Rocks under its own name carry the GUID the cache has, so it counts as present
    // and leaves Trees and Walls.
    fs::copy_file(cache.entries[1].file, root_ / "game" / "Textures" / "Rocks.utx");
    maplens::GameInstaller installer(system_);
    EXPECT_EQ(maplens::InstallQuestion(maplens::PlanMapInstall(cache, *map, installer)),
              "Install DM-Foo and the 2 packages it needs from the downloads into the game?");
    // Walls.utx now holds Guid(2) where the cache's Walls has Guid(3). It is no longer counted as
    // a package to bring, which leaves Trees alone, but the differing version blocks the plan.
    fs::copy_file(cache.entries[2].file, root_ / "game" / "Textures" / "Walls.utx");  // Trees'
    const maplens::MapInstall install = maplens::PlanMapInstall(cache, *map, installer);
    EXPECT_EQ(maplens::InstallQuestion(install),
              "Install DM-Foo and the package it needs from the downloads into the game?");
    ASSERT_TRUE(install.plan.Blocked());
    // Running a blocked plan is allowed; the check after it is that the map was not copied.
    installer.Install(install.plan);
    EXPECT_FALSE(fs::exists(root_ / "game" / "Maps" / "DM-Foo.ut2"));
}

}  // namespace
