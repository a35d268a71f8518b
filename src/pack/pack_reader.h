// A pack: a download that holds a map with what it needs, read without unpacking it to disk.
// Three kinds: an archive (`.zip`, `.7z`, `.rar`, read through libarchive), the engine's own
// installer (`.umod`, `.ut2mod`, `.ut4mod`, umod_format.h) and a server redirect's compressed
// package (`NAME.ext.uz2`, one member: the package NAME.ext).
//
// The members are walked once, in the pack's order. Each is offered to the reader's caller by
// its safe name (member_name.h) and the size it claims, and only the members the caller wants are
// read, into memory, never onto the disk. Everything in a pack is outside input:
//   - a member is refused, with a reason naming it, when its name is not safe or repeats another
//     in other letter case, when it is a link, a hard link, a device or anything else that is not
//     a plain file, when it is encrypted, or when it holds more than kMaxMemberBytes; the other
//     members are still offered;
//   - the whole pack is refused, with an error naming the member where there is one, when it is
//     cut short or corrupt, holds more than kMaxPackMembers members, or inflates to more than
//     kMaxInflation times its own size (a bomb made of a few bytes repeated).
// Memory follows the one member read at a time, up to kMaxMemberBytes. Plain C++; no Qt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace maplens {

enum class PackKind {
    Archive,  // zip, 7z, rar
    Umod,     // the engine's installer
    Uz2,      // a redirect's compressed package
};

// The pack's kind by its file name's extension, in any letter case; false when it is none of
// a pack's.
bool PackKindOf(const std::filesystem::path& file, PackKind* kind);

// Members in one pack: the game's largest releases hold a few thousand files.
inline constexpr std::size_t kMaxPackMembers = 100000;
// The largest member read into memory: the game's largest packages are some hundred megabytes.
inline constexpr std::uint64_t kMaxMemberBytes = std::uint64_t{512} << 20;
// Packages compress at most some ten to one; the deflate format itself cannot pass 1032 to one.
inline constexpr std::uint64_t kMaxInflation = 1000;
// A pack smaller than this may still inflate to this many bytes (a few empty files).
inline constexpr std::uint64_t kMinInflationAllowance = std::uint64_t{1} << 20;

// The limits a pack is read within; tests set smaller ones.
struct PackLimits {
    std::size_t members = kMaxPackMembers;
    std::uint64_t memberBytes = kMaxMemberBytes;
    std::uint64_t inflation = kMaxInflation;
};

// "it holds more than N MiB" (or N bytes), for a member past `limits`.
std::string TooLargeReason(const PackLimits& limits);

struct PackMember {
    std::string name;        // safe: a relative path of parts joined by '/'
    std::uint64_t size = 0;  // as the pack claims it (an archive may not know it: 0)
};

class PackVisitor {
  public:
    virtual ~PackVisitor() = default;
    // Whether the bytes of `member` are wanted.
    virtual bool Wants(const PackMember& member) = 0;
    // The bytes of a wanted member; they live until the call returns.
    virtual void Take(const PackMember& member, std::span<const std::uint8_t> bytes) = 0;
    // A member refused: its name as the pack spells it (made printable) and why.
    virtual void Refuse(const std::string& name, const std::string& why) = 0;
};

// Walks the pack `file` of kind `kind`. False, with `error` saying why, when the pack as a whole
// cannot be read; members offered before that were read from the pack as it is.
bool ReadPack(const std::filesystem::path& file, PackKind kind, PackVisitor& visitor,
              std::string* error, const PackLimits& limits = {});

// The same for each kind alone. ReadArchive fails with a message when the build reads none.
bool ReadArchive(const std::filesystem::path& file, PackVisitor& visitor, std::string* error,
                 const PackLimits& limits);
bool ReadUmod(const std::filesystem::path& file, PackVisitor& visitor, std::string* error,
              const PackLimits& limits);
bool ReadUz2(const std::filesystem::path& file, PackVisitor& visitor, std::string* error,
             const PackLimits& limits);

// False, with `error` saying why, unless `file` is a regular file (a link to one counts): a
// pipe would hold the reader up, a device would never end.
bool IsPackFile(const std::filesystem::path& file, std::uint64_t* size, std::string* error);

// Whether this build reads zip, 7z and rar archives.
bool ReadsArchives();

}  // namespace maplens
