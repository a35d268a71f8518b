// What a player or another user of the machine can leave where the program reads and writes its
// own files: links (to a file of the user's, dangling, another user's), a pipe, a folder, a
// read-only file, a name in capitals. One table of these shapes, run through the cache's writers
// and readers (the window's fill and display, the command-line fill), the settings file and the
// package the selection opens. Nothing is written or read through a link that is not the user's
// own settings link, nothing waits for a pipe, and what can be shown is shown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "cache/pipeline_fixture.h"
#include "cli/commands.h"
#include "launch/settings_file.h"
#include "platform/files.h"
#include "support/package_builder.h"

namespace maplens {
namespace {

using ::maplens::testing::PackageBuilder;
using ::maplens::testing::PipelineTest;
using ::maplens::testing::ReadFileBytes;
using ::maplens::testing::TextureKind;
using ::maplens::testing::WriteFileBytes;

// The user that stands for another user of the machine (the tests run as the administrator,
// who may give a link away).
constexpr uid_t kOtherUser = 65534;  // nobody

enum class Shape {
    LinkToFile,      // the user's own link to a file of the user's outside the folder
    DanglingLink,    // a link to where no file is yet
    OtherUsersLink,  // a link to a file of the user's, made by another user
    Pipe,
    Folder,
    ReadOnly,   // a regular file without write permission
    UpperCase,  // a regular file whose name is the expected one in capitals
};

struct ShapeRow {
    const char* what;
    Shape shape;
};

const ShapeRow kShapes[] = {
    {"link to a file", Shape::LinkToFile},
    {"dangling link", Shape::DanglingLink},
    {"another user's link", Shape::OtherUsersLink},
    {"pipe", Shape::Pipe},
    {"folder", Shape::Folder},
    {"read-only file", Shape::ReadOnly},
    {"name in capitals", Shape::UpperCase},
};

// Giving a link to another user takes the administrator; without, that row is left out.
bool CanMake(Shape shape) {
    return shape != Shape::OtherUsersLink || ::geteuid() == 0;
}

bool IsLink(Shape shape) {
    return shape == Shape::LinkToFile || shape == Shape::DanglingLink ||
           shape == Shape::OtherUsersLink;
}

// `path` with its file name in capitals.
QString InCapitals(const QString& path) {
    const QFileInfo info(path);
    return info.dir().filePath(info.fileName().toUpper());
}

// Makes `shape` at `path` (in capitals for UpperCase). Links lead to `victim`, a file of the
// user's that holds `victimBytes` (none for the dangling link); regular files hold `bytes`.
void MakeShape(Shape shape, const QString& path, const QString& victim,
               const QByteArray& victimBytes, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    QFile::remove(victim);
    if (IsLink(shape)) {
        if (shape != Shape::DanglingLink) {
            ASSERT_TRUE(WriteFileBytes(victim, victimBytes));
        }
        ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), name.constData()), 0);
        if (shape == Shape::OtherUsersLink) {
            ASSERT_EQ(::lchown(name.constData(), kOtherUser, kOtherUser), 0);
        }
        return;
    }
    switch (shape) {
        case Shape::Pipe:
            ASSERT_EQ(::mkfifo(name.constData(), 0666), 0);
            break;
        case Shape::Folder:
            ASSERT_TRUE(QDir().mkpath(path));
            break;
        case Shape::ReadOnly:
            ASSERT_TRUE(WriteFileBytes(path, bytes));
            ASSERT_EQ(::chmod(name.constData(), 0444), 0);
            break;
        case Shape::UpperCase:
            ASSERT_TRUE(WriteFileBytes(InCapitals(path), bytes));
            break;
        default:
            break;
    }
}

// The victim as the test left it: its bytes, or "(none)".
QByteArray VictimState(const QString& victim) {
    return QFileInfo::exists(victim) ? ReadFileBytes(victim) : QByteArray("(none)");
}

// Names of the links in `folder`.
QStringList LinksIn(const QString& folder) {
    QStringList links;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::AllEntries | QDir::System |
                                                            QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (info.isSymLink()) links.append(info.fileName());
    }
    return links;
}

