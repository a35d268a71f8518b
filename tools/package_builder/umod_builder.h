// The bytes of an installer of the engine's (`.umod`): files, their directory and the trailer,
// laid out as src/pack/umod_format.h reads them. Each number can be set to a lie, so that a test
// states a broken installer in one line. Plain C++.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace maplens::testing {

class UmodBuilder {
  public:
    // A file of the installer; its name as the directory spells it (`Maps\DM-Foo.ut2`).
    UmodBuilder& File(std::string name, std::vector<std::uint8_t> bytes);
    // Lies told in the directory about the last file added.
    UmodBuilder& Offset(std::uint32_t offset);
    UmodBuilder& Size(std::uint32_t size);
    // Lies told by the directory's count and the trailer.
    UmodBuilder& Count(std::uint32_t count);
    UmodBuilder& TotalSize(std::uint32_t size);
    UmodBuilder& DirectoryOffset(std::uint32_t offset);

    std::vector<std::uint8_t> Build() const;

  private:
    struct Entry {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::optional<std::uint32_t> offset;
        std::optional<std::uint32_t> size;
    };
    std::vector<Entry> entries_;
    std::optional<std::uint32_t> count_;
    std::optional<std::uint32_t> totalSize_;
    std::optional<std::uint32_t> directoryOffset_;
};

}  // namespace maplens::testing
