#include "platform/entry_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <thread>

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
    const QByteArray hash =
        QCryptographicHash::hash(key.toCaseFolded().toUtf8(), QCryptographicHash::Sha256);
    std::uint64_t value = 0;
    std::memcpy(&value, hash.constData(), sizeof value);
    return static_cast<std::int64_t>(value >> 2);
}

namespace {

// The waits between two tries of a lock that another holds: short at first, since most fills
// let go soon, then longer, so that a holder that never lets go costs little but time.
constexpr std::chrono::microseconds kFirstPause{100};
constexpr std::chrono::microseconds kLongestPause{10000};

// The tries of one lock object, up to the end of its wait.
class Tries {
  public:
    explicit Tries(std::chrono::milliseconds wait)
        : deadline_(std::chrono::steady_clock::now() + wait) {}

    bool Expired() const { return std::chrono::steady_clock::now() >= deadline_; }
    // Waits before the next try; false, without waiting, once the wait is over.
    bool Pause() {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline_) return false;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause_, deadline_ - now));
        pause_ = std::min(pause_ * 2, kLongestPause);
        return true;
    }

  private:
    std::chrono::steady_clock::time_point deadline_;
    std::chrono::microseconds pause_ = kFirstPause;
};

QString HeldByAnother(const QString& key, const QString& lockFile) {
    return QStringLiteral("another program holds the lock of %1 in %2")
        .arg(key, QDir::toNativeSeparators(lockFile));
}

}  // namespace

#ifdef _WIN32

