#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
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

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool SingleInstanceLock::Acquire(const QString& programFolder) {
    // The user's runtime folder, else the temporary folder that all users share, where the
    // user's number keeps the locks of different users apart.
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString name = LockName(programFolder);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QDir::tempPath();
        name += QStringLiteral("-%1").arg(::getuid());
    }
    const QByteArray path =
        QFile::encodeName(QDir(folder).filePath(name + QStringLiteral(".lock")));
    // Close-on-exec: a game started by the program must not inherit the lock.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

#endif

}  // namespace maplens::platform
