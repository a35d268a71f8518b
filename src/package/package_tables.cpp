#include "package/package_tables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <limits>

namespace maplens {
namespace {

constexpr std::array<std::uint8_t, 4> kTag = {0xC1, 0x83, 0x2A, 0x9E};

// The fewest bytes an entry of each table takes, so that a count the file cannot hold is refused
// before anything is reserved for it.
constexpr std::uint64_t kMinNameBytes = 5;     // a one-byte length (or a lone zero byte), flags
constexpr std::uint64_t kMinImportBytes = 7;   // three one-byte indices and the outer
constexpr std::uint64_t kMinExportBytes = 12;  // four one-byte indices, the outer and the flags

// Real maps' import paths take a fraction of the file; a package whose paths add up to more
// than this many bytes per byte of the file is made to exhaust memory.
constexpr std::uint64_t kMaxPathBytesPerFileByte = 8;

// The pieces of the source read at once: small at first, as most tables are a few kilobytes,
// then twice as large each time up to the largest.
constexpr std::size_t kFirstChunk = 8 * 1024;
constexpr std::size_t kLargestChunk = 256 * 1024;

// Reads the source forward from an offset, a chunk at a time. Every read past the end of the
// source or failing sets `error` and gives false; later reads give false as well.
class Cursor {
  public:
    Cursor(PackageSource& source, std::uint64_t offset, std::string* error)
        : source_(source), position_(offset), error_(error) {}

    std::uint64_t position() const { return position_; }

    bool Byte(std::uint8_t* out) {
        if (next_ == end_ && !Fill()) return false;
        *out = buffer_[next_++];
        ++position_;
        return true;
    }

    bool U16(std::uint16_t* out) {
        std::uint8_t b0, b1;
        if (!Byte(&b0) || !Byte(&b1)) return false;
        *out = static_cast<std::uint16_t>(b0 | (b1 << 8));
        return true;
    }

    bool U32(std::uint32_t* out) {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            std::uint8_t b;
            if (!Byte(&b)) return false;
            value |= std::uint32_t{b} << shift;
        }
        *out = value;
        return true;
    }

    bool I32(std::int32_t* out) {
        std::uint32_t value;
        if (!U32(&value)) return false;
        *out = static_cast<std::int32_t>(value);
        return true;
    }

    // The engine's variable-length signed integer: the first byte holds the sign (0x80), a
    // continue bit (0x40) and six value bits; the next three a continue bit (0x80) and seven
    // value bits each; a fifth byte, when the fourth continues, eight value bits.
    bool Compact(std::int32_t* out) {
        std::uint8_t b;
        if (!Byte(&b)) return false;
        const bool negative = (b & 0x80) != 0;
        std::int64_t value = b & 0x3F;
        bool more = (b & 0x40) != 0;
        int shift = 6;
        for (int i = 1; more && i < 5; ++i) {
            if (!Byte(&b)) return false;
            if (i == 4) {
                value |= std::int64_t{b} << shift;
                more = false;
            } else {
                value |= std::int64_t{b & 0x7F} << shift;
                more = (b & 0x80) != 0;
                shift += 7;
            }
        }
        if (value > std::numeric_limits<std::int32_t>::max()) {
            return Fail("a compact index at offset " + std::to_string(position_) + " is too large");
        }
        *out = static_cast<std::int32_t>(negative ? -value : value);
        return true;
    }

    bool Fail(const std::string& why) {
        if (error_->empty()) *error_ = why;
        return false;
    }

  private:
    bool Fill() {
        if (!error_->empty()) return false;
        const std::uint64_t size = source_.size();
        if (position_ >= size) return Fail("the package ends before its tables do");
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk_, size - position_));
        chunk_ = std::min(chunk_ * 2, kLargestChunk);
        if (buffer_.size() < count) buffer_.resize(count);
        if (!source_.ReadAt(position_, std::span<std::uint8_t>(buffer_.data(), count))) {
            return Fail("the package could not be read");
        }
        next_ = 0;
        end_ = count;
        return true;
    }

    PackageSource& source_;
    std::uint64_t position_;
    std::string* error_;
    std::vector<std::uint8_t> buffer_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    std::size_t chunk_ = kFirstChunk;
};

class MemorySource final : public PackageSource {
  public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
        if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
        return true;
    }

  private:
    std::span<const std::uint8_t> bytes_;
};

