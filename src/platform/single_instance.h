// Only one instance of the program runs per program folder. The first start holds a lock keyed
// by the program's folder for as long as its process lives; the system drops it when the process
// ends, however it ends, so a crash leaves nothing behind.
#pragma once

#include <QString>

namespace maplens::platform {

class SingleInstanceLock {
  public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // Takes the lock of `programFolder`. False when another running process holds it. A lock
    // that cannot be made at all (no runtime or temporary folder) lets the start go on.
    bool Acquire(const QString& programFolder);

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
