#include "cache/atomic_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace maplens {
namespace {

std::function<WriteFault(const QString&)>& FaultHook() {
    static std::function<WriteFault(const QString&)> hook;
    return hook;
}

// The file itself, through the system's own calls, so that every write's result and the flush's
// are seen (a buffered stream reports a failed write only later, if at all).
#ifdef _WIN32
using NativePath = std::wstring;
NativePath ToNative(const QString& path) {
    return path.toStdWString();
}
int CreateNew(const NativePath& path) {
    return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long long WriteSome(int file, const char* data, std::size_t count) {
    return ::_write(file, data, static_cast<unsigned>(std::min<std::size_t>(count, INT_MAX)));
}
bool SyncToDisk(int file) {
    return ::_commit(file) == 0;
}
bool Close(int file) {
    return ::_close(file) == 0;
}
void Remove(const NativePath& path) {
    ::_wremove(path.c_str());
}
void TakePermissions(int, const NativePath&) {}
#else
using NativePath = std::string;
NativePath ToNative(const QString& path) {
    return QFile::encodeName(path).toStdString();
}
int CreateNew(const NativePath& path) {
    // 0666 less the umask, as for any new file.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
long long WriteSome(int file, const char* data, std::size_t count) {
    ssize_t written;
    do {
        written = ::write(file, data, count);
    } while (written < 0 && errno == EINTR);
    return written;
}
bool SyncToDisk(int file) {
    return ::fdatasync(file) == 0;
}
bool Close(int file) {
    return ::close(file) == 0;
}
void Remove(const NativePath& path) {
    ::unlink(path.c_str());
}
// A file that replaces another keeps the other's permissions.
void TakePermissions(int file, const NativePath& target) {
    struct stat existing;
    if (::stat(target.c_str(), &existing) == 0) ::fchmod(file, existing.st_mode & 07777);
}
#endif

// A new file beside `path` named like it with a random suffix; -1 when none can be made.
int CreateTemporary(const QString& path, NativePath* temporary) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = path + u'.';
        for (int i = 0; i < 6; ++i) {
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(36)]);
        }
        *temporary = ToNative(name);
        const int file = CreateNew(*temporary);
        if (file >= 0 || errno != EEXIST) return file;
    }
    return -1;
}

// Writes every byte, checking each write; `accepted` bytes at most (a fault of the test seam).
bool WriteAll(int file, std::span<const std::uint8_t> bytes, std::int64_t accepted) {
    std::size_t limit = bytes.size();
    if (accepted >= 0) limit = std::min(limit, static_cast<std::size_t>(accepted));
    const char* data = reinterpret_cast<const char*>(bytes.data());
    std::size_t done = 0;
    while (done < limit) {
        const long long written = WriteSome(file, data + done, limit - done);
        if (written <= 0) return false;  // a full disk, a write error
        done += static_cast<std::size_t>(written);
    }
    return done == bytes.size();  // a fault stopped short of the end
}

}  // namespace

bool WriteFileAtomically(const QString& path, std::span<const std::uint8_t> bytes,
                         Durability durability) {
    const WriteFault fault = FaultHook() ? FaultHook()(path) : WriteFault{};
    NativePath temporary;
    const int file = CreateTemporary(path, &temporary);
    if (file < 0) return false;
    const NativePath target = ToNative(path);
    TakePermissions(file, target);

    bool whole = WriteAll(file, bytes, fault.bytesAccepted);
    if (whole && durability == Durability::Flushed) whole = SyncToDisk(file);
    if (fault.flushFails) whole = false;
    whole = Close(file) && whole;  // some file systems report a failed write only here
    if (!whole) {
        Remove(temporary);
        return false;
    }

    std::error_code error;
    std::filesystem::rename(std::filesystem::path(temporary), std::filesystem::path(target),
                            error);  // replaces the target
    if (error) {
        Remove(temporary);
        return false;
    }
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