class FileSource final : public PackageSource {
  public:
    bool Open(const std::filesystem::path& path, std::string* error) {
        std::error_code ec;
        const std::filesystem::file_status status = std::filesystem::status(path, ec);
        if (status.type() == std::filesystem::file_type::not_found) {
            *error = "the package does not exist";
            return false;
        }
        if (ec || status.type() != std::filesystem::file_type::regular) {
            *error = ec ? ec.message() : "the package is not a regular file";
            return false;
        }
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        if (ec) {
            *error = ec.message();
            return false;
        }
        file_.open(path, std::ios::binary);
        if (!file_) {
            *error = "the package could not be opened";
            return false;
        }
        size_ = size;
        return true;
    }
    std::uint64_t size() const override { return size_; }
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        if (offset > size_ || out.size() > size_ - offset) return false;
        file_.seekg(static_cast<std::streamoff>(offset));
        file_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
        return file_.gcount() == static_cast<std::streamsize>(out.size());
    }

  private:
    std::ifstream file_;
    std::uint64_t size_ = 0;
};

bool ReadHeader(PackageSource& source, PackageHeader& header, std::string* error) {
    if (source.size() < kPackageHeaderSize) {
        *error = "not a package: the file is shorter than a package header";
        return false;
    }
    Cursor in(source, 0, error);
    std::array<std::uint8_t, 4> tag;
    for (std::uint8_t& b : tag) {
        if (!in.Byte(&b)) return false;
    }
    if (tag != kTag) {
        *error = "not a package: the file does not start with the package tag";
        return false;
    }
    if (!(in.U16(&header.fileVersion) && in.U16(&header.licenseeVersion) && in.U32(&header.flags) &&
          in.U32(&header.nameCount) && in.U32(&header.nameOffset) && in.U32(&header.exportCount) &&
          in.U32(&header.exportOffset) && in.U32(&header.importCount) &&
          in.U32(&header.importOffset))) {
        return false;
    }
    // A header cut short before its GUID is still a header: the GUID is then unknown.
    if (header.fileVersion < kFirstGuidVersion || source.size() < kGuidOffset + 16) return true;
    PackageGuid guid;
    for (std::uint32_t& word : guid.words) {
        if (!in.U32(&word)) return false;
    }
    header.guid = guid;
    return true;
}

// A table of `count` entries of at least `minBytes` each must start inside the file and fit
// into what follows its start, and hold no more entries than a package does.
bool CheckTablePlace(const char* table, std::uint32_t count, std::uint32_t offset,
                     std::uint64_t minBytes, std::uint64_t size, std::string* error) {
    if (count == 0) return true;
    if (count > kMaxTableEntries) {
        *error = std::string("the ") + table + " table claims " + std::to_string(count) +
                 " entries, more than a package holds";
        return false;
    }
    if (offset >= size || std::uint64_t{count} * minBytes > size - offset) {
        *error = std::string("the ") + table + " table (" + std::to_string(count) +
                 " entries at offset " + std::to_string(offset) + ") does not fit in the file";
        return false;
    }
    return true;
}

// The tables grow as their entries are read: a count is only checked, never reserved, so that
// a table cut short or spoilt early costs what was read of it.
bool ReadNames(PackageSource& source, PackageTables& tables, std::string* error) {
    const PackageHeader& header = tables.header;
    Cursor in(source, header.nameOffset, error);
    const bool counted = header.fileVersion >= kFirstCountedNameVersion;
    std::string name;  // one name's bytes, its room kept from name to name
    for (std::uint32_t i = 0; i < header.nameCount; ++i) {
        name.clear();
        std::uint8_t b;
        if (counted) {
            std::int32_t length;
            if (!in.Compact(&length)) return false;
            if (length < 0 || static_cast<std::size_t>(length) > kMaxNameLength + 1) {
                return in.Fail("name " + std::to_string(i) + " has the length " +
                               std::to_string(length));
            }
            for (std::int32_t k = 0; k < length; ++k) {
                if (!in.Byte(&b)) return false;
                name.push_back(static_cast<char>(b));
            }
            if (length > 0) {
                if (name.back() != '\0') {
                    return in.Fail("name " + std::to_string(i) + " does not end with a zero byte");
                }
                name.pop_back();
            }
        } else {
            while (true) {
                if (!in.Byte(&b)) return false;
                if (b == 0) break;
                if (name.size() == kMaxNameLength) {
                    return in.Fail("name " + std::to_string(i) + " is longer than " +
                                   std::to_string(kMaxNameLength) + " bytes");
                }
                name.push_back(static_cast<char>(b));
            }
        }
        std::uint32_t flags;
        if (!in.U32(&flags)) return false;
        tables.names.Add(name);
    }
    return true;
}

