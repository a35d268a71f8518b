#include "package/package_tables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "support/game_fixture.h"

namespace {

// The largest single allocation made while `watching` is set: how much a reader takes at once.
std::atomic<bool> watching{false};
std::atomic<std::size_t> largestAllocation{0};

}  // namespace

// All kept out of line, so that no caller sees a block from operator new go to free().
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (watching.load(std::memory_order_relaxed)) {
        std::size_t largest = largestAllocation.load(std::memory_order_relaxed);
        while (size > largest && !largestAllocation.compare_exchange_weak(largest, size)) {
        }
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept {
    std::free(block);
}
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

using maplens::ObjectExport;
using maplens::ObjectImport;
using maplens::PackageTables;
using maplens::ReadPackageTables;
using maplens::testing::SignedCompactIndex;
using maplens::testing::TableBuilder;
using Bytes = std::vector<std::uint8_t>;

void Set32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t Get32(const Bytes& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
    return value;
}

// Header fields, by their offsets.
constexpr std::size_t kNameCount = 12, kNameOffset = 16, kExportCount = 20, kExportOffset = 24,
                      kImportCount = 28, kImportOffset = 32;

// The nine header fields of a package of `version` whose name table, of `nameCount` entries,
// follows them as `names`.
Bytes PackageOfNames(std::uint16_t version, std::uint32_t nameCount, const Bytes& names) {
    Bytes bytes = {0xC1, 0x83, 0x2A, 0x9E};
    bytes.resize(maplens::kPackageHeaderSize, 0);
    bytes[4] = static_cast<std::uint8_t>(version);
    bytes[5] = static_cast<std::uint8_t>(version >> 8);
    Set32(bytes, kNameCount, nameCount);
    Set32(bytes, kNameOffset, maplens::kPackageHeaderSize);
    bytes.insert(bytes.end(), names.begin(), names.end());
    return bytes;
}

// A package's bytes without a file: `start`, then zero bytes up to `size`, of which only the
// first `readable` can be read. A header that claims far more than a test could write.
class ZeroFilledSource final : public maplens::PackageSource {
  public:
    ZeroFilledSource(Bytes start, std::uint64_t size, std::uint64_t readable)
        : start_(std::move(start)), size_(size), readable_(readable) {}
    std::uint64_t size() const override { return size_; }
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        if (offset + out.size() > readable_) return false;
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = offset + i < start_.size() ? start_[offset + i] : 0;
        }
        return true;
    }

  private:
    Bytes start_;
    std::uint64_t size_;
    std::uint64_t readable_;
};

// A header of version 119 whose tables all start right after it, with the given counts.
Bytes HeaderClaiming(std::uint32_t names, std::uint32_t imports, std::uint32_t exports) {
    Bytes header = PackageOfNames(119, names, {});
    Set32(header, kImportCount, imports);
    Set32(header, kImportOffset, maplens::kPackageHeaderSize);
    Set32(header, kExportCount, exports);
    Set32(header, kExportOffset, maplens::kPackageHeaderSize);
    return header;
}

TEST(PackageTablesTest, ReadsNamesImportsAndExports) {
    TableBuilder builder(119);
    const std::int32_t texture = builder.ImportObject("AntalusTextures.Floor.Tile01", "Texture");
    const std::int32_t level = builder.ExportObject("myLevel", "Level");
    const Bytes bytes = builder.Build();

    PackageTables tables;
    std::string error;
    ASSERT_TRUE(ReadPackageTables(bytes, tables, &error)) << error;
    EXPECT_EQ(tables.header.fileVersion, 119);
    EXPECT_EQ(tables.ObjectName(texture), "Tile01");
    EXPECT_EQ(tables.ClassName(texture), "Texture");
    const std::int32_t floor = tables.Outer(texture);
    EXPECT_EQ(tables.ObjectName(floor), "Floor");
    EXPECT_EQ(tables.ClassName(floor), "Package");
    EXPECT_EQ(tables.ObjectName(tables.Outer(floor)), "AntalusTextures");
    EXPECT_EQ(tables.Outer(tables.Outer(floor)), 0);
    EXPECT_EQ(tables.names[tables.imports[-texture - 1].classPackage], "Engine");

    EXPECT_EQ(tables.ObjectName(level), "myLevel");
    EXPECT_EQ(tables.ClassName(level), "Level");  // through the import of Engine.Level
    EXPECT_EQ(tables.exports.size(), 1u);
    EXPECT_EQ(tables.imports.size(), 5u);  // the texture's three, Engine and its class Level
}

