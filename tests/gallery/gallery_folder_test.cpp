// The gallery's folder across runs: only new and changed maps are read, removed maps leave the
// page with their pictures, a run that fails leaves the previous page and its pictures, and runs
// into one folder take turns. What the folder holds besides is outside's: a run deletes only what
// runs wrote, writes through no link, waits on no pipe, replaces no one else's page, and takes
// from the manifest no path outside its pictures.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cache/atomic_file.h"
#include "gallery/gallery_builder.h"
#include "gallery/gallery_folder.h"
#include "gallery/gallery_page.h"
#include "platform/entry_lock.h"
#include "platform/files.h"
#include "support/package_builder.h"

namespace maplens::gallery {
namespace {

namespace fs = std::filesystem;
using testing::PackageBuilder;
using testing::TextureKind;

std::vector<std::uint8_t> Package(const std::string& title, int screenshots, std::uint8_t seed) {
    PackageBuilder package;
    package.Tag().Fill(200).Summary(title, "Tester", "XGame.xDeathMatch").Fill(100);
    for (int i = 0; i < screenshots; ++i)
        package.Texture(TextureKind::Dxt1, nullptr, 10, static_cast<std::uint8_t>(seed + i)).Fill(50);
    return package.Build();
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Everything under `root`, links not followed: each path with its bytes, or what it is.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> seen;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(root, error))) return seen;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path relative = fs::relative(it->path(), root);
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            seen[relative.string()] = "link to " + fs::read_symlink(it->path()).string();
        } else if (fs::is_directory(status)) {
            seen[relative.string()] = "folder";
        } else if (fs::is_regular_file(status)) {
            seen[relative.string()] = ReadText(it->path());
        } else {
            seen[relative.string()] = "special file";
        }
    }
    return seen;
}

// The stem of a picture path the run reported ("pictures/STEM_t.png").
std::string StemOf(const std::string& picture) {
    return fs::path(picture).filename().string().substr(0, 16);
}

class GalleryFolderTest : public ::testing::Test {
  protected:
    fs::path Maps() const { return fs::path(maps_.path().toStdString()); }
    fs::path Out() const { return fs::path(out_.path().toStdString()) / "gallery"; }
    fs::path Pictures() const { return Out() / kPictureFolder; }

    fs::path WriteMap(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const fs::path path = Maps() / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Runs the gallery into `out` (Out() when empty); the outcomes by file name, and the run's
    // error into `error` when given.
    std::map<std::string, MapOutcome> Run(const std::vector<fs::path>& maps,
                                          bool expectWritten = true, std::string* error = nullptr,
                                          fs::path out = {}) {
        std::map<std::string, MapOutcome> outcomes;
        GalleryOptions options;
        options.outDir = out.empty() ? Out() : out;
        std::string why;
        const bool written = WriteGallery(
            options, maps,
            [&](const MapOutcome& outcome) {
                outcomes[fs::path(outcome.file).filename().string()] = outcome;
                ++reports_;
            },
            &why);
        EXPECT_EQ(written, expectWritten) << why;
        if (error != nullptr) *error = why;
        return outcomes;
    }

    // The manifest's JSON, changed by `change` and written back.
    void EditManifest(const std::function<void(QJsonObject&)>& change) const {
        QJsonObject root =
            QJsonDocument::fromJson(QByteArray::fromStdString(ReadText(Out() / kManifestName)))
                .object();
        change(root);
        WriteText(Out() / kManifestName, QJsonDocument(root).toJson().toStdString());
    }

    std::set<std::string> PictureNames() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(Pictures())) names.insert(entry.path().filename().string());
        return names;
    }

    QTemporaryDir maps_, out_;
    int reports_ = 0;  // outcomes reported, over all runs
};

