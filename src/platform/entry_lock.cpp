#include "platform/entry_lock.h"

#include <QCryptographicHash>
#include <QFile>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace maplens::platform {

std::int64_t EntryLock::KeyOffset(const QString& key) {
    // 62 bits of a hash of the name: two entries share a byte only by a collision of the hash.
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    std::uint64_t value = 0;
    std::memcpy(&value, hash.constData(), sizeof value);
    return static_cast<std::int64_t>(value >> 2);
}

namespace {

// Each attempt that meets a lock file removed by its last holder meanwhile takes another.
constexpr int kLockAttempts = 100;

}  // namespace

#ifdef _WIN32

namespace {

OVERLAPPED Place(std::int64_t offset) {
    OVERLAPPED place = {};
    place.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    place.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return place;
}

}  // namespace

EntryLock::EntryLock(const QString& lockFile, const QString& key) : offset_(KeyOffset(key)) {
    // The file goes when its last holder closes it; an open that meets it going tries again.
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        const HANDLE file = ::CreateFileW(
            reinterpret_cast<const wchar_t*>(lockFile.utf16()), GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (::GetLastError() != ERROR_ACCESS_DENIED) return;
            ::Sleep(10);
            continue;
        }
        OVERLAPPED place = Place(offset_);
        if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &place)) {
            ::CloseHandle(file);
            return;
        }
        handle_ = file;
        held_ = true;
        return;
    }
}

EntryLock::~EntryLock() {
    if (handle_ == nullptr) return;
    OVERLAPPED place = Place(offset_);
    ::UnlockFileEx(static_cast<HANDLE>(handle_), 0, 1, 0, &place);
    ::CloseHandle(static_cast<HANDLE>(handle_));
}

#else

namespace {

#ifdef F_OFD_SETLKW
// Held by the open file, so that two threads of one process exclude each other too.
constexpr int kWaitForLock = F_OFD_SETLKW;
constexpr int kTryLock = F_OFD_SETLK;
#else
constexpr int kWaitForLock = F_SETLKW;
constexpr int kTryLock = F_SETLK;
#endif

// Locks `length` bytes from `start` for writing (0: to the end of any file); waits when `wait`.
bool LockRange(int fd, std::int64_t start, std::int64_t length, bool wait) {
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(start);
    range.l_len = static_cast<off_t>(length);
    int result;
    do {
        result = ::fcntl(fd, wait ? kWaitForLock : kTryLock, &range);
    } while (result != 0 && wait && errno == EINTR);
    return result == 0;
}

}  // namespace

EntryLock::EntryLock(const QString& lockFile, const QString& key)
    : path_(lockFile), offset_(KeyOffset(key)) {
    const QByteArray name = QFile::encodeName(lockFile);
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return;
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
            !LockRange(fd, offset_, 1, true)) {
            ::close(fd);
            return;
        }
        // The last holder before may have removed the file between this open and this lock: the
        // lock is then on a file no other fill finds, and the name is opened again.
        struct stat named;
        if (::stat(name.constData(), &named) != 0 || named.st_dev != opened.st_dev ||
            named.st_ino != opened.st_ino) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        held_ = true;
        return;
    }
}

EntryLock::~EntryLock() {
    if (fd_ < 0) return;
    // The last holder removes the file: when it can lock the whole file, no one else holds a
    // lock in it, and whoever opened it meanwhile finds the name gone once it holds its byte.
    if (LockRange(fd_, 0, 0, false)) ::unlink(QFile::encodeName(path_).constData());
    // Closing the file lets the lock go.
    ::close(fd_);
}

#endif

}  // namespace maplens::platform
