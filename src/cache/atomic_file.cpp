#include "cache/atomic_file.h"

#include <QSaveFile>

namespace maplens {

bool WriteFileAtomically(const QString& path, std::span<const std::uint8_t> bytes) {
    return WriteFileAtomically(path, [bytes](QIODevice& device) {
        return device.write(reinterpret_cast<const char*>(bytes.data()),
                            static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
    });
}

bool WriteFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write) {
    QSaveFile file(path);
    // Never fall back to writing the target in place, which could leave it truncated.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!write(file)) {
        file.cancelWriting();
        file.commit();  // discards the temporary file
        return false;
    }
    return file.commit();
}

}  // namespace maplens
