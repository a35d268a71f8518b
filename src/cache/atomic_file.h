// Files written whole or not at all: the bytes go into a temporary file in the target's folder,
// which is then renamed over the target. A crash or a full disk leaves the old file (or none),
// never a truncated one.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <span>

class QIODevice;

namespace maplens {

enum class Durability {
    // Flushed to disk before the rename, so that it survives a power loss: cache entries.
    Flushed,
    // Renamed without waiting for the disk: short-lived files that are always written again
    // before they are read (the display bitmaps, raw dumps).
    Transient,
};

// Writes `bytes` as the whole content of `path`.
bool WriteFileAtomically(const QString& path, std::span<const std::uint8_t> bytes,
                         Durability durability = Durability::Flushed);

// Lets `write` fill the content of `path`; nothing replaces the target unless `write` returns
// true and every byte was written.
bool WriteFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write,
                         Durability durability = Durability::Flushed);

}  // namespace maplens
