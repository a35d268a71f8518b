// Builds packages with real tables: names, imports and exports, as the game writes them, so that
// tests and benchmarks make a map and the packages it needs in a line each.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace maplens::testing {

// Bytes of `value` as the package's variable-length signed integer.
std::vector<std::uint8_t> SignedCompactIndex(std::int32_t value);

class TableBuilder {
  public:
    // The file version of the games of the engine's second generation; 119 for the game itself.
    explicit TableBuilder(std::uint16_t fileVersion = 119) : fileVersion_(fileVersion) {}

    // The index of `name` in the name table, added when new (names compare exactly).
    std::int32_t Name(std::string_view name);

    // An import; returns its reference (-n for the import n-1).
    std::int32_t Import(std::string_view classPackage, std::string_view className,
                        std::string_view name, std::int32_t outer = 0);
    // An export whose class is the reference `objectClass` (0: a class); returns its reference.
    std::int32_t Export(std::int32_t objectClass, std::string_view name, std::int32_t outer = 0,
                        std::int32_t super = 0);

    // The top-level import of the package `name` (class Core.Package), once.
    std::int32_t ImportPackage(std::string_view name);
    // The import of `path` (Package.Group.Name) of class `classPackage`.`className`, with its
    // package and groups, each once.
    std::int32_t ImportObject(std::string_view path, std::string_view className,
                              std::string_view classPackage = "Engine");
    // The export of `path` (Group.Name, without the package) of class `classPackage`.
    // `className`, its groups exported as packages, each once.
    std::int32_t ExportObject(std::string_view path, std::string_view className,
                              std::string_view classPackage = "Engine");

    // The package's GUID, as four 32-bit words (by default each byte 0x47).
    TableBuilder& Guid(std::array<std::uint32_t, 4> words);

    // Bytes that follow the header and precede the tables (a map's other contents).
    TableBuilder& Body(std::vector<std::uint8_t> bytes);

    // The package: header (with a GUID and one generation record), body, names, imports,
    // exports; every export without serial data.
    std::vector<std::uint8_t> Build() const;

  private:
    std::uint16_t fileVersion_;
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::int32_t> nameIndex_;
    struct Imported {
        std::int32_t classPackage, className, outer, name;
    };
    struct Exported {
        std::int32_t objectClass, super, outer, name;
    };
    std::vector<Imported> imports_;
    std::vector<Exported> exports_;
    std::unordered_map<std::string, std::int32_t> importByKey_;  // outer, class and name
    std::unordered_map<std::string, std::int32_t> exportByPath_;
    std::vector<std::uint8_t> body_;
    std::array<std::uint32_t, 4> guid_ = {0x47474747, 0x47474747, 0x47474747, 0x47474747};
};

}  // namespace maplens::testing
