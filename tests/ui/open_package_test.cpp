// The window's folders: the cache and the settings in the data folder, the map list starting in
// the start folder; and a package named at start-up, shown selected in its folder.
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include "form_fixture.h"
#include "launch/program_folders.h"
#include "ui/folder_lists.h"

namespace maplens::testing {
namespace {

class FoldersTest : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        ASSERT_TRUE(root_.isValid());
        data_ = QDir(root_.path()).filePath("home/.local/share/maplens");
        start_ = QDir(root_.path()).filePath("share/maplens/maps");
        ASSERT_TRUE(QDir().mkpath(start_));
    }

    ui::Form1& StartForm(const ProgramFolders& folders) {
        form_ = std::make_unique<ui::Form1>(folders);
        form_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        return *form_;
    }

    QByteArray Settings() const {
        QFile file(QDir(data_).filePath("katalog.ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir root_;
    QString data_;
    QString start_;
};

TEST_F(FoldersTest, CacheAndSettingsInTheDataFolderTheListInTheStartFolder) {
    WritePackages(start_, {"DM-Sunset.ut2", "CTF-Glacier.ut2"});
    StartForm({data_, start_, QString()});

    // The data folder is made with the cache folder in it.
    EXPECT_TRUE(QDir(data_).exists("MapsDDS"));
    EXPECT_EQ(form().CacheFiles().Folder(), QDir(data_).filePath("MapsDDS"));
    EXPECT_EQ(Label("LabelDir")->Caption(), QDir::toNativeSeparators(start_));
    EXPECT_EQ(Label("LabelFile(0)")->Caption(), "CTF-Glacier");

    // A selected map's cache entry goes to the data folder; the start folder keeps its maps only.
    QTest::mouseClick(Label("LabelFile(1)"), Qt::LeftButton);
    EXPECT_EQ(Label("LabelFileUT2")->Caption(), "DM-Sunset.ut2");
    EXPECT_TRUE(QFile::exists(QDir(data_).filePath("MapsDDS/DM-Sunset.inf")));
    form().close();
    EXPECT_EQ(QDir(start_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"CTF-Glacier.ut2", "DM-Sunset.ut2"}));
    EXPECT_TRUE(Settings().startsWith(QDir::toNativeSeparators(start_).toLocal8Bit() + "\r\n"));
}

TEST_F(FoldersTest, TheSavedFolderComesBeforeTheStartFolder) {
    const QString saved = QDir(root_.path()).filePath("games/Maps");
    ASSERT_TRUE(QDir().mkpath(saved));
    WritePackages(saved, {"DM-Saved.ut2"});
    ASSERT_TRUE(QDir().mkpath(data_));
    struct Row {
        const char* why;
        QByteArray firstLine;
        QString shown;
    };
    const Row rows[] = {
        {"a saved folder", saved.toLocal8Bit(), saved},
        {"an empty line", "", start_},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        QFile file(QDir(data_).filePath("katalog.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.firstLine + "\r\n 3 \r\n");
        file.close();
        StartForm({data_, start_, QString()});
        EXPECT_EQ(Label("LabelDir")->Caption(), QDir::toNativeSeparators(row.shown));
        form_.reset();
    }
}

class OpenPackageTest : public FoldersTest {
  protected:
    void SetUp() override {
        FoldersTest::SetUp();
        maps_ = QDir(root_.path()).filePath("Maps");
        ASSERT_TRUE(QDir().mkpath(maps_));
        WritePackages(maps_, PackageNames(20));
    }

    // An installer of one map, "DM-Packed", titled "Pack Map", and a readme, at `path`.
    static void WritePack(const QString& path) {
        PackageBuilder map;
        map.Summary("Pack Map", "Mira", "DeathMatch").Texture(TextureKind::Dxt1);
        const std::vector<std::uint8_t> umod = UmodBuilder()
                                                   .File("Maps\\DM-Packed.ut2", map.Build())
                                                   .File("Help\\ReadMe.txt", {'h'})
                                                   .Build();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(umod.data()), static_cast<qint64>(umod.size()));
    }

    QString maps_;
};

TEST_F(OpenPackageTest, ThePackageIsSelectedInItsFolder) {
    struct Row {
        const char* package;
        int firstShown;  // a full page when there is one
        int row;
    };
    const Row rows[] = {
        {"DM-Map00.ut2", 0, 0},  {"DM-Map03.ut2", 3, 0},  {"DM-Map13.ut2", 13, 0},
        {"DM-Map15.ut2", 13, 2}, {"DM-Map19.ut2", 13, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.package);
        StartForm({data_, start_, QString()});
        ASSERT_TRUE(form().OpenPackage(QDir(maps_).filePath(row.package)));

        EXPECT_EQ(Label("LabelDir")->Caption(), QDir::toNativeSeparators(maps_));
        EXPECT_EQ(form().FirstShownPosition(), row.firstShown);
        EXPECT_EQ(Label("LabelFileUT2")->Caption(), row.package);
        EXPECT_EQ(Label(QStringLiteral("LabelFile(%1)").arg(row.row))->Caption() + ".ut2",
                  row.package);
        for (int k = 0; k < 7; ++k) EXPECT_EQ(form().RowBarShown(k), k == row.row) << k;
        // Shown as a click shows it: the summary read from the package.
        EXPECT_EQ(Label("LabelMapName")->Caption(), "Map");
        EXPECT_EQ(Label("LabelAutor")->Caption(), "Author");
        form_.reset();
    }
}

TEST_F(OpenPackageTest, WhatIsNoPackageOfTheListSelectsNothing) {
    QFile notes(QDir(maps_).filePath("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    StartForm({data_, start_, QString()});

    // A file that is gone: the window stays as it started.
    EXPECT_FALSE(form().OpenPackage(QDir(maps_).filePath("DM-Gone.ut2")));
    EXPECT_EQ(Label("LabelDir")->Caption(), QDir::toNativeSeparators(start_));
    // A folder is no package.
    EXPECT_FALSE(form().OpenPackage(maps_));
    EXPECT_EQ(Label("LabelDir")->Caption(), QDir::toNativeSeparators(start_));

    // Another file: its folder is shown, nothing is selected.
    EXPECT_FALSE(form().OpenPackage(QDir(maps_).filePath("notes.txt")));
    EXPECT_EQ(Label("LabelDir")->Caption(), QDir::toNativeSeparators(maps_));
    EXPECT_EQ(Label("LabelFileUT2")->Caption(), "");
    EXPECT_EQ(Label("LabelFile(0)")->Caption(), "DM-Map00");
}

// A pack named at start-up (or dropped on the window) is the place: the list shows its maps, the
// first selected and shown from the pack's bytes; a package of a folder named afterwards brings
// the folder's list back.
TEST_F(OpenPackageTest, APackIsOpenedAsThePlace) {
    const QString pack = QDir(maps_).filePath("Packed.UMOD");
    WritePack(pack);
    StartForm({data_, start_, QString()});

    ASSERT_TRUE(form().OpenPackage(pack));
    EXPECT_EQ(Label("LabelDir")->Caption(), QDir::toNativeSeparators(pack));
    EXPECT_EQ(Label("LabelFile(0)")->Caption(), "DM-Packed");
    EXPECT_EQ(Label("LabelFile(1)")->Caption(), "");
    EXPECT_EQ(Label("LabelFileUT2")->Caption(), "DM-Packed.ut2");
    EXPECT_EQ(Label("LabelMapName")->Caption(), "Pack Map");
    EXPECT_EQ(Label("LabelAutor")->Caption(), "Mira");
    EXPECT_EQ(Label("LabelGame")->Caption(), "DeathMatch");
    EXPECT_EQ(Label("LScr")->Caption(), " 1 of 1");
    EXPECT_TRUE(QFile::exists(QDir(data_).filePath("MapsDDS/DM-Packed.inf")));
    EXPECT_FALSE(QFile::exists(QDir(maps_).filePath("DM-Packed.ut2")));  // nothing unpacked

    ASSERT_TRUE(form().OpenPackage(QDir(maps_).filePath("DM-Map02.ut2")));
    EXPECT_EQ(Label("LabelDir")->Caption(), QDir::toNativeSeparators(maps_));
    EXPECT_EQ(Label("LabelFile(0)")->Caption(), "DM-Map02");
    EXPECT_EQ(Label("LabelMapName")->Caption(), "Map");

    // The pack dropped on the window opens as well.
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(pack)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form(), &drop);
    EXPECT_EQ(Label("LabelDir")->Caption(), QDir::toNativeSeparators(pack));
    EXPECT_EQ(Label("LabelMapName")->Caption(), "Pack Map");
}

// The folder list offers the packs of its folder after its sub-folders, and opening one makes it
// the place; other files are not offered.
TEST_F(OpenPackageTest, APackOfTheFolderListOpensAsThePlace) {
    WritePack(QDir(maps_).filePath("Packed.UMOD"));
    ASSERT_TRUE(QDir(maps_).mkpath("Extra"));
    QFile notes(QDir(maps_).filePath("notes.zip.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    StartForm({data_, start_, QString()});
    auto* dir1 = form().findChild<ui::DirListBox*>("Dir1");
    ASSERT_TRUE(dir1->SetPath(maps_));
    QStringList entries;
    for (int i = 0; i < dir1->count(); ++i) entries << dir1->item(i)->text().trimmed();
    ASSERT_GE(entries.size(), 3);
    EXPECT_EQ(entries.mid(entries.size() - 3), QStringList({"Maps", "Extra", "Packed.UMOD"}));

    dir1->setCurrentRow(dir1->count() - 1);
    dir1->setFocus();
    QTest::keyClick(dir1, Qt::Key_Return);
    EXPECT_EQ(dir1->Path(), QDir::toNativeSeparators(maps_));
    EXPECT_EQ(Label("LabelDir")->Caption(),
              QDir::toNativeSeparators(QDir(maps_).filePath("Packed.UMOD")));
    EXPECT_EQ(Label("LabelFile(0)")->Caption(), "DM-Packed");
    EXPECT_EQ(Label("LabelMapName")->Caption(), "Pack Map");

    // The pack's own folder, opened again in the list, takes the pack's place.
    dir1->setCurrentRow(dir1->count() - 3);
    QTest::keyClick(dir1, Qt::Key_Return);
    EXPECT_EQ(Label("LabelDir")->Caption(), QDir::toNativeSeparators(maps_));
    EXPECT_EQ(Label("LabelFile(0)")->Caption(), "DM-Map00");
}

// A package named in capitals on a case-sensitive file system: the row, its click and the
// package named at start-up open the file the list shows.
TEST_F(OpenPackageTest, APackageNamedInCapitalsOpens) {
    WritePackages(maps_, {"DM-Upper.UT2"});
    StartForm({data_, start_, QString()});
    ASSERT_TRUE(form().OpenPackage(QDir(maps_).filePath("DM-Upper.UT2")));
    EXPECT_EQ(Label("LabelFileUT2")->Caption(), "DM-Upper.ut2");
    EXPECT_EQ(Label("LabelMapName")->Caption(), "Map");
    EXPECT_EQ(Label("LabelAutor")->Caption(), "Author");
    EXPECT_TRUE(QFile::exists(QDir(data_).filePath("MapsDDS/DM-Upper.inf")));
}

// A data folder in which no file can be made: said once, naming the folder and the reason, and
// the maps still show, from a temporary cache.
TEST_F(FoldersTest, ADataFolderThatCannotBeWrittenIsSaidOnceAndMapsStillShow) {
    WritePackages(start_, {"DM-Sunset.ut2"});
    const QString blocker = QDir(root_.path()).filePath("blocker");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Row {
        const char* what;
        QString data;
        QString named;  // the folder the message names
    };
    const QString writable = QDir(root_.path()).filePath("writable");
    ASSERT_TRUE(QDir().mkpath(writable));
    QFile cacheInTheWay(QDir(writable).filePath("MapsDDS"));
    ASSERT_TRUE(cacheInTheWay.open(QIODevice::WriteOnly));
    cacheInTheWay.close();
    const Row rows[] = {
        {"data folder below a file", QDir(blocker).filePath("maplens"),
         QDir(blocker).filePath("maplens")},
        {"cache folder that is a file", writable, QDir(writable).filePath("MapsDDS")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<Message> messages;
        form_ = std::make_unique<ui::Form1>(ProgramFolders{row.data, start_, QString()});
        form_->SetMessageSink([&](const Message& message) { messages.push_back(message); });
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        QTest::qWait(20);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].text.contains(QDir::toNativeSeparators(row.named)));
        EXPECT_TRUE(messages[0].text.contains("Not a directory"));

        QTest::mouseClick(Label("LabelFile(0)"), Qt::LeftButton);
        EXPECT_EQ(Label("LabelFileUT2")->Caption(), "DM-Sunset.ut2");
        EXPECT_EQ(Label("LabelMapName")->Caption(), "Map");
        EXPECT_EQ(Label("LabelAutor")->Caption(), "Author");
        form_.reset();
        EXPECT_EQ(messages.size(), 1u);
    }
}

}  // namespace
}  // namespace maplens::testing