bool ReadImports(PackageSource& source, PackageTables& tables, std::string* error) {
    Cursor in(source, tables.header.importOffset, error);
    for (std::uint32_t i = 0; i < tables.header.importCount; ++i) {
        ObjectImport entry;
        if (!in.Compact(&entry.classPackage) || !in.Compact(&entry.className) ||
            !in.I32(&entry.outer) || !in.Compact(&entry.objectName)) {
            return false;
        }
        tables.imports.push_back(entry);
    }
    return true;
}

bool ReadExports(PackageSource& source, PackageTables& tables, std::string* error) {
    Cursor in(source, tables.header.exportOffset, error);
    for (std::uint32_t i = 0; i < tables.header.exportCount; ++i) {
        ObjectExport entry;
        if (!in.Compact(&entry.objectClass) || !in.Compact(&entry.super) || !in.I32(&entry.outer) ||
            !in.Compact(&entry.objectName) || !in.U32(&entry.flags) ||
            !in.Compact(&entry.serialSize)) {
            return false;
        }
        if (entry.serialSize > 0 && !in.Compact(&entry.serialOffset)) return false;
        tables.exports.push_back(entry);
    }
    return true;
}

// Every index and reference of the tables, and every object's bytes, checked against the file.
class TableCheck {
  public:
    TableCheck(const PackageTables& tables, std::uint64_t size, std::string* error)
        : tables_(tables), size_(size), error_(error) {}

    bool Run() {
        for (std::size_t i = 0; i < tables_.imports.size(); ++i) {
            const ObjectImport& entry = tables_.imports[i];
            const Entry which{"import", i};
            if (!Name(which, entry.classPackage) || !Name(which, entry.className) ||
                !Name(which, entry.objectName) || !Ref(which, entry.outer)) {
                return false;
            }
        }
        for (std::size_t i = 0; i < tables_.exports.size(); ++i) {
            const ObjectExport& entry = tables_.exports[i];
            const Entry which{"export", i};
            if (!Ref(which, entry.objectClass) || !Ref(which, entry.super) ||
                !Ref(which, entry.outer) || !Name(which, entry.objectName)) {
                return false;
            }
            if (entry.serialSize < 0 || entry.serialOffset < 0 ||
                std::uint64_t(entry.serialOffset) + std::uint64_t(entry.serialSize) > size_) {
                return Fail(which.Text() + " has its bytes outside the file");
            }
        }
        return Nesting();
    }

  private:
    // An entry of a table, put into words only for an error.
    struct Entry {
        const char* table;
        std::size_t index;
        std::string Text() const { return std::string(table) + ' ' + std::to_string(index); }
    };

    bool Fail(const std::string& why) {
        *error_ = why;
        return false;
    }

    bool Name(const Entry& which, std::int32_t index) {
        if (index >= 0 && std::size_t(index) < tables_.names.size()) return true;
        return Fail(which.Text() + " names the name " + std::to_string(index) +
                    ", which is not in the name table");
    }

    bool Ref(const Entry& which, ObjectRef ref) {
        if (ref == 0) return true;
        // The negative of the smallest 32-bit value does not exist: compare as 64 bits.
        const std::int64_t wide = ref;
        if (wide < 0 && std::uint64_t(-wide) <= tables_.imports.size()) return true;
        if (wide > 0 && std::uint64_t(wide) <= tables_.exports.size()) return true;
        return Fail(which.Text() + " refers to the object " + std::to_string(ref) +
                    ", which is not in the package");
    }

    // Slot of a reference among imports and exports together: imports first.
    std::size_t Slot(ObjectRef ref) const {
        return ref < 0 ? std::size_t(-std::int64_t{ref}) - 1
                       : tables_.imports.size() + std::size_t(ref) - 1;
    }

