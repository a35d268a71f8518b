/*
 * Checks and reads an installer from its end backwards: the trailer gives the directory's offset,
 * and a bounded reader then walks the directory entry by entry. Each number is compared with the
 * bytes really there before it is used to allocate, slice or add. The entries gather in a local
 * result, which reaches the caller only after the last check, that no two files overlap. The first
 * failure ends the read with one message.
 */
#include "pack/umod_format.h"

#include <algorithm>
#include <limits>

#include "pack/member_name.h"

namespace maplens {
namespace {

// The fewest bytes a directory entry takes: a one-byte length, the name's NUL alone, and the
// offset, size and flags.
constexpr std::size_t kMinEntryBytes = 1 + 1 + 12;

// Reads the directory forward; a read past its end fails.
class DirectoryReader {
  public:
    explicit DirectoryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // next_ never passes the end, because each read checks this first, so the subtraction cannot
    // wrap.
    std::size_t remaining() const { return bytes_.size() - next_; }

    // Takes four bytes or none: A3 C5 E3 9F gives 0x9FE3C5A3. Compact, in contrast, may have
    // consumed some bytes when it fails.
    bool U32(std::uint32_t* out) {
        if (remaining() < 4) return false;
        *out = 0;
        for (int i = 0; i < 4; ++i) *out |= std::uint32_t{bytes_[next_++]} << (8 * i);
        return true;
    }

    // The engine's compact index: the first byte holds the sign (0x80), a continue bit (0x40)
    // and six value bits; the next three a continue bit (0x80) and seven value bits each; a
    // fifth byte, when the fourth continues, eight value bits.
    bool Compact(std::int64_t* out) {
        // Example: 0x45 0x02 reads as 133. The first byte gives 5 and the continue bit, the second
        // adds 2 << 6 = 128.
        if (remaining() < 1) return false;
        std::uint8_t b = bytes_[next_++];
        const bool negative = (b & 0x80) != 0;
        std::int64_t value = b & 0x3F;
        bool more = (b & 0x40) != 0;
        int shift = 6;
        for (int i = 1; more && i < 5; ++i) {
            if (remaining() < 1) return false;
            b = bytes_[next_++];
            // The fifth byte has no continue bit, so all its eight bits are value, placed from bit
            // 27. That makes up to 35 bits, which is why the value is 64 bits wide.
            if (i == 4) {
                value |= std::int64_t{b} << shift;
                more = false;
            } else {
                value |= std::int64_t{b & 0x7F} << shift;
                more = (b & 0x80) != 0;
                shift += 7;
            }
        }
        *out = negative ? -value : value;
        return true;
    }

