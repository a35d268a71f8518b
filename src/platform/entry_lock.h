// Advisory locks of the entries of a folder that several processes (and threads) fill at once:
// one byte of a shared lock file per entry, locked for writing by the one who fills the entry.
// The lock belongs to the lock object, not to its process or thread: two objects exclude each
// other also within one process. The system drops a lock when its holder ends, however it ends.
#pragma once

#include <QString>
#include <cstdint>

namespace maplens::platform {

class EntryLock {
  public:
    // Waits until the lock of `key` (the entry's name, compared as given) in the lock file
    // `lockFile` is this object's. The lock file is made when missing; when it cannot be opened
    // (a folder the user may not write, another user's file), no lock is held and the caller
    // goes on alone.
    EntryLock(const QString& lockFile, const QString& key);
    ~EntryLock();
    EntryLock(const EntryLock&) = delete;
    EntryLock& operator=(const EntryLock&) = delete;

    bool Held() const { return held_; }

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
};

}  // namespace maplens::platform
