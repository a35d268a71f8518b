// Only one instance of the program runs per user and folder (the folder that holds its cache and
// settings). The first start holds a lock keyed by that folder, among the user's own locks, for
// as long as its process lives; the system drops it when the process ends, however it ends, so a
// crash leaves nothing behind.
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
    // it. A lock that cannot be made at all (no runtime or temporary folder) lets the start go on.
    bool Acquire(const QString& folder);

    // The name of the lock of `programFolder`: the same for every spelling of the folder.
    static QString LockName(const QString& programFolder);

  private:
#ifdef _WIN32
    void* mutex_ = nullptr;
#else
    int fd_ = -1;
#endif
};

}  // namespace maplens::platform
