#include "cache/atomic_file.h"

#include <QSaveFile>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

namespace maplens {
namespace {

std::filesystem::path ToPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

bool WriteFlushed(const QString& path, const std::function<bool(QIODevice&)>& write) {
    QSaveFile file(path);
    // Never fall back to writing the target in place, which could leave it truncated.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!write(file)) {
        file.cancelWriting();
        file.commit();  // discards the temporary file
        return false;
    }
    return file.commit();  // flushes to disk, then renames over the target
}

bool WriteTransient(const QString& path, const std::function<bool(QIODevice&)>& write) {
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open()) return false;
    if (!write(file) || !file.flush()) return false;  // the temporary file is removed
    file.close();
    std::error_code error;
    std::filesystem::rename(ToPath(file.fileName()), ToPath(path), error);  // replaces the target
    if (error) return false;
    file.setAutoRemove(false);
    return true;
}

}  // namespace

bool WriteFileAtomically(const QString& path, std::span<const std::uint8_t> bytes,
                         Durability durability) {
    return WriteFileAtomically(
        path,
        [bytes](QIODevice& device) {
            return device.write(reinterpret_cast<const char*>(bytes.data()),
                                static_cast<qint64>(bytes.size())) ==
                   static_cast<qint64>(bytes.size());
        },
        durability);
}

bool WriteFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write,
                         Durability durability) {
    return durability == Durability::Flushed ? WriteFlushed(path, write)
                                             : WriteTransient(path, write);
}

}  // namespace maplens
