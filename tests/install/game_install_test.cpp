// Installing files into a game made here: where each goes, what the game holds already, and that
// a copy is whole or absent and never replaces a file.
#include "install/game_install.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/game_fixture.h"

namespace {

namespace fs = std::filesystem;
using maplens::GameInstaller;
using maplens::InstallOutcome;
using maplens::InstallSource;
using maplens::InstallState;
using maplens::PackageGuid;
using maplens::testing::TableBuilder;
using maplens::testing::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

// The four words are written out as eight hex digits each and joined without separators, so this
// GUID reads 41DC369D43B02F6411CE75B26A5C4022 in a reason and in the name of a cache file.
constexpr PackageGuid kCached = {{0x41DC369D, 0x43B02F64, 0x11CE75B2, 0x6A5C4022}};
// Small words check the padding: 1 has to come out as 00000001, not as a single digit.
constexpr PackageGuid kOther = {{1, 2, 3, 4}};

// Everything but the GUID is fixed, so when two of these packages are treated differently, the
// GUID is the cause.
Bytes PackageWithGuid(const PackageGuid& guid) {
    TableBuilder builder(119);
    builder.ExportObject("Rock", "Texture");
    return builder.Guid(guid.words).Build();
}

// A file that can't be opened gives an empty vector and no exception, so a missing copy shows up
// as a failed comparison with the expected bytes.
Bytes ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in `folder`, sorted.
std::vector<std::string> Names(const fs::path& folder) {
    // A folder that doesn't exist gives an empty list. Tests rely on this where an install may end
    // before the destination folder is made.
    std::vector<std::string> names;
    std::error_code ec;
    // Both the constructor and the increment report through `ec`, as a plain ++ would throw; the
    // first error ends the loop with the names found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a newly made game and source folder on disc. GameInstaller is built inside the
// tests, after SetUp has written the ini it takes its paths from.
class GameInstallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders. Removing the folder first clears what an earlier test, or an ended process with
        // the same id, left there.
        root_ = fs::temp_directory_path() / ("maplens-install-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        system_ = maplens::testing::MakeGame(root_ / "game");
        // The game's paths: its own maps folder first, then the usual ones.
        std::ofstream(system_ / "UT2003.ini") << "[Core.System]\r\n"
                                                 "Paths=../System/*.u\r\n"
                                                 "Paths=../MyMaps/*.ut2\r\n"
                                                 "Paths=../Maps/*.ut2\r\n"
                                                 "Paths=../Textures/*.utx\r\n";
        // With this folder present, a map that lands in MyMaps got there by the order of the
        // paths, not because Maps was missing.
        fs::create_directories(root_ / "game" / "Maps");
        fs::create_directories(root_ / "source");
    }
    void TearDown() override {
        // The overload with an error code keeps a failed deletion from throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path Game(const std::string& relative) const { return root_ / "game" / relative; }
    // Writes the file before returning its path, so a call can stand directly in a list of install
    // sources. The folder lies outside the game, which lets tests tell the source from the copy.
    fs::path Source(const std::string& name, const Bytes& bytes) const {
        WriteBytes(root_ / "source" / name, bytes);
        return root_ / "source" / name;
    }

    fs::path root_;
    fs::path system_;
};

TEST_F(GameInstallTest, EachFileGoesToTheFirstFolderWhosePatternItsNameFits) {
    GameInstaller installer(system_);
    struct Case {
        const char* name;
        const char* folder;  // under the game's root; nullptr: refused
    };
    const Case cases[] = {
        {"DM-Foo.ut2", "MyMaps"},  // the first of two paths for maps
        {"dm-foo.UT2", "MyMaps"},  // in any letter case
        {"Rocks.utx", "Textures"},
        {"Code.u", "System"},
        {"Sounds.uax", "Sounds"},  // not in the ini's paths: the game's usual folder
        {"Meshes.usx", "StaticMeshes"},
        {"Code.int", "System"},  // no package: the usual folder of its kind
        {"Code.ucl", "System"},
        {"Theme.ogg", "Music"},
        {"readme.txt", nullptr},
        {".ut2", nullptr},  // a pattern's star stands for a name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = installer.FolderFor(c.name);
        // This has to stop the test on a mismatch, since the folder is dereferenced below whenever
        // the case expects one.
        ASSERT_EQ(folder.has_value(), c.folder != nullptr);
        if (c.folder) {
            // The ini's paths are relative to System, so a result may read game/System/../MyMaps;
            // normalizing both sides makes that equal to game/MyMaps. It works on the text alone
            // and needs no folder on disc.
            EXPECT_EQ(folder->lexically_normal(), Game(c.folder).lexically_normal());
        }
    }
}

TEST_F(GameInstallTest, PlansEachFileByWhatTheGameHoldsOfItsName) {
    // What the game holds has to be on disc before Plan runs. Packages are told apart by GUID, and
    // the .int files, which have none, by their bytes.
    WriteBytes(Game("Textures/Same.utx"), PackageWithGuid(kCached));
    WriteBytes(Game("Textures/Other.utx"), PackageWithGuid(kOther));
    WriteBytes(Game("Textures/Broken.utx"), {1, 2, 3});
    WriteBytes(Game("MyMaps/elsewhere.u"), PackageWithGuid(kOther));  // not a path of .u files
    WriteBytes(Game("System/Found.u"), PackageWithGuid(kOther));
    WriteBytes(Game("System/Same.int"), {'a', 'b'});
    WriteBytes(Game("System/Other.int"), {'a', 'c'});
    // Begins with the very bytes that will be given, a and b, so a comparison that stops at the
    // end of the shorter file would wrongly find them equal.
    WriteBytes(Game("System/Longer.int"), {'a', 'b', 'c'});
    WriteBytes(Game("System/Zeros.int"), {'a', 'b', 0});
    struct Case {
        InstallSource source;
        InstallState state;
        const char* where;  // under the game's root
    };
    const Bytes cached = PackageWithGuid(kCached);
    // The order counts: a name given a second time is skipped whatever became of the first, and
    // the checks after the loop take index 2, Other.utx, as the conflict of two packages.
    Case cases[] = {
        {InstallSource::FromBytes("New.utx", cached, kCached), InstallState::New,
         "Textures/New.utx"},
        {InstallSource::FromBytes("same.UTX", cached, kCached), InstallState::Installed,
         "Textures/Same.utx"},  // found in any letter case
        {InstallSource::FromBytes("Other.utx", cached, kCached), InstallState::Conflict,
         "Textures/Other.utx"},
        {InstallSource::FromBytes("Broken.utx", cached, kCached), InstallState::Conflict,
         "Textures/Broken.utx"},  // no GUID to compare: never taken for the same
        // The game loads a package by its name, whatever its extension and folder.
        {InstallSource::FromBytes("Found.utx", cached, kCached), InstallState::Conflict,
         "System/Found.u"},
        {InstallSource::FromBytes("elsewhere.u", cached, kCached), InstallState::New,
         "System/elsewhere.u"},
        {InstallSource::FromBytes("Same.int", {'a', 'b'}), InstallState::Installed,
         "System/Same.int"},
        {InstallSource::FromFile("Same.int", Source("Same.int", {'a', 'b'})), InstallState::Skipped,
         "System/Same.int"},  // given twice
        {InstallSource::FromFile("Other.int", Source("Other.int", {'a', 'b'})),
         InstallState::Conflict, "System/Other.int"},
        {InstallSource::FromBytes("Longer.int", {'a', 'b'}), InstallState::Conflict,
         "System/Longer.int"},
        {InstallSource::FromBytes("Zeros.int", {'a', 'b'}), InstallState::Conflict,
         "System/Zeros.int"},  // longer only by a zero byte
        {InstallSource::FromFile("Zeros.int", Source("Zeros.int", {'a', 'b'})),
         InstallState::Skipped, "System/Zeros.int"},
        {InstallSource::FromBytes("../Escape.utx", cached, kCached), InstallState::Refused, ""},
        {InstallSource::FromBytes("notes.txt", {'x'}), InstallState::Refused, ""},
    };
    std::vector<InstallSource> sources;
    for (const Case& c : cases) sources.push_back(c.source);
    GameInstaller installer(system_);
    const maplens::InstallPlan plan = installer.Plan(sources);
    // The loop uses one index for both the plan and the cases, so a plan of another length must
    // end the test here.
    ASSERT_EQ(plan.files.size(), std::size(cases));
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        SCOPED_TRACE(cases[i].source.name);
        // Comparing the states' names instead of the enum values makes a failure readable, and the
        // plan's reason is printed with it.
        EXPECT_EQ(maplens::InstallStateName(plan.files[i].state),
                  std::string(maplens::InstallStateName(cases[i].state)))
            << plan.files[i].reason;
        // Refused files carry an empty string here: they go nowhere, so no destination is checked.
        if (*cases[i].where) {
            EXPECT_EQ(plan.files[i].destination.lexically_normal(),
                      Game(cases[i].where).lexically_normal());
        }
    }
    // A conflict of packages names both GUIDs.
    EXPECT_NE(plan.files[2].reason.find("00000001000000020000000300000004"), std::string::npos)
        << plan.files[2].reason;
    EXPECT_NE(plan.files[2].reason.find("41DC369D43B02F6411CE75B26A5C4022"), std::string::npos);
    EXPECT_EQ(plan.files[2].installedGuid, kOther);
    EXPECT_TRUE(plan.Blocked());
}

TEST_F(GameInstallTest, CopiesNewFilesWholeAndLeavesTheSourceAndTheGameAlone) {
    const Bytes map = PackageWithGuid(kCached);
    // The source has the cache's kind of name, a GUID with .uxx, while the plan below calls it
    // DM-Foo.ut2. The copy must take the name given in the plan, not the one on disc.
    const fs::path mapSource = Source("41DC369D43B02F6411CE75B26A5C4022.uxx", map);
    const Bytes texts = {'[', 'P', ']'};
    WriteBytes(Game("Textures/Same.utx"), PackageWithGuid(kOther));
    GameInstaller installer(system_);
    // Covers three ways to give a source: bytes with a GUID, bytes without one, and a file with
    // one. The first is already in the game, which must neither block the plan nor cause a copy.
    const maplens::InstallPlan plan = installer.Plan({
        InstallSource::FromBytes("Same.utx", PackageWithGuid(kOther), kOther),
        InstallSource::FromBytes("DM-Foo.int", texts),
        InstallSource::FromFile("DM-Foo.ut2", mapSource, kCached),
    });
    ASSERT_FALSE(plan.Blocked());
    const auto results = installer.Install(plan);
    // Results come in the order of the planned files, which the indexes below depend on.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].outcome, InstallOutcome::AlreadyInstalled);
    EXPECT_EQ(results[1].outcome, InstallOutcome::Copied) << results[1].reason;
    EXPECT_EQ(results[2].outcome, InstallOutcome::Copied) << results[2].reason;
    EXPECT_EQ(ReadAll(Game("MyMaps/DM-Foo.ut2")), map);
    EXPECT_EQ(ReadAll(Game("System/DM-Foo.int")), texts);
    EXPECT_EQ(ReadAll(mapSource), map);  // copied, not moved
    // The exact list also proves that no temporary file is left beside the finished map.
    EXPECT_EQ(Names(Game("MyMaps")), (std::vector<std::string>{"DM-Foo.ut2"}));
    // Planned again, everything is there.
    for (const auto& file :
         installer.Plan({InstallSource::FromFile("DM-Foo.ut2", mapSource, kCached)}).files) {
        EXPECT_EQ(file.state, InstallState::Installed);
    }
}

TEST_F(GameInstallTest, AConflictHoldsTheWholeInstallBackUnlessThePlayerSkipsIt) {
    WriteBytes(Game("Textures/Rocks.utx"), PackageWithGuid(kOther));
    const Bytes before = ReadAll(Game("Textures/Rocks.utx"));
    GameInstaller installer(system_);
    // Not const, because Skip changes the plan in place further down.
    maplens::InstallPlan plan = installer.Plan({
        InstallSource::FromBytes("Rocks.utx", PackageWithGuid(kCached), kCached),
        InstallSource::FromBytes("DM-Foo.ut2", PackageWithGuid(kCached), kCached),
    });
    ASSERT_TRUE(plan.Blocked());
    auto results = installer.Install(plan);
    EXPECT_EQ(results[0].outcome, InstallOutcome::Conflict);
    // This file had no conflict of its own; it stays out because an install of a blocked plan
    // copies nothing at all.
    EXPECT_EQ(results[1].outcome, InstallOutcome::NotCopied);
    EXPECT_FALSE(fs::exists(Game("MyMaps/DM-Foo.ut2")));

    // Skipping the file at index 0 settles the only conflict, so the same plan can be installed
    // without planning again.
    plan.Skip(0, "the player goes without it");
    ASSERT_FALSE(plan.Blocked());
    results = installer.Install(plan);
    EXPECT_EQ(results[0].outcome, InstallOutcome::Skipped);
    EXPECT_EQ(results[1].outcome, InstallOutcome::Copied);
    EXPECT_EQ(ReadAll(Game("Textures/Rocks.utx")), before);
    EXPECT_TRUE(fs::exists(Game("MyMaps/DM-Foo.ut2")));
}

TEST_F(GameInstallTest, AFileThatAppearsAfterThePlanIsNeverReplaced) {
    GameInstaller installer(system_);
    const maplens::InstallPlan plan =
        installer.Plan({InstallSource::FromBytes("DM-Foo.ut2", PackageWithGuid(kCached), kCached)});
    ASSERT_EQ(plan.files[0].state, InstallState::New);
    // Written between Plan and Install, so the state New is out of date by the time of the copy.
    // Install must notice the file itself and can't rely on the plan.
    WriteBytes(Game("MyMaps/DM-Foo.ut2"), {9, 9, 9});
    const auto results = installer.Install(plan);
    EXPECT_EQ(results[0].outcome, InstallOutcome::Conflict) << results[0].reason;
    EXPECT_EQ(ReadAll(Game("MyMaps/DM-Foo.ut2")), (Bytes{9, 9, 9}));
    EXPECT_EQ(Names(Game("MyMaps")), (std::vector<std::string>{"DM-Foo.ut2"}));
}

TEST_F(GameInstallTest, ACopyThatFailsLeavesNothing) {
    // A pipe exists but is no regular file. Nobody writes to it, so an ordinary blocking open for
    // reading would wait forever; the test ends only if the installer avoids that.
    const fs::path pipe = root_ / "source" / "pipe.ut2";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    GameInstaller installer(system_);
    const maplens::InstallPlan plan = installer.Plan({
        InstallSource::FromFile("DM-Pipe.ut2", pipe, kCached),
        InstallSource::FromFile("DM-Gone.ut2", root_ / "source" / "gone.ut2", kOther),
    });
    const auto results = installer.Install(plan);
    // One source can't be copied and the other was never created. Both must be reported as failed
    // with a reason, not thrown as exceptions.
    for (const auto& result : results) {
        SCOPED_TRACE(result.name);
        EXPECT_EQ(result.outcome, InstallOutcome::Failed);
        EXPECT_FALSE(result.reason.empty());
    }
    EXPECT_TRUE(Names(Game("MyMaps")).empty());
}

TEST_F(GameInstallTest, RefusesNamesThatAreNoPlainFileNames) {
    // Strings with a length, not char pointers, so that the name with a zero byte keeps all its 11
    // bytes: 3 before it, the zero, and 7 after. The \x01 literal is split because the F of Foo
    // would otherwise be read as another hex digit.
    const std::string bad[] = {
        "",
        ".",
        "..",
        "../DM-Foo.ut2",
        "Maps/DM-Foo.ut2",
        "Maps\\DM-Foo.ut2",
        "C:DM-Foo.ut2",  // a drive letter
        std::string("DM-\0Foo.ut2", 11),
        "DM-\x01"
        "Foo.ut2",
        "DM-Foo.ut2.",  // Windows drops the dot
        "DM-Foo.ut2 ",
        "CON.ut2",  // a device on Windows
        "lpt1.utx",
        "DM-\xff\xfe.ut2",  // no UTF-8
        "DM-Foo?.ut2",
        std::string(252, 'a') + ".ut2",  // 256 bytes
    };
    for (const std::string& name : bad) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(maplens::IsPlainFileName(name));
    }
    // Dots are refused only as a whole name or at the end, so names with two dots in the middle or
    // at the front pass, as do letters beyond ASCII in UTF-8.
    for (const char* good : {"DM-Foo.ut2", "DM-Über.ut2", "a..b.utx", "..ut2"}) {
        SCOPED_TRACE(good);
        EXPECT_TRUE(maplens::IsPlainFileName(good));
    }
}

