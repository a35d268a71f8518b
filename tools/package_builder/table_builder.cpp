/*
 * Collects names, imports and exports in memory and writes them out as one package with its
 * header. The add methods hand back references that later calls take as outer or class: negative
 * for an import, positive for an export, 0 for none. The path methods build on the plain ones and
 * create the enclosing packages as they go, so a parent stands in its table before its children.
 * Build comes last and changes nothing, so it can be called again after more entries.
 */
#include "package_builder/table_builder.h"

#include "package/package_tables.h"

namespace maplens::testing {
namespace {

constexpr std::uint8_t kTag[] = {0xC1, 0x83, 0x2A, 0x9E};

// Low byte first, whatever the byte order of the machine: 119 becomes 0x77 0x00.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(value & 0xFF);
    out.push_back(value >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back((value >> shift) & 0xFF);
}

void PutCompact(std::vector<std::uint8_t>& out, std::int32_t value) {
    const std::vector<std::uint8_t> bytes = SignedCompactIndex(value);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The package path split at its dots.
std::vector<std::string_view> Parts(std::string_view path) {
    // The parts are views into the caller's text, which must outlive them. There is at least one
    // part: a path without a dot is its own single part, and an empty path gives one empty part.
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t dot = path.find('.');
        parts.push_back(path.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        path.remove_prefix(dot + 1);
    }
}

}  // namespace

std::vector<std::uint8_t> SignedCompactIndex(std::int32_t value) {
    // The magnitude is taken in 64 bits because the lowest 32-bit value has no positive
    // counterpart in its own type.
    std::uint64_t magnitude =
        value < 0 ? std::uint64_t(-std::int64_t{value}) : std::uint64_t(value);
    std::vector<std::uint8_t> out;
    // The sign sits in the first byte alone, so -300 becomes 0xEC 0x04 where 300 becomes 0x6C
    // 0x04.
    std::uint8_t first = (value < 0 ? 0x80 : 0) | (magnitude & 0x3F);
    magnitude >>= 6;
    if (magnitude != 0) first |= 0x40;
    out.push_back(first);
    // The first four bytes carry 6 + 7 + 7 + 7 = 27 bits, which leaves at most five for the last
    // one: the lowest value ends in 0x10.
    for (int i = 1; magnitude != 0; ++i) {
        if (i == 4) {  // the fifth byte holds eight value bits
            out.push_back(magnitude & 0xFF);
            break;
        }
        std::uint8_t next = magnitude & 0x7F;
        magnitude >>= 7;
        if (magnitude != 0) next |= 0x80;
        out.push_back(next);
    }
    return out;
}

std::int32_t TableBuilder::Name(std::string_view name) {
    // The size is read before the append, so a new name gets the position it is about to take. A
    // name already present keeps its first index; the comparison is exact, including case.
    const auto [it, added] =
        nameIndex_.try_emplace(std::string(name), static_cast<std::int32_t>(names_.size()));
    if (added) names_.emplace_back(name);
    return it->second;
}

// Adds an entry even when an equal one exists, and does not register it for reuse by ImportObject.
// The first import is -1, the second -2, which keeps 0 free for "no outer".
std::int32_t TableBuilder::Import(std::string_view classPackage, std::string_view className,
                                  std::string_view name, std::int32_t outer) {
    imports_.push_back({Name(classPackage), Name(className), outer, Name(name)});
    return -static_cast<std::int32_t>(imports_.size());
}

// Export references count from 1, unlike name indices, which count from 0.
std::int32_t TableBuilder::Export(std::int32_t objectClass, std::string_view name,
                                  std::int32_t outer, std::int32_t super) {
    exports_.push_back({objectClass, super, outer, Name(name)});
    return static_cast<std::int32_t>(exports_.size());
}

std::int32_t TableBuilder::ImportPackage(std::string_view name) {
    return ImportObject(name, "Package", "Core");
}

std::int32_t TableBuilder::ImportObject(std::string_view path, std::string_view className,
                                        std::string_view classPackage) {
    const std::vector<std::string_view> parts = Parts(path);
    std::int32_t outer = 0;
    // With an empty table, "Boom.Small" adds the package Boom as -1 and then Small inside it as
    // -2; a following "Boom.Big" finds Boom again and adds just Big as -3.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const std::string_view package = last ? classPackage : "Core";
        const std::string_view type = last ? className : "Package";
        // The key holds the outer reference and the class besides the name, so equal names in
        // different packages, or of different classes, stay separate entries.
        const std::string key = std::to_string(outer) + ' ' + std::string(package) + '.' +
                                std::string(type) + ' ' + std::string(parts[i]);
        const auto found = importByKey_.find(key);
        if (found != importByKey_.end()) {
            outer = found->second;
            continue;
        }
        outer = Import(package, type, parts[i], outer);
        importByKey_.emplace(key, outer);
    }
    return outer;
}

std::int32_t TableBuilder::ExportObject(std::string_view path, std::string_view className,
                                        std::string_view classPackage) {
    const std::vector<std::string_view> parts = Parts(path);
    std::int32_t outer = 0;
    std::string prefix;
    // The first path "A.B" makes A export 1 and B export 2 with outer 1; a following "A.C" reuses
    // 1 and adds C as 3.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        prefix += std::string(parts[i]) + '.';
        const auto found = exportByPath_.find(prefix);
        // Enclosing packages alone are shared. The last part gets a new entry on each call, so
        // exporting the same path twice gives two exports.
        if (!last && found != exportByPath_.end()) {
            outer = found->second;
            continue;
        }
        // An export names its class by reference, so the class is imported first, along with the
        // package that holds it; repeated classes share one import.
        const std::int32_t objectClass =
            last ? ImportObject(std::string(classPackage) + '.' + std::string(className), "Class",
                                "Core")
                 : ImportObject("Core.Package", "Class", "Core");
        outer = Export(objectClass, parts[i], outer);
        if (!last) exportByPath_.emplace(prefix, outer);
    }
    return outer;
}

