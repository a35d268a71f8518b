// The image list of the window: pictures at positions 1, 2, ... each with a key text. Position n
// holds the picture of the map's n-th screenshot; a screenshot that could not be converted leaves
// its position empty while later positions are filled.
#pragma once

#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QString>

namespace maplens::ui {

class ImageList : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    void Clear() { entries_.clear(); }
    // The number of pictures held.
    int Count() const { return static_cast<int>(entries_.size()); }
    // Adds `picture` at `position` (1 or more) when that position holds none; false otherwise.
    bool Add(int position, const QString& key, const QPixmap& picture);
    // True when `position` holds a picture.
    bool Holds(int position) const { return entries_.contains(position); }
    // The picture at `position`; a null picture where there is none.
    QPixmap Picture(int position) const;
    // The key text at `position`; empty where there is no picture.
    QString Key(int position) const;

  private:
    struct Entry {
        QString key;
        QPixmap picture;
    };
    QMap<int, Entry> entries_;
};

}  // namespace maplens::ui