// Removes everything in `folder`, made writable first.
void EmptyFolder(const QString& folder) {
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::AllEntries | QDir::System |
                                                            QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (info.isDir() && !info.isSymLink()) {
            QDir(info.filePath()).removeRecursively();
        } else {
            QFile::remove(info.filePath());
        }
    }
}

// A map with one 4-bytes-per-pixel screenshot: its fill writes a raw dump and a bitmap, its
// display a bitmap in capitals, beside the summary file and the screenshot.
std::vector<std::uint8_t> ShapePackage() {
    PackageBuilder builder;
    builder.Summary("Shapes", "Someone", "XGame.xDeathMatch").Fill(100);
    builder.Texture(TextureKind::Rgba32, nullptr, 10, 0x41).Fill(64);
    return builder.Build();
}

// What a summary file of that map holds, for the shapes that are regular files.
const QByteArray kSummaryBytes = "Shapes\r\nSomeone\r\nDeathMatch\r\n";

// The names where a shape stands in the cache folder: the raw dump, the display's bitmap, the
// summary file, the screenshot.
const char* const kCacheNames[] = {"DM-Shape_0.upt", "DM-Shape_0.BMP", "DM-Shape.inf",
                                   "DM-Shape_0.DDS"};

class FileShapesTest : public PipelineTest {
  protected:
    FileShapesTest() { WritePackage("DM-Shape.ut2", ShapePackage()); }

    QString Victim() const { return QDir(victimDir_.path()).filePath("own-file"); }

    // The cache folder with `shape` at `name`.
    void Prepare(Shape shape, const QString& name) {
        EmptyFolder(cacheDir_.path());
        MakeShape(shape, CachePath(name), Victim(), "the user's own file",
                  name.endsWith(".inf") ? kSummaryBytes : QByteArray("planted"));
    }

    bool TitleShown() const {
        for (const std::string& call : display_.calls) {
            if (call.rfind("summary=Shapes|Someone|", 0) == 0) return true;
        }
        return false;
    }

    QTemporaryDir victimDir_;
};

// The window's fill and display, and the command-line fill, with each shape at each cache name.
TEST_F(FileShapesTest, CacheFilesAreNeverWrittenOrReadThroughALink) {
    for (const ShapeRow& row : kShapes) {
        if (!CanMake(row.shape)) continue;
        for (const char* name : kCacheNames) {
            SCOPED_TRACE(std::string(row.what) + " at " + name);
            // A regular file at a screenshot's name is a screenshot of the entry, which is
            // then never filled (and shows no picture, holding none); a folder stays as it is.
            const bool plantedScreenshot =
                (row.shape == Shape::ReadOnly || row.shape == Shape::UpperCase) &&
                QString(name).endsWith(".DDS");
            const bool canFill = row.shape != Shape::Folder && !plantedScreenshot;
            // The window: a selection, and a second one that shows the entry from the cache.
            Prepare(row.shape, name);
            const QByteArray victimBefore = VictimState(Victim());
            Load("DM-Shape.ut2");
            Load("DM-Shape.ut2");
            EXPECT_EQ(VictimState(Victim()), victimBefore);
            EXPECT_EQ(LinksIn(cacheDir_.path()), QStringList());
            if (canFill) {
                EXPECT_TRUE(TitleShown());
            }

            // The command-line tool.
            Prepare(row.shape, name);
            const int status =
                cli::Cache(platform::ToFileSystemPath(cacheDir_.path()),
                           {QDir(packageDir_.path()).filePath("DM-Shape.ut2").toStdString()},
                           [](const std::string&) {});
            EXPECT_EQ(VictimState(Victim()), victimBefore);
            EXPECT_EQ(LinksIn(cacheDir_.path()), QStringList());
            if (canFill) {
                EXPECT_EQ(status, 0);
                EXPECT_TRUE(QFileInfo(CachePath("DM-Shape.inf")).isFile() ||
                            QFileInfo(InCapitals(CachePath("DM-Shape.inf"))).isFile());
            }
        }
    }
}