TEST_F(GameInstallTest, RemovesOnlyItsOwnTemporaryFilesOnceTheyAreStale) {
    const fs::path maps = Game("MyMaps");
    const char* const stale = ".maplens-install-abcdefgh.part";
    const char* const fresh = ".maplens-install-12345678.part";
    // Each misses one part of the installer's pattern: the first has another extension, the second
    // lacks the leading dot. Both are made as old as the stale file, so only their names can save
    // them.
    const char* const others[] = {".maplens-install-abcdefgh.tmp", "maplens-install-x.part"};
    for (const char* name : {stale, fresh, others[0], others[1]}) WriteBytes(maps / name, {1});
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    // Must follow the writing, which sets the time to now. The fresh file is left out and keeps
    // its current time, as the temporary file of an install still running would.
    for (const char* name : {stale, others[0], others[1]}) fs::last_write_time(maps / name, old);
    GameInstaller installer(system_);
    installer.Install(installer.Plan(
        {InstallSource::FromBytes("DM-Foo.ut2", PackageWithGuid(kCached), kCached)}));
    // Names sorts by byte value: the dot comes before capitals and capitals before small letters,
    // and of the two dotted names the one with digits is first.
    EXPECT_EQ(Names(maps), (std::vector<std::string>{fresh, others[0], "DM-Foo.ut2", others[1]}));
}

