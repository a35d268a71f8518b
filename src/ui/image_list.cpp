#include "ui/image_list.h"

namespace maplens::ui {

bool ImageList::Add(int position, const QString& key, const QPixmap& picture) {
    if (position != Count() + 1) return false;
    entries_.append({key, picture});
    return true;
}

QPixmap ImageList::Picture(int position) const {
    if (position < 1 || position > Count()) return QPixmap();
    return entries_[position - 1].picture;
}

QString ImageList::Key(int position) const {
    if (position < 1 || position > Count()) return QString();
    return entries_[position - 1].key;
}

}  // namespace maplens::ui