TEST_F(GalleryFolderTest, SecondRunReadsNothingAndWritesTheSamePage) {
    const std::vector<fs::path> maps = {WriteMap("DM-Two.ut2", Package("Two Shots", 2, 0x10)),
                                        WriteMap("DM-One.ut2", Package("One Shot", 1, 0x40)),
                                        WriteMap("DM-None.ut2", Package("No Shot", 0, 0))};
    auto first = Run(maps);
    EXPECT_EQ(first["DM-Two.ut2"].kind, MapOutcome::Kind::Written);
    EXPECT_EQ(first["DM-Two.ut2"].written.size(), 3u);  // card picture and two screenshots
    EXPECT_EQ(first["DM-One.ut2"].written.size(), 2u);
    EXPECT_EQ(first["DM-None.ut2"].kind, MapOutcome::Kind::Written);
    EXPECT_TRUE(first["DM-None.ut2"].written.empty());
    EXPECT_EQ(PictureNames().size(), 5u);
    const std::string page = ReadText(Out() / kPageName);
    for (const char* file : {"DM-Two.ut2", "DM-One.ut2", "DM-None.ut2"})
        EXPECT_NE(page.find(std::string("data-file=\"") + file + "\""), std::string::npos) << file;
    // Cards in name order.
    EXPECT_LT(page.find("data-file=\"DM-None.ut2\""), page.find("data-file=\"DM-One.ut2\""));
    EXPECT_LT(page.find("data-file=\"DM-One.ut2\""), page.find("data-file=\"DM-Two.ut2\""));

    // The folder goes onto web servers: it tells nothing of where the packages were.
    const std::string manifest = ReadText(Out() / kManifestName);
    EXPECT_EQ(manifest.find(Maps().filename().string()), std::string::npos);
    EXPECT_EQ(manifest.find(QByteArray::fromStdString(Maps().string()).toHex().toStdString()),
              std::string::npos);

    const auto picturesBefore = PictureNames();
    auto second = Run(maps);
    for (auto& [file, outcome] : second) {
        EXPECT_EQ(outcome.kind, MapOutcome::Kind::Unchanged) << file;
        EXPECT_TRUE(outcome.written.empty()) << file;
    }
    EXPECT_EQ(PictureNames(), picturesBefore);
    EXPECT_EQ(ReadText(Out() / kPageName), page);
}

TEST_F(GalleryFolderTest, ChangedMapsAreReadAgainAndTheirOldPicturesGo) {
    const fs::path a = WriteMap("DM-A.ut2", Package("Alpha", 2, 0x10));
    const fs::path b = WriteMap("DM-B.ut2", Package("Beta", 1, 0x40));
    auto first = Run({a, b});
    const std::vector<std::string> oldA = first["DM-A.ut2"].written;

    // Other bytes and size; then the same bytes with only a newer modification time.
    WriteMap("DM-A.ut2", Package("Alpha Two", 1, 0x60));
    auto second = Run({a, b});
    EXPECT_EQ(second["DM-A.ut2"].kind, MapOutcome::Kind::Written);
    EXPECT_EQ(second["DM-B.ut2"].kind, MapOutcome::Kind::Unchanged);
    for (const std::string& picture : oldA) EXPECT_FALSE(fs::exists(Out() / picture)) << picture;
    for (const std::string& picture : second["DM-A.ut2"].written)
        EXPECT_TRUE(fs::exists(Out() / picture)) << picture;
    EXPECT_NE(ReadText(Out() / kPageName).find("Alpha Two"), std::string::npos);

    fs::last_write_time(b, fs::last_write_time(b) + std::chrono::seconds(5));
    auto third = Run({a, b});
    EXPECT_EQ(third["DM-A.ut2"].kind, MapOutcome::Kind::Unchanged);
    EXPECT_EQ(third["DM-B.ut2"].kind, MapOutcome::Kind::Written);
    EXPECT_EQ(PictureNames().size(), 4u);  // two maps of one screenshot: card and screenshot each
}

TEST_F(GalleryFolderTest, RemovedMapsLeaveThePageWithTheirPictures) {
    const fs::path a = WriteMap("DM-A.ut2", Package("Alpha", 2, 0x10));
    const fs::path b = WriteMap("DM-B.ut2", Package("Beta", 1, 0x40));
    auto first = Run({a, b});
    Run({b});
    for (const std::string& picture : first["DM-A.ut2"].written)
        EXPECT_FALSE(fs::exists(Out() / picture)) << picture;
    EXPECT_EQ(PictureNames().size(), 2u);
    const std::string page = ReadText(Out() / kPageName);
    EXPECT_EQ(page.find("DM-A.ut2"), std::string::npos);
    EXPECT_NE(page.find("data-file=\"DM-B.ut2\""), std::string::npos);
}