    // Every chain of outers ends within kMaxNesting steps: no object is its own outer, however
    // far up. And the paths of the imports (Package.Group.Name), which the needs of a map are
    // made of, are together at most kMaxPathBytesPerFileByte times as long as the file: names
    // of a kilobyte nested deep would otherwise make gigabytes of paths from a few megabytes.
    // Each object's depth and path length is found once, in vectors as long as the tables that
    // were read, so this takes time and memory linear in the objects.
    bool Nesting() {
        const std::size_t count = tables_.imports.size() + tables_.exports.size();
        std::vector<std::int8_t> depth(count, 0);  // 0 not yet known, -1 on the current chain
        std::vector<std::uint64_t> pathBytes(count, 0);
        std::vector<ObjectRef> chain;
        std::uint64_t importPathBytes = 0;
        const std::uint64_t maxImportPathBytes = size_ * kMaxPathBytesPerFileByte;
        for (std::size_t start = 0; start < count; ++start) {
            if (depth[start] != 0) continue;
            ObjectRef ref = start < tables_.imports.size()
                                ? -ObjectRef(start + 1)
                                : ObjectRef(start - tables_.imports.size() + 1);
            chain.clear();
            int known = 0;            // depth of the outer the chain ends at
            std::uint64_t bytes = 0;  // and the length of its path
            while (ref != 0) {
                const std::size_t slot = Slot(ref);
                if (depth[slot] == -1) return Fail("an object is its own outer");
                if (depth[slot] > 0) {
                    known = depth[slot];
                    bytes = pathBytes[slot];
                    break;
                }
                depth[slot] = -1;
                chain.push_back(ref);
                if (chain.size() > std::size_t(kMaxNesting)) return TooDeep();
                ref = tables_.Outer(ref);
            }
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                if (++known > kMaxNesting) return TooDeep();
                const std::size_t slot = Slot(*it);
                depth[slot] = static_cast<std::int8_t>(known);
                bytes += (known > 1 ? 1 : 0) + tables_.ObjectName(*it).size();  // a dot, the name
                pathBytes[slot] = bytes;
                if (*it < 0) importPathBytes += bytes;
            }
            if (importPathBytes > maxImportPathBytes) {
                return Fail(
                    "the paths of the imported objects are longer than the package can "
                    "hold");
            }
        }
        return true;
    }

    bool TooDeep() {
        return Fail("objects are nested more than " + std::to_string(kMaxNesting) + " levels deep");
    }

    const PackageTables& tables_;
    std::uint64_t size_;
    std::string* error_;
};

}  // namespace

std::string GuidText(const PackageGuid& guid) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(32);
    for (const std::uint32_t word : guid.words) {
        for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(word >> shift) & 0xF];
    }
    return text;
}

std::optional<PackageGuid> ParseGuid(std::string_view digits) {
    if (digits.size() != 32) return std::nullopt;
    PackageGuid guid;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const char c = digits[i];
        std::uint32_t value;
        if (c >= '0' && c <= '9') {
            value = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            value = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            value = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        guid.words[i / 8] = (guid.words[i / 8] << 4) | value;
    }
    return guid;
}

std::string_view PackageTables::ObjectName(ObjectRef ref) const {
    return ref < 0 ? names[imports[std::size_t(-std::int64_t{ref}) - 1].objectName]
                   : names[exports[std::size_t(ref) - 1].objectName];
}

std::string_view PackageTables::ClassName(ObjectRef ref) const {
    if (ref < 0) return names[imports[std::size_t(-std::int64_t{ref}) - 1].className];
    const ObjectRef objectClass = exports[std::size_t(ref) - 1].objectClass;
    return objectClass == 0 ? std::string_view("Class") : ObjectName(objectClass);
}

ObjectRef PackageTables::Outer(ObjectRef ref) const {
    return ref < 0 ? imports[std::size_t(-std::int64_t{ref}) - 1].outer
                   : exports[std::size_t(ref) - 1].outer;
}

bool ReadPackageTables(PackageSource& source, PackageTables& tables, std::string* error) {
    tables = PackageTables();
    error->clear();
    const std::uint64_t size = source.size();
    const PackageHeader& header = tables.header;
    const bool read =
        ReadHeader(source, tables.header, error) &&
        CheckTablePlace("name", header.nameCount, header.nameOffset, kMinNameBytes, size, error) &&
        CheckTablePlace("import", header.importCount, header.importOffset, kMinImportBytes, size,
                        error) &&
        CheckTablePlace("export", header.exportCount, header.exportOffset, kMinExportBytes, size,
                        error) &&
        ReadNames(source, tables, error) && ReadImports(source, tables, error) &&
        ReadExports(source, tables, error) && TableCheck(tables, size, error).Run();
    if (!read) {
        if (error->empty()) *error = "the package's tables could not be read";
        tables = PackageTables();
    }
    return read;
}

bool ReadPackageTables(std::span<const std::uint8_t> bytes, PackageTables& tables,
                       std::string* error) {
    MemorySource source(bytes);
    return ReadPackageTables(source, tables, error);
}

bool ReadPackageTables(const std::filesystem::path& path, PackageTables& tables,
                       std::string* error) {
    FileSource source;
    if (!source.Open(path, error)) {
        tables = PackageTables();
        return false;
    }
    return ReadPackageTables(source, tables, error);
}

bool ReadPackageHeader(const std::filesystem::path& path, PackageHeader& header,
                       std::string* error) {
    header = PackageHeader();
    error->clear();
    FileSource source;
    return source.Open(path, error) && ReadHeader(source, header, error);
}

}  // namespace maplens
