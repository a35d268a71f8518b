// A pack as the map list's place, without the window: its maps listed from the members' names,
// a map shown through the pipeline from the pack's bytes, the plan of its install in words, and
// the install's steps with a recording asker.
#include "ui/pack_place.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <filesystem>
#include <string>
#include <vector>

#include "cache/pipeline_fixture.h"
#include "launch/game_choice.h"
#include "package/uz2_format.h"
#include "package_builder/umod_builder.h"
#include "platform/files.h"
#include "support/game_fixture.h"
#include "support/pack_display.h"
#include "support/package_builder.h"
#if MAPLENS_HAVE_LIBARCHIVE
#include "support/archive_builder.h"
#endif

namespace maplens::testing {
namespace {

namespace fs = std::filesystem;

struct Member {
    std::string name;  // as the pack names it, '/' between folders
    std::vector<std::uint8_t> bytes;
};

// The pack `name` in `folder`, holding `members`, made as its kind is made.
fs::path WritePack(const fs::path& folder, const std::string& name,
                   const std::vector<Member>& members) {
    const fs::path file = folder / name;
    PackKind kind;
    EXPECT_TRUE(PackKindOf(file, &kind)) << name;
    std::vector<std::uint8_t> bytes;
    // The extension alone picks the branch, so a test chooses the format by the name it passes.
    if (kind == PackKind::Umod) {
        UmodBuilder umod;
        for (const Member& member : members) {
            std::string windowsName = member.name;
            // Installer members are stored with Windows separators: "Maps/DM-One.ut2" goes in as
            // "Maps\DM-One.ut2". The tests still expect the '/' form back from the place and from
            // the install plan.
            for (char& c : windowsName) c = c == '/' ? '\\' : c;
            umod.File(windowsName, member.bytes);
        }
        bytes = umod.Build();
    } else if (kind == PackKind::Uz2) {
        std::string error;
        // A .uz2 holds one compressed package, so only the first member is written and `members`
        // must not be empty.
        bytes = Uz2Compress(members.front().bytes, &error, 1);
    } else {
#if MAPLENS_HAVE_LIBARCHIVE
        // Built only with libarchive; without it `bytes` stays empty, so the tests add .zip and
        // .7z names to their lists only after ReadsArchives() agrees.
        std::vector<ArchiveMember> archived;
        for (const Member& member : members)
            archived.push_back(FileMember(member.name, member.bytes));
        const bool zip = name.ends_with(".zip");
        bytes = BuildArchive(zip ? ArchiveFormat::Zip : ArchiveFormat::SevenZip, archived);
#endif
    }
    WriteBytes(file, bytes);
    return file;
}

// A map the scanner shows (summary and DXT1 screenshots) inside real package tables that import
// `objects`.
std::vector<std::uint8_t> ShownMap(const std::string& title, int screenshots,
                                   std::initializer_list<ObjectSpec> objects = {}) {
    // The result has two layers: this body carries what the scanner shows, and the tables around
    // it carry the imports that the install plan checks. Author and game type are fixed, so the
    // expected SummaryCalls differ only in the title.
    PackageBuilder body;
    body.Summary(title, "Mira", "DeathMatch");
    for (int i = 0; i < screenshots; ++i) body.Texture(TextureKind::Dxt1);
    TableBuilder map(119);
    map.ExportObject("myLevel", "Level");
    for (const ObjectSpec& object : objects) map.ImportObject(object.path, object.className);
    return map.Body(body.Build()).Build();
}

// Each test gets its own temporary folder. Packs to be listed go into its "packs" sub-folder,
// which keeps FolderNames() free of whatever else a test creates.
class PackPlaceTest : public ::testing::Test {
  protected:
    PackPlaceTest() : folder_(platform::ToFileSystemPath(dir_.path())) {}

