/*
 * Works out which packages a map imports and checks them against a game folder on disk. Packages
 * and maps are built as bytes in memory; Tables turns a map's bytes into tables, which go either
 * to ListNeededPackages, for the bare list of needs, or to RequirementChecker::Check, which looks
 * each need up in the game's packages. GameTest gives its tests a small game in a temporary
 * folder, and the tests write packages and ini files into it. The order of writing and looking
 * matters: a folder once listed and a package once read are kept, so later changes on disk show
 * only after Revalidate or Refresh, or in a new object.
 */
#include "package/map_requirements.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "package/game_packages.h"
#include "support/game_fixture.h"

namespace {

using maplens::GameFolder;
using maplens::MapRequirements;
using maplens::PackageTables;
using maplens::RequirementChecker;
using maplens::testing::MakeGame;
using maplens::testing::MapImporting;
using maplens::testing::PackageExporting;
using maplens::testing::TableBuilder;
using maplens::testing::WriteBytes;
using Strings = std::vector<std::string>;

// EXPECT rather than ASSERT, because ASSERT can only stand in a function that returns void. A
// failed read therefore marks the test as failed, prints the reader's message, and lets the test
// go on with whatever the tables then hold.
PackageTables Tables(const std::vector<std::uint8_t>& bytes) {
    PackageTables tables;
    std::string error;
    EXPECT_TRUE(maplens::ReadPackageTables(bytes, tables, &error)) << error;
    return tables;
}

// Which imports count as a need: a package at the top level counts, with or without objects under
// it. An import whose outermost owner is the map's own export does not count, nor does a top-level
// import that is no package.
TEST(NeededPackagesTest, TopLevelPackagesAndTheObjectsUnderThem) {
    TableBuilder map(119);
    map.ImportObject("Textures2.Floor.Tile01", "Texture");
    map.ImportObject("textures2.Wall", "Texture");  // the same package in other letters
    map.ImportObject("Textures2.Floor.Tile01", "Texture");
    map.ImportObject("AMesh.Rock", "StaticMesh");
    map.ImportPackage("Empty");
    // The returned reference serves below as the owner of another import. The export also brings
    // in its class, which is why Engine is expected among the needs although no Engine object is
    // imported by name here.
    const std::int32_t local = map.ExportObject("myLevel", "Level");
    map.Import("Engine", "Texture", "Inside", local);  // under the map's own object: not needed
    map.Import("Engine", "Texture", "Loose");          // top level, but no package

    const auto packages = maplens::ListNeededPackages(Tables(map.Build()));
    Strings names;
    for (const auto& package : packages) names.push_back(package.name);
    // The packages come sorted by name, and "textures2" has been merged into "Textures2", the
    // spelling met first. Neither "Inside" nor "Loose" appears.
    EXPECT_EQ(names, (Strings{"AMesh", "Empty", "Engine", "Textures2"}));
    Strings textures;
    for (const auto& object : packages[3].objects) {
        textures.push_back(object.className + " " + object.path);
    }
    // The group Floor is an object of its own, with class Package. Tile01 was imported twice and
    // stands here once, and Wall keeps the spelling of its own import.
    EXPECT_EQ(textures, (Strings{"Package Textures2.Floor", "Texture Textures2.Floor.Tile01",
                                 "Texture textures2.Wall"}));
    // The path below the package, one part to an element, in lower case and without the package's
    // name: "Textures2.Floor.Tile01" gives "floor" and "tile01".
    EXPECT_EQ(packages[3].objects[1].within, (Strings{"floor", "tile01"}));
    EXPECT_TRUE(packages[1].objects.empty());
}

// Identity is class plus path, the path compared without regard to case. The spelling met first is
// the one that is kept.
TEST(NeededPackagesTest, AnObjectInOtherLettersIsTheSameObject) {
    TableBuilder map(119);
    map.ImportObject("Pkg.Group.Tex", "Texture");
    map.ImportObject("pkg.GROUP.tex", "Texture");
    map.ImportObject("pkg.group.TEX", "Shader");  // another class: another object
    const auto packages = maplens::ListNeededPackages(Tables(map.Build()));
    ASSERT_EQ(packages.size(), 1u);
    Strings objects;
    for (const auto& object : packages[0].objects) {
        objects.push_back(object.className + " " + object.path);
    }
    // "Shader" follows "Texture" here, so the objects are not sorted by class. The missing lists
    // that Check gives are sorted, as a later test shows.
    EXPECT_EQ(objects,
              (Strings{"Package Pkg.Group", "Texture Pkg.Group.Tex", "Shader pkg.group.TEX"}));
}

TEST(PackagePathsTest, ReadsThePathsOfTheCoreSystemSection) {
    struct Case {
        const char* ini;
        Strings paths;
    };
    // The first case also has another key in the section, which must give no path, and line ends
    // of two characters, of which nothing may stay on a path. The order of the lines is kept,
    // because it decides which folder wins. An empty value gives no path at all.
    const Case cases[] = {
        {"[Core.System]\r\nPurgeCacheDays=30\r\nPaths=../System/*.u\r\nPaths=../Maps/*.ut2\r\n",
         {"../System/*.u", "../Maps/*.ut2"}},
        {"[Engine.Engine]\nPaths=../Wrong/*.u\n[core.system]\n  paths = ../A/*.utx \n[X]\nPaths=b",
         {"../A/*.utx"}},               // only its own section; any case; blanks trimmed
        {"Paths=../System/*.u\n", {}},  // outside any section
        {"[Core.System]\nPaths=\n", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        EXPECT_EQ(maplens::ReadPackagePaths(c.ini), c.paths);
    }
}

// `found` names the file `expected`. On a case-blind system the path found keeps the spelling
// of the game's search paths (..\Textures), which is the same folder as "textures".
::testing::AssertionResult SameFile(const std::optional<std::filesystem::path>& found,
                                    const std::filesystem::path& expected) {
    if (!found) return ::testing::AssertionFailure() << "nothing found, expected " << expected;
    // With an error code the comparison does not throw: if either path cannot be looked up it
    // returns false, and the test fails with both paths in its message.
    std::error_code error;
    if (std::filesystem::equivalent(*found, expected, error)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << *found << " is not " << expected;
}

// A game in a folder of its own for each test, made before the test and removed after it.
class GameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's name is part of the folder's name, so tests of this fixture that run at the
        // same time in separate processes do not share files. Two tests of the same name in
        // different suites would.
        root_ = std::filesystem::temp_directory_path() /
                ("maplens-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was stopped before TearDown can leave its folder behind. Leftover packages or
        // ini files would change what the searches find, so they go before the game is made.
        std::filesystem::remove_all(root_);
        system_ = MakeGame(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // The game's top folder, with Textures, StaticMeshes and the like directly under it.
    std::filesystem::path root_;
    // The System folder, as MakeGame returns it. It holds Engine.u and the ini files, and it is
    // what GameFolder and RequirementChecker are given, not root_.
    std::filesystem::path system_;
};

TEST_F(GameTest, FindsPackagesAsTheGameDoes) {
    // A folder in small letters and a file in capitals: on a system that tells case apart, both
    // must still match the search path and the name "Antalus".
    WriteBytes(root_ / "textures" / "ANTALUS.UTX", PackageExporting({}));
    WriteBytes(root_ / "StaticMeshes" / "Rocks.usx", PackageExporting({}));
    WriteBytes(root_ / "textures" / "Rocks.utx", PackageExporting({}));
    GameFolder game(system_);
    EXPECT_TRUE(SameFile(game.FindPackage("Antalus"), root_ / "textures" / "ANTALUS.UTX"));
    // The default list names textures before static meshes.
    EXPECT_TRUE(SameFile(game.FindPackage("rocks"), root_ / "textures" / "Rocks.utx"));
    EXPECT_TRUE(SameFile(game.FindPackage("engine"), system_ / "Engine.u"));
    EXPECT_EQ(game.FindPackage("Nowhere"), std::nullopt);
    // The game MakeGame sets up is of version 119; the later tests of newer maps rely on that
    // number.
    EXPECT_EQ(game.Version(), 119);

    // The ini file's paths replace the usual ones.
    WriteBytes(system_ / "ut2003.ini",
               std::vector<std::uint8_t>{'[',  'C', 'o',  'r', 'e', '.', 'S', 'y', 's', 't', 'e',
                                         'm',  ']', '\n', 'P', 'a', 't', 'h', 's', '=', '.', '.',
                                         '\\', 'S', 't',  'a', 't', 'i', 'c', 'M', 'e', 's', 'h',
                                         'e',  's', '\\', '*', '.', 'u', 's', 'x', '\n'});
    GameFolder custom(system_);
    EXPECT_TRUE(SameFile(custom.FindPackage("Rocks"), root_ / "StaticMeshes" / "Rocks.usx"));
    // Textures is not among the ini's paths, so Antalus is no longer found although its file is
    // still there. Had the ini's paths been added to the usual ones, it would be.
    EXPECT_EQ(custom.FindPackage("Antalus"), std::nullopt);
}

// The order of the Paths lines decides between two packages of one name, and the pattern decides
// which file a name stands for.
TEST_F(GameTest, TheFirstPathThatHoldsAPackageGivesIt) {
    WriteBytes(root_ / "Textures" / "Rocks.utx", PackageExporting({}));
    WriteBytes(root_ / "Textures" / "Grass.utx", PackageExporting({}));
    WriteBytes(root_ / "StaticMeshes" / "Rocks.usx", PackageExporting({}));
    struct Case {
        const char* paths;
        const char* name;
        std::optional<std::filesystem::path> file;
    };
    const std::filesystem::path meshes = root_ / "StaticMeshes" / "Rocks.usx";
    const std::filesystem::path textures = root_ / "Textures" / "Rocks.utx";
    // The file looked for is first part + name + second part. With "Ro*.utx" the name "cks" gives
    // Rocks.utx, while "Rocks" would need RoRocks.utx. "ass" is what is left of Grass when two
    // letters are cut off without comparing them to "Ro". In the last case the parts have 4 and 6
    // characters but Rocks.utx has only 9, so the star would stand for -1 characters; a length
    // that wrapped around would yield "s.utx", the very name asked for.
    const Case cases[] = {
        {"Paths=../StaticMeshes/*.usx\nPaths=../Textures/*.utx\n", "Rocks", meshes},
        {"Paths=../Textures/*.utx\nPaths=../StaticMeshes/*.usx\n", "Rocks", textures},
        // A line given again stays where it was first given.
        {"Paths=../Textures/*.utx\nPaths=../StaticMeshes/*.usx\nPaths=../Textures/*.utx\n", "ROCKS",
         textures},
        {"Paths=../StaticMeshes/*.usx\nPaths=../StaticMeshes/*.usx\nPaths=../Textures/*.utx\n",
         "rocks", meshes},
        {"Paths=..\\TEXTURES\\*.UTX\nPaths=../StaticMeshes/*.usx\n", "Rocks", textures},
        // The star stands for the name between the pattern's two parts.
        {"Paths=../Textures/Ro*.utx\n", "cks", textures},
        {"Paths=../Textures/Ro*.utx\n", "Rocks", std::nullopt},
        {"Paths=../Textures/Ro*.utx\n", "ass", std::nullopt},  // Grass.utx does not start so
        {"Paths=../Textures/*s.utx\n", "Rock", textures},
        {"Paths=../Textures/*.usx\n", "Rocks", std::nullopt},
        // Rocks.utx starts with the first part and ends with the second, but they overlap.
        {"Paths=../Textures/Rock*ks.utx\n", "s.utx", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths);
        const std::string ini = std::string("[Core.System]\n") + c.paths;
        WriteBytes(system_ / "UT2003.ini", std::vector<std::uint8_t>(ini.begin(), ini.end()));
        // A new GameFolder for each case, made after the ini is written, so that no paths or
        // listings of the case before can carry over.
        GameFolder game(system_);
        if (c.file) {
            EXPECT_TRUE(SameFile(game.FindPackage(c.name), *c.file));
        } else {
            EXPECT_EQ(game.FindPackage(c.name), std::nullopt);
        }
    }
}

// UT2004 beside UT2003: the program in the System folder says which game's ini gives the paths,
// and a map made for the newer game is checked against it as against UT2003.
TEST_F(GameTest, Ut2004ReadsItsOwnIni) {
    const auto text = [](std::string_view ini) {
        return std::vector<std::uint8_t>(ini.begin(), ini.end());
    };
    // The two Rocks packages hold different textures, so the missing list further down tells which
    // of them was read.
    WriteBytes(root_ / "Textures" / "Rocks.utx", PackageExporting({{"Texture", "Moss"}}, 128));
    WriteBytes(root_ / "Custom" / "Rocks.utx", PackageExporting({{"Texture", "Stone"}}, 128));
    WriteBytes(root_ / "Saves" / "Old.uvx", PackageExporting({}));
    // UT2003's ini names a folder UT2004's does not.
    WriteBytes(system_ / "UT2003.ini", text("[Core.System]\nPaths=../Saves/*.uvx\n"));
    // The game's version comes from Engine.u, so this makes it 128. The package must still export
    // the class Level, which the map made below needs.
    WriteBytes(system_ / "Engine.u", PackageExporting({{"Class", "Level"}}, 128));

    // Without a program, the folder is UT2003's.
    EXPECT_EQ(GameFolder(system_).kind(), maplens::GameKind::UT2003);
    EXPECT_TRUE(GameFolder(system_).FindPackage("Old").has_value());

    // An empty file is enough, as only its name counts, and that in any case.
    WriteBytes(system_ / "ut2004.EXE", {});
    GameFolder usual(system_);
    EXPECT_EQ(usual.kind(), maplens::GameKind::UT2004);
    // Without UT2004.ini: the usual folders of UT2004, which have no Saves.
    EXPECT_TRUE(SameFile(usual.FindPackage("Rocks"), root_ / "Textures" / "Rocks.utx"));
    // UT2003.ini still lies in the folder and names Saves. Once the newer game's program is there,
    // that ini must not be used, not even when UT2004.ini is absent.
    EXPECT_EQ(usual.FindPackage("Old"), std::nullopt);

    WriteBytes(system_ / "UT2004.ini", text("[Core.System]\nPaths=../Custom/*.utx\n"
                                            "Paths=../System/*.u\n"));
    RequirementChecker checker(system_);
    const auto map = MapImporting({{"Texture", "Rocks.Stone"}, {"Texture", "Rocks.Moss"}}, 128);
    const PackageTables tables = Tables(map);
    const maplens::MapRequirements found = checker.Check(tables);
    EXPECT_EQ(found.gameVersion, 128);
    // Map and game are both of version 128: an equal version is not newer.
    EXPECT_FALSE(found.newerThanGame);
    ASSERT_EQ(found.needs.size(), 2u);  // Engine and Rocks
    EXPECT_TRUE(SameFile(found.needs[1].file, root_ / "Custom" / "Rocks.utx"));
    // Custom's Rocks holds Stone only, so Moss is missing. Had the one in Textures been taken,
    // Stone would be reported instead.
    EXPECT_EQ(found.needs[1].missing, std::vector<std::string>{"Texture Rocks.Moss"});
}

TEST_F(GameTest, RevalidateSeesFilesThatCameOrWent) {
#ifdef _WIN32
    // Under Wine a folder's time stays as it was when a file comes or goes, so a game folder
    // listed once is not listed again there; the Windows build is tested only under Wine.
    GTEST_SKIP() << "a folder's time does not follow its files under Wine";
#endif
    const std::filesystem::path meshes = root_ / "StaticMeshes" / "Rocks.usx";
    const std::filesystem::path textures = root_ / "Textures" / "Rocks.utx";
    WriteBytes(meshes, PackageExporting({}));
    // The folder exists, empty, before the first search. The write below is then a change inside a
    // known folder, not the arrival of a new folder.
    std::filesystem::create_directories(root_ / "Textures");
    GameFolder game(system_);
    EXPECT_TRUE(SameFile(game.FindPackage("Rocks"), meshes));
    // Textures come before static meshes in the usual paths.
    // A folder's time moves with each change, but in steps of the system's clock tick (a few
    // milliseconds): each change here waits longer than that after the listing before it.
    const auto later = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
    later();
    WriteBytes(textures, PackageExporting({}));
    EXPECT_TRUE(SameFile(game.FindPackage("Rocks"), meshes));  // listed before it came
    // Only now is Textures listed again. It comes first in the usual paths, so the new file takes
    // the place of the mesh package.
    game.Revalidate();
    EXPECT_TRUE(SameFile(game.FindPackage("Rocks"), textures));
    later();
    std::filesystem::remove(textures);
    // A file that went must not be found from the old listing; the search falls through to the
    // mesh package, which is still there.
    game.Revalidate();
    EXPECT_TRUE(SameFile(game.FindPackage("Rocks"), meshes));
    later();
    std::filesystem::remove(meshes);
    game.Revalidate();
    EXPECT_EQ(game.FindPackage("Rocks"), std::nullopt);
}

TEST_F(GameTest, AnIniFileLargerThanAnyOfTheGamesIsNotRead) {
    WriteBytes(root_ / "Textures" / "Antalus.utx", PackageExporting({}));
    // Paths that leave the textures out, and zero bytes after them up to the size.
    const std::string paths = "[Core.System]\nPaths=../StaticMeshes/*.usx\n";
    // Both sides of the limit: a file of exactly kMaxIniBytes is still read, one byte more and it
    // is passed over.
    for (const std::uintmax_t size : {maplens::kMaxIniBytes, maplens::kMaxIniBytes + 1}) {
        SCOPED_TRACE(size);
        WriteBytes(system_ / "UT2003.ini", std::vector<std::uint8_t>(paths.begin(), paths.end()));
        std::filesystem::resize_file(system_ / "UT2003.ini", size);
        GameFolder game(system_);
        const bool read = size <= maplens::kMaxIniBytes;
        // The two outcomes are opposite. When the ini is read, its only path is StaticMeshes and
        // Antalus is not found; when it is not read, the usual paths apply, and they include
        // Textures.
        EXPECT_EQ(game.FindPackage("Antalus").has_value(), !read);
    }
}

TEST_F(GameTest, AFolderNamedLikeAPackageIsNoPackage) {
    // Textures is searched before StaticMeshes, so a search that went by names alone would return
    // this folder instead of the mesh package.
    std::filesystem::create_directories(root_ / "Textures" / "Rocks.utx");
    WriteBytes(root_ / "StaticMeshes" / "Rocks.usx", PackageExporting({}));
    GameFolder game(system_);
    EXPECT_TRUE(SameFile(game.FindPackage("Rocks"), root_ / "StaticMeshes" / "Rocks.usx"));
}

TEST_F(GameTest, ChecksEachObjectAgainstThePackagesExports) {
    WriteBytes(root_ / "Textures" / "AntalusTextures.utx",
               PackageExporting({{"Texture", "Floor.Tile01"}, {"Texture", "Wall"}}));
    // The first two imports are in the package, the second in other letters. The next three each
    // differ from its exports in one respect, and the last names a package the game does not have.
    const auto map = MapImporting({{"Texture", "AntalusTextures.Floor.Tile01"},
                                   {"Texture", "antalustextures.floor.TILE01"},
                                   {"Texture", "AntalusTextures.Floor.Tile02"},
                                   {"Shader", "AntalusTextures.Wall"},     // another class
                                   {"Texture", "AntalusTextures.Tile01"},  // another path
                                   {"Sound", "Missing.Boom"}});
    RequirementChecker checker(system_);
    const MapRequirements requirements = checker.Check(Tables(map));
    EXPECT_EQ(requirements.version, 119);
    EXPECT_EQ(requirements.gameVersion, 119);
    EXPECT_FALSE(requirements.newerThanGame);
    EXPECT_FALSE(requirements.complete);
    // The third need, Engine, comes with the map itself: MapImporting's map has an object whose
    // class is in Engine.
    ASSERT_EQ(requirements.needs.size(), 3u);
    EXPECT_EQ(requirements.needs[0].name, "AntalusTextures");
    // Plain equality asks more than SameFile does: the ".." of the search path must be gone from
    // the result.
    EXPECT_EQ(requirements.needs[0].file, root_ / "Textures" / "AntalusTextures.utx");
    // Sorted by class and then path, not in the order of the imports, where Tile02 came before
    // Wall.
    EXPECT_EQ(requirements.needs[0].missing,
              (Strings{"Shader AntalusTextures.Wall", "Texture AntalusTextures.Floor.Tile02",
                       "Texture AntalusTextures.Tile01"}));
    EXPECT_EQ(requirements.needs[1].name, "Engine");
    EXPECT_TRUE(requirements.needs[1].missing.empty());
    EXPECT_EQ(requirements.needs[2].name, "Missing");
    EXPECT_EQ(requirements.needs[2].file, std::nullopt);
    // An absent package has no file and an empty missing list. The list alone therefore does not
    // tell that a need is met; the file must be looked at too.
    EXPECT_TRUE(requirements.needs[2].missing.empty());
}

TEST_F(GameTest, NamesAreDecodedFromWindows1250) {
    WriteBytes(root_ / "Textures" / "Cafe.utx", PackageExporting({{"Texture", "Menu"}}));
    TableBuilder map(119);
    map.ImportObject("Cafe.Cr\xE8me", "Texture");     // 0xE8: U+010D, not the Latin-1 U+00E8
    map.ImportObject("Caf\xE9\xA5.Menu", "Texture");  // 0xE9: U+00E9; 0xA5: U+0104
    RequirementChecker checker(system_);
    const MapRequirements requirements = checker.Check(Tables(map.Build()));
    ASSERT_EQ(requirements.needs.size(), 2u);  // the map exports nothing: no Engine
    EXPECT_EQ(requirements.needs[0].name, "Cafe");
    // The decoded names are given as UTF-8: U+010D becomes the bytes C4 8D, and in the package
    // name below U+00E9 becomes C3 A9 and U+0104 becomes C4 84.
    EXPECT_EQ(requirements.needs[0].missing, (Strings{"Texture Cafe.Cr\xC4\x8Dme"}));
    EXPECT_EQ(requirements.needs[1].name, "Caf\xC3\xA9\xC4\x84");
    // Accents are not dropped in the search: this name must not lead to Cafe.utx.
    EXPECT_EQ(requirements.needs[1].file, std::nullopt);
}

TEST_F(GameTest, CompleteOnlyWhenEverythingIsThereAndTheGameIsNewEnough) {
    WriteBytes(root_ / "Sounds" / "Boom.uax", PackageExporting({{"Sound", "Big"}}));
    RequirementChecker checker(system_);
    const MapRequirements complete = checker.Check(Tables(MapImporting({{"Sound", "Boom.Big"}})));
    EXPECT_TRUE(complete.complete);
    EXPECT_FALSE(complete.newerThanGame);

    // The same needs, all of them met, but the map is of version 128 and the game of 119. That
    // alone keeps the map from being complete.
    const MapRequirements newer = checker.Check(Tables(MapImporting({{"Sound", "Boom.Big"}}, 128)));
    EXPECT_TRUE(newer.newerThanGame);
    EXPECT_FALSE(newer.complete);
    EXPECT_EQ(newer.version, 128);

    // Without a game folder the needs are still listed, none with a file. There is no version to
    // compare with, so the map does not count as newer, but it is not complete either.
    RequirementChecker noGame(std::nullopt);
    const MapRequirements alone = noGame.Check(Tables(MapImporting({{"Sound", "Boom.Big"}})));
    EXPECT_EQ(alone.gameVersion, std::nullopt);
    EXPECT_FALSE(alone.newerThanGame);
    EXPECT_FALSE(alone.complete);
    ASSERT_EQ(alone.needs.size(), 2u);
    EXPECT_EQ(alone.needs[0].file, std::nullopt);
}

TEST_F(GameTest, ReadsEachPackageOnceAndCountsAnUnreadableOneAsLackingEverything) {
    const std::filesystem::path boom = root_ / "Sounds" / "Boom.uax";
    WriteBytes(boom, PackageExporting({{"Sound", "Big"}}));
    WriteBytes(root_ / "Sounds" / "Broken.uax", {0xC1, 0x83, 0x2A, 0x9E, 1, 2});
    RequirementChecker checker(system_);
    EXPECT_TRUE(checker.Check(Tables(MapImporting({{"Sound", "Boom.Big"}}))).complete);
    // These three bytes could not be read as a package. That the next check is still complete
    // shows that it uses the exports kept from the first.
    WriteBytes(boom, {1, 2, 3});  // not read again
    EXPECT_TRUE(checker.Check(Tables(MapImporting({{"Sound", "Boom.Big"}}))).complete);

    const MapRequirements broken =
        checker.Check(Tables(MapImporting({{"Sound", "Broken.A"}, {"Sound", "Broken.B"}})));
    ASSERT_EQ(broken.needs.size(), 2u);
    // An unreadable package still counts as found: it has its file and an error text, and each
    // object the map wants from it is missing.
    EXPECT_TRUE(broken.needs[0].file.has_value());
    EXPECT_EQ(broken.needs[0].missing, (Strings{"Sound Broken.A", "Sound Broken.B"}));
    EXPECT_EQ(broken.needs[0].error, "not a package: the file is shorter than a package header");
    // The error belongs to the one package; the others are checked as usual.
    EXPECT_EQ(broken.needs[1].error, "");  // Engine, read
    EXPECT_FALSE(broken.complete);
}

TEST_F(GameTest, APackageOfTheGameThatNoReaderTakesSaysWhy) {
    // The same crafted package as one of the textures, and as the game's own Engine.u, whose
    // header alone tells the game's version.
    const std::string why = "the name table claims 2097153 entries, more than a package holds";
    maplens::testing::WriteOverfullPackage(root_ / "Textures" / "Crafted.utx");
    RequirementChecker checker(system_);
    const MapRequirements texture =
        checker.Check(Tables(MapImporting({{"Texture", "Crafted.Floor"}})));
    ASSERT_EQ(texture.needs.size(), 2u);
    EXPECT_EQ(texture.needs[0].name, "Crafted");
    EXPECT_TRUE(SameFile(texture.needs[0].file, root_ / "Textures" / "Crafted.utx"));
    EXPECT_EQ(texture.needs[0].missing, (Strings{"Texture Crafted.Floor"}));
    EXPECT_EQ(texture.needs[0].error, why);
    EXPECT_FALSE(texture.complete);

    maplens::testing::WriteOverfullPackage(system_ / "Engine.u");
    // A new checker, because the one above has already read the good Engine.u for the texture's
    // map and would not read it again.
    RequirementChecker crafted(system_);
    const MapRequirements engine = crafted.Check(Tables(MapImporting({})));
    // The version is known although the package's tables are refused, since it is taken from the
    // header.
    EXPECT_EQ(engine.gameVersion, 119);
    ASSERT_EQ(engine.needs.size(), 1u);
    // A map that imports nothing by name still needs the class of its own object, and an
    // unreadable Engine.u cannot supply it.
    EXPECT_EQ(engine.needs[0].missing, (Strings{"Class Engine.Level"}));
    EXPECT_EQ(engine.needs[0].error, why);
    EXPECT_FALSE(engine.complete);
}

// The form of Check that takes a file reads the map itself; it returns false and fills the error
// text when that fails.
TEST_F(GameTest, AMapThatCannotBeReadGivesAnError) {
    const std::filesystem::path file = root_ / "Maps" / "DM-Bad.ut2";
    WriteBytes(file, {'n', 'o', 't', ' ', 'a', ' ', 'm', 'a', 'p'});
    RequirementChecker checker(system_);
    MapRequirements requirements;
    std::string error;
    EXPECT_FALSE(checker.Check(file, requirements, &error));
    EXPECT_FALSE(error.empty());
    // The same path and the same checker again: a failed read must not be remembered for the map.
    WriteBytes(file, MapImporting({}));
    EXPECT_TRUE(checker.Check(file, requirements, &error)) << error;
    EXPECT_TRUE(requirements.complete);
}

}  // namespace

namespace {

TEST_F(GameTest, RefreshSeesPackagesThatCameOrChanged) {
    RequirementChecker checker(system_);
    const auto map = Tables(MapImporting({{"Sound", "Boom.Big"}}));
    // Boom sorts before Engine, so it is the first need in each check here.
    EXPECT_EQ(checker.Check(map).needs[0].file, std::nullopt);
    const std::filesystem::path boom = root_ / "Sounds" / "Boom.uax";
    WriteBytes(boom, PackageExporting({{"Sound", "Small"}}));
    EXPECT_EQ(checker.Check(map).needs[0].file, std::nullopt);  // listed before it came

    checker.Refresh();
    const MapRequirements lacking = checker.Check(map);
    // After Refresh the file is found, but it exports Small and the map wants Big.
    EXPECT_EQ(lacking.needs[0].file, boom);
    EXPECT_EQ(lacking.needs[0].missing, (Strings{"Sound Boom.Big"}));

    // The package is already known and read by now, so Refresh has to notice a changed file and
    // not only a new one. Its size changes here; the next test keeps the size and changes only the
    // time.
    WriteBytes(boom, PackageExporting({{"Sound", "Small"}, {"Sound", "Big"}}));
    checker.Refresh();
    EXPECT_TRUE(checker.Check(map).complete);
}

// When the size stays the same, the later write time alone must cause a new read. Big0 and Big1
// have equally long names so that the two packages come out equally large.
TEST_F(GameTest, RefreshReadsAPackageOfTheSameSizeWrittenLater) {
    RequirementChecker checker(system_);
    const auto map = Tables(MapImporting({{"Sound", "Boom.Big1"}}));
    const std::filesystem::path boom = root_ / "Sounds" / "Boom.uax";
    WriteBytes(boom, PackageExporting({{"Sound", "Big0"}}));
    const auto time = std::filesystem::last_write_time(boom);
    EXPECT_EQ(checker.Check(map).needs[0].missing, (Strings{"Sound Boom.Big1"}));

    const auto renamed = PackageExporting({{"Sound", "Big1"}});
    // The test means nothing if the sizes differ, so it stops here in that case.
    ASSERT_EQ(renamed.size(), std::filesystem::file_size(boom));
    WriteBytes(boom, renamed);
    // The time is set by hand, because two writes close together can get the same time on a coarse
    // clock. Two seconds differ even where times are kept in steps of that length.
    std::filesystem::last_write_time(boom, time + std::chrono::seconds(2));
    checker.Refresh();
    EXPECT_TRUE(checker.Check(map).complete);
}

TEST_F(GameTest, AnExportUnderAnImportIsNotThePackagesOwn) {
    // The package's Tex is its own, or inside a package it imports.
    for (const bool underImport : {false, true}) {
        SCOPED_TRACE(underImport);
        TableBuilder package(119);
        // The owner for the second round. There Tex lies at Other.Tex, whereas owner 0 puts it at
        // the top level of the package, which makes it Pkg.Tex.
        const std::int32_t other = package.ImportPackage("Other");
        const std::int32_t texture = package.ImportObject("Engine.Texture", "Class", "Core");
        package.Export(texture, "Tex", underImport ? other : 0);
        WriteBytes(root_ / "Textures" / "Pkg.utx", package.Build());
        // Made anew in each round: a checker kept from the first would answer from the Pkg.utx it
        // had already read.
        RequirementChecker checker(system_);
        const MapRequirements requirements =
            checker.Check(Tables(MapImporting({{"Texture", "Pkg.Tex"}})));
        ASSERT_EQ(requirements.needs.size(), 2u);
        EXPECT_EQ(requirements.needs[1].name, "Pkg");
        // Only the owner differs between the rounds, so a check that compared the name and class
        // of the export without following its owner would find nothing missing in either.
        EXPECT_EQ(requirements.needs[1].missing,
                  underImport ? Strings{"Texture Pkg.Tex"} : Strings{});
    }
}

}  // namespace
