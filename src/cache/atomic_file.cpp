#include "cache/atomic_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QTemporaryFile>
#include <algorithm>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace maplens {
namespace {

std::function<WriteFault(const QString&)>& FaultHook() {
    static std::function<WriteFault(const QString&)> hook;
    return hook;
}

std::filesystem::path ToPath(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    const QByteArray encoded = QFile::encodeName(path);
    return std::filesystem::path(std::string(encoded.constData(), encoded.size()));
#endif
}

// Writes every byte to `file`, checking each write and the flush of Qt's buffer.
bool WriteAll(QFile& file, std::span<const std::uint8_t> bytes, std::int64_t accepted) {
    std::int64_t limit = static_cast<std::int64_t>(bytes.size());
    if (accepted >= 0) limit = std::min(limit, accepted);
    const char* data = reinterpret_cast<const char*>(bytes.data());
    std::int64_t done = 0;
    while (done < limit) {
        const qint64 written = file.write(data + done, limit - done);
        if (written <= 0) return false;
        done += written;
    }
    if (!file.flush()) return false;
    return done == static_cast<std::int64_t>(bytes.size());  // a fault stopped short of the end
}

// Hands the file's bytes to the disk and waits for it.
bool SyncToDisk(QFile& file) {
    const int handle = file.handle();
    if (handle < 0) return false;
#ifdef _WIN32
    return _commit(handle) == 0;
#else
    return ::fdatasync(handle) == 0;
#endif
}

// A temporary file is created readable by its owner only; the file written gets the target's
// permissions when it replaces one, else those of any new file (0666 less the umask).
void GiveUsualPermissions(QFile& file, const QString& target) {
#ifndef _WIN32
    static const mode_t newFileMode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    struct stat existing;
    const mode_t mode = ::stat(QFile::encodeName(target).constData(), &existing) == 0
                            ? existing.st_mode & 07777
                            : newFileMode;
    ::fchmod(file.handle(), mode);
#else
    (void)file;
    (void)target;
#endif
}

}  // namespace

bool WriteFileAtomically(const QString& path, std::span<const std::uint8_t> bytes,
                         Durability durability) {
    const WriteFault fault = FaultHook() ? FaultHook()(path) : WriteFault{};

    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));  // removed unless renamed
    if (!file.open()) return false;
    GiveUsualPermissions(file, path);
    if (!WriteAll(file, bytes, fault.bytesAccepted)) return false;
    if (durability == Durability::Flushed && !SyncToDisk(file)) return false;
    if (fault.flushFails) return false;
    file.close();
    if (file.error() != QFileDevice::NoError) return false;

    std::error_code error;
    std::filesystem::rename(ToPath(file.fileName()), ToPath(path), error);  // replaces the target
    if (error) return false;
    file.setAutoRemove(false);
    return true;
}

bool WriteFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write,
                         Durability durability) {
    QByteArray content;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    if (!write(buffer)) return false;
    buffer.close();
    return WriteFileAtomically(path,
                               {reinterpret_cast<const std::uint8_t*>(content.constData()),
                                static_cast<std::size_t>(content.size())},
                               durability);
}

ScopedWriteFault::ScopedWriteFault(std::function<WriteFault(const QString& path)> fault) {
    FaultHook() = std::move(fault);
}

ScopedWriteFault::~ScopedWriteFault() {
    FaultHook() = nullptr;
}

}  // namespace maplens
