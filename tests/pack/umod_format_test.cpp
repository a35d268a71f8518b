// The installer's directory: the files of good installers as written, and broken installers
// refused, each with an error naming what is wrong.
#include "pack/umod_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/package_builder.h"

namespace maplens {
namespace {

using ::maplens::testing::UmodBuilder;

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Turns a file's bytes into a string, so that they compare with a literal and print legibly when a
// test fails.
std::string Text(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

// The directory keeps the names as stored, with backslashes and not yet checked; the pack reader
// makes them safe. A file of no bytes is a valid entry.
TEST(UmodFormatTest, ReadsEveryFileWithItsBytes) {
    const std::vector<std::uint8_t> file = UmodBuilder()
                                               .File("System\\Manifest.ini", Bytes("[Setup]"))
                                               .File("Maps\\DM-Foo.ut2", Bytes("map bytes"))
                                               .File("Maps\\Empty.ut2", {})
                                               .File("Textures\\Foo.utx", Bytes("texture"))
                                               .Build();
    UmodDirectory directory;
    std::string error;
    ASSERT_TRUE(ReadUmodDirectory(file, directory, &error, 100)) << error;
    ASSERT_EQ(directory.files.size(), 4u);
    EXPECT_EQ(directory.version, 1u);
    const char* names[] = {"System\\Manifest.ini", "Maps\\DM-Foo.ut2", "Maps\\Empty.ut2",
                           "Textures\\Foo.utx"};
    const char* contents[] = {"[Setup]", "map bytes", "", "texture"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(directory.files[i].name, names[i]);
        EXPECT_EQ(Text(UmodFileBytes(file, directory.files[i])), contents[i]);
    }
}

// A count of zero is valid, so success with an empty list has to be told from failure by the
// return value.
TEST(UmodFormatTest, AnInstallerOfNoFilesIsEmpty) {
    UmodDirectory directory;
    std::string error;
    ASSERT_TRUE(ReadUmodDirectory(UmodBuilder().Build(), directory, &error, 100)) << error;
    EXPECT_TRUE(directory.files.empty());
}

TEST(UmodFormatTest, BrokenInstallersAreRefusedNamingWhatIsWrong) {
    // Builds a fresh installer for each case, so that a case changes one thing only. A's bytes are
    // 0 to 3 and B's 4 to 7, with the directory after them.
    const auto two = [] {
        return UmodBuilder().File("Maps\\A.ut2", Bytes("aaaa")).File("Maps\\B.ut2", Bytes("bbbb"));
    };
    std::vector<std::uint8_t> noMagic = two().Build();
    // The trailer is the last 20 bytes and begins with its magic; one flipped bit there is enough
    // to make it unknown.
    noMagic[noMagic.size() - 20] ^= 1;
    std::vector<std::uint8_t> unterminated = UmodBuilder().File("Maps\\A.ut2", Bytes("a")).Build();
    // The NUL after the file's byte, a one-byte count and length, and "Maps\A.ut2".
    unterminated[1 + 1 + 1 + 10] = 'x';
    // Dropping the first byte, as the case below does, leaves the trailer intact at the end, but
    // the file is one byte shorter than the size it states.
    const std::vector<std::uint8_t> cut = two().Build();
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string error;  // a part of the error
    };
    // Size and Offset change the last file, B. With Size(5) it covers bytes 4 to 8 and runs into
    // the directory at 8; with Offset(2) it covers 2 to 5 and overlaps A. Entries are numbered
    // from 0, so with Count(3) the missing third one is "directory entry 2".
    const Case cases[] = {
        {"too short", {1, 2, 3}, "too short"},
        {"no trailer", noMagic, "no installer's trailer"},
        {"cut short", std::vector<std::uint8_t>(cut.begin() + 1, cut.end()), "cut short"},
        {"total size lies", two().TotalSize(1000).Build(), "size of 1000 bytes"},
        {"directory past its end", two().DirectoryOffset(0xFFFFFF00).Build(),
         "lies past the directory's end"},
        {"count past its bytes", two().Count(1000000).Build(), "more than its bytes can hold"},
        // Fewer files than bytes, but more than the bytes hold entries of the smallest size.
        {"count past its entries' bytes", two().Count(20).Build(), "more than its bytes can hold"},
        {"count above the limit",
         [] {
             UmodBuilder many;
             // Eleven files, one more than the limit of 10 that the loop below passes.
             for (int i = 0; i < 11; ++i) many.File("F" + std::to_string(i), {});
             return many.Build();
         }(),
         "more than the 10 a pack may hold"},
        {"file past the directory", two().Size(5).Build(), "\"Maps\\B.ut2\": its bytes"},
        {"file at a huge offset", two().Offset(0xFFFFFFF0).Build(), "reach past the files"},
        {"files overlapping", two().Offset(2).Build(),
         "\"Maps\\B.ut2\": its bytes overlap those of the file \"Maps\\A.ut2\""},
        {"files the same", two().Offset(0).Build(), "overlap"},
        {"name without its NUL", unterminated, "does not end in a NUL"},
        {"count larger than its entries", two().Count(3).Build(), "directory entry 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UmodDirectory directory;
        // An entry put in beforehand shows that a failed read empties the directory, so a caller
        // is not left with old files.
        directory.files.resize(1);
        std::string error;
        EXPECT_FALSE(ReadUmodDirectory(c.bytes, directory, &error, 10));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_TRUE(directory.files.empty());
    }
}

}  // namespace
}  // namespace maplens
