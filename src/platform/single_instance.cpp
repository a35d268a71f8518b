#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#endif

namespace maplens::platform {

QString SingleInstanceLock::LockName(const QString& programFolder) {
    QString folder = QFileInfo(programFolder).canonicalFilePath();
    if (folder.isEmpty()) folder = QDir::cleanPath(QFileInfo(programFolder).absoluteFilePath());
#ifdef _WIN32
    folder = folder.toLower();
#endif
    const QByteArray hash =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("maplens-") + QString::fromLatin1(hash);
}

#ifdef _WIN32

SingleInstanceLock::~SingleInstanceLock() {
    if (mutex_ != nullptr) ::CloseHandle(static_cast<HANDLE>(mutex_));
}

QString SingleInstanceLock::Path() const {
    return QString();
}

bool SingleInstanceLock::Acquire(const QString& programFolder) {
    const std::wstring name = (QStringLiteral("Local\\") + LockName(programFolder)).toStdWString();
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) return true;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return false;
    }
    mutex_ = mutex;
    return true;
}

#else

namespace {

// The lock file's name in the data folder itself.
constexpr char kDataFolderLockName[] = ".maplens.lock";
// Each attempt that meets a lock file removed by its holder meanwhile takes another.
constexpr int kLockAttempts = 8;

// A folder that the user owns and that no one else may write: the runtime folder as the system
// makes it.
bool UsersOwnFolder(const QString& folder) {
    struct stat info;
    return !folder.isEmpty() && ::stat(QFile::encodeName(folder).constData(), &info) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ < 0) return;
    // Removed while still held: a start that opened the file meanwhile finds its name gone once
    // it holds it, and makes the file anew.
    ::unlink(QFile::encodeName(path_).constData());
    ::close(fd_);
}

QString SingleInstanceLock::Path() const {
    return fd_ >= 0 ? path_ : QString();
}

bool SingleInstanceLock::Acquire(const QString& programFolder) {
    // The user's runtime folder, else the data folder itself: never the temporary folder that
    // all users share, where anyone could make and hold the lock of a name known in advance.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString path =
        UsersOwnFolder(runtime)
            ? QDir(runtime).filePath(LockName(programFolder) + QStringLiteral(".lock"))
            : QDir(programFolder).filePath(QString::fromLatin1(kDataFolderLockName));
    // The data folder is made here at a first start, as the window would make it.
    if (!UsersOwnFolder(runtime)) QDir().mkpath(programFolder);
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        // Close-on-exec: a game started by the program must not inherit the lock. Not through a
        // link, and only a regular file of the user's own.
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // A link or anything else in the lock's place is removed; no lock can be made where
            // the folder cannot be written.
            if (errno == ELOOP && ::unlink(name.constData()) == 0) continue;
            return true;
        }
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) {
            ::close(fd);
            if (::unlink(name.constData()) == 0) continue;
            return true;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        // The holder before may have removed the file between this open and this lock: then the
        // lock is on a file no other start finds, and the name is taken again.
        struct stat named;
        if (::stat(name.constData(), &named) != 0 || named.st_dev != opened.st_dev ||
            named.st_ino != opened.st_ino) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        path_ = path;
        return true;
    }
    return true;
}

#endif

}  // namespace maplens::platform