TEST_F(GalleryFolderTest, PicturesDeletedByHandAreWrittenAgain) {
    const fs::path a = WriteMap("DM-A.ut2", Package("Alpha", 2, 0x10));
    auto first = Run({a});
    fs::remove(Out() / first["DM-A.ut2"].written.back());
    auto second = Run({a});
    EXPECT_EQ(second["DM-A.ut2"].kind, MapOutcome::Kind::Written);
    EXPECT_EQ(PictureNames().size(), 3u);
}

TEST_F(GalleryFolderTest, AFailedPageLeavesThePreviousPageAndItsPictures) {
    const fs::path a = WriteMap("DM-A.ut2", Package("Alpha", 2, 0x10));
    const fs::path b = WriteMap("DM-B.ut2", Package("Beta", 1, 0x40));
    auto first = Run({a, b});
    const std::string page = ReadText(Out() / kPageName);
    WriteMap("DM-A.ut2", Package("Alpha Two", 1, 0x60));
    {
        // The disk fills up while the page is written.
        const ScopedWriteFault fault([](const QString& path) {
            return path.endsWith(QLatin1String(kPageName)) ? WriteFault{100, false} : WriteFault{};
        });
        Run({b}, false);
    }
    EXPECT_EQ(ReadText(Out() / kPageName), page);
    for (const auto& [file, outcome] : first)
        for (const std::string& picture : outcome.written) EXPECT_TRUE(fs::exists(Out() / picture)) << picture;

    // The next run takes it from there and deletes what no page shows.
    Run({b});
    EXPECT_EQ(PictureNames().size(), 2u);
}

TEST_F(GalleryFolderTest, TemporariesOfACutShortRunGoAndOtherNamesStay) {
    const fs::path a = WriteMap("DM-A.ut2", Package("Alpha", 1, 0x10));
    const std::string stem = StemOf(Run({a})["DM-A.ut2"].written.front());
    // Files of names near ours beside the map's own pictures, whose stem the manifest lists.
    struct Row {
        std::string name;
        bool goes;
    };
    std::vector<Row> pictures = {
        {stem + "_0.png.x1y2z3", true},  // a picture's temporary file
        {stem + "_t.png.000000", true},
        {"fedcba9876543210_t.png", false},  // a picture name whose stem no manifest lists
        {"copy" + stem + "_0.png", false},  // the name pattern is anchored at both ends
        {stem + "_0.png.bak", false},
        {stem + "_0.png.x1y2z3w", false},  // seven characters: not our temporary's
        {stem + "_0.png.x1y2z", false},
        {stem + "_0.pngx", false},
        {"notes.txt", false},
    };
#ifndef _WIN32
    pictures.push_back({stem + "_0.png\n", false});  // "$" would match before a final line break
    // Capitals: a name of its own only where the file system tells letter case apart.
    pictures.push_back({stem + "_0.png.X1Y2Z3", false});
#endif
    const Row beside[] = {
        {"index.html.a1b2c3", true},  // the page's temporary file
        {"maplens-gallery.json.zz9zz9", true}, {"index.html.bak", false},
        {"index.html.a1b2c3d", false},         {"index.htm.a1b2c3", false},
        {"other.html.a1b2c3", false},
    };
    for (const auto& row : pictures) WriteText(Pictures() / row.name, "x");
    for (const auto& row : beside) WriteText(Out() / row.name, "x");
#ifndef _WIN32
    // Links and folders of the temporaries' names are no files of ours, nor what they lead to.
    WriteText(Maps() / "kept.txt", "kept");
    fs::create_symlink(Maps() / "kept.txt", Out() / "index.html.l1n2k3");
    fs::create_symlink(Maps() / "kept.txt", Pictures() / (stem + "_1.png.l1n2k3"));
    fs::create_symlink(Maps() / "kept.txt", Pictures() / (stem + "_1.png"));
    fs::create_directory(Out() / "index.html.d1r2d3");
#endif

    Run({a});
    for (const auto& row : pictures) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fs::exists(Pictures() / row.name), !row.goes);
    }
    for (const auto& row : beside) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fs::exists(Out() / row.name), !row.goes);
    }