namespace {

OVERLAPPED Place(std::int64_t offset) {
    OVERLAPPED place = {};
    place.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    place.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return place;
}

// True when no file stands at `name`: an open denied there was denied making the file, which no
// fill of the user's can make either.
bool Missing(const wchar_t* name) {
    if (::GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES) return false;
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// What an open of the lock file met, when it opened nothing.
enum class OpenFailure { None, Busy, NoLock, NotAFile };

// Opens the lock file, never through a link. One made here goes when its last holder closes it;
// one that was there already is used as it is and never removed: it may be anyone's (the owner
// of a file is not looked at here), and one of ours was made to go by itself.
HANDLE OpenLockFile(const wchar_t* name, OpenFailure& failure) {
    constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    failure = OpenFailure::None;
    HANDLE file = ::CreateFileW(
        name, kAccess, kShare, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) {
        file = ::CreateFileW(name, kAccess, kShare, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        // Gone meanwhile: the next try makes it.
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
            failure = OpenFailure::Busy;
            return file;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        // Going, or opened by another program that shares it with no one.
        const DWORD error = ::GetLastError();
        failure =
            (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || Missing(name)
                ? OpenFailure::NoLock
                : OpenFailure::Busy;
        return file;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        ::CloseHandle(file);
        failure = OpenFailure::NotAFile;
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

}  // namespace

EntryLock::EntryLock(const QString& lockFile, const QString& key, std::chrono::milliseconds wait)
    : offset_(KeyOffset(key)) {
    const auto* name = reinterpret_cast<const wchar_t*>(lockFile.utf16());
    Tries tries(wait);
    // An open that meets the file going tries again. Where no file is and none can be made, no
    // lock can be.
    HANDLE file = INVALID_HANDLE_VALUE;
    for (;;) {
        OpenFailure failure;
        file = OpenLockFile(name, failure);
        if (file != INVALID_HANDLE_VALUE) break;
        if (failure == OpenFailure::NoLock) return;
        if (failure == OpenFailure::NotAFile) {
            problem_ = QStringLiteral("the lock file %1 is a link or a folder, not a file")
                           .arg(QDir::toNativeSeparators(lockFile));
            return;
        }
        if (!tries.Pause()) {
            problem_ = QStringLiteral("the lock file %1 cannot be opened")
                           .arg(QDir::toNativeSeparators(lockFile));
            return;
        }
    }
    for (;;) {
        OVERLAPPED place = Place(offset_);
        if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                         &place)) {
            break;
        }
        const bool lockedByAnother = ::GetLastError() == ERROR_LOCK_VIOLATION;
        if (!lockedByAnother || !tries.Pause()) {
            ::CloseHandle(file);
            if (lockedByAnother) problem_ = HeldByAnother(key, lockFile);
            return;
        }
    }
    handle_ = file;
    held_ = true;
}

EntryLock::~EntryLock() {
    if (handle_ == nullptr) return;
    OVERLAPPED place = Place(offset_);
    ::UnlockFileEx(static_cast<HANDLE>(handle_), 0, 1, 0, &place);
    ::CloseHandle(static_cast<HANDLE>(handle_));
}

#else

namespace {

#ifdef F_OFD_SETLK
// Held by the open file, so that two threads of one process exclude each other too.
constexpr int kTryLock = F_OFD_SETLK;
#else
constexpr int kTryLock = F_SETLK;
#endif

// Beyond the byte of every key (62-bit offsets): each lock object that has the file open holds
// it, shared with the others, so that the file is not removed under it (see the destructor).
constexpr std::int64_t kPresenceOffset = std::int64_t{1} << 62;

// Tries once to lock `length` bytes from `start` (0: to the end of any file), `type` F_RDLCK
// (shared) or F_WRLCK (this object's alone).
bool TryLock(int fd, short type, std::int64_t start, std::int64_t length) {
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(start);
    range.l_len = static_cast<off_t>(length);
    int result;
    do {
        result = ::fcntl(fd, kTryLock, &range);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// Tries the lock until it is had or the wait is over.
bool LockWithin(int fd, short type, std::int64_t start, Tries& tries) {
    while (!TryLock(fd, type, start, 1)) {
        if (!tries.Pause()) return false;
    }
    return true;
}

bool UsersOwnFile(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

QString NotUsersOwn(const QString& lockFile) {
    return QStringLiteral("the lock file %1 is not a file of the user's own")
        .arg(QDir::toNativeSeparators(lockFile));
}

}  // namespace

EntryLock::EntryLock(const QString& lockFile, const QString& key, std::chrono::milliseconds wait)
    : path_(lockFile), offset_(KeyOffset(key)) {
    const QByteArray name = QFile::encodeName(lockFile);
    Tries tries(wait);
    for (;;) {
        // Not through a link; not waiting for a pipe planted in its place; close-on-exec, so
        // that a game started meanwhile does not keep the lock.
        const int fd =
            ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Something that is not the user's own stands in the lock's place (a link, another
            // user's file); else no file can be made or opened here, by any fill of the user's.
            struct stat there;
            if (errno == ELOOP ||
                (::lstat(name.constData(), &there) == 0 && !UsersOwnFile(there))) {
                problem_ = NotUsersOwn(lockFile);
            }
            return;
        }
        // Another user's file, even one the user may write, could be held by that user for good.
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || !UsersOwnFile(opened)) {
            ::close(fd);
            problem_ = NotUsersOwn(lockFile);
            return;
        }
        // The presence byte first, held as long as the file is open, then the key's byte. A
        // holder that lets go removes the file only when no one else holds any byte of it; the
        // presence byte makes that "no one else has it open". Without it, a waiter held no lock
        // at all until its key's byte came free: the holder removed the file, each waiter then
        // took its byte on a removed file, saw the name changed and opened it again, and under a
        // stream of fills of one entry a waiter could go round so often that it gave up.
        if (!LockWithin(fd, F_RDLCK, kPresenceOffset, tries) ||
            !LockWithin(fd, F_WRLCK, offset_, tries)) {
            ::close(fd);
            problem_ = HeldByAnother(key, lockFile);
            return;
        }
        // The last holder may still have removed the file between this open and the presence
        // lock: the lock is then on a file no other fill finds, and the name is opened again.
        struct stat named;
        if (::lstat(name.constData(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            fd_ = fd;
            held_ = true;
            return;
        }
        ::close(fd);
        if (tries.Expired()) {
            problem_ = HeldByAnother(key, lockFile);
            return;
        }
    }
}

EntryLock::~EntryLock() {
    if (fd_ < 0) return;
    // The last holder removes the file: when it can lock the whole file, no other lock object
    // has it open, but for one between its open and its presence lock, which finds the name gone
    // once it holds its byte.
    if (TryLock(fd_, F_WRLCK, 0, 0)) ::unlink(QFile::encodeName(path_).constData());
    // Closing the file lets the locks go.
    ::close(fd_);
}

#endif

}  // namespace maplens::platform