TEST(PackageTablesTest, CompactIndicesOfEveryLength) {
    // Name indices of one to four bytes, and references of both signs.
    TableBuilder builder(119);
    for (int i = 0; i < 70000; ++i) builder.Name("N" + std::to_string(i));
    const std::int32_t far = builder.Import("Core", "Package", "N69999");
    builder.Import("Core", "Package", "N8200", far);
    builder.Export(far, "N70");
    PackageTables tables;
    std::string error;
    ASSERT_TRUE(ReadPackageTables(builder.Build(), tables, &error)) << error;
    EXPECT_EQ(tables.imports[0].objectName, 69999);
    EXPECT_EQ(tables.imports[1].objectName, 8200);
    EXPECT_EQ(tables.imports[1].outer, -1);
    EXPECT_EQ(tables.exports[0].objectClass, -1);
    EXPECT_EQ(tables.exports[0].objectName, 70);

    struct Case {
        std::int32_t value;
        std::size_t length;
    };
    for (const Case& c : {Case{0, 1}, Case{63, 1}, Case{-63, 1}, Case{64, 2}, Case{8191, 2},
                          Case{8192, 3}, Case{-1048576, 4}, Case{0x7FFFFFFF, 5}}) {
        EXPECT_EQ(SignedCompactIndex(c.value).size(), c.length) << c.value;
    }
}

TEST(PackageTablesTest, ReadsCompactIndicesOfFiveBytes) {
    // The first name's length in five bytes, then its flags and the name "A".
    struct Case {
        Bytes length;
        const char* read;  // the error's words for the length, or nullptr when it is read
    };
    const Case cases[] = {
        {{0x40, 0x80, 0x80, 0x80, 0x00}, nullptr},  // 0, every byte saying more follows
        {{0x40, 0x80, 0x80, 0x80, 0x01}, "has the length 134217728"},  // the fifth byte's 1 << 27
        {{0xC0, 0x80, 0x80, 0x80, 0x01}, "has the length -134217728"},
        {{0x7F, 0xFF, 0xFF, 0xFF, 0x0F}, "has the length 2147483647"},  // the largest
        {{0x40, 0x80, 0x80, 0x80, 0x80}, "is too large"},  // all eight bits of the fifth count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.length));
        Bytes names = c.length;
        names.insert(names.end(), {0, 0, 0, 0, 0x02, 'A', 0, 0, 0, 0, 0});
        PackageTables tables;
        std::string error;
        const bool read = ReadPackageTables(PackageOfNames(119, 2, names), tables, &error);
        if (c.read == nullptr) {
            ASSERT_TRUE(read) << error;
            ASSERT_EQ(tables.names.size(), 2u);
            EXPECT_EQ(tables.names[0], "");
            EXPECT_EQ(tables.names[1], "A");
        } else {
            EXPECT_FALSE(read);
            EXPECT_NE(error.find(c.read), std::string::npos) << error;
        }
    }
}

TEST(PackageTablesTest, NamesUpToTheLongestAreRead) {
    struct Case {
        std::uint16_t version;
        std::size_t length;
        bool read;
    };
    const Case cases[] = {
        {119, maplens::kMaxNameLength, true},  // its counted length one more, for the zero byte
        {119, maplens::kMaxNameLength + 1, false},
        {61, maplens::kMaxNameLength, true},  // only ended by its zero byte
        {61, maplens::kMaxNameLength + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + ", " + std::to_string(c.length));
        TableBuilder builder(c.version);
        const std::string name(c.length, 'n');
        builder.Name(name);
        PackageTables tables;
        std::string error;
        EXPECT_EQ(ReadPackageTables(builder.Build(), tables, &error), c.read) << error;
        if (c.read) {
            ASSERT_EQ(tables.names.size(), 1u);
            EXPECT_EQ(tables.names[0], name);
        } else {
            EXPECT_NE(error.find("name 0"), std::string::npos) << error;
        }
    }
}

TEST(PackageTablesTest, OldVersionsEndNamesWithAZeroByteOnly) {
    TableBuilder builder(61);
    builder.ImportObject("OldTextures.Wall", "Texture");
    const Bytes bytes = builder.Build();
    PackageTables tables;
    std::string error;
    ASSERT_TRUE(ReadPackageTables(bytes, tables, &error)) << error;
    EXPECT_EQ(tables.ObjectName(-2), "Wall");
    EXPECT_EQ(tables.ObjectName(-1), "OldTextures");
}