TableBuilder& TableBuilder::Body(std::vector<std::uint8_t> bytes) {
    // Replaces an earlier body rather than adding to it.
    body_ = std::move(bytes);
    return *this;
}

TableBuilder& TableBuilder::Guid(std::array<std::uint32_t, 4> words) {
    guid_ = words;
    return *this;
}

std::vector<std::uint8_t> TableBuilder::Build() const {
    // The tables are written to buffers of their own first, because the header in front of them
    // needs their sizes for the offsets.
    std::vector<std::uint8_t> names;
    for (const std::string& name : names_) {
        // Older versions get no length in front and rely on the zero byte alone; the counted
        // length includes that zero byte.
        if (fileVersion_ >= kFirstCountedNameVersion) {
            PutCompact(names, static_cast<std::int32_t>(name.size() + 1));
        }
        names.insert(names.end(), name.begin(), name.end());
        names.push_back(0);
        Put32(names, 0x00070010);  // the object flags the game gives names
    }
    std::vector<std::uint8_t> imports;
    for (const Imported& entry : imports_) {
        PutCompact(imports, entry.classPackage);
        PutCompact(imports, entry.className);
        // Outer references take a fixed four bytes in two's complement, so -1 is written as four
        // 0xFF, while the other references are compact.
        Put32(imports, static_cast<std::uint32_t>(entry.outer));
        PutCompact(imports, entry.name);
    }
    std::vector<std::uint8_t> exports;
    for (const Exported& entry : exports_) {
        PutCompact(exports, entry.objectClass);
        PutCompact(exports, entry.super);
        Put32(exports, static_cast<std::uint32_t>(entry.outer));
        PutCompact(exports, entry.name);
        Put32(exports, 0x00040004);  // public, loaded with the package
        PutCompact(exports, 0);      // no serial data
    }

    // After the nine header fields: a GUID and one generation record, as later versions write.
    constexpr std::size_t kHeaderBytes = kPackageHeaderSize + 16 + 4 + 8;
    // Offsets count from the start of the file and hold only while the bytes written before the
    // body add up to kHeaderBytes: 36 from the tag through the import offset, then 16 + 4 + 8.
    const std::size_t nameOffset = kHeaderBytes + body_.size();
    const std::size_t importOffset = nameOffset + names.size();
    const std::size_t exportOffset = importOffset + imports.size();
    std::vector<std::uint8_t> out(kTag, kTag + 4);
    Put16(out, fileVersion_);
    Put16(out, 0);           // licensee version
    Put32(out, 0x00000001);  // package flags: may be downloaded
    Put32(out, static_cast<std::uint32_t>(names_.size()));
    Put32(out, static_cast<std::uint32_t>(nameOffset));
    Put32(out, static_cast<std::uint32_t>(exports_.size()));
    Put32(out, static_cast<std::uint32_t>(exportOffset));
    Put32(out, static_cast<std::uint32_t>(imports_.size()));
    Put32(out, static_cast<std::uint32_t>(importOffset));
    for (const std::uint32_t word : guid_) Put32(out, word);
    Put32(out, 1);  // one generation
    Put32(out, static_cast<std::uint32_t>(exports_.size()));
    Put32(out, static_cast<std::uint32_t>(names_.size()));
    // Body, names, imports, exports: the same order in which the offsets were summed. Moving one
    // here means changing the sums too.
    out.insert(out.end(), body_.begin(), body_.end());
    out.insert(out.end(), names.begin(), names.end());
    out.insert(out.end(), imports.begin(), imports.end());
    out.insert(out.end(), exports.begin(), exports.end());
    return out;
}

}  // namespace maplens::testing
