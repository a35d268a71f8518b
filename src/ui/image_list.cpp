/*
 * Stores pictures and their key texts in one map by position, so adding, looking up and counting
 * see the same entries.
 */
#include "ui/image_list.h"

namespace maplens::ui {

bool ImageList::Add(int position, const QString& key, const QPixmap& picture) {
    // Position 0 or a taken position changes nothing.
    if (position < 1 || Holds(position)) return false;
    entries_.insert(position, {key, picture});
    return true;
}

QPixmap ImageList::Picture(int position) const {
    const auto entry = entries_.constFind(position);
    return entry == entries_.cend() ? QPixmap() : entry->picture;
}

QString ImageList::Key(int position) const {
    const auto entry = entries_.constFind(position);
    return entry == entries_.cend() ? QString() : entry->key;
}

}  // namespace maplens::ui
