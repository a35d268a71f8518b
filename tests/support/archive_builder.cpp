#include "support/archive_builder.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <memory>

namespace maplens::testing {
namespace {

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

}  // namespace

std::vector<std::uint8_t> BuildArchive(ArchiveFormat format,
                                       const std::vector<ArchiveMember>& members,
                                       const ArchiveOptions& options) {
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
    }
    archive_write_set_bytes_in_last_block(a, 1);
    if (archive_write_open2(a, &out, nullptr, &Append, nullptr, nullptr) != ARCHIVE_OK) return {};
    for (const ArchiveMember& member : members) {
        const std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), member.name.c_str());
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_mtime(entry.get(), 1700000000, 0);
        switch (member.kind) {
            case ArchiveMember::Kind::File:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                if (!options.unsized) {
                    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(member.bytes.size()));
                }
                break;
            case ArchiveMember::Kind::Folder:
                archive_entry_set_filetype(entry.get(), AE_IFDIR);
                break;
            case ArchiveMember::Kind::Link:
                archive_entry_set_filetype(entry.get(), AE_IFLNK);
                archive_entry_set_symlink(entry.get(), member.target.c_str());
                break;
            case ArchiveMember::Kind::HardLink:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_hardlink(entry.get(), member.target.c_str());
                break;
            case ArchiveMember::Kind::Device:
                archive_entry_set_filetype(entry.get(), AE_IFCHR);
                archive_entry_set_rdev(entry.get(), makedev(1, 5));
                break;
        }
        if (archive_write_header(a, entry.get()) < ARCHIVE_WARN) return {};
        if (member.kind == ArchiveMember::Kind::File && !member.bytes.empty() &&
            archive_write_data(a, member.bytes.data(), member.bytes.size()) < 0) {
            return {};
        }
    }
    if (archive_write_close(a) != ARCHIVE_OK) return {};
    return out;
}

}  // namespace maplens::testing