    // The names in the pack's folder: the pack alone, nothing unpacked beside it.
    std::vector<std::string> FolderNames() const {
        // The iterator throws when "packs" does not exist, so a pack has to be written first. Its
        // order is unspecified, which does no harm while the tests expect a single name.
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_ / "packs"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Must stay declared before folder_ and choice_: both are initialised from its path, and
    // members are initialised in declaration order. It is also destroyed last, which removes the
    // folder.
    QTemporaryDir dir_;
    fs::path folder_;
    GameChoice choice_{dir_.path()};
};

std::vector<std::string> PackKindsToTest() {
    std::vector<std::string> kinds = {"Maps.umod", "Maps.UT2MOD"};
    if (ReadsArchives()) kinds.insert(kinds.end(), {"Maps.zip", "Maps.7z", "Maps.ZIP"});
    return kinds;
}

TEST_F(PackPlaceTest, TheListHoldsThePacksMapsByTheirFileNames) {
    // The members mix maps in folders with one at the top, an extension in capitals, files that
    // are no maps, and a map name repeated in other case.
    const std::vector<Member> members = {
        {"Maps/DM-One.ut2", ShownMap("One", 1)},
        {"Textures/Rocks.utx", PackageExporting({{"Texture", "Floor"}})},
        {"Help/ReadMe.txt", {'h', 'i'}},
        {"CTF-Two.UT2", ShownMap("Two", 0)},
        {"Extra/dm-ONE.ut2", ShownMap("Another One", 0)},  // a name given again: the first stands
    };
    for (const std::string& name : PackKindsToTest()) {
        SCOPED_TRACE(name);
        const fs::path pack = WritePack(folder_ / "packs", name, members);
        PackPlace place(choice_);
        QString error;
        ASSERT_TRUE(place.Open(platform::FromFileSystemPath(pack), &error)) << error.toStdString();
        // Maps stand in the pack's order, not sorted, and keep their own spelling: "CTF-Two.UT2"
        // comes second. "dm-ONE.ut2" equals "DM-One.ut2" when case is ignored, so it adds no third
        // name.
        EXPECT_EQ(place.Names(), QStringList({"DM-One.ut2", "CTF-Two.UT2"}));
        // The look-up ignores case but answers the member's full name as the pack spells it,
        // folder included.
        EXPECT_EQ(place.MemberOf("dm-one.UT2"), "Maps/DM-One.ut2");
        // The file of a map in a pack is the pack itself. Both sides go through cleanPath so that
        // two spellings of one path compare equal.
        EXPECT_EQ(QDir::cleanPath(place.FileOf("CTF-Two.ut2")),
                  QDir::cleanPath(platform::FromFileSystemPath(pack)));
        // The texture package is in the pack, but it is no map of the list, so it has no file
        // here.
        EXPECT_EQ(place.FileOf("Rocks.utx"), QString());
        EXPECT_TRUE(place.Shows(place.Path()));
        // Removed so that the folder check at the end finds the .uz2 alone.
        fs::remove(pack);
    }
    // A redirect's package: its one member, by the file's name less ".uz2".
    const fs::path uz2 = WritePack(folder_ / "packs", "DM-One.ut2.uz2", {members[0]});
    PackPlace place(choice_);
    QString error;
    ASSERT_TRUE(place.Open(platform::FromFileSystemPath(uz2), &error)) << error.toStdString();
    EXPECT_EQ(place.Names(), QStringList({"DM-One.ut2"}));
    EXPECT_EQ(FolderNames(), std::vector<std::string>({"DM-One.ut2.uz2"}));
}

// A redirect's package is listed by its name without being inflated: one that is broken fails
// when its map is selected (the pipeline's test below), not here.
TEST_F(PackPlaceTest, APackThatCannotBeReadIsNoPlace) {
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* said;  // in the error
    };
    // The first two names are of known pack kinds with unreadable content, so the error names the
    // file; the third is refused for its extension. The .zip row needs no ReadsArchives() check,
    // as opening it must fail either way.
    const Row rows[] = {
        {"Broken.umod", {1, 2, 3, 4, 5, 6, 7, 8}, "Broken.umod cannot be read: "},
        {"Broken.zip", {'P', 'K', 3, 4, 0, 0}, "Broken.zip cannot be read: "},
        {"notes.txt", {'x'}, "not a pack"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteBytes(folder_ / row.name, row.bytes);
        PackPlace place(choice_);
        QString error;
        EXPECT_FALSE(place.Open(platform::FromFileSystemPath(folder_ / row.name), &error));
        // Only the fixed part of the message is compared; the reason that follows the colon is
        // left open.
        EXPECT_TRUE(error.contains(QString::fromLatin1(row.said))) << error.toStdString();
        // A failed Open leaves the place closed and its list empty, not half filled.
        EXPECT_FALSE(place.IsOpen());
        EXPECT_TRUE(place.Names().isEmpty());
    }
}

TEST_F(PackPlaceTest, ASelectedMapIsShownFromThePacksBytes) {
    const std::vector<Member> members = {
        {"Maps/DM-One.ut2", ShownMap("One", 2)},
        {"Maps/DM-Bare.ut2", ShownMap("Bare", 0)},
    };
    std::vector<std::string> packs = {"Maps.umod"};
    if (ReadsArchives()) packs.insert(packs.end(), {"Maps.zip", "Maps.7z"});
    for (const std::string& name : packs) {
        SCOPED_TRACE(name);
        // A fresh cache for each kind of pack: with a shared one, the second pack's DM-One would
        // meet the entry made from the first, and the expected scan calls might not come.
        QTemporaryDir cache;
        TextureService textures{CacheFolder(cache.path())};
        textures.InitDirect3D();
        CacheList File2;
        File2.SetFolder(cache.path());
        // The pattern limits the count to pictures, so the .inf entry written to the same folder
        // is not counted.
        File2.SetPattern(QStringLiteral("*.dds"));
        const fs::path pack = WritePack(folder_ / "packs", name, members);
        PackPlace place(choice_);
        QString error;
        ASSERT_TRUE(place.Open(platform::FromFileSystemPath(pack), &error));
        // The place reaches the pipeline only through this display; the other two arguments know
        // just the cache folder.
        PackDisplay display(place);
        ScreenshotPipeline pipeline(textures, File2, display);

        pipeline.LoadMapScreenshots("DM-One.ut2");
        // The whole sequence is compared, so a missing, extra or reordered call fails the test as
        // well.
        EXPECT_EQ(display.calls,
                  Join({kLookUpCalls, kScanCalls, SummaryCalls("One", "Mira", "DeathMatch"),
                        FirstScreenshotCalls(2)}));
        // The entry is the map's by its name, as for any map.
        EXPECT_TRUE(QFile::exists(cache.filePath("DM-One.inf")));
        // One .dds for each of the two screenshots, though only the first is shown.
        EXPECT_EQ(File2.Count(), 2);

        // The calls add up over selections; without clearing, DM-One's would precede those
        // expected for DM-Bare.
        display.Clear();
        pipeline.LoadMapScreenshots("DM-Bare.ut2");
        EXPECT_EQ(display.calls,
                  Join({kLookUpCalls, kScanCalls, SummaryCalls("Bare", "Mira", "DeathMatch"),
                        kNoPictureCalls}));

        // A name the pack does not hold fills nothing.
        display.Clear();
        pipeline.LoadMapScreenshots("DM-Gone.ut2");
        EXPECT_FALSE(QFile::exists(cache.filePath("DM-Gone.inf")));
        // After three selections the pack is still alone in its folder: the maps were read without
        // being unpacked beside it.
        EXPECT_EQ(FolderNames(), std::vector<std::string>({name}));
        fs::remove(pack);
    }
}

// A broken redirect's package is listed, and its selection shows no picture and fills nothing.
TEST_F(PackPlaceTest, ABrokenCompressedPackageFillsNothing) {
    // Written directly, because WritePack would compress properly and give a readable package.
    WriteBytes(folder_ / "DM-Broken.ut2.uz2", {9, 9, 9, 9, 9, 9, 9, 9, 9});
    QTemporaryDir cache;
    TextureService textures{CacheFolder(cache.path())};
    textures.InitDirect3D();
    CacheList File2;
    File2.SetFolder(cache.path());
    File2.SetPattern(QStringLiteral("*.dds"));
    PackPlace place(choice_);
    QString error;
    // Opening succeeds because the name alone fills the list; the bytes are first needed when the
    // map is selected.
    ASSERT_TRUE(place.Open(platform::FromFileSystemPath(folder_ / "DM-Broken.ut2.uz2"), &error));
    EXPECT_EQ(place.Names(), QStringList({"DM-Broken.ut2"}));
    PackDisplay display(place);
    ScreenshotPipeline pipeline(textures, File2, display);
    pipeline.LoadMapScreenshots("DM-Broken.ut2");
    // The look-up and the scan run as usual, but the scan yields an empty summary and no picture.
    EXPECT_EQ(display.calls,
              Join({kLookUpCalls, kScanCalls, SummaryCalls("", "", ""), kNoPictureCalls}));
    // Neither an .inf nor a .dds is left, so the failed read leaves no entry behind for this map.
    EXPECT_EQ(QDir(cache.path()).entryList(QDir::Files), QStringList());
}

// Records the questions and answers them as told; records the reports.
class RecordingAsker final : public InstallAsker {
  public:
    // One answer serves every question, so a test fixes the user's choice before the install
    // starts.
    explicit RecordingAsker(bool answer) : answer_(answer) {}
    bool Ask(const std::string& question) override {
        // Recorded before answering, so a refused question counts too.
        questions.push_back(question);
        return answer_;
    }
    void Report(const std::vector<std::string>& lines) override { reports.push_back(lines); }

