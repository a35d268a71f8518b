// The cache folder MapsDDS beside the program: a flat folder whose file names are looked up,
// listed, matched, written and deleted without regard to letter case, as on the file systems
// the cache was made for. MAP_0.DDS and MAP_0.dds are one entry on every system. Its files are
// the program's own: a symbolic link in it is never looked up, listed, read or written through;
// a write replaces it by the file.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <span>

#include "cache/atomic_file.h"

class QIODevice;

namespace maplens {

inline constexpr char kCacheFolderName[] = "MapsDDS";

// True when `name` matches `pattern` ignoring case: '*' stands for any run of characters, '?'
// for exactly one, a backslash makes the character after it stand for itself (the pattern \*
// matches a '*' only), every other character stands for itself.
bool MatchesPattern(QStringView pattern, QStringView name);

// Ascending order of names without regard to case (ties broken by case, so the order is total).
bool LessIgnoringCase(const QString& a, const QString& b);

class CacheFolder {
  public:
    CacheFolder() = default;
    explicit CacheFolder(QString path) : path_(std::move(path)) {}

    // The cache folder in the program's own folder (needs a running application object).
    static QString DefaultPath();

    const QString& path() const { return path_; }
    bool Create() const;

    // The path of the file in the folder whose name equals `name` ignoring case; empty when
    // there is none.
    QString FindExisting(const QString& name) const;
    // The same for a caller that knows the file, if there is one, is spelled as `name` or with
    // its extension in the other case: the folder is not listed.
    QString FindAsSpelled(const QString& name) const;
    // The cache path of `name`: the existing file of that name in any case, else the folder and
    // `name` joined.
    QString CachePath(const QString& name) const;
    // Every file in the folder whose name equals `name` ignoring case.
    QStringList Variants(const QString& name) const;
    // Deletes every case variant of `name`; true when one at least was deleted.
    bool Remove(const QString& name) const;
    // Names (no folder) of the files matching `pattern`, in ascending order ignoring case.
    QStringList List(const QString& pattern) const;

    // Writes the file `name` whole or not at all. An existing file of that name in another case
    // is the one replaced; any further case variants are deleted, so one file remains.
    bool WriteWhole(const QString& name, std::span<const std::uint8_t> bytes,
                    Durability durability = Durability::Flushed) const;
    bool WriteWhole(const QString& name, const std::function<bool(QIODevice&)>& write,
                    Durability durability = Durability::Flushed) const;

    // After `path` (a file in this folder) was written: deletes the other case variants of its
    // name.
    void RemoveOtherVariants(const QString& path) const;

    // Where a write of `name` goes, from one look at the folder: the existing file of that name
    // in any case (the one spelled as given when there are several), else the folder and `name`
    // joined. `others` receives the other case variants, which the write replaces.
    QString WriteTarget(const QString& name, QStringList* others) const;

  private:
    QStringList FileNames() const;

    QString path_;
};

// While it lives, the cache folders of `path` on the calling thread answer every question that
// needs the folder's names from one listing, made at the first such question: a step that only
// reads the folder, such as showing an entry already in the cache, lists it once however many
// names it looks up. Files written or deleted meanwhile are not in that listing: a step that
// writes what a later look-up must see ends the shared listing first (Forget).
class SharedFolderListing {
  public:
    explicit SharedFolderListing(QString path);
    ~SharedFolderListing();
    SharedFolderListing(const SharedFolderListing&) = delete;
    SharedFolderListing& operator=(const SharedFolderListing&) = delete;

    // From here on every question lists the folder again.
    void Forget();

    // The names of the folder `path` from the listing shared on this thread; false when none
    // is shared for that folder.
    static bool Names(const QString& path, QStringList* names);

  private:
    QString path_;
    QStringList names_;
    bool listed_ = false;
    bool active_ = true;
    SharedFolderListing* outer_;
};

}  // namespace maplens
