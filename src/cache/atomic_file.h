// Files written whole or not at all: the bytes go into a temporary file in the target's folder,
// which is flushed to disk and then renamed over the target. A crash or a full disk leaves the
// old file (or none), never a truncated one.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <span>

class QIODevice;

namespace maplens {

// Writes `bytes` as the whole content of `path`.
bool WriteFileAtomically(const QString& path, std::span<const std::uint8_t> bytes);

// Lets `write` fill the content of `path`; nothing replaces the target unless `write` returns
// true and every byte reached the disk.
bool WriteFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write);

}  // namespace maplens
