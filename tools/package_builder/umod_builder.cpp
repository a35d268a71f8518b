/*
 * Collects files and optional overrides, then lays out an installer in one pass: the file bytes
 * back to back, the directory that points at them and a 20-byte trailer. The setters only store
 * values and return the builder for chaining. Build() writes a stored override where there is one,
 * else the number it measured itself.
 */
#include "package_builder/umod_builder.h"

#include "package_builder/package_builder.h"

namespace maplens::testing {
namespace {

constexpr std::uint32_t kMagic = 0x9FE3C5A3;

// Low byte first, whatever the machine's byte order: 0x9FE3C5A3 goes out as A3 C5 E3 9F.
void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(std::uint8_t(value >> shift));
}

void Append(std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

}  // namespace

UmodBuilder& UmodBuilder::File(std::string name, std::vector<std::uint8_t> bytes) {
    entries_.push_back({std::move(name), std::move(bytes), std::nullopt, std::nullopt});
    return *this;
}

UmodBuilder& UmodBuilder::Offset(std::uint32_t offset) {
    // Applies to the last entry, so File() must come first: back() on an empty list is undefined.
    entries_.back().offset = offset;
    return *this;
}

UmodBuilder& UmodBuilder::Size(std::uint32_t size) {
    entries_.back().size = size;
    return *this;
}

UmodBuilder& UmodBuilder::Count(std::uint32_t count) {
    count_ = count;
    return *this;
}

UmodBuilder& UmodBuilder::TotalSize(std::uint32_t size) {
    totalSize_ = size;
    return *this;
}

UmodBuilder& UmodBuilder::DirectoryOffset(std::uint32_t offset) {
    directoryOffset_ = offset;
    return *this;
}

std::vector<std::uint8_t> UmodBuilder::Build() const {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> offsets;
    for (const Entry& entry : entries_) {
        // Taken before the append, so it is where this file starts: files of 10 and 5 bytes get 0
        // and 10, and the directory begins at 15.
        offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
        Append(bytes, entry.bytes);
    }
    const auto directory = static_cast<std::uint32_t>(bytes.size());
    Append(bytes, CompactIndex(count_.value_or(static_cast<std::uint32_t>(entries_.size()))));
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        // The engine's string: its length counting the ending NUL, the bytes, the NUL.
        Append(bytes, CompactIndex(static_cast<std::uint32_t>(entry.name.size() + 1)));
        bytes.insert(bytes.end(), entry.name.begin(), entry.name.end());
        bytes.push_back(0);
        Put32(bytes, entry.offset.value_or(offsets[i]));
        Put32(bytes, entry.size.value_or(static_cast<std::uint32_t>(entry.bytes.size())));
        Put32(bytes, 0);  // flags
    }
    Put32(bytes, kMagic);
    Put32(bytes, directoryOffset_.value_or(directory));
    // The trailer's first 8 bytes are already in; the 12 are this number and the two after it.
    Put32(bytes, totalSize_.value_or(static_cast<std::uint32_t>(bytes.size() + 12)));
    Put32(bytes, 1);  // version
    Put32(bytes, 0);  // CRC-32, which the reader does not check
    return bytes;
}

}  // namespace maplens::testing
