// Maps and the packages they need, built with real tables, and a game installation to put the
// packages in: System/Engine.u of the game's version beside the folders the game searches.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <utility>
#include <vector>

#include "package/package_tables.h"
#include "package_builder/table_builder.h"

namespace maplens::testing {

// An object as "Class Package.Group.Name" would name it: its class and its path.
struct ObjectSpec {
    std::string_view className;
    std::string_view path;
};

inline void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A package that exports `objects`, their paths given without the package's own name.
inline std::vector<std::uint8_t> PackageExporting(std::initializer_list<ObjectSpec> objects,
                                                  std::uint16_t version = 119) {
    TableBuilder package(version);
    for (const ObjectSpec& object : objects) package.ExportObject(object.path, object.className);
    return package.Build();
}

// A map that imports `objects`, their paths starting with their package's name, and exports
// its level.
inline std::vector<std::uint8_t> MapImporting(std::initializer_list<ObjectSpec> objects,
                                              std::uint16_t version = 119) {
    TableBuilder map(version);
    map.ExportObject("myLevel", "Level");
    for (const ObjectSpec& object : objects) map.ImportObject(object.path, object.className);
    return map.Build();
}

// A package whose header claims one name more than a package holds, in a file long enough for
// them all (zero bytes: each name a length 0 and its flags), which no reader takes. The file is
// made sparse where the system allows.
inline void WriteOverfullPackage(const std::filesystem::path& file) {
    std::vector<std::uint8_t> bytes = TableBuilder(119).Build();
    constexpr std::size_t kNameCount = 12, kNameOffset = 16;  // header fields, by their offsets
    constexpr std::uint32_t kCount = kMaxTableEntries + 1;
    for (int i = 0; i < 4; ++i)
        bytes[kNameCount + i] = static_cast<std::uint8_t>(kCount >> (8 * i));
    std::uint32_t nameOffset = 0;
    for (int i = 0; i < 4; ++i) nameOffset |= std::uint32_t{bytes[kNameOffset + i]} << (8 * i);
    WriteBytes(file, bytes);
    std::filesystem::resize_file(file, nameOffset + std::uintmax_t{kCount} * 5);
}

// A game's System folder under `root`, with its Engine.u of file version `version`.
inline std::filesystem::path MakeGame(const std::filesystem::path& root,
                                      std::uint16_t version = 119) {
    const std::filesystem::path system = root / "System";
    // Every map of MapImporting imports the class of its level from Engine.
    WriteBytes(system / "Engine.u", PackageExporting({{"Class", "Level"}}, version));
    return system;
}

}  // namespace maplens::testing