    std::vector<std::string> questions;
    // One inner list per Report call: the outer size counts reports, not lines.
    std::vector<std::vector<std::string>> reports;

  private:
    bool answer_;
};

// A path as the place shows it: with the system's own separators.
std::string Text(fs::path path) {
    // `path` is taken by value because make_preferred changes it in place. In C++20 u8string()
    // yields char8_t, hence the copy into a plain string, still UTF-8.
    const std::u8string text = path.make_preferred().u8string();
    return std::string(text.begin(), text.end());
}

TEST_F(PackPlaceTest, ThePlanSaysWhereEachFileGoesAndWhatEachMapNeeds) {
    // MakeGame answers the game's system folder; Maps, Textures and Music lie beside it, below the
    // parent.
    const fs::path system = MakeGame(folder_ / "game");
    const fs::path root = system.parent_path();
    const std::vector<std::uint8_t> rocks = PackageExporting({{"Texture", "Floor"}});
    // The same three bytes as the pack's Theme.ogg, which makes that file "already installed"
    // instead of a conflict.
    WriteBytes(root / "Music" / "Theme.ogg", {1, 2, 3});
    // The maps cover the three outcomes against Rocks.utx, which exports only Floor. DM-One
    // imports Rocks.Floor and is complete; DM-Lacks needs a package Gone that is nowhere; DM-Part
    // wants Rocks.Wall, so the package is found but one object in it is not.
    const fs::path pack =
        WritePack(folder_ / "packs", "Maps.umod",
                  {{"Maps/DM-One.ut2", ShownMap("One", 1, {{"Texture", "Rocks.Floor"}})},
                   {"Maps/DM-Lacks.ut2", ShownMap("Lacks", 0, {{"Texture", "Gone.Wall"}})},
                   {"Maps/DM-Part.ut2", ShownMap("Part", 0, {{"Texture", "Rocks.Wall"}})},
                   {"Textures/Rocks.utx", rocks},
                   {"Music/Theme.ogg", {1, 2, 3}},
                   {"Help/ReadMe.txt", {'h'}}});
    GameInstaller installer(system);
    const PackInstall install = PlanPackInstall(pack, PackKind::Umod, installer);
    ASSERT_TRUE(install.error.empty()) << install.error;
    // Packages and music come before the maps although the pack holds the maps first, and skipped
    // files end the list. The outcome lines count the pack's own files as installed: Rocks.utx is
    // still "new", yet DM-One is complete.
    const std::vector<std::string> expected = {
        "Textures/Rocks.utx -> " + Text(root / "Textures" / "Rocks.utx") + ": new",
        "Music/Theme.ogg -> " + Text(root / "Music" / "Theme.ogg") + ": already installed",
        "Maps/DM-One.ut2 -> " + Text(root / "Maps" / "DM-One.ut2") + ": new",
        "Maps/DM-Lacks.ut2 -> " + Text(root / "Maps" / "DM-Lacks.ut2") + ": new",
        "Maps/DM-Part.ut2 -> " + Text(root / "Maps" / "DM-Part.ut2") + ": new",
        "Help/ReadMe.txt: skipped (the game does not use files of its kind)",
        "After the install:",
        "  Maps/DM-One.ut2: complete",
        "  Maps/DM-Lacks.ut2: missing (Gone)",
        "  Maps/DM-Part.ut2: partly missing (Rocks: 1 object)",
    };
    EXPECT_EQ(PackPlanLines(install), expected);
}

TEST_F(PackPlaceTest, TheInstallIsConfirmedThenReportedAndCopiesNothingWhenHeldBack) {
    struct Row {
        const char* what;
        bool answer;
        bool conflict;         // the game has another Rocks.utx
        bool installedBefore;  // the pack is in the game already
        std::size_t questions;
        bool copied;              // the map and its package are in the game afterwards
        bool played;              // the map's file in the game is answered
        const char* reportStart;  // the first line of the one report; nullptr: none
    };
    // A question is asked only when there is something to copy and nothing conflicts. The conflict
    // row would answer yes, but is reported without being asked; with everything there already,
    // the map is answered with neither question nor report.
    const Row rows[] = {
        {"confirmed", true, false, false, 1, true, true, "Textures/Rocks.utx: copied to "},
        {"cancelled", false, false, false, 1, false, false, nullptr},
        {"a conflict", true, true, false, 0, false, false, "Textures/Rocks.utx -> "},
        {"everything there already", true, false, true, 0, true, true, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A separate game for each row, so files copied by one row are not found as installed by
        // the next.
        const fs::path stage = folder_ / row.what;
        const fs::path system = MakeGame(stage / "game");
        const fs::path root = system.parent_path();
        const std::vector<std::uint8_t> rocks = PackageExporting({{"Texture", "Floor"}});
        const std::vector<std::uint8_t> map = ShownMap("One", 1, {{"Texture", "Rocks.Floor"}});
        if (row.conflict) {
            // A package of the same name and with the same object, but with a GUID set here: the
            // game's file is not the pack's, and the install must not replace it.
            TableBuilder other(119);
            other.ExportObject("Floor", "Texture");
            WriteBytes(root / "Textures" / "Rocks.utx", other.Guid({5, 6, 7, 8}).Build());
        }
        if (row.installedBefore) {
            // Exactly the bytes that go into the pack below, so nothing is left to copy.
            WriteBytes(root / "Textures" / "Rocks.utx", rocks);
            WriteBytes(root / "Maps" / "DM-One.ut2", map);
        }
        const fs::path pack =
            WritePack(stage, "One.umod", {{"Maps/DM-One.ut2", map}, {"Textures/Rocks.utx", rocks}});
        GameInstaller installer(system);
        RecordingAsker asker(row.answer);
        // Only the map is named, but the package it imports is installed with it: the report of
        // the confirmed row begins with Rocks.utx.
        const std::optional<fs::path> installed =
            InstallPackMap(pack, PackKind::Umod, "Maps/DM-One.ut2", installer, asker);

        // Fatal on a mismatch, because questions[0] is read next.
        ASSERT_EQ(asker.questions.size(), row.questions);
        if (row.questions != 0) {
            EXPECT_TRUE(asker.questions[0].starts_with("Install One.umod into the game?\r\n"));
            EXPECT_NE(asker.questions[0].find("Maps/DM-One.ut2 -> " +
                                              Text(root / "Maps" / "DM-One.ut2") + ": new"),
                      std::string::npos);
        }
        EXPECT_EQ(fs::exists(root / "Maps" / "DM-One.ut2"), row.copied);
        // A cancelled or held-back install answers no path; otherwise the path is the map's file
        // in the game, whether copied now or there before.
        EXPECT_EQ(installed.has_value(), row.played);
        if (row.played) {
            EXPECT_EQ(*installed, root / "Maps" / "DM-One.ut2");
        }
        if (row.reportStart == nullptr) {
            EXPECT_TRUE(asker.reports.empty());
            continue;
        }
        ASSERT_EQ(asker.reports.size(), 1u);
        const std::vector<std::string>& report = asker.reports[0];
        ASSERT_FALSE(report.empty());
        EXPECT_TRUE(report[0].starts_with(row.reportStart)) << report[0];
        // The two reports differ in form: a held-back install lists the plan (" -> ") and closes
        // with the refusal, while a finished one lists the copies and closes with what the map
        // still needs, here nothing.
        if (row.conflict) {
            EXPECT_EQ(report.back(),
                      "Nothing was installed: a file conflicts with the game's own.");
        } else {
            EXPECT_EQ(report.back(), "  Maps/DM-One.ut2: complete");
        }
    }
}

}  // namespace
}  // namespace maplens::testing
