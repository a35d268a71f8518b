// A map's cache entry, written whole or not at all. Its files are first written under staged
// names, the final name followed by ".part", which neither a map's screenshot set nor its summary
// file's name nor the cache's "*.dds" and "*.inf" listings match. Once every file is written they
// are moved into place: the screenshots first, the summary file last. The staged summary file
// thus stands in the folder from before the first move until the last one: while it is there the
// entry is unfinished (a fill was cut short by a kill or a power loss), and the next look-up fills
// it again instead of taking what the cut-short fill left for the entry.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "cache/atomic_file.h"
#include "cache/cache_folder.h"

namespace maplens::platform {
class EntryLock;
}

namespace maplens {

inline constexpr char kStagedSuffix[] = ".part";

// The staged name of the entry file `name`: MAP.inf.part, MAP_N.dds.part.
QString StagedFileName(const QString& name);

// What a file of the cache folder is to the entry of `mapName`; names compare ignoring case. The
// kinds of two different maps never overlap, whatever characters their names hold.
enum class EntryFileKind {
    None,        // not a file of this entry
    Summary,     // MAP.inf
    Screenshot,  // MAP_N.dds, N any number
    Staged,      // MAP.inf.part, MAP_N.dds.part: a fill's files before their move into place
    Leftover,    // short-lived files of a fill or of the display that a kill can leave: raw dumps
                 // MAP_N.upt, bitmaps MAP_N.bmp, and the whole-or-nothing writer's temporary
                 // files (the name of a summary, screenshot, dump or bitmap, a dot and six
                 // letters or digits)
};
EntryFileKind ClassifyEntryFile(const QString& mapName, const QString& fileName);

// True while the staged summary file of the map's entry is in the folder: a fill of the entry was
// cut short, and the files in place are not all of it.
bool EntryUnfinished(const CacheFolder& folder, const QString& mapName);

// True when the package at `packagePath` was modified after the entry's summary file at
// `summaryPath` was written: the entry was filled from an older package (one still being
// downloaded, or replaced since by a newer version) and is to be filled again. False when either
// file is missing.
bool EntryOlderThanPackage(const QString& summaryPath, const QString& packagePath);

// True when a fill placed the entry of `mapName` whole from the package at `packagePath` as it
// is now: its summary file (which every fill places last) is there, its staged summary file is
// not, and the package is not newer than the summary file. A few looks at the folder, and a
// listing when the summary is not there as `mapName` spells it, unless `asSpelled`: the caller
// knows that no summary of another spelling can be there.
bool EntryInPlace(const CacheFolder& folder, const QString& mapName, const QString& packagePath,
                  bool asSpelled = false);

// The lock of one entry among all processes that fill the folder (the window, the command-line
// tool): taken before the fill removes the entry's earlier files, let go once the new ones are
// in place or discarded. Whoever waited for it looks again (EntryInPlace) and takes the entry
// placed meanwhile. Never held while a message waits for the user.
//
// The wait is bounded (platform::kEntryLockWait). A fill whose lock is refused (another holds it
// beyond the wait, or the lock file is not the user's own) leaves the entry's files as they are:
// the window shows the screenshots in place, else its no-picture text, and the command-line tool
// reports the map as an error. Where no lock can be made at all (a folder the user may not
// write), neither held nor refused, the fill goes on alone.
class EntryFillLock {
  public:
    EntryFillLock(const CacheFolder& folder, const QString& mapName);
    ~EntryFillLock();
    EntryFillLock(const EntryFillLock&) = delete;
    EntryFillLock& operator=(const EntryFillLock&) = delete;

    bool Held() const;
    // The entry's files are not to be touched; Problem() says why, naming the map and the file.
    bool Refused() const;
    QString Problem() const;

    // The lock file: beside the cache folder, named like it followed by ".lock", since a file in
    // the folder would be one of the cache's files; there every process of the user finds it.
    // The window's temporary stand-in cache is a folder inside a private folder of the user's
    // (CacheLocation), and so is its lock. Beside a cache folder whose parent others may write
    // (the tool's --dir /tmp/shared/MapsDDS), another user can make the lock file first: it is
    // then not the user's own and refused, and no fill of the user's touches an entry of that
    // cache until the file is gone.
    static QString LockFile(const CacheFolder& folder);

