// Zip and 7z archives for tests, made by libarchive's writer in memory: plain files, folders
// and links, under any name the writer takes, so that each hostile pack is
// one line of a table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace maplens::testing {

enum class ArchiveFormat { Zip, SevenZip };

struct ArchiveMember {
    enum class Kind { File, Folder, Link };
    std::string name;
    std::vector<std::uint8_t> bytes;  // a file's
    Kind kind = Kind::File;
    std::string target;  // a link's
};

struct ArchiveOptions {
    bool store = false;      // a zip's members stored rather than deflated
    bool encrypted = false;  // a zip's members encrypted (the traditional zip cipher)
    bool unsized = false;    // a zip's members without their sizes before their bytes
    // A 7z's method ("copy", "deflate", "bzip2", "lzma1", "lzma2", "ppmd"); the writer's own
    // when empty. The archive is empty when the build's libarchive lacks it.
    std::string sevenZipMethod;
};

// The archive's bytes; empty when the writer refused.
std::vector<std::uint8_t> BuildArchive(ArchiveFormat format,
                                       const std::vector<ArchiveMember>& members,
                                       const ArchiveOptions& options = {});

// A zip of one member stored as it is, with the Unix file mode `mode` in its central directory
// (a device, a pipe, a link whose target is `bytes`): what libarchive's writer will not make.
std::vector<std::uint8_t> StoredZipWithMode(const std::string& name,
                                            const std::vector<std::uint8_t>& bytes,
                                            std::uint32_t mode);

// A file member of `name` holding `bytes`.
inline ArchiveMember FileMember(std::string name, std::vector<std::uint8_t> bytes) {
    return {std::move(name), std::move(bytes), ArchiveMember::Kind::File, {}};
}

}  // namespace maplens::testing