// The package the selection opens: found in any case, read through any link that leads to it.
TEST_F(FileShapesTest, TheRowOpensThePackageItLists) {
    RemovePackage("DM-Shape.ut2");
    const QByteArray package = [] {
        const std::vector<std::uint8_t> bytes = ShapePackage();
        return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qsizetype>(bytes.size()));
    }();
    for (const ShapeRow& row : kShapes) {
        // A pipe and a folder are not listed as packages; a read-only package is read as any.
        if (row.shape == Shape::Pipe || row.shape == Shape::Folder || !CanMake(row.shape)) continue;
        SCOPED_TRACE(row.what);
        EmptyFolder(packageDir_.path());
        EmptyFolder(cacheDir_.path());
        const QString path = QDir(packageDir_.path()).filePath("DM-Shape.ut2");
        MakeShape(row.shape, path, Victim(), package, package);
        Load("DM-Shape.ut2");
        EXPECT_EQ(TitleShown(), row.shape != Shape::DanglingLink);
        EXPECT_EQ(CacheFiles().contains("DM-Shape_0.DDS"), row.shape != Shape::DanglingLink);
    }
}

// Runs `work` on a thread of its own and waits at most a few seconds for it; a pipe that held it
// gets a writer, so that the test ends either way. False when it had to be let go that way.
bool EndsWithoutWaitingFor(const QString& pipe, const std::function<void()>& work) {
    std::atomic<bool> done = false;
    std::thread worker([&] {
        work();
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool ended = done;
    if (!ended) {
        const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    worker.join();
    return ended;
}

// katalog.ini: read only as a regular file, without waiting; the user's own link kept, any other
// replaced by a file.
TEST(SettingsShapesTest, OnlyTheUsersOwnLinkIsFollowed) {
    QTemporaryDir folder, victimDir;
    const QString settingsPath = SettingsPath(folder.path());
    const QString victim = QDir(victimDir.path()).filePath("maplens.ini");
    const QByteArray saved = "/from-the-file\r\n 3 \r\n";
    struct Expected {
        bool readsFile;     // the load reads what the shape holds
        bool saves;         // the save succeeds
        bool victimGetsIt;  // the save goes into the file the link leads to
        bool linkStays;
    };
    const auto expected = [](Shape shape) -> Expected {
        switch (shape) {
            case Shape::LinkToFile:
                return {true, true, true, true};
            case Shape::DanglingLink:  // the user's own: the file it names is made
                return {false, true, true, true};
            case Shape::OtherUsersLink:
                return {false, true, false, false};
            case Shape::Pipe:  // read as no file, replaced by the file on saving
                return {false, true, false, false};
            case Shape::Folder:
                return {false, false, false, false};
            case Shape::ReadOnly:  // read, and left as it is
                return {true, false, false, false};
            case Shape::UpperCase:  // not the program's name on a case-sensitive system
                return {false, true, false, false};
        }
        return {};
    };
    Settings settings;
    settings.folder = QStringLiteral("/saved");
    for (const ShapeRow& row : kShapes) {
        if (!CanMake(row.shape)) continue;
        SCOPED_TRACE(row.what);
        EmptyFolder(folder.path());
        MakeShape(row.shape, settingsPath, victim, saved, saved);
        const QByteArray victimBefore = VictimState(victim);
        const Expected want = expected(row.shape);

        Settings loaded;
        EXPECT_TRUE(EndsWithoutWaitingFor(
            settingsPath, [&] { loaded = LoadSettingsFile(folder.path(), "/start"); }));
        EXPECT_EQ(loaded.folder, want.readsFile ? "/from-the-file" : "/start");
        EXPECT_EQ(loaded.botSkill, want.readsFile ? 3 : 0);

        EXPECT_EQ(SaveSettingsFile(folder.path(), settings), want.saves);
        EXPECT_EQ(QFileInfo(settingsPath).isSymLink(), want.linkStays);
        if (want.victimGetsIt) {
            EXPECT_TRUE(ReadFileBytes(victim).startsWith("/saved\r\n"));
        } else {
            EXPECT_EQ(VictimState(victim), victimBefore);
        }
        if (want.saves && !want.victimGetsIt) {
            EXPECT_TRUE(ReadFileBytes(settingsPath).startsWith("/saved\r\n"));
        }
    }
}

}  // namespace
}  // namespace maplens