  private:
    std::unique_ptr<platform::EntryLock> lock_;
};

// Writes the entry's staged summary file, empty, before its files are deleted to be written anew
// (a rebuild): until the new entry is in place, what a kill leaves of the old one reads as
// unfinished. False when it could not be written.
bool MarkEntryUnfinished(const CacheFolder& folder, const QString& mapName);

// The files of one entry as a fill writes them: staged one by one, then moved into place
// together, or all removed.
class CacheEntryWriter {
  public:
    // `durability` of the staged files: Flushed writes each to the disk as it is staged (a
    // selection in the window); Batched (or Transient) leaves that to one flush for a whole batch
    // of entries before their moves (CommitEntries), Batched beginning each file's writing to the
    // disk as it is staged.
    CacheEntryWriter(CacheFolder folder, QString mapName, Durability durability);

    const CacheFolder& Folder() const { return folder_; }
    const QString& MapName() const { return mapName_; }
    Durability StagedDurability() const { return durability_; }

    // Removes what the folder holds of the entry before it is filled: its summary file, its
    // screenshot set, and whatever an earlier fill left (staged files, leftovers), the staged
    // summary file last. Screenshots numbered 10 and above stay, as a rebuild leaves them; the
    // fill writes them anew. `folderNames`: the names of the folder's files, when the caller has
    // listed them; otherwise the folder is listed here.
    void RemoveEarlierFill() const;
    void RemoveEarlierFill(const QStringList& folderNames) const;
    // Removes only the leftovers and staged files among `folderNames`: for an entry that is whole.
    void RemoveLeftovers(const QStringList& folderNames) const;
    // Removes the symbolic links among `linkNames` (names in the folder) that stand where a file
    // of the entry would, dangling ones included: leftovers, since no file of the cache is read
    // or written through a link. RemoveEarlierFill() does this for the links it finds.
    void RemoveLinks(const QStringList& linkNames) const;

    // Where the entry file `name` is staged.
    QString StagedPath(const QString& name) const;
    // Writes `bytes` as the content the entry's file `name` is to have (a screenshot MAP_N.dds
    // in the case it is to have, or the summary file), replacing what was staged for it before.
    // False when it could not be written whole; nothing is staged for `name` then.
    bool Stage(const QString& name, std::span<const std::uint8_t> bytes) {
        return Stage(name, bytes, durability_);
    }
    // The same with a durability of its own: Transient for content that a later Stage replaces.
    bool Stage(const QString& name, std::span<const std::uint8_t> bytes, Durability durability);

    // The entry's file names staged so far, in the order they were first staged, and their paths.
    const QStringList& StagedNames() const { return staged_; }
    QStringList StagedPaths() const;

    // Moves the staged files into place: flushes what is not on the disk yet, moves the
    // screenshots, flushes the folder's names, moves the summary file. False, with the entry
    // removed (Discard), when any step failed or no summary file was staged; `failed` then names
    // the files concerned.
    bool Commit(QStringList* failed);
    // Removes the files this writer moved into place and those it staged, the staged summary
    // file last: afterwards the folder holds nothing of the fill.
    void Discard();

  private:
    friend std::vector<QStringList> CommitEntries(const std::vector<CacheEntryWriter*>& entries);

    // The moves into place; false at the first that fails (named in `failed`).
    bool PlaceScreenshots(QStringList* failed);
    bool PlaceSummary(QStringList* failed);
    bool Place(const QString& name, QStringList* failed);
    QString SummaryName() const;

    CacheFolder folder_;
    QString mapName_;
    Durability durability_;
    QStringList staged_;  // final names, in the order first staged
    QStringList placed_;  // final names moved into place
};

// Moves a batch of staged entries, all in one folder, into place with two waits for the disk in
// all: one flush of every staged file (SyncFiles), the screenshots' moves, one flush of the
// folder's names, the summary files' moves. For each entry, the names of its files that could not
// be flushed or moved, empty when the entry is now in place; an entry that failed is discarded.
std::vector<QStringList> CommitEntries(const std::vector<CacheEntryWriter*>& entries);

// Test seam: the waits for the disk of a commit (CommitEntries).
enum class CommitFlush {
    StagedFiles,  // the data of staged files that were written without a flush
    FolderNames,  // the names made and moved in the cache folder
};

// While it lives, `fault` is told of each flush a commit makes, before it is made, with the paths
// of the files it flushes (none for the folder's names), and says whether that flush fails, as on
// a disk that reports an error. Set before and kept while other threads commit. Not nested; tests
// only.
class ScopedFlushFault {
  public:
    explicit ScopedFlushFault(
        std::function<bool(CommitFlush flush, const QStringList& paths)> fault);
    ~ScopedFlushFault();
    ScopedFlushFault(const ScopedFlushFault&) = delete;
    ScopedFlushFault& operator=(const ScopedFlushFault&) = delete;
};

}  // namespace maplens
