// The gallery's folder across runs: only new and changed maps are read, removed maps leave the
// page with their pictures, a run that fails leaves the previous page and its pictures, and runs
// into one folder take turns.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "cache/atomic_file.h"
#include "gallery/gallery_builder.h"
#include "gallery/gallery_folder.h"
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

    // Runs the gallery; the outcomes by file name.
    std::map<std::string, MapOutcome> Run(const std::vector<fs::path>& maps, bool expectWritten = true) {
        std::map<std::string, MapOutcome> outcomes;
        GalleryOptions options;
        options.outDir = Out();
        std::string error;
        const bool written = WriteGallery(
            options, maps,
            [&](const MapOutcome& outcome) {
                outcomes[fs::path(outcome.file).filename().string()] = outcome;
            },
            &error);
        EXPECT_EQ(written, expectWritten) << error;
        return outcomes;
    }

    std::set<std::string> PictureNames() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(Pictures())) names.insert(entry.path().filename().string());
        return names;
    }

    QTemporaryDir maps_, out_;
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

TEST_F(GalleryFolderTest, LeftoversOfACutShortRunGoAndOtherFilesStay) {
    const fs::path a = WriteMap("DM-A.ut2", Package("Alpha", 1, 0x10));
    Run({a});
    fs::create_directories(Pictures());
    for (const char* name : {"0123456789abcdef_0.png.x1y2z3", "fedcba9876543210_t.png", "notes.txt"})
        std::ofstream(Pictures() / name) << "x";
    Run({a});
    EXPECT_FALSE(fs::exists(Pictures() / "0123456789abcdef_0.png.x1y2z3"));
    EXPECT_FALSE(fs::exists(Pictures() / "fedcba9876543210_t.png"));
    EXPECT_TRUE(fs::exists(Pictures() / "notes.txt"));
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

}  // namespace
}  // namespace maplens::gallery