TEST(PackageTablesTest, ReadsTheSameFromAFile) {
    TableBuilder builder(128);
    builder.ImportObject("Foo.Bar", "Sound");
    builder.Body(Bytes(300000, 0x33));  // the tables lie past the first pieces read
    const Bytes bytes = builder.Build();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "maplens-package-tables-test.ut2";
    maplens::testing::WriteBytes(file, bytes);

    PackageTables fromFile, fromMemory;
    std::string error;
    ASSERT_TRUE(ReadPackageTables(file, fromFile, &error)) << error;
    ASSERT_TRUE(ReadPackageTables(bytes, fromMemory, &error)) << error;
    EXPECT_EQ(fromFile.names, fromMemory.names);
    EXPECT_EQ(fromFile.imports.size(), 2u);
    EXPECT_EQ(fromFile.ObjectName(-2), "Bar");
    maplens::PackageHeader header;
    ASSERT_TRUE(maplens::ReadPackageHeader(file, header, &error)) << error;
    EXPECT_EQ(header.fileVersion, 128);
    std::filesystem::remove(file);

    EXPECT_FALSE(ReadPackageTables(file, fromFile, &error));
    EXPECT_FALSE(error.empty());
}

// The GUID the header holds from version 68 on, and the text the engine names it by: each of
// its four little-endian words as 8 upper-case digits.
TEST(PackageGuidTest, ReadsTheGuidOfTheHeaderAndNamesItAsTheEngineDoes) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "maplens-guid-test.u";
    struct Case {
        std::uint16_t version;
        std::size_t cutTo;  // 0: the whole package
        bool hasGuid;
    };
    const Case cases[] = {
        {119, 0, true},
        {68, 0, true},                            // the first version with a GUID
        {67, 0, false},                           // the bytes there are no GUID
        {119, maplens::kGuidOffset + 15, false},  // a header cut inside its GUID
        {119, maplens::kGuidOffset + 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " cut to " + std::to_string(c.cutTo));
        TableBuilder builder(c.version);
        builder.Guid({0x41DC369D, 0x43B02F64, 0x11CE75B2, 0x6A5C4022});
        Bytes bytes = builder.Build();
        if (c.cutTo != 0) bytes.resize(c.cutTo);
        maplens::testing::WriteBytes(file, bytes);
        maplens::PackageHeader header;
        std::string error;
        ASSERT_TRUE(maplens::ReadPackageHeader(file, header, &error)) << error;
        ASSERT_EQ(header.guid.has_value(), c.hasGuid);
        if (c.hasGuid) {
            EXPECT_EQ(maplens::GuidText(*header.guid), "41DC369D43B02F6411CE75B26A5C4022");
        }
    }
    std::filesystem::remove(file);
    // The bytes on disk: the first word's lowest byte first.
    Bytes bytes = TableBuilder(119).Guid({0x04030201, 0, 0, 0xA0B0C0D0}).Build();
    EXPECT_EQ(Bytes(bytes.begin() + 36, bytes.begin() + 40), (Bytes{1, 2, 3, 4}));
    PackageTables tables;
    std::string error;
    ASSERT_TRUE(ReadPackageTables(bytes, tables, &error)) << error;
    ASSERT_TRUE(tables.header.guid);
    EXPECT_EQ(maplens::GuidText(*tables.header.guid),
              "0403020100000000"
              "00000000A0B0C0D0");
}

TEST(PackageGuidTest, ParsesThirtyTwoDigitsInAnyCaseAndNothingElse) {
    const maplens::PackageGuid guid = {{0x41DC369D, 0x43B02F64, 0x11CE75B2, 0x6A5C4022}};
    EXPECT_EQ(maplens::ParseGuid("41DC369D43B02F6411CE75B26A5C4022"), guid);
    EXPECT_EQ(maplens::ParseGuid("41dc369d43b02f6411ce75b26a5c4022"), guid);
    const char* const bad[] = {
        "",
        "41DC369D43B02F6411CE75B26A5C402",    // 31 digits
        "41DC369D43B02F6411CE75B26A5C40221",  // 33 digits
        "41DC369D43B02F6411CE75B26A5C402G",   // not a digit
        "41DC369D-43B02F64-11CE75B2-6A5C40",  // dashes
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(maplens::ParseGuid(text));
    }
}

// A package with tables of every kind, for the bad cases to spoil.
Bytes GoodPackage() {
    TableBuilder builder(119);
    builder.ImportObject("AntalusTextures.Floor.Tile01", "Texture");
    builder.ExportObject("Group.myLevel", "Level");
    return builder.Build();
}

