// Advisory locks of the entries of a folder that several processes (and threads) fill at once:
// one byte of a shared lock file per entry, locked for writing by the one who fills the entry.
// The lock belongs to the lock object, not to its process or thread: two objects exclude each
// other also within one process. The system drops a lock when its holder ends, however it ends.
//
// A lock waits a bounded time, then gives up, and the object says which of three cases holds:
//  - Held(): the entry is the caller's until the object goes.
//  - Refused(): another holds the lock beyond the wait (a fill that never ends, another user's
//    program), or the lock file is not a regular file of the user's own. The caller leaves what
//    the lock guards alone, and may tell the user Problem().
//  - neither: no lock can be made at all (a folder the user may not write, on a read-only disk).
//    No fill of the user's can lock there either, and the caller goes on alone, as it would
//    without locks; its writes into such a folder fail on their own.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>

namespace maplens::platform {

// How long a lock waits for its holder: a fill of one entry, even of a large package on a slow
// disk, ends well within it, while a window that waits longer no longer answers its user.
inline constexpr std::chrono::milliseconds kEntryLockWait{5000};

class EntryLock {
  public:
    // Waits at most `wait` until the lock of `key` (the entry's name, compared ignoring case) in
    // the lock file `lockFile` is this object's. The lock file is made when missing, never opened
    // through a link, and used only when it is a regular file of the user's own (on Windows, any
    // file the user may open: its owner is not looked at, so a file that was there before the
    // lock is never removed; one the lock made goes with its last holder).
    EntryLock(const QString& lockFile, const QString& key,
              std::chrono::milliseconds wait = kEntryLockWait);
    ~EntryLock();
    EntryLock(const EntryLock&) = delete;
    EntryLock& operator=(const EntryLock&) = delete;

    bool Held() const { return held_; }
    // Not held, and what it guards is not to be touched: Problem() says why.
    bool Refused() const { return !problem_.isEmpty(); }
    // Why the lock was refused, for the user: "another program holds the lock of MAP in FILE",
    // "the lock file FILE is not a file of the user's own". Empty when held or when no lock can
    // be made.
    QString Problem() const { return problem_; }

    // The byte of the lock file that stands for `key`.
    static std::int64_t KeyOffset(const QString& key);

  private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
    QString path_;
#endif
    std::int64_t offset_ = 0;
    bool held_ = false;
    QString problem_;
};

}  // namespace maplens::platform