#ifndef _WIN32
    EXPECT_TRUE(fs::is_symlink(Out() / "index.html.l1n2k3"));
    EXPECT_TRUE(fs::is_symlink(Pictures() / (stem + "_1.png.l1n2k3")));
    EXPECT_TRUE(fs::is_symlink(Pictures() / (stem + "_1.png")));
    EXPECT_TRUE(fs::is_directory(Out() / "index.html.d1r2d3"));
    EXPECT_EQ(ReadText(Maps() / "kept.txt"), "kept");
#endif
}

TEST_F(GalleryFolderTest, PicturesOfARunKilledBeforeItsManifestGoWithTheNextRun) {
    const fs::path a = WriteMap("DM-A.ut2", Package("Alpha", 2, 0x10));
    Run({a});
    const std::string page = ReadText(Out() / kPageName);
    WriteMap("DM-A.ut2", Package("Alpha Two", 1, 0x60));
    {
        // The disk fills up as the manifest that would name the new pictures is written.
        std::atomic<int> manifests{0};
        const ScopedWriteFault fault([&](const QString& path) {
            return path.endsWith(QLatin1String(kManifestName)) && ++manifests == 2
                       ? WriteFault{10, false}
                       : WriteFault{};
        });
        Run({a}, false);
    }
    EXPECT_EQ(ReadText(Out() / kPageName), page);
    EXPECT_EQ(PictureNames().size(), 5u);  // the old page's three and the cut-short run's two

    // The map changes once more: no manifest names the cut-short run's pictures, yet they go.
    WriteMap("DM-A.ut2", Package("Alpha Three", 1, 0x70));
    auto third = Run({a});
    std::set<std::string> expected;
    for (const std::string& picture : third["DM-A.ut2"].written)
        expected.insert(fs::path(picture).filename().string());
    EXPECT_EQ(PictureNames(), expected);
}

