// The tables of a package: what it is made of (exports) and what it takes from other packages
// (imports). A package starts with a header: the tag C1 83 2A 9E, the file version and the
// licensee version (16 bits each), the package flags, then the count and offset of the name
// table, of the export table and of the import table (32 bits each, little-endian); from version
// 68 on the package's GUID follows (16 bytes, at offset 36), which tells one build of a package
// from another of the same name, then generation records, which this reader does not need. A name
// is a length (a compact index) and that many bytes ending in a zero byte, then 32 bits of flags;
// before version 64 it is the bytes up to a zero byte, without the length. An import is its class
// package and class name (compact name indices), its outer (a 32-bit object reference) and its
// name (a compact name index). An export is its class and super (compact object references), its
// outer (a 32-bit reference), its name (a compact name index), its flags (32 bits), its serial
// size (compact) and, when that size is above 0, its serial offset (compact). An object reference
// is 0 for none, -n for the import n-1 and n for the export n-1.
//
// Every count, offset, index and reference is checked against the file: a package whose tables
// do not hold together gives an error and no tables. A table grows as its entries are read, never
// from the count its header claims, so memory follows the bytes the file really holds. Only the
// header and the three tables are read, never the objects' own bytes. Plain C++; no Qt.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace maplens {

// Versions before this one store names as bytes up to a zero byte, without their length.
inline constexpr std::uint16_t kFirstCountedNameVersion = 64;
// The engine's names are at most 64 characters; a longer one is no name of a package.
inline constexpr std::size_t kMaxNameLength = 1024;
// The game's largest packages hold some tens of thousands of names, imports and exports; a table
// that claims more entries than this is refused, whatever the size of the file.
inline constexpr std::uint32_t kMaxTableEntries = 1u << 21;
// Objects nest as Package.Group.Name, a few levels deep; a deeper chain of outers is refused, so
// that a path is never longer than this many names.
inline constexpr int kMaxNesting = 32;

// Versions before this one have no GUID in their header.
inline constexpr std::uint16_t kFirstGuidVersion = 68;
inline constexpr std::size_t kGuidOffset = 36;

// A package's GUID: four 32-bit words, stored little-endian.
struct PackageGuid {
    std::array<std::uint32_t, 4> words = {};
    friend bool operator==(const PackageGuid&, const PackageGuid&) = default;
};
// The GUID as the engine prints it: each word as 8 upper-case hexadecimal digits, 32 in all.
std::string GuidText(const PackageGuid& guid);
// The GUID that 32 hexadecimal digits in any letter case name; none for any other text.
std::optional<PackageGuid> ParseGuid(std::string_view digits);

struct PackageHeader {
    std::uint16_t fileVersion = 0;
    std::uint16_t licenseeVersion = 0;
    std::uint32_t flags = 0;
    std::uint32_t nameCount = 0;
    std::uint32_t nameOffset = 0;
    std::uint32_t exportCount = 0;
    std::uint32_t exportOffset = 0;
    std::uint32_t importCount = 0;
    std::uint32_t importOffset = 0;
    // From kFirstGuidVersion on, when the file is long enough to hold it.
    std::optional<PackageGuid> guid;
};
inline constexpr std::size_t kPackageHeaderSize = 36;

// An object reference: 0 none, -n the import n-1, n the export n-1.
using ObjectRef = std::int32_t;

struct ObjectImport {
    std::int32_t classPackage = 0;  // name index
    std::int32_t className = 0;     // name index
    ObjectRef outer = 0;
    std::int32_t objectName = 0;  // name index
};

struct ObjectExport {
    ObjectRef objectClass = 0;  // 0: the object is itself a class
    ObjectRef super = 0;
    ObjectRef outer = 0;
    std::int32_t objectName = 0;  // name index
    std::uint32_t flags = 0;
    std::int32_t serialSize = 0;
    std::int32_t serialOffset = 0;  // 0 when serialSize is 0
};

// The name table: each name's bytes without their zero byte, all of them kept in one run of bytes
// with where each ends, so that a package of many short names costs a few bytes per name.
class NameTable {
  public:
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    // The name `index`; it must be below size().
    std::string_view operator[](std::size_t index) const {
        const std::uint32_t start = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(bytes_).substr(start, ends_[index] - start);
    }
    // Adds a name at the end of the table.
    void Add(std::string_view name) {
        bytes_.append(name);
        ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    }
    friend bool operator==(const NameTable&, const NameTable&) = default;

  private:
    std::string bytes_;
    std::vector<std::uint32_t> ends_;  // the end of each name in bytes_
};
// At most kMaxTableEntries names of at most kMaxNameLength bytes: the ends fit 32 bits.
static_assert(std::uint64_t{kMaxTableEntries} * kMaxNameLength < (std::uint64_t{1} << 32));

struct PackageTables {
    PackageHeader header;
    NameTable names;
    std::vector<ObjectImport> imports;
    std::vector<ObjectExport> exports;

    // The name of an import or export, its class name ("Class" for an export that is a class),
    // by reference; the reference must be valid and not 0.
    std::string_view ObjectName(ObjectRef ref) const;
    std::string_view ClassName(ObjectRef ref) const;
    ObjectRef Outer(ObjectRef ref) const;
};

// Where a package's bytes come from: the whole of them in memory, or a file read in pieces.
class PackageSource {
  public:
    virtual ~PackageSource() = default;
    virtual std::uint64_t size() const = 0;
    // Copies the bytes from `offset` on into `out`; offset + out.size() is at most size().
    // False when they cannot be read.
    virtual bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// Reads the header and the three tables. False, with `error` saying why, when the bytes are no
// package or its tables do not hold together; `tables` is then empty. Time and memory are linear
// in the size of the source.
bool ReadPackageTables(PackageSource& source, PackageTables& tables, std::string* error);
bool ReadPackageTables(std::span<const std::uint8_t> bytes, PackageTables& tables,
                       std::string* error);
// Reads only the header and the table regions of the file, never its objects' bytes.
bool ReadPackageTables(const std::filesystem::path& path, PackageTables& tables,
                       std::string* error);
// Reads only the header; a package that is no package gives an error.
bool ReadPackageHeader(const std::filesystem::path& path, PackageHeader& header,
                       std::string* error);

}  // namespace maplens
