// The window's places beside a folder: the game's downloads and a pack opened as the place, the
// package named when the program starts or dropped on the window, and PLAY and the rows' menu on
// a map of those places, which is installed into the game first.
#include <QDragEnterEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include "ui/folder_lists.h"
#include "ui/form1.h"
#include "ui/label_control.h"
#include "ui/message_boxes.h"

namespace maplens::ui {
namespace {

constexpr char kInstallAction[] = "Install into the game";

// The one local file dropped, else empty.
QString DroppedFile(const QMimeData* data) {
    if (data == nullptr || data->urls().size() != 1) return QString();
    const QUrl url = data->urls().front();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

// A package named when the program starts, or dropped on the window: its folder is chosen as in
// the folder panel, then its row is clicked. A pack becomes the place itself, its first map
// selected.
bool Form1::OpenPackage(const QString& path) {
    const QFileInfo package(path);
    if (!package.isFile()) return false;
    const QString folder = package.absolutePath();
    const bool leavesPack = pack_.IsOpen();
    const QString shownBefore = Dir1->Path();
    pack_.Close();
    Drive1->SelectDriveOf(folder);
    const bool shown = Dir1->SetPath(folder);
    // The folder the pack was in, chosen again, changes nothing the panel sees: its list comes
    // back all the same.
    if (leavesPack && Dir1->Path() == shownBefore) list_->Dir1Change(Dir1->Path());
    if (PackPlace::IsPack(path)) return OpenPack(package.absoluteFilePath());
    if (!shown) return false;
    return selection_->SelectPackage(package.fileName());
}

bool Form1::OpenPack(const QString& path) {
    QString error;
    if (!pack_.Open(path, &error)) {
        ShowMessage({QString::fromLatin1(kProductName), error, MessageIcon::Information});
        return false;
    }
    list_->Dir1Change(QDir::toNativeSeparators(pack_.Path()));
    const QStringList names = pack_.Names();
    return !names.isEmpty() && selection_->SelectPackage(names.front());
}

// The folder a pack was opened from, opened again in the folder list, takes the pack's place.
void Form1::LeavePack() {
    if (!pack_.IsOpen()) return;
    pack_.Close();
    list_->Dir1Change(Dir1->Path());
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event) {
    const QString file = DroppedFile(event->mimeData());
    if (file.isEmpty()) return;
    event->acceptProposedAction();
    OpenPackage(file);
}

bool Form1::InDownloads() const {
    return !pack_.IsOpen() && downloads_.Shows(Dir1->Path());
}

QString Form1::PackageFile(const QString& fileName) const {
    if (pack_.IsOpen()) return pack_.FileOf(fileName);
    if (InDownloads()) {
        if (const QString file = downloads_.FileOf(fileName); !file.isEmpty()) return file;
    }
    return MapDisplay::PackageFile(fileName);
}

bool Form1::ScanMapPackage(const QString& packagePath, const QString& mapName, PackageScan& scan) {
    if (pack_.IsOpen() && packagePath == pack_.Path()) return pack_.Scan(mapName, scan);
    return MapDisplay::ScanMapPackage(packagePath, mapName, scan);
}

void Form1::PlayClicked() {
    const QString name = SelectedPackage();
    if ((InDownloads() || pack_.IsOpen()) && !name.isEmpty()) {
        // The game plays maps from its own folders: the map goes there first, and the panel
        // shows it there, selected, as PLAY expects.
        const QString installed = InstallIntoGame(name);
        if (installed.isEmpty() || !OpenPackage(installed)) return;
    }
    GameLauncher(*this, [this] { return gameChoice_.ChosenFolder(); }).Play();
}

QString Form1::InstallIntoGame(const QString& name) {
    if (pack_.IsOpen()) {
        BoxAsker asker(this, BoxAsker::Buttons::OkCancel);
        return pack_.Install(name, asker);
    }
    BoxAsker asker(this, BoxAsker::Buttons::YesNo);
    return downloads_.Install(name, asker);
}

void Form1::RowMenu(int row, const QPoint& at) {
    if (!InDownloads() && !pack_.IsOpen()) return;
    const int position = FirstShownPosition() + row;
    if (FirstShownPosition() < 0 || position >= PackageCount()) return;
    const QString name = PackageName(position);
    QMenu menu(this);
    QAction* install = menu.addAction(QString::fromLatin1(kInstallAction));
    if (menu.exec(LabelFile[row]->mapToGlobal(at)) == install) InstallIntoGame(name);
}

}  // namespace maplens::ui
