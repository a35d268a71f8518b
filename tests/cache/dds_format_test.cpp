/*
 * Pins down the DDS header writer, the mip size arithmetic and the reader that finds the top level
 * in a file's bytes. The writer is held against a table of literal words, which matters because
 * the reader's tests build their input with that same writer through ValidFile. Those files are
 * then cut short or have header words overwritten, and the reader must either name the expected
 * error or return a view that lies within the bytes it was given.
 */
#include "cache/dds_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace maplens {
namespace {

// Stores the least significant byte first whatever the machine's own order. The vector must
// already reach offset + 4, since indexing neither grows nor checks it.
void Write32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// One 32-bit word of the header, at a byte offset counted from the start of the file, magic
// included, with the value expected for each format.
struct HeaderField {
    std::size_t offset;
    std::uint32_t dxt1;
    std::uint32_t dxt3;
};

// The 128 bytes of a cached 512x256 screenshot; every offset not listed holds 0.
constexpr HeaderField kScreenshotHeader[] = {
    {0, 0x20534444, 0x20534444},    // "DDS "
    {4, 124, 124},                  // header size
    {8, 0x000A1007, 0x00021007},    // caps, height, width, pixel format, mip count (linear size)
    {12, 256, 256},                 // height
    {16, 512, 512},                 // width
    {20, 65536, 0},                 // linear size
    {28, 10, 10},                   // mip count
    {76, 32, 32},                   // pixel format size
    {80, 4, 4},                     // FourCC present
    {84, 0x31545844, 0x33545844},   // "DXT1", "DXT3"
    {108, 0x00401008, 0x00401008},  // complex, texture, mipmap
};

TEST(DdsHeaderTest, ScreenshotHeadersByteForByte) {
    for (const bool dxt1 : {true, false}) {
        SCOPED_TRACE(dxt1 ? "DXT1" : "DXT3");
        // The flag changes two words: bit 0x80000 at offset 8, and the size at offset 20, which is
        // 128 x 64 blocks of 8 bytes = 65536 when set and 0 otherwise.
        const auto header = MakeDdsHeader(dxt1 ? BlockFormat::Dxt1 : BlockFormat::Dxt3, 512, 256,
                                          10, /*linearSize=*/dxt1);
        std::vector<std::uint8_t> expected(kDdsFileHeaderSize, 0);
        for (const HeaderField& field : kScreenshotHeader) {
            Write32(expected, field.offset, dxt1 ? field.dxt1 : field.dxt3);
        }
        // Comparing the whole header, not just the listed words, makes a stray value in a reserved
        // word fail too.
        EXPECT_EQ(std::vector<std::uint8_t>(header.begin(), header.end()), expected);
    }
}

TEST(DdsHeaderTest, MipChainSizes) {
    // The longer side decides: 512 halves nine times to reach 1, which makes ten levels, while the
    // shorter side stays at 1 once it gets there.
    EXPECT_EQ(FullMipCount(512, 256), 10);
    EXPECT_EQ(FullMipCount(1, 1), 1);
    EXPECT_EQ(FullMipCount(7, 1), 3);  // 7x1, 3x1, 1x1
    // The levels hold 8192, 2048, 512, 128, 32, 8, 2, 1, 1 and 1 blocks, 10925 in all; at 8 bytes
    // each that is 87400, and at 16 bytes twice as much.
    EXPECT_EQ(MipChainBytes(BlockFormat::Dxt1, 512, 256, 10), 87400u);
    EXPECT_EQ(MipChainBytes(BlockFormat::Dxt3, 512, 256, 10), 174800u);
    EXPECT_EQ(LevelBytes(BlockFormat::Dxt1, 2, 1), 8u);   // a partial block is a whole block
    EXPECT_EQ(LevelBytes(BlockFormat::Dxt3, 5, 9), 96u);  // 2 x 3 blocks
}

// A valid DXT1 file of width x height with its top level only.
std::vector<std::uint8_t> ValidFile(std::uint32_t width = 8, std::uint32_t height = 8) {
    const auto header = MakeDdsHeader(BlockFormat::Dxt1, width, height, 1, true);
    std::vector<std::uint8_t> file(header.begin(), header.end());
    // The data ends exactly where the top level does, so one byte less is already too short. The
    // default 8x8 has 4 blocks, 32 bytes, and makes a file of 160.
    file.resize(file.size() + LevelBytes(BlockFormat::Dxt1, width, height), 0xA5);
    return file;
}

TEST(ReadDdsTopLevelTest, ReadsTopLevelOfValidFiles) {
    const std::vector<std::uint8_t> file = ValidFile(12, 8);
    DdsTopLevel top;
    ASSERT_EQ(ReadDdsTopLevel(file, &top), DdsError::None);
    EXPECT_EQ(top.format, BlockFormat::Dxt1);
    EXPECT_EQ(top.width, 12u);
    EXPECT_EQ(top.height, 8u);
    // The blocks are a view into the caller's bytes, not a copy, so the file must outlive the
    // result. Its 48 bytes are 3 x 2 blocks of 8.
    EXPECT_EQ(top.blocks.data(), file.data() + 128);
    EXPECT_EQ(top.blocks.size(), 48u);

    // The transient DXT3 file: mip count 10 but only the top level present, no linear size.
    const auto header = MakeDdsHeader(BlockFormat::Dxt3, 512, 256, 10, false);
    std::vector<std::uint8_t> dxt3(header.begin(), header.end());
    dxt3.resize(128 + 131072);
    ASSERT_EQ(ReadDdsTopLevel(dxt3, &top), DdsError::None);
    EXPECT_EQ(top.format, BlockFormat::Dxt3);
    EXPECT_EQ(top.blocks.size(), 131072u);
    // The length just passed was the exact minimum, 128 x 64 blocks of 16 bytes after the header.
    dxt3.pop_back();
    EXPECT_EQ(ReadDdsTopLevel(dxt3, &top), DdsError::DataTooShort);
}

TEST(ReadDdsTopLevelTest, RefusesBadFilesInOrder) {
    struct Case {
        const char* name;
        void (*spoil)(std::vector<std::uint8_t>&);
        DdsError expected;
    };
    // Each change is made to an otherwise valid 8x8 file. Where several checks would fail, the
    // expected error fixes their order: a height of 4097 also needs more data than there is, yet
    // must be reported as bad dimensions. A height of 16 passes that check and needs 64 bytes
    // where 32 follow.
    const Case cases[] = {
        {"empty", [](auto& f) { f.clear(); }, DdsError::TooSmall},
        {"127 bytes", [](auto& f) { f.resize(127); }, DdsError::TooSmall},
        {"bad magic", [](auto& f) { f[3] = 'X'; }, DdsError::BadMagic},
        // The magic is checked before the header size.
        {"bad magic and header size", [](auto& f) { f[0] = 0, Write32(f, 4, 0); },
         DdsError::BadMagic},
        {"header size 123", [](auto& f) { Write32(f, 4, 123); }, DdsError::BadHeaderSize},
        {"pixel format size 0", [](auto& f) { Write32(f, 76, 0); }, DdsError::BadPixelFormatSize},
        {"no FourCC flag", [](auto& f) { Write32(f, 80, 0x40); }, DdsError::UnsupportedFormat},
        {"FourCC DXT5", [](auto& f) { Write32(f, 84, MakeFourCC('D', 'X', 'T', '5')); },
         DdsError::UnsupportedFormat},
        {"width 0", [](auto& f) { Write32(f, 16, 0); }, DdsError::BadDimensions},
        {"height 0", [](auto& f) { Write32(f, 12, 0); }, DdsError::BadDimensions},
        // Would need 4 GiB of blocks and must not overflow the size computation.
        {"width 0xFFFFFFFF", [](auto& f) { Write32(f, 16, 0xFFFFFFFF); }, DdsError::BadDimensions},
        {"height 4097", [](auto& f) { Write32(f, 12, 4097); }, DdsError::BadDimensions},
        {"top level one byte short", [](auto& f) { f.pop_back(); }, DdsError::DataTooShort},
        {"header only", [](auto& f) { f.resize(128); }, DdsError::DataTooShort},
        {"larger than the data", [](auto& f) { Write32(f, 12, 16); }, DdsError::DataTooShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> file = ValidFile();
        c.spoil(file);
        DdsTopLevel top;
        top.width = 99;  // outputs are zeroed on every path
        EXPECT_EQ(ReadDdsTopLevel(file, &top), c.expected);
        EXPECT_EQ(top.width, 0u);
        EXPECT_TRUE(top.blocks.empty());
    }
}

TEST(ReadDdsTopLevelTest, AnyPrefixAndRandomHeaderStaysInsideTheData) {
    const std::vector<std::uint8_t> file = ValidFile(16, 16);
    for (std::size_t length = 0; length <= file.size(); ++length) {
        DdsTopLevel top;
        const DdsError error = ReadDdsTopLevel(std::span(file).first(length), &top);
        // The 16x16 file is 128 header bytes and 128 bytes of blocks, so only the full 256 may be
        // accepted.
        EXPECT_EQ(error == DdsError::None, length == file.size()) << length;
    }
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> bytes = ValidFile(16, 16);
        // Leaves 1 to 256 bytes, so the cut can fall inside the header as well as in the blocks.
        bytes.resize(random() % bytes.size() + 1);
        // Spoil a few header words with small or random numbers.
        for (int i = 0; i < 3; ++i) {
            const std::size_t word = (random() % 32) * 4;
            // A word past the cut is skipped, as Write32 would write outside the vector.
            if (word + 4 <= bytes.size())
                Write32(bytes, word, random() % 3 ? random() % 300 : random());
        }
        DdsTopLevel top;
        // An error is a fine answer here; only a file the reader accepts has to meet the bounds
        // below.
        if (ReadDdsTopLevel(bytes, &top) == DdsError::None) {
            EXPECT_GE(top.blocks.data(), bytes.data() + 128);
            EXPECT_LE(top.blocks.data() + top.blocks.size(), bytes.data() + bytes.size());
            EXPECT_EQ(top.blocks.size(), LevelBytes(top.format, top.width, top.height));
        }
    }
}

}  // namespace
}  // namespace maplens
