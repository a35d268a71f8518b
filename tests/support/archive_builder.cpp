/*
 * Builds test archives in memory along two paths. BuildArchive drives libarchive's writer, whose
 * output reaches the result vector through the Append callback, and it gives back an empty vector
 * as soon as a checked step fails. StoredZipWithMode bypasses the library and lays out a
 * one-member zip field by field with Put16 and Put32, taking the checksum from Crc32. There the
 * order of the writes is the file format itself, and the directory's offset and size are read off
 * the vector's length as it grows.
 */
#include "support/archive_builder.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <memory>

namespace maplens::testing {
namespace {

// The writer hands over each block here; returning the full length tells it that nothing is left
// to send again.
la_ssize_t Append(archive*, void* data, const void* buffer, size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(data);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    out->insert(out->end(), bytes, bytes + length);
    return static_cast<la_ssize_t>(length);
}

struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// Low byte first, as zip fields are stored, and bits above the sixteenth are dropped: 0x0314 goes
// out as 14 03.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// The bitwise CRC-32 that zip uses, without a lookup table. No bytes at all give 0.
std::uint32_t Crc32(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const std::uint8_t b : bytes) {
        crc ^= b;
        // The subtraction makes a mask of all ones when the low bit is set and zero otherwise, so
        // the polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

}  // namespace

std::vector<std::uint8_t> StoredZipWithMode(const std::string& name,
                                            const std::vector<std::uint8_t>& bytes,
                                            std::uint32_t mode) {
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const std::uint32_t crc = Crc32(bytes);
    std::vector<std::uint8_t> out;
    // The member: its local header, name and bytes.
    Put32(out, 0x04034B50);
    Put16(out, 20);  // version needed
    Put16(out, 0);   // flags
    Put16(out, 0);   // stored
    Put32(out, 0);   // time and date
    Put32(out, crc);
    // Compressed and uncompressed size, equal because the member is stored.
    Put32(out, size);
    Put32(out, size);
    Put16(out, static_cast<std::uint32_t>(name.size()));
    Put16(out, 0);  // no extra field
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), bytes.begin(), bytes.end());
    // The central directory: the same, made on Unix, with the mode in the external attributes.
    const auto directory = static_cast<std::uint32_t>(out.size());
    Put32(out, 0x02014B50);
    Put16(out, 0x0314);  // made by Unix, version 2.0
    Put16(out, 20);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, crc);
    Put32(out, size);
    Put32(out, size);
    Put16(out, static_cast<std::uint32_t>(name.size()));
    Put16(out, 0);  // extra
    Put16(out, 0);  // comment
    Put16(out, 0);  // disk
    Put16(out, 0);  // internal attributes
    // The mode takes the upper half of the field: a pipe with mode 010644 (0x11A4) becomes
    // 0x11A40000.
    Put32(out, mode << 16);
    Put32(out, 0);  // the local header's offset
    out.insert(out.end(), name.begin(), name.end());
    // Measured before the end record is added. With a one-letter name and three bytes of data, the
    // directory starts at 30 + 1 + 3 = 34 and is 46 + 1 = 47 bytes long.
    const auto directorySize = static_cast<std::uint32_t>(out.size()) - directory;
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    // Entries on this disk, then entries in total.
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, directorySize);
    Put32(out, directory);
    Put16(out, 0);
    return out;
}

std::vector<std::uint8_t> BuildArchive(ArchiveFormat format,
                                       const std::vector<ArchiveMember>& members,
                                       const ArchiveOptions& options) {
    // Declared before the writer so that it outlives it: freeing a writer that is still open on an
    // early return may call Append once more.
    std::vector<std::uint8_t> out;
    const std::unique_ptr<archive, WriteFree> owned(archive_write_new());
    archive* a = owned.get();
    if (format == ArchiveFormat::Zip) {
        archive_write_set_format_zip(a);
        if (options.store) archive_write_set_option(a, "zip", "compression", "store");
        if (options.encrypted) {
            if (archive_write_set_option(a, "zip", "encryption", "zipcrypt") != ARCHIVE_OK ||
                archive_write_set_passphrase(a, "secret") != ARCHIVE_OK) {
                return {};
            }
        }
    } else {
        archive_write_set_format_7zip(a);
        if (!options.sevenZipMethod.empty() &&
            archive_write_set_option(a, "7zip", "compression", options.sevenZipMethod.c_str()) !=
                ARCHIVE_OK) {
            std::fprintf(stderr, "archive writer: 7z method %s: %s\n",
                         options.sevenZipMethod.c_str(), archive_error_string(a));
            return {};
        }
    }
    // Without this the last block would be padded with zeros to the full block size, leaving stray
    // bytes after the archive.
    archive_write_set_bytes_in_last_block(a, 1);
    if (archive_write_open2(a, &out, nullptr, &Append, nullptr, nullptr) != ARCHIVE_OK) return {};
    for (const ArchiveMember& member : members) {
        const std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), member.name.c_str());
        archive_entry_set_perm(entry.get(), 0644);
        // A fixed time keeps the clock out of the archive's bytes.
        archive_entry_set_mtime(entry.get(), 1700000000, 0);
        switch (member.kind) {
            case ArchiveMember::Kind::File:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                if (!options.unsized) {
                    archive_entry_set_size(entry.get(),
                                           static_cast<la_int64_t>(member.bytes.size()));
                }
                break;
            case ArchiveMember::Kind::Folder:
                archive_entry_set_filetype(entry.get(), AE_IFDIR);
                break;
            case ArchiveMember::Kind::Link:
                archive_entry_set_filetype(entry.get(), AE_IFLNK);
                archive_entry_set_symlink(entry.get(), member.target.c_str());
                break;
        }
        // libarchive's codes fall as severity rises, so a mere warning passes and only a real
        // failure ends the build.
        if (archive_write_header(a, entry.get()) < ARCHIVE_WARN) {
            std::fprintf(stderr, "archive writer: %s: %s\n", member.name.c_str(),
                         archive_error_string(a));
            return {};
        }
        // Only files carry data; bytes given for a folder or link are ignored.
        if (member.kind == ArchiveMember::Kind::File && !member.bytes.empty() &&
            archive_write_data(a, member.bytes.data(), member.bytes.size()) < 0) {
            return {};
        }
    }
    // Closing writes the archive's directory, so the bytes are complete only after it succeeds.
    if (archive_write_close(a) != ARCHIVE_OK) return {};
    return out;
}

}  // namespace maplens::testing