    // Hands out a view into the directory, not a copy. The count is compared with what remains,
    // rather than added to next_, so a huge count cannot overflow.
    bool Bytes(std::size_t count, std::span<const std::uint8_t>* out) {
        if (remaining() < count) return false;
        *out = bytes_.subspan(next_, count);
        next_ += count;
        return true;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t next_ = 0;
};

// Needs at least four bytes and does not check; the callers pass parts of the 20-byte trailer.
std::uint32_t ReadU32(std::span<const std::uint8_t> bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

bool Fail(std::string* error, std::string why) {
    *error = std::move(why);
    return false;
}

// The file's name for a message.
std::string Named(const UmodFile& file) {
    return "the file \"" + PrintableMemberName(file.name) + "\"";
}

// Fills `file` field by field, the name first, so that a later error can use it; until then
// messages give the entry's index, counted from 0.
bool ReadEntry(DirectoryReader& in, std::size_t index, UmodFile& file, std::string* error) {
    const std::string which = "directory entry " + std::to_string(index);
    std::int64_t length = 0;
    if (!in.Compact(&length)) return Fail(error, which + ": the directory ends in its name");
    // Must come before the cast to unsigned below, which would turn a negative length into a huge
    // one.
    if (length < 0) return Fail(error, which + ": the name is not in single bytes");
    if (length == 0) return Fail(error, which + ": the name is empty");
    // The length counts the ending NUL, hence one more than the longest name.
    if (static_cast<std::uint64_t>(length) > kMaxMemberName + 1) {
        return Fail(error, which + ": the name is too long");
    }
    std::span<const std::uint8_t> name;
    if (!in.Bytes(static_cast<std::size_t>(length), &name)) {
        return Fail(error, which + ": the directory ends in its name");
    }
    // The length is at least 1 here, so there is a last byte to look at. "Foo.u" is stored with
    // length 6 and kept as 5 characters.
    if (name.back() != 0) return Fail(error, which + ": the name does not end in a NUL byte");
    file.name.assign(reinterpret_cast<const char*>(name.data()), name.size() - 1);
    if (!in.U32(&file.offset) || !in.U32(&file.size) || !in.U32(&file.flags)) {
        return Fail(error, Named(file) + ": the directory ends in its entry");
    }
    return true;
}

}  // namespace

bool ReadUmodDirectory(std::span<const std::uint8_t> file, UmodDirectory& directory,
                       std::string* error, std::size_t maxFiles) {
    // Emptied before the first check and filled only at the very end, so no failure leaves a
    // partial directory.
    directory = {};
    if (file.size() < kUmodTrailerBytes)
        return Fail(error, "the file is too short for an installer");
    const auto trailer = file.last(kUmodTrailerBytes);
    if (ReadU32(trailer) != kUmodMagic)
        return Fail(error, "the file ends in no installer's trailer");
    const std::uint32_t directoryOffset = ReadU32(trailer.subspan(4));
    const std::uint32_t totalSize = ReadU32(trailer.subspan(8));
    // The field has 32 bits, so a file of 4 GiB or more can never match and is refused here.
    if (totalSize != file.size()) {
        return Fail(error, "the trailer gives a size of " + std::to_string(totalSize) +
                               " bytes, the file has " + std::to_string(file.size()) +
                               " (cut short or joined to another)");
    }
    const std::size_t directoryEnd = file.size() - kUmodTrailerBytes;
    if (directoryOffset > directoryEnd) {
        return Fail(error, "the directory's offset " + std::to_string(directoryOffset) +
                               " lies past the directory's end");
    }
    DirectoryReader in(file.subspan(directoryOffset, directoryEnd - directoryOffset));
    std::int64_t count = 0;
    if (!in.Compact(&count)) return Fail(error, "the directory ends before its count");
    if (count < 0) return Fail(error, "the directory's count is negative");
    // Checked before the reserve below, so a false count cannot claim memory: with 140 bytes left,
    // at most 140 / 14 = 10 entries fit.
    if (static_cast<std::uint64_t>(count) > in.remaining() / kMinEntryBytes) {
        return Fail(error, "the directory claims " + std::to_string(count) +
                               " files, more than its bytes can hold");
    }
    if (static_cast<std::uint64_t>(count) > maxFiles) {
        return Fail(error, "the installer holds " + std::to_string(count) +
                               " files, more than the " + std::to_string(maxFiles) +
                               " a pack may hold");
    }
    UmodDirectory read;
    read.version = ReadU32(trailer.subspan(12));
    read.files.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        UmodFile entry;
        if (!ReadEntry(in, static_cast<std::size_t>(i), entry, error)) return false;
        // Added in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and
        // pass.
        if (std::uint64_t{entry.offset} + entry.size > directoryOffset) {
            return Fail(error, Named(entry) + ": its bytes (offset " +
                                   std::to_string(entry.offset) + ", size " +
                                   std::to_string(entry.size) +
                                   ") reach past the files into the directory or the trailer");
        }
        read.files.push_back(std::move(entry));
    }
    // No two files share a byte: each file's bytes are its own, and an installer that claims
    // the same bytes many times over is made to inflate what it seems to hold.
    std::vector<const UmodFile*> byOffset;
    byOffset.reserve(read.files.size());
    for (const UmodFile& entry : read.files) {
        // An empty file owns no byte, so its offset may lie inside another file without being an
        // overlap.
        if (entry.size != 0) byOffset.push_back(&entry);
    }
    std::sort(byOffset.begin(), byOffset.end(),
              [](const UmodFile* a, const UmodFile* b) { return a->offset < b->offset; });
    // In order of offset, comparing neighbours is enough: once each file ends before the next
    // begins, none can reach a later one. A file at 0 of size 100 allows the next at 100, but not
    // at 99.
    for (std::size_t i = 1; i < byOffset.size(); ++i) {
        if (std::uint64_t{byOffset[i - 1]->offset} + byOffset[i - 1]->size > byOffset[i]->offset) {
            return Fail(error, Named(*byOffset[i]) + ": its bytes overlap those of " +
                                   Named(*byOffset[i - 1]));
        }
    }
    directory = std::move(read);
    return true;
}

}  // namespace maplens