TEST(PackageTablesTest, RefusesTablesThatDoNotHoldTogether) {
    const Bytes good = GoodPackage();
    const std::size_t imports = Get32(good, kImportOffset);
    const std::size_t exports = Get32(good, kExportOffset);
    struct Case {
        const char* why;
        std::function<void(Bytes&)> spoil;
    };
    const Case cases[] = {
        {"no tag", [](Bytes& b) { b[0] = 0xC2; }},
        {"header cut short", [](Bytes& b) { b.resize(30); }},
        {"more names than bytes", [](Bytes& b) { Set32(b, kNameCount, 0x7FFFFFFF); }},
        {"names past the end", [](Bytes& b) { Set32(b, kNameOffset, b.size()); }},
        {"imports past the end", [](Bytes& b) { Set32(b, kImportOffset, 0xFFFFFFFF); }},
        {"more exports than bytes", [](Bytes& b) { Set32(b, kExportCount, 1000); }},
        {"import names a name past the table", [&](Bytes& b) { b[imports] = 0x3F; }},
        {"import's outer past the imports", [&](Bytes& b) { Set32(b, imports + 2, 0xFFFFFF00); }},
        {"import's outer past the exports", [&](Bytes& b) { Set32(b, imports + 2, 40); }},
        {"import's outer the lowest reference",
         [&](Bytes& b) { Set32(b, imports + 2, 0x80000000); }},
        {"import is its own outer", [&](Bytes& b) { Set32(b, imports + 2, 0xFFFFFFFF); }},
        {"export's class past the imports", [&](Bytes& b) { b[exports] = 0xBF; }},
        {"compact index too large",
         [&](Bytes& b) {
             b[exports] = 0x7F;
             for (int i = 1; i < 4; ++i) b[exports + i] = 0xFF;
             b[exports + 4] = 0xFF;
         }},
        {"negative name length", [](Bytes& b) { b[Get32(b, kNameOffset)] = 0x85; }},
        {"name without its zero byte", [](Bytes& b) { b[Get32(b, kNameOffset) + 5] = 'x'; }},
        {"export's bytes outside the file",
         [](Bytes& b) {
             b.back() = 0x7F;  // the last export's serial size: 8191 ...
             b.push_back(0x7F);
             b.push_back(0x3F);  // ... at offset 63, past the end of the file
         }},
        {"export's bytes at a negative offset",
         [](Bytes& b) {
             b.back() = 0x01;    // the last export's serial size: 1 ...
             b.push_back(0x81);  // ... at offset -1, which would end at 0
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Bytes bytes = good;
        c.spoil(bytes);
        PackageTables tables;
        std::string error;
        EXPECT_FALSE(ReadPackageTables(bytes, tables, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(tables.names.empty() && tables.imports.empty() && tables.exports.empty());
    }
}

TEST(PackageTablesTest, AnExportsBytesMayEndAtTheEndOfTheFile) {
    for (const std::int64_t past : {0, 1}) {
        SCOPED_TRACE(past);
        Bytes bytes = GoodPackage();
        bytes.back() = 0x01;  // the last export's serial size: 1, the last byte of the file
        const std::int64_t offset = std::int64_t(bytes.size()) + 1 + past;
        const Bytes offsetBytes = SignedCompactIndex(static_cast<std::int32_t>(offset));
        ASSERT_EQ(offsetBytes.size(), 2u);
        bytes.insert(bytes.end(), offsetBytes.begin(), offsetBytes.end());
        PackageTables tables;
        std::string error;
        const bool read = ReadPackageTables(bytes, tables, &error);
        if (past == 0) {
            ASSERT_TRUE(read) << error;
            EXPECT_EQ(tables.exports.back().serialOffset, offset);
        } else {
            EXPECT_FALSE(read);
        }
    }
}

TEST(PackageTablesTest, ATableCutShortInsideItsLastEntrySaysSo) {
    Bytes bytes = GoodPackage();
    // The last export's serial size 1, at offset 0: the export table is longer than its fewest
    // bytes, so that a cut inside it still leaves the table room in the file.
    bytes.back() = 0x01;
    bytes.push_back(0x00);
    PackageTables tables;
    std::string error;
    ASSERT_TRUE(ReadPackageTables(bytes, tables, &error)) << error;
    bytes.pop_back();
    EXPECT_FALSE(ReadPackageTables(bytes, tables, &error));
    EXPECT_EQ(error, "the package ends before its tables do");
}

TEST(PackageTablesTest, TablesGrowWithWhatIsReadNotWithWhatTheHeaderClaims) {
    // Each table claims the most entries a package may hold, and the file is long enough for
    // them; but its bytes cannot be read past the first 64 KiB.
    constexpr std::uint32_t kClaimed = maplens::kMaxTableEntries;
    constexpr std::uint64_t kSize = std::uint64_t{kClaimed} * 16;
    constexpr std::uint64_t kReadable = 64 << 10;
    struct Case {
        const char* table;
        Bytes header;
    };
    const Case cases[] = {
        {"names", HeaderClaiming(kClaimed, 0, 0)},
        {"imports", HeaderClaiming(0, kClaimed, 0)},
        {"exports", HeaderClaiming(0, 0, kClaimed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ZeroFilledSource source(c.header, kSize, kReadable);
        PackageTables tables;
        std::string error;
        largestAllocation = 0;
        watching = true;
        const bool read = ReadPackageTables(source, tables, &error);
        watching = false;
        EXPECT_FALSE(read);
        EXPECT_EQ(error, "the package could not be read");
        // The reader's pieces are at most 256 KiB; a table sized from its count before its
        // entries are read would take megabytes at once.
        EXPECT_LE(largestAllocation.load(), std::size_t{1} << 20);
    }
}

TEST(PackageTablesTest, RefusesTablesOfMoreEntriesThanAPackageHolds) {
    constexpr std::uint32_t kMost = maplens::kMaxTableEntries;
    struct Case {
        Bytes header;
        const char* error;  // nullptr: read
    };
    const Case cases[] = {
        // The names of the most a package holds, every one empty: a length 0 and its flags.
        {HeaderClaiming(kMost, 0, 0), nullptr},
        {HeaderClaiming(kMost + 1, 0, 0),
         "the name table claims 2097153 entries, more than a package holds"},
        {HeaderClaiming(0, kMost + 1, 0),
         "the import table claims 2097153 entries, more than a package holds"},
        {HeaderClaiming(0, 0, kMost + 1),
         "the export table claims 2097153 entries, more than a package holds"},
        // Four gigabytes of zero bytes after the header hold as many such names.
        {HeaderClaiming(858993452, 0, 0),
         "the name table claims 858993452 entries, more than a package holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error == nullptr ? "read" : c.error);
        const std::uint64_t size = std::uint64_t{Get32(c.header, kNameCount)} * 5 +
                                   std::uint64_t{Get32(c.header, kImportCount)} * 7 +
                                   std::uint64_t{Get32(c.header, kExportCount)} * 12 +
                                   maplens::kPackageHeaderSize;
        ZeroFilledSource source(c.header, size, size);
        PackageTables tables;
        std::string error;
        if (c.error == nullptr) {
            ASSERT_TRUE(ReadPackageTables(source, tables, &error)) << error;
            EXPECT_EQ(tables.names.size(), kMost);
            EXPECT_EQ(tables.names[kMost - 1], "");
        } else {
            EXPECT_FALSE(ReadPackageTables(source, tables, &error));
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(PackageTablesTest, RefusesLoopsAndDeepNesting) {
    TableBuilder loop(119);
    loop.Export(0, "A", 2);
    loop.Export(0, "B", 3);
    loop.Export(0, "C", 1);
    PackageTables tables;
    std::string error;
    EXPECT_FALSE(ReadPackageTables(loop.Build(), tables, &error));
    EXPECT_NE(error.find("own outer"), std::string::npos) << error;

    std::string path = "P";
    for (int i = 0; i < maplens::kMaxNesting; ++i) path += ".G" + std::to_string(i);
    TableBuilder deep(119);
    deep.ImportObject(path, "Texture");  // one level more than allowed
    EXPECT_FALSE(ReadPackageTables(deep.Build(), tables, &error));
    EXPECT_NE(error.find("nested"), std::string::npos) << error;

    TableBuilder deepest(119);
    deepest.ImportObject(path.substr(0, path.rfind('.')), "Texture");
    EXPECT_TRUE(ReadPackageTables(deepest.Build(), tables, &error)) << error;

    // One long name, nested again and again: a few kilobytes of file, paths of hundreds.
    const std::string name(1000, 'N');
    std::string longPath = name;
    for (int i = 1; i < maplens::kMaxNesting; ++i) longPath += "." + name;
    TableBuilder amplified(119);
    amplified.ImportObject(longPath, "Texture");
    EXPECT_FALSE(ReadPackageTables(amplified.Build(), tables, &error));
    EXPECT_NE(error.find("paths"), std::string::npos) << error;
}

TEST(PackageTablesTest, EveryCutOfAPackageIsRefused) {
    const Bytes good = GoodPackage();
    for (std::size_t size = 0; size < good.size(); ++size) {
        PackageTables tables;
        std::string error;
        EXPECT_FALSE(ReadPackageTables(Bytes(good.begin(), good.begin() + size), tables, &error))
            << size;
    }
}

}  // namespace
