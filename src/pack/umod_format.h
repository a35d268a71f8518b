// The engine's own installer (`.umod`, `.ut2mod`, `.ut4mod`): the files to install, one after
// another, then their directory, then a trailer of the last 20 bytes:
//   uint32 magic           kUmodMagic
//   uint32 directory       offset of the directory
//   uint32 total size      of the whole file
//   uint32 version
//   uint32 CRC-32
// all little-endian. The directory is a compact-index count, then per file its name as the
// engine writes strings (a compact-index length that counts the ending NUL, then the bytes), its
// offset and size and flags (32 bits each). Names are paths from the game's root
// (`Maps\DM-Foo.ut2`, `System\Foo.u`).
//
// The reader trusts no number: the total size must be the file's, the directory must lie between
// the files and the trailer, a count is checked against the bytes of the directory before a file
// is read, and every file must lie before the directory without overlapping another. Each error
// names the field, and the file by its name where it has one. Names are given as the file spells
// them; making them safe is the pack's step (member_name.h). Plain C++; no Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace maplens {

inline constexpr std::uint32_t kUmodMagic = 0x9FE3C5A3;
inline constexpr std::size_t kUmodTrailerBytes = 20;

struct UmodFile {
    std::string name;  // as the directory spells it, without its ending NUL
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t flags = 0;
};

struct UmodDirectory {
    std::uint32_t version = 0;
    std::vector<UmodFile> files;  // in the directory's order
};

// Reads the trailer and the directory of the umod bytes `file`. False, with `error` saying why,
// when they do not hold together; `directory` is then empty. At most `maxFiles` files are
// accepted. Time and memory are linear in the size of `file`.
bool ReadUmodDirectory(std::span<const std::uint8_t> file, UmodDirectory& directory,
                       std::string* error, std::size_t maxFiles);

// The bytes of `entry` within `file`, after ReadUmodDirectory accepted both.
inline std::span<const std::uint8_t> UmodFileBytes(std::span<const std::uint8_t> file,
                                                   const UmodFile& entry) {
    return file.subspan(entry.offset, entry.size);
}

}  // namespace maplens
