// Only one instance of the program runs per user and folder (the folder that holds its cache and
// settings). The first start holds a lock keyed by that folder, among the user's own locks, for
// as long as its process lives; the system drops it when the process ends, however it ends, so a
// crash leaves no lock held. Where the lock is a file, it lies where only the user can write (the
// user's runtime folder, else the data folder itself), so that no other user can make or hold it,
// and it is removed when the holder lets it go.
#pragma once

#include <QString>

namespace maplens::platform {

class SingleInstanceLock {
  public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // Takes the user's lock of `folder`. False when another running process of the user holds
    // it. A lock that cannot be made at all (no folder the user alone can write) lets the start
    // go on.
    bool Acquire(const QString& folder);

    // The lock file; empty where the lock is no file or none is held.
    QString Path() const;

    // The name of the lock of `programFolder`: the same for every spelling of the folder.
    static QString LockName(const QString& programFolder);

  private:
#ifdef _WIN32
    void* mutex_ = nullptr;
#else
    int fd_ = -1;
    QString path_;
#endif
};

}  // namespace maplens::platform
