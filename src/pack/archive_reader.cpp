// Zip, 7z and rar packs through libarchive. The file is fed to it through a stream of ours (a
// path of any spelling on every system, and no file that is not a regular one), and every member
// header is judged before any of its bytes is read.
#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <fstream>
#include <memory>
#include <vector>

#include "pack/member_name.h"
#include "pack/pack_reader.h"

namespace maplens {
namespace {

// One size serves two buffers: the one the pack is read into and the one a member's inflated bytes
// come out in. 64 << 10 is 65536 bytes.
constexpr std::size_t kFeedBytes = std::size_t{64} << 10;

// What libarchive reads the pack through: reads, skips and seeks (7z reads its directory at the
// end first).
struct Feed {
    // The callbacks get this struct as an untyped pointer, so it must stay at one address for as
    // long as the archive handle is in use.
    std::ifstream in;
    std::uint64_t size = 0;
    std::vector<char> buffer = std::vector<char>(kFeedBytes);

    static la_ssize_t Read(archive*, void* data, const void** block) {
        auto* feed = static_cast<Feed*>(data);
        // The last read of a file usually comes up short and sets the stream's fail and end bits,
        // which is no error here: gcount still tells how many bytes arrived, and 0 tells
        // libarchive that the pack has ended. Only the bad bit counts as a failure.
        feed->in.read(feed->buffer.data(), static_cast<std::streamsize>(feed->buffer.size()));
        if (feed->in.bad()) return -1;
        *block = feed->buffer.data();
        return static_cast<la_ssize_t>(feed->in.gcount());
    }
    static la_int64_t Seek(archive*, void* data, la_int64_t offset, int whence) {
        auto* feed = static_cast<Feed*>(data);
        // A read that met the end leaves the fail bit set, and seekg does nothing on such a
        // stream. Without the clear, no seek back from the end would work.
        feed->in.clear();
        const std::ios::seekdir from = whence == SEEK_SET   ? std::ios::beg
                                       : whence == SEEK_CUR ? std::ios::cur
                                                            : std::ios::end;
        feed->in.seekg(offset, from);
        if (!feed->in) return ARCHIVE_FATAL;
        return static_cast<la_int64_t>(feed->in.tellg());
    }
    static la_int64_t Skip(archive*, void* data, la_int64_t request) {
        auto* feed = static_cast<Feed*>(data);
        // tellg answers -1 while the fail bit is set, so the state is cleared before the position
        // is asked for.
        feed->in.clear();
        const auto at = static_cast<std::int64_t>(feed->in.tellg());
        if (at < 0 || request < 0) return 0;
        // Seeking past the end of a file succeeds, so the skip is cut to what is left. At 900 of
        // 1000 bytes, a request for 500 skips 100. An answer below the request, 0 included, makes
        // libarchive read its way over the rest.
        const std::int64_t skip =
            std::min<std::int64_t>(request, static_cast<std::int64_t>(feed->size) - at);
        if (skip <= 0) return 0;
        feed->in.seekg(skip, std::ios::cur);
        return feed->in ? skip : 0;
    }
};

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

// libarchive may have no text for a failure, and a std::string made from a null pointer is
// undefined behaviour.
std::string ArchiveError(archive* a) {
    const char* text = archive_error_string(a);
    return text != nullptr ? text : "the archive is damaged";
}

// Why a member of this type is refused; nullptr for a plain file.
const char* RefusedType(archive_entry* entry) {
    // Hard links are asked for first because their entry can carry the file type of a plain file.
    // The link target is looked at besides the type for the same reason.
    if (archive_entry_hardlink(entry) != nullptr) return "it is a hard link";
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFLNK || archive_entry_symlink(entry) != nullptr) return "it is a link";
    if (type != AE_IFREG) return "it is a device or another special file, no plain file";
    return nullptr;
}

}  // namespace

bool ReadsArchives() {
    return true;
}