TEST_F(GalleryFolderTest, RunsIntoOneFolderTakeTurns) {
    const fs::path a = WriteMap("DM-A.ut2", Package("Alpha", 1, 0x10));
    const fs::path b = WriteMap("DM-B.ut2", Package("Bravo", 1, 0x20));
    Run({a});
    std::atomic<bool> ended{false};
    std::thread second;
    {
        // While another run holds the folder, this one waits and the page stays the other's.
        const platform::EntryLock other(platform::FromFileSystemPath(Out() / kLockName),
                                        QLatin1String(kLockName));
        ASSERT_TRUE(other.Held());
        second = std::thread([&] {
            Run({b});
            ended = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(ended);
        EXPECT_NE(ReadText(Out() / kPageName).find("DM-A.ut2"), std::string::npos);
    }
    second.join();
    const std::string page = ReadText(Out() / kPageName);
    EXPECT_EQ(page.find("DM-A.ut2"), std::string::npos);
    EXPECT_NE(page.find("DM-B.ut2"), std::string::npos);
    EXPECT_EQ(PictureNames().size(), 2u);
    EXPECT_FALSE(fs::exists(Out() / kLockName));  // gone with the last run
}

TEST_F(GalleryFolderTest, UnreadableMapsFailWithoutACardAndADamagedManifestMeansReadingAgain) {
    const fs::path a = WriteMap("DM-A.ut2", Package("Alpha", 1, 0x10));
    auto first = Run({a, Maps() / "DM-Missing.ut2", Maps()});
    EXPECT_EQ(first["DM-Missing.ut2"].kind, MapOutcome::Kind::Failed);
    EXPECT_EQ(ReadText(Out() / kPageName).find("DM-Missing"), std::string::npos);

    std::ofstream(Out() / kManifestName) << "{\"version\": 2, \"maps\": [{\"source\": 12";
    auto second = Run({a});
    EXPECT_EQ(second["DM-A.ut2"].kind, MapOutcome::Kind::Written);
    EXPECT_EQ(PictureNames().size(), 2u);
}

TEST_F(GalleryFolderTest, AMapIsReadAgainWhenItsSizeOrTheManifestsVersionChanged) {
    const fs::path a = WriteMap("DM-A.ut2", Package("Alpha", 1, 0x10));
    Run({a});
    // Other bytes, another size, and the old modification time.
    const auto time = fs::last_write_time(a);
    WriteMap("DM-A.ut2", Package("Alpha Longer Title", 1, 0x10));
    fs::last_write_time(a, time);
    EXPECT_EQ(Run({a})["DM-A.ut2"].kind, MapOutcome::Kind::Written);
    EXPECT_NE(ReadText(Out() / kPageName).find("Alpha Longer Title"), std::string::npos);
    EXPECT_EQ(Run({a})["DM-A.ut2"].kind, MapOutcome::Kind::Unchanged);

    // A manifest of another version says nothing of the maps.
    EditManifest([](QJsonObject& root) { root["version"] = root["version"].toInt() + 1; });
    EXPECT_EQ(Run({a})["DM-A.ut2"].kind, MapOutcome::Kind::Written);
}

TEST_F(GalleryFolderTest, AMapGivenTwiceHasOneOutcomeAndOneCard) {
    const fs::path a = WriteMap("DM-Foo.ut2", Package("Foo", 1, 0x10));
    fs::create_directory(Maps() / "sub");
    reports_ = 0;
    Run({a, a, Maps() / "sub" / ".." / "DM-Foo.ut2"});
    EXPECT_EQ(reports_, 1);
    std::string page = ReadText(Out() / kPageName);
    auto cards = [&] {
        std::size_t count = 0;
        for (std::size_t at = page.find("<li class=\"card\""); at != std::string::npos;
             at = page.find("<li class=\"card\"", at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(cards(), 1u);
#ifndef _WIN32
    // Through a link, "link/.." is the folder above the link's target: another package there.
    fs::create_directories(Maps() / "elsewhere" / "deep");
    const fs::path other = Maps() / "elsewhere" / "DM-Foo.ut2";
    fs::copy_file(a, other);
    fs::create_directory_symlink(Maps() / "elsewhere" / "deep", Maps() / "link");
    reports_ = 0;
    Run({a, Maps() / "link" / ".." / "DM-Foo.ut2"});
    EXPECT_EQ(reports_, 2);
    page = ReadText(Out() / kPageName);
    EXPECT_EQ(cards(), 2u);
#endif
}

TEST_F(GalleryFolderTest, ManifestPicturePathsOtherThanTheMapsOwnMakeItStale) {
    const fs::path a = WriteMap("DM-A.ut2", Package("Alpha", 2, 0x10));
    const std::string stem = StemOf(Run({a})["DM-A.ut2"].written.front());
    const std::string manifest = ReadText(Out() / kManifestName);
    const std::string pictures = std::string(kPictureFolder) + "/";
    const struct {
        const char* field;  // "thumbnail", or "pictures" for the first screenshot
        std::string path;
        bool kept;
    } rows[] = {
        {"thumbnail", pictures + stem + "_t.png", true},
        {"pictures", pictures + stem + "_1.png", true},
        {"thumbnail", "../x.png", false},  // beside the folder, where the page may not reach
        {"thumbnail", pictures + "../x.png", false},
        {"thumbnail", pictures + stem + "_t.png.x1y2z3", false},  // a temporary file's name
        {"thumbnail", pictures + stem + "_t.png./../../x.png", false},
        {"thumbnail", pictures + stem + "_t.png\n", false},
        {"thumbnail", pictures + "sub/" + stem + "_t.png", false},
        {"thumbnail", "/" + pictures + stem + "_t.png", false},
        {"thumbnail", "fedcba9876543210_t.png", false},             // outside the picture folder
        {"thumbnail", pictures + "fedcba9876543210_t.png", false},  // another map's stem
        {"thumbnail", pictures + stem + "_0.png", false},  // a screenshot as the card's picture
        {"pictures", pictures + stem + "_t.png", false},   // the card's picture as a screenshot
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        WriteText(Out() / kManifestName, manifest);
        EditManifest([&](QJsonObject& root) {
            QJsonArray maps = root["maps"].toArray();
            QJsonObject map = maps[0].toObject();
            const QString path = QString::fromStdString(row.path);
            if (std::string(row.field) == "thumbnail") {
                map["thumbnail"] = path;
            } else {
                QJsonArray shots = map["pictures"].toArray();
                shots[0] = path;
                map["pictures"] = shots;
            }
            maps[0] = map;
            root["maps"] = maps;
        });
        EXPECT_EQ(ReadManifest(QString::fromStdString(Out().string())).entries.size(),
                  row.kept ? 1u : 0u);
    }

    // A file where the path leads changes nothing: the map is read again, and the page never
    // names the path.
    WriteText(Out().parent_path() / "x.png", "x");
    WriteText(Out() / kManifestName, manifest);
    EditManifest([](QJsonObject& root) {
        QJsonArray maps = root["maps"].toArray();
        QJsonObject map = maps[0].toObject();
        map["thumbnail"] = "../x.png";
        maps[0] = map;
        root["maps"] = maps;
    });
    EXPECT_EQ(Run({a})["DM-A.ut2"].kind, MapOutcome::Kind::Written);
    EXPECT_EQ(ReadText(Out() / kPageName).find("../x.png"), std::string::npos);
    EXPECT_EQ(ReadText(Out() / kManifestName).find("../x.png"), std::string::npos);
}

TEST_F(GalleryFolderTest, PicturesAreFlushedOnceARunThatWroteAny) {
    const fs::path a = WriteMap("DM-A.ut2", Package("Alpha", 2, 0x10));
    const fs::path none = WriteMap("DM-None.ut2", Package("No Shot", 0, 0));
    const std::uint64_t before = PictureFlushes();
    Run({a});
    EXPECT_EQ(PictureFlushes(), before + 1);
    Run({a, none});  // a new map, without pictures
    EXPECT_EQ(PictureFlushes(), before + 1);
}

#ifndef _WIN32

TEST_F(GalleryFolderTest, TheManifestIsReadAsARegularFileOnly) {
    const fs::path a = WriteMap("DM-A.ut2", Package("Alpha", 1, 0x10));
    Run({a});
    const QString out = QString::fromStdString(Out().string());
    ASSERT_EQ(ReadManifest(out).entries.size(), 1u);

    // A link to the very manifest is not followed; the run replaces it by a file of its own.
    fs::rename(Out() / kManifestName, Maps() / "copy.json");
    const std::string copy = ReadText(Maps() / "copy.json");
    fs::create_symlink(Maps() / "copy.json", Out() / kManifestName);
    EXPECT_TRUE(ReadManifest(out).entries.empty());
    EXPECT_EQ(Run({a})["DM-A.ut2"].kind, MapOutcome::Kind::Written);
    EXPECT_FALSE(fs::is_symlink(Out() / kManifestName));
    EXPECT_EQ(ReadText(Maps() / "copy.json"), copy);

    // A pipe is read as no manifest, without waiting for a writer.
    fs::remove(Out() / kManifestName);
    ASSERT_EQ(::mkfifo((Out() / kManifestName).c_str(), 0600), 0);
    auto read = std::async(std::launch::async, [&] { return ReadManifest(out).entries.size(); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the manifest's reader waits for the pipe's writer";
        const int writer = ::open((Out() / kManifestName).c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    EXPECT_EQ(read.get(), 0u);
}

TEST_F(GalleryFolderTest, APageNotOursIsLeftAsItIs) {
    const fs::path a = WriteMap("DM-A.ut2", Package("Alpha", 1, 0x10));
    const std::string foreign = "<!DOCTYPE html><title>My own page</title>";
    const std::string ours = std::string("<head>") + kGeneratorTag + "</head>";
    const std::string manifest = "{\"version\": 2, \"maps\": []}";
    WriteText(Maps() / "ours.html", ours);
    const struct {
        const char* what;
        std::function<void(const fs::path& out)> plant;
        bool replaced;
    } rows[] = {
        {"another page", [&](const fs::path& out) { WriteText(out / kPageName, foreign); }, false},
        {"a link to a page of ours",
         [&](const fs::path& out) { fs::create_symlink(Maps() / "ours.html", out / kPageName); },
         false},
        {"a pipe", [&](const fs::path& out) { ::mkfifo((out / kPageName).c_str(), 0600); }, false},
        {"a page of ours", [&](const fs::path& out) { WriteText(out / kPageName, ours); }, true},
        {"another page beside a manifest of ours",
         [&](const fs::path& out) {
             WriteText(out / kPageName, foreign);
             WriteText(out / kManifestName, manifest);
         },
         true},
        {"a link to a page beside a manifest of ours",  // the link goes, the page it led to stays
         [&](const fs::path& out) {
             fs::create_symlink(Maps() / "ours.html", out / kPageName);
             WriteText(out / kManifestName, manifest);
         },
         true},
        {"no page, other files", [&](const fs::path& out) { WriteText(out / "notes.txt", "x"); },
         true},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path out = Out().parent_path() / ("row" + std::to_string(n++));
        fs::create_directories(out);
        row.plant(out);
        const auto before = Snapshot(out);
        std::string error;
        auto outcomes = Run({a}, row.replaced, &error, out);
        if (row.replaced) {
            EXPECT_NE(ReadText(out / kPageName).find("data-file=\"DM-A.ut2\""), std::string::npos);
            EXPECT_FALSE(fs::is_symlink(out / kPageName));
        } else {
            EXPECT_EQ(Snapshot(out), before);
            EXPECT_NE(error.find((out / kPageName).string()), std::string::npos) << error;
            EXPECT_TRUE(outcomes.empty());
        }
        EXPECT_EQ(ReadText(Maps() / "ours.html"), ours);
    }
    EXPECT_EQ(Snapshot(Out().parent_path() / "row6").count("notes.txt"), 1u);
}

TEST_F(GalleryFolderTest, ARunWithoutTheLockWritesNothing) {
    const fs::path a = WriteMap("DM-A.ut2", Package("Alpha", 1, 0x10));
    WriteText(Maps() / "file.txt", "kept");
    const struct {
        const char* what;
        std::function<void(const fs::path& lock)> plant;
    } rows[] = {
        {"a folder", [](const fs::path& lock) { fs::create_directory(lock); }},
        {"a dangling link",
         [&](const fs::path& lock) { fs::create_symlink(Maps() / "nothing", lock); }},
        {"a link to a file",
         [&](const fs::path& lock) { fs::create_symlink(Maps() / "file.txt", lock); }},
    };
    for (const bool earlier : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (earlier ? ", after a run" : ", in a new folder"));
            fs::remove_all(Out());
            fs::create_directories(Out());
            if (earlier) Run({a});
            WriteMap("DM-A.ut2", Package("Alpha", 1, earlier ? 0x20 : 0x10));  // changed
            row.plant(Out() / kLockName);
            const auto before = Snapshot(Out());
            const auto maps = Snapshot(Maps());
            std::string error;
            EXPECT_TRUE(Run({a}, false, &error).empty());
            EXPECT_NE(error.find(kLockName), std::string::npos) << error;
            EXPECT_EQ(Snapshot(Out()), before);
            EXPECT_EQ(Snapshot(Maps()), maps);
        }
    }
}

TEST_F(GalleryFolderTest, APictureFolderNotTheUsersOwnIsRefused) {
    const fs::path a = WriteMap("DM-A.ut2", Package("Alpha", 2, 0x10));
    const fs::path elsewhere = Maps() / "elsewhere";
    struct Row {
        const char* what;
        std::function<void()> plant;
    };
    std::vector<Row> rows = {
        // The folder that the previous run wrote into, moved away, with a temporary file in it.
        {"a link to a folder",
         [&] {
             fs::rename(Pictures(), elsewhere);
             WriteText(elsewhere / "0123456789abcdef_0.png.x1y2z3", "x");
             fs::create_directory_symlink(elsewhere, Pictures());
         }},
        {"a file",
         [&] {
             fs::remove_all(Pictures());
             WriteText(Pictures(), "x");
         }},
    };
    // Giving a folder away takes the administrator.
    if (::geteuid() == 0) {
        rows.push_back({"another user's folder",
                        [&] { ASSERT_EQ(::chown(Pictures().c_str(), 65534, 65534), 0); }});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(Out());
        fs::remove_all(elsewhere);
        WriteMap("DM-A.ut2", Package("Alpha", 2, 0x10));
        Run({a});
        WriteMap("DM-A.ut2", Package("Alpha Two", 1, 0x30));  // new pictures, old ones to delete
        row.plant();
        const auto before = Snapshot(Out());
        const auto maps = Snapshot(Maps());
        std::string error;
        EXPECT_TRUE(Run({a}, false, &error).empty());
        EXPECT_NE(error.find(Pictures().string()), std::string::npos) << error;
        EXPECT_EQ(Snapshot(Out()), before);
        EXPECT_EQ(Snapshot(Maps()), maps);
    }
}

#endif

}  // namespace
}  // namespace maplens::gallery
