/*
 * Tells by its name what kind a pack is and sends it to the reader for that kind, each of which
 * hands its members to the same visitor. ReadPack is the way in; ReadUmod here maps an installer
 * file into memory, reads its directory and goes through the entries. For each entry the name is
 * judged first, then the size, then the visitor is asked, and only then does it get the bytes.
 * IsPackFile and TooLargeReason are shared with the archive reader, so both give the same
 * messages.
 */
#include "pack/pack_reader.h"

#include <algorithm>

#include "pack/member_name.h"
#include "pack/umod_format.h"
#include "package/game_packages.h"
#include "platform/mapped_file.h"

namespace maplens {
namespace {

std::string FileNameOf(const std::filesystem::path& file) {
    // Goes through u8string because path::string() converts to the system's code page on Windows
    // and can fail on names outside it. The result is UTF-8 bytes on every system.
    const std::u8string name = file.filename().u8string();
    return std::string(name.begin(), name.end());
}

bool EndsWith(std::string_view text, std::string_view end) {
    // The length test keeps the subtraction from wrapping round when `text` is the shorter one.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

// The installer's files, each a span of the mapped file: nothing is copied.
bool ReadUmod(const std::filesystem::path& file, PackVisitor& visitor, std::string* error,
              const PackLimits& limits) {
    std::uint64_t size = 0;
    if (!IsPackFile(file, &size, error)) return false;
    // The directory's entries and the spans given to the visitor point into this mapping, so it
    // has to stay open until the loop is done.
    platform::MappedFile mapped;
    if (!mapped.Open(file, error)) return false;
    const std::span<const std::uint8_t> bytes(mapped.data(), mapped.size());
    UmodDirectory directory;
    // The member limit is passed in, so that a directory listing too many files is turned down
    // before any of them is visited.
    if (!ReadUmodDirectory(bytes, directory, error, limits.members)) return false;
    MemberNameSet names;
    for (const UmodFile& entry : directory.files) {
        PackMember member;
        std::string why;
        if (!MakeSafeMemberName(entry.name, &member.name, &why) || !names.Add(member.name, &why)) {
            // The raw name may hold control bytes, so it is made printable for the message.
            // Further down the safe name is used, which holds none.
            visitor.Refuse(PrintableMemberName(entry.name), why);
            continue;
        }
        member.size = entry.size;
        if (member.size > limits.memberBytes) {
            visitor.Refuse(member.name, TooLargeReason(limits));
            continue;
        }
        // The span points into the mapping and ends with it, so a visitor that keeps the bytes
        // must copy them.
        if (visitor.Wants(member)) visitor.Take(member, UmodFileBytes(bytes, entry));
        // Cut shorter while it was read: what the member gave is not the installer's.
        if (!mapped.Intact()) {
            *error = "the installer was cut shorter while " + member.name + " was read";
            return false;
        }
    }
    return true;
}

// Whole MiB are shown as such, other limits in bytes: 67108864 gives "64 MiB" and 1500000 gives
// "1500000 bytes".
std::string TooLargeReason(const PackLimits& limits) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    const std::uint64_t bytes = limits.memberBytes;
    return "it holds more than " + (bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                                                      : std::to_string(bytes) + " bytes");
}

bool IsPackFile(const std::filesystem::path& file, std::uint64_t* size, std::string* error) {
    std::error_code ec;
    // status follows symbolic links, so a link to a regular file is accepted and a link to a
    // folder is not.
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status)) {
        *error = "the pack does not exist";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        *error = "the pack is not a regular file";
        return false;
    }
    *size = std::filesystem::file_size(file, ec);
    // On failure file_size returns the largest possible number, so `size` may be used only when
    // this function returns true.
    if (ec) {
        *error = "the pack cannot be read: " + ec.message();
        return false;
    }
    return true;
}

// Goes by the name alone; the content is not looked at. "Pack.UT2Mod" is folded and found as Umod,
// "DM-A.ut2.uz2" as Uz2. `kind` is left alone when nothing matches.
bool PackKindOf(const std::filesystem::path& file, PackKind* kind) {
    const std::string name = FoldCase(FileNameOf(file));
    struct Extension {
        std::string_view text;
        PackKind kind;
    };
    constexpr Extension kExtensions[] = {
        {".zip", PackKind::Archive}, {".7z", PackKind::Archive},  {".rar", PackKind::Archive},
        {".umod", PackKind::Umod},   {".ut2mod", PackKind::Umod}, {".ut4mod", PackKind::Umod},
        {".uz2", PackKind::Uz2},
    };
    for (const Extension& extension : kExtensions) {
        // A name that is nothing but the extension, such as ".zip", does not count as a pack.
        if (EndsWith(name, extension.text) && name.size() > extension.text.size()) {
            *kind = extension.kind;
            return true;
        }
    }
    return false;
}

bool ReadPack(const std::filesystem::path& file, PackKind kind, PackVisitor& visitor,
              std::string* error, const PackLimits& limits) {
    // Cleared so that an old message does not outlive a successful read: PackInstall tells failure
    // by a non-empty `error`.
    error->clear();
    switch (kind) {
        case PackKind::Archive:
            return ReadArchive(file, visitor, error, limits);
        case PackKind::Umod:
            return ReadUmod(file, visitor, error, limits);
        case PackKind::Uz2:
            return ReadUz2(file, visitor, error, limits);
    }
    return false;
}

}  // namespace maplens
