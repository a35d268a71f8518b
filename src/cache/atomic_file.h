// Files written whole or not at all: the bytes go into a temporary file in the target's folder,
// which is then renamed over the target. Every write and the final flush are checked: a crash or
// a full disk leaves the old file (or none), never a truncated one. A target that is a symbolic
// link of the user's own stays one (the file it leads to is replaced), unless the write asks for
// links to be replaced; a read-only target is left as it is, and the write fails.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <span>

class QIODevice;

namespace maplens {

enum class Durability {
    // Flushed to disk before the rename, so that it survives a power loss: cache entries.
    Flushed,
    // Flushed later with many others in one wait (a batch of cache entries, CommitEntries): its
    // writing to the disk begins at once, so that the wait finds little left to write.
    Batched,
    // Renamed without waiting for the disk: short-lived files that are always written again
    // before they are read (the display bitmaps, raw dumps).
    Transient,
};

// What a write does with a symbolic link at the path it writes.
enum class Links {
    // A link that belongs to the user running the program is kept, and the file it leads to is
    // replaced (a settings file kept among the user's own files); anyone else's link is replaced
    // by the file, since it may lead to any file of the user's.
    FollowOwn,
    // Every link is replaced by the file, and so is a pipe or any other special file that is no
    // folder: a folder whose files are the program's own (the cache) is never written through a
    // link, nor held up by a pipe.
    Replace,
};

// Writes `bytes` as the whole content of `path`. False, with the target untouched and no
// temporary file left, when any byte could not be written or flushed.
bool WriteFileAtomically(const QString& path, std::span<const std::uint8_t> bytes,
                         Durability durability = Durability::Flushed,
                         Links links = Links::FollowOwn);

// Lets `write` fill the content of `path` (into memory first); nothing replaces the target
// unless `write` returns true and every byte reached the file.
bool WriteFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write,
                         Durability durability = Durability::Flushed,
                         Links links = Links::FollowOwn);

// Writes `bytes` as the whole content of `path`, a file that nothing reads under that name (the
// staged files of a cache entry, moved into place later): an earlier file of the name is deleted
// and the bytes go straight into a new one, without a temporary file. False, with no file left at
// `path`, when any byte could not be written or flushed.
bool WriteNewFile(const QString& path, std::span<const std::uint8_t> bytes, Durability durability);

// Writes `bytes` into the empty file `path` in place, keeping the file itself: for a file that
// the one who asked for it made beforehand and reads through its own open handle, where a new
// file renamed over the name would go unseen (a thumbnail service). Flushed before it returns;
// the file holds no bytes again when any byte could not be written or flushed. False, and
// nothing is written, when `path` is not an empty regular file.
bool FillEmptyFile(const QString& path, std::span<const std::uint8_t> bytes);

// A new file written as its bytes come, whole or not at all, that never takes the place of
// anything: the bytes go into a temporary file of our own beside `path` (made new, so never
// through a link), which is flushed and then given the name `path` only if nothing has that name
// by then. A file or link that appeared there meanwhile is left as it is. Until Finish succeeds
// no file of the name is made, and a writer dropped before it removes its temporary file.
class NewFileWriter {
  public:
    enum class Result { Written, Taken, Failed };

    explicit NewFileWriter(QString path, Durability durability = Durability::Flushed);
    ~NewFileWriter();
    NewFileWriter(const NewFileWriter&) = delete;
    NewFileWriter& operator=(const NewFileWriter&) = delete;

    // Appends `bytes`; the temporary file is made at the first call. False once any write failed
    // (no file could be made, a full disk): the writer then holds nothing any more.
    bool Write(std::span<const std::uint8_t> bytes);
    // Flushes what was written and gives it its name: Taken when something has the name already
    // (it stays untouched), Failed when a write or the flush failed. No temporary file is left
    // unless the result is Written.
    Result Finish();

  private:
    void Discard();

    QString path_;
    Durability durability_;
    QString temporary_;
    int file_ = -1;               // a platform::FileHandle
    bool closed_ = false;         // after a failure, or once written
    std::int64_t accepted_ = -1;  // the test seam's bytes still to take; -1: all
    bool flushFails_ = false;
};

// Test seam: how a file's write goes wrong, as on a disk that fills up.
struct WriteFault {
    std::int64_t bytesAccepted = -1;  // bytes that reach the file before writes fail; -1: all
    bool flushFails = false;          // the final flush reports an error
};

// While it lives, `fault` is asked for each file that WriteFileAtomically or FillEmptyFile
// writes (by its target path) or WriteNewFile or a NewFileWriter writes (by its path) and says
// how that write fails. Set before and kept while other threads write. Not nested; tests only.
class ScopedWriteFault {
  public:
    explicit ScopedWriteFault(std::function<WriteFault(const QString& path)> fault);
    ~ScopedWriteFault();
    ScopedWriteFault(const ScopedWriteFault&) = delete;
    ScopedWriteFault& operator=(const ScopedWriteFault&) = delete;
};

}  // namespace maplens
