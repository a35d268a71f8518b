// The image list of the window: pictures at positions 1, 2, ... each with a key text. Entries are
// added at count + 1 only, so positions fill in order without gaps.
#pragma once

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>

namespace maplens::ui {

class ImageList : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    void Clear() { entries_.clear(); }
    int Count() const { return static_cast<int>(entries_.size()); }
    // Adds `picture` at `position`; only count + 1 is accepted. False for any other position.
    bool Add(int position, const QString& key, const QPixmap& picture);
    // The picture at `position` (1-based); a null picture outside 1 ... count.
    QPixmap Picture(int position) const;
    // The key text at `position`; empty outside 1 ... count.
    QString Key(int position) const;

  private:
    struct Entry {
        QString key;
        QPixmap picture;
    };
    QList<Entry> entries_;
};

}  // namespace maplens::ui