// An install killed at any moment: each file of the game is absent or whole, and nothing but a
// temporary file of the installer's own name is left beside it.
TEST_F(GameInstallTest, AKilledInstallLeavesNoPartialFile) {
    // 48 MiB, so that copying takes long enough for some of the kills to fall in the middle of it.
    Bytes big(48 << 20);
    // The values run 0, 7, 14 and so on modulo 256, so a stretch left as zeros can't pass for the
    // real contents.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
    const fs::path source = Source("big.uxx", big);
    int whole = 0, absent = 0;
    for (int delay : {0, 1, 3, 8, 20, 60, 150, 400}) {
        SCOPED_TRACE(delay);
        // Clears the last round's copy and temporary files, so that each round judges only its own
        // install.
        fs::remove_all(Game("MyMaps"));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must leave through _exit; returning would carry on with the test, and exit
        // would run the cleanup inherited from the parent. If it finishes before the kill, it
        // stays unreaped until waitpid, so its process id can't pass to another process meanwhile.
        if (child == 0) {
            GameInstaller installer(system_);
            installer.Install(installer.Plan({InstallSource::FromFile("DM-Big.ut2", source)}));
            ::_exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        ::kill(child, SIGKILL);
        // The status isn't checked, as both a finished and a killed child are fine. The wait
        // itself matters: after it, nothing is still writing to the folder examined below.
        int status = 0;
        ::waitpid(child, &status, 0);
        for (const std::string& name : Names(Game("MyMaps"))) {
            SCOPED_TRACE(name);
            if (name == "DM-Big.ut2") {
                EXPECT_EQ(ReadAll(Game("MyMaps/DM-Big.ut2")), big);
                ++whole;
            } else {
                EXPECT_TRUE(name.starts_with(".maplens-install-") && name.ends_with(".part"));
            }
        }
        // A round that left only a temporary file counts as absent too, so the two counts add up
        // to the eight delays.
        if (!fs::exists(Game("MyMaps/DM-Big.ut2"))) ++absent;
    }
    // Printed and not checked, because how many kills come too late depends on the speed of the
    // machine.
    std::printf("  killed installs: %d left the file whole, %d left none\n", whole, absent);
}

}  // namespace
