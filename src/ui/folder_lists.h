// The lists of the folder panel and the hidden file lists: a drive list, a folder list that
// shows the current folder's ancestors and sub-folders, and a file list filtered by a pattern.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QStringList>
#include <QWidget>

#include "platform/drives.h"

namespace maplens::ui {

// The drive list. `changed` is raised whenever the current drive changes, by the user or by code.
class DriveListBox : public QComboBox {
    Q_OBJECT

  public:
    explicit DriveListBox(QWidget* parent = nullptr);

    // Replaces the entries without raising `changed`; the first entry becomes current.
    void SetDrives(const QList<platform::Drive>& drives);
    const QList<platform::Drive>& Drives() const { return drives_; }

    // The root folder of the current entry.
    QString Drive() const;
    // Makes the drive that holds `path` current (raising `changed` when it differs). False when
    // no drive of the list holds it.
    bool SelectDriveOf(const QString& path);

    // The colour of the list's face.
    void SetListColor(const QColor& color);
    QColor ListColor() const;

  signals:
    void changed();
    void gotFocus();
    void lostFocus();

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    QList<platform::Drive> drives_;
};

// The folder list: the current folder's ancestors from the drive's root down, the current folder,
// then its sub-folders by name, then the packs it holds (zip, 7z, rar, the engine's installers,
// compressed packages) by name. Opening a folder's entry (double click or Enter) makes it
// current, and raises `currentOpened` when it is current already; opening a pack's raises
// `packOpened` with its path. `changed` is raised whenever the current folder changes, by the
// user or by code.
class DirListBox : public QListWidget {
    Q_OBJECT

  public:
    explicit DirListBox(QWidget* parent = nullptr);

    // The current folder, with the system's separators; empty before the first folder is set.
    QString Path() const;
    // Makes `path` the current folder. False, and nothing changes, when it is not a folder that
    // can be read.
    bool SetPath(const QString& path);
    // Reads the current folder's sub-folders again.
    void Refresh();

  signals:
    void changed();
    void packOpened(const QString& path);
    void currentOpened();

  private:
    QString path_;  // with '/' separators
};

// A hidden file list: the names (without folder) of the files of one folder that match a
// wildcard pattern, letters without regard to case, in a stable order by name. Setting the path
// or the pattern reads nothing; Refresh reads the folder.
class FileListBox : public QWidget {
    Q_OBJECT

  public:
    explicit FileListBox(QWidget* parent = nullptr);

    QString Path() const { return path_; }
    void SetPath(const QString& path) { path_ = path; }
    QString Pattern() const { return pattern_; }
    void SetPattern(const QString& pattern) { pattern_ = pattern; }
    // Reads the folder again. The current index is kept while it still names an entry, else -1.
    void Refresh();
    // Holds `names`, in their order, instead of a folder's files (a place whose maps go by other
    // names than their files'); the path is cleared. The current index as for Refresh.
    void SetNames(const QStringList& names);

    int ListCount() const { return static_cast<int>(names_.size()); }
    QString List(int index) const { return names_.value(index); }
    // 0-based; -1 for none.
    int ListIndex() const { return listIndex_; }
    void SetListIndex(int index) { listIndex_ = index; }

  private:
    QString path_;
    QString pattern_;
    QStringList names_;
    int listIndex_ = -1;
};

}  // namespace maplens::ui