// Members are handed over as they are reached, so the visitor may already have taken some when a
// later one makes the whole read fail. A refused member goes to the visitor and reading goes on; a
// damaged archive or a broken overall limit ends it with `error`.
bool ReadArchive(const std::filesystem::path& file, PackVisitor& visitor, std::string* error,
                 const PackLimits& limits) {
    Feed feed;
    // Checked before the open, so that only a regular file is opened. The size it stores is also
    // what Skip and the inflation allowance work from.
    if (!IsPackFile(file, &feed.size, error)) return false;
    feed.in.open(file, std::ios::binary);
    if (!feed.in) {
        *error = "the pack cannot be opened";
        return false;
    }
    // Declared after `feed`, so it is destroyed first: the handle is freed while the stream its
    // callbacks use still exists.
    const std::unique_ptr<archive, ArchiveFree> owned(archive_read_new());
    archive* a = owned.get();
    // Only these formats are turned on, and no outer compression filter. Rar needs two readers, as
    // version 5 is a format of its own.
    archive_read_support_format_zip(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_set_read_callback(a, &Feed::Read);
    archive_read_set_seek_callback(a, &Feed::Seek);
    archive_read_set_skip_callback(a, &Feed::Skip);
    archive_read_set_callback_data(a, &feed);
    if (archive_read_open1(a) != ARCHIVE_OK) {
        *error = "the pack is no zip, 7z or rar archive: " + ArchiveError(a);
        return false;
    }

    // All the members together may inflate to this many bytes, counting those skipped by what
    // they claim.
    const std::uint64_t allowance = std::max(feed.size * limits.inflation, kMinInflationAllowance);
    std::uint64_t inflated = 0;
    const auto tooMuch = [&](const std::string& name) {
        *error = name + ": the pack inflates to more than " + std::to_string(limits.inflation) +
                 " times its size";
        return false;
    };
    MemberNameSet names;
    std::size_t count = 0;
    std::string last;  // the last member's name, for an error between members
    std::vector<std::uint8_t> bytes;
    std::array<char, kFeedBytes> block;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF) break;
        // Warnings lie between ARCHIVE_OK and ARCHIVE_WARN and leave a usable header, so they
        // pass. Lower codes end the read, with the last member's name to show where.
        if (status < ARCHIVE_WARN) {
            *error =
                (last.empty() ? std::string("the pack") : "after " + last) + ": " + ArchiveError(a);
            return false;
        }
        // Every header counts, folders and refused members too. With a limit of 3, the fourth
        // header ends the read.
        if (++count > limits.members) {
            *error = "the pack holds more than " + std::to_string(limits.members) + " members";
            return false;
        }
        const char* utf8 = archive_entry_pathname_utf8(entry);
        // The UTF-8 name is null when the stored one cannot be converted; the bytes as stored are
        // used then. With neither, the name is empty and refused further down.
        const char* spelled = utf8 != nullptr ? utf8 : archive_entry_pathname(entry);
        const std::string raw = spelled != nullptr ? spelled : "";
        last = PrintableMemberName(raw);
        // Folders come with their files, which name them.
        if (archive_entry_filetype(entry) == AE_IFDIR && archive_entry_hardlink(entry) == nullptr &&
            archive_entry_symlink(entry) == nullptr) {
            continue;
        }
        const bool sized = archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) >= 0;
        const std::uint64_t claimed =
            sized ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
        // A member not read is skipped by the size it claims: a solid archive inflates it all the
        // same to reach the next one.
        const auto skip = [&](const std::string& name) {
            inflated += claimed;
            return inflated <= allowance || tooMuch(name);
        };
        if (const char* why = RefusedType(entry)) {
            visitor.Refuse(last, why);
            if (!skip(last)) return false;
            continue;
        }
        if (archive_entry_is_encrypted(entry)) {
            visitor.Refuse(last, "it is encrypted");
            if (!skip(last)) return false;
            continue;
        }
        PackMember member;
        std::string why;
        // The order matters: a name that is not safe never enters the set. One that is stays in it
        // even if its member is refused for its size or not wanted, so a second member of that
        // name is still refused.
        if (!MakeSafeMemberName(raw, &member.name, &why) || !names.Add(member.name, &why)) {
            visitor.Refuse(last, why);
            if (!skip(last)) return false;
            continue;
        }
        member.size = claimed;
        const std::string tooLarge = TooLargeReason(limits);
        // This comes before the visitor is asked, so a member that is too large is reported as
        // refused even if the visitor would have passed it over.
        if (member.size > limits.memberBytes) {
            visitor.Refuse(member.name, tooLarge);
            if (!skip(member.name)) return false;
            continue;
        }
        if (!visitor.Wants(member)) {
            if (!skip(member.name)) return false;
            continue;
        }
        // clear keeps the memory, so one buffer serves member after member and grows only for a
        // larger one.
        bytes.clear();
        bool fits = true;
        for (;;) {
            const la_ssize_t got = archive_read_data(a, block.data(), block.size());
            if (got == 0) break;
            if (got < 0) {
                *error = member.name + ": " + ArchiveError(a);
                return false;
            }
            // Real bytes are counted here, not the claim, so a header that understates its size
            // does not get round the allowance.
            inflated += static_cast<std::uint64_t>(got);
            if (inflated > allowance) return tooMuch(member.name);
            // Tested before the block is appended, so the buffer never holds more than the limit.
            // With a limit of 100000, a first block of 65536 fits; a second full one would make
            // 131072 and is dropped.
            if (bytes.size() + static_cast<std::size_t>(got) > limits.memberBytes) {
                fits = false;
                break;
            }
            bytes.insert(bytes.end(), block.data(), block.data() + got);
        }
        // No call of `skip` here: the bytes read so far are already in `inflated`, and adding the
        // claim would count them twice.
        if (!fits) {
            visitor.Refuse(member.name, tooLarge);
            continue;
        }
        // A member without a size in its header has nothing to compare with. For the others a
        // difference fails the whole pack, not the one member.
        if (sized && bytes.size() != member.size) {
            *error = member.name + ": the member holds " + std::to_string(bytes.size()) +
                     " bytes where its header claims " + std::to_string(member.size);
            return false;
        }
        // Matters for a member without a stated size, whose `size` was 0 until now.
        member.size = bytes.size();
        // The next member overwrites `bytes`, so a visitor that wants to keep them has to copy
        // them during the call.
        visitor.Take(member, bytes);
    }
    return true;
}

}  // namespace maplens
