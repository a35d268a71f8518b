/*
 * Keeps a sorted snapshot of CacheFolder's matches, against which indexes are checked.
 */
#include "cache/cache_list.h"

#include "cache/cache_folder.h"

namespace maplens {

void CacheList::Refresh() {
    names_ = folder_.isEmpty() ? QStringList() : CacheFolder(folder_).List(pattern_);
    // The position is kept by number, so after files change it may name another file.
    if (current_ >= Count()) current_ = -1;
}

QString CacheList::Name(int index) const {
    return index >= 0 && index < Count() ? names_[index] : QString();
}

bool CacheList::SetCurrentIndex(int index) {
    if (index < -1 || index >= Count()) return false;
    current_ = index;
    return true;
}

}  // namespace maplens
