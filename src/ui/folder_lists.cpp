/*
 * Fills the folder panel's lists and ties what each shows to the data behind it. A drive entry
 * finds its root by its index, while a folder or pack entry carries its full path as item data.
 * Opening a folder runs through SetPath, which checks it, rebuilds the list and then raises
 * `changed`; a pack is only announced by a signal. The file list reads the disk in Refresh alone,
 * so its path and pattern must be set before.
 */
#include "ui/folder_lists.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "ui/pack_place.h"

namespace maplens::ui {
namespace {

// Case-blind order, with the exact spelling as the tie-break so that the order is stable.
bool NameLess(const QString& a, const QString& b) {
    // "dm-a" and "DM-A" compare as 0 here; the exact compare then puts "DM-A" first, as capitals
    // have lower codes.
    const int blind = QString::compare(a, b, Qt::CaseInsensitive);
    return blind != 0 ? blind < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
}

}  // namespace

// Drive list

DriveListBox::DriveListBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, [this] { emit changed(); });
}

void DriveListBox::SetDrives(const QList<platform::Drive>& drives) {
    // Clearing and the first addItem both move the current index, which would raise `changed`
    // halfway through the refill.
    const QSignalBlocker blocker(this);
    drives_ = drives;
    clear();
    for (const platform::Drive& drive : drives) addItem(drive.display);
}

QString DriveListBox::Drive() const {
    const int index = currentIndex();
    // An empty list has index -1 and gives an empty root.
    return index >= 0 && index < drives_.size() ? drives_[index].root : QString();
}

bool DriveListBox::SelectDriveOf(const QString& path) {
    const QString root = platform::DriveRootOf(path, drives_);
    for (int i = 0; i < drives_.size(); ++i) {
        if (drives_[i].root == root) {
            setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

void DriveListBox::SetListColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::Button, color);
    colours.setColor(QPalette::Base, color);
    colours.setColor(QPalette::Window, color);
    setPalette(colours);
}

QColor DriveListBox::ListColor() const {
    return palette().color(QPalette::Button);
}

void DriveListBox::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    emit gotFocus();
}

void DriveListBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    emit lostFocus();
}

// Folder list

namespace {
// Marks an entry of the folder list that is a pack, not a folder.
constexpr int kPackRole = Qt::UserRole + 1;
}  // namespace

DirListBox::DirListBox(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (item == nullptr) return;
        // Copied out first: SetPath rebuilds the list, which deletes `item`.
        const QString path = item->data(Qt::UserRole).toString();
        if (item->data(kPackRole).toBool()) {
            emit packOpened(QDir::toNativeSeparators(path));
        } else if (QDir::cleanPath(path) == path_) {
            // SetPath returns without a signal for the folder already current, so this case needs
            // its own.
            emit currentOpened();
        } else {
            SetPath(path);
        }
    });
}

QString DirListBox::Path() const {
    return QDir::toNativeSeparators(path_);
}

bool DirListBox::SetPath(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(QDir::fromNativeSeparators(path));
    if (!info.isDir() || !QDir(info.absoluteFilePath()).isReadable()) return false;
    const QString folder = QDir::cleanPath(info.absoluteFilePath());
    // No rebuild here: a caller that wants the same folder read again calls Refresh.
    if (folder == path_) return true;
    path_ = folder;
    // Refresh reads `path_`, and handlers of `changed` find the list already rebuilt.
    Refresh();
    emit changed();
    return true;
}

void DirListBox::Refresh() {
    clear();
    if (path_.isEmpty()) return;

    // The ancestors from the root down, then the current folder.
    QStringList chain;
    // Climbing from C:/Games/Maps and prepending gives C:/, C:/Games, C:/Games/Maps; a failed cdUp
    // also ends the climb.
    for (QDir dir(path_);;) {
        chain.prepend(dir.absolutePath());
        if (dir.isRoot() || !dir.cdUp()) break;
    }
    int depth = 0;
    for (const QString& folder : chain) {
        // The file name of a root is empty, so a root shows its whole path.
        const QString name =
            QDir(folder).isRoot() ? QDir::toNativeSeparators(folder) : QFileInfo(folder).fileName();
        // Two spaces a level: the three folders above get 0, 2 and 4, and the entries below them
        // 6.
        auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + name, this);
        item->setData(Qt::UserRole, folder);
        ++depth;
    }
    // The current folder is the last row only until the sub-folders are added.
    setCurrentRow(count() - 1);

    // The sub-folders, then the packs, each by name: a pack opens as a place of its own.
    QStringList subfolders, packs;
    for (const QFileInfo& entry :
         QDir(path_).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Readable,
                                   QDir::NoSort)) {
        if (entry.isDir()) {
            subfolders.append(entry.fileName());
        } else if (PackPlace::IsPack(entry.fileName())) {
            packs.append(entry.fileName());
        }
    }
    std::sort(subfolders.begin(), subfolders.end(), NameLess);
    std::sort(packs.begin(), packs.end(), NameLess);
    for (const QStringList* names : {&subfolders, &packs}) {
        for (const QString& name : *names) {
            auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + name, this);
            item->setData(Qt::UserRole, QDir(path_).filePath(name));
            // Ancestor entries never get this role; their missing value reads as false, hence as a
            // folder.
            item->setData(kPackRole, names == &packs);
        }
    }
}

// File list

FileListBox::FileListBox(QWidget* parent) : QWidget(parent) {}

void FileListBox::Refresh() {
    names_.clear();
    // After SetNames the path is empty, so a Refresh then empties the list.
    if (!path_.isEmpty() && !pattern_.isEmpty()) {
        QDir dir(path_);
        // Name filters match without regard to case unless told otherwise.
        names_ = dir.entryList({pattern_}, QDir::Files, QDir::NoSort);
        std::sort(names_.begin(), names_.end(), NameLess);
    }
    // The index is kept by position: 5 survives in a list of six names and becomes -1 in one of
    // five.
    if (listIndex_ >= names_.size()) listIndex_ = -1;
}

void FileListBox::SetNames(const QStringList& names) {
    path_.clear();
    names_ = names;
    if (listIndex_ >= names_.size()) listIndex_ = -1;
}

}  // namespace maplens::ui
