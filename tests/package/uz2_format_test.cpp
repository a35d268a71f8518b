/*
 * Packs packages into files of chunks, each an eight-byte header of two little-endian sizes
 * followed by a zlib stream, and checks that the in-memory, streamed, batched and file readers
 * return the same bytes. The helpers at the top generate repeatable content, assemble chunks by
 * hand and wrap the callback readers so that their output collects in one vector. The refusal
 * tests start from sound chunks, damage one or two fields and compare the whole error text,
 * including the offset of the chunk at fault. Larger inputs of 700 chunks check what happens
 * across batches of 256 chunks.
 */
#include "package/uz2_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "support/game_fixture.h"

namespace {

using maplens::kUz2ChunkBytes;
using maplens::kUz2ChunkHeaderBytes;
using maplens::kUz2MaxCompressedChunk;
using maplens::Uz2Compress;
using maplens::Uz2Decompress;
using maplens::Uz2DecompressBatches;
using maplens::Uz2DecompressFile;
using maplens::Uz2DecompressStream;
using Bytes = std::vector<std::uint8_t>;

// Reads four bytes with the lowest first, so 00 80 00 00 gives 32768. The index is unchecked: the
// caller must make sure that at + 3 lies inside the vector.
std::uint32_t Little32(const Bytes& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

// Overwrites four bytes in place, lowest first, and never grows the vector; 32769 is stored as 01
// 80 00 00. The tests use it to falsify a size field without moving anything behind it.
void PutLittle32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Makes room first, because PutLittle32 writes only to bytes that exist.
void Append32(Bytes& bytes, std::uint32_t value) {
    bytes.resize(bytes.size() + 4);
    PutLittle32(bytes, bytes.size() - 4, value);
}

// `size` bytes of a package: zeros, random bytes, or text-like bytes of a small alphabet.
enum class Fill { Zeros, Random, Text };
// The same size, fill and seed give the same bytes on each call, so a test can generate the
// expected package again instead of keeping a copy. Zeros needs no branch in the loop, as the
// vector starts zeroed; Text yields the letters a to f.
Bytes Content(std::size_t size, Fill fill, unsigned seed = 1) {
    Bytes bytes(size);
    std::mt19937 random(seed);
    for (std::uint8_t& byte : bytes) {
        if (fill == Fill::Random) byte = static_cast<std::uint8_t>(random());
        if (fill == Fill::Text) byte = static_cast<std::uint8_t>('a' + random() % 6);
    }
    return bytes;
}

// A failure is recorded with EXPECT and not ASSERT, since googletest's fatal assertions return
// without a value and cannot be used in a function that returns one.
Bytes Compress(const Bytes& package, unsigned threads = 0) {
    std::string error;
    Bytes file = Uz2Compress(package, &error, threads);
    EXPECT_EQ(error, "");
    return file;
}

// The zlib stream of `data` alone (at most one chunk's worth), as a chunk of ours holds it.
Bytes ZlibStream(const Bytes& data) {
    // Empty data works too: an empty package still becomes one chunk, so there is a header to
    // skip. With more than one chunk of data, the later headers would stay in the result.
    Bytes file = Compress(data);
    return Bytes(file.begin() + kUz2ChunkHeaderBytes, file.end());
}

// A chunk of the given sizes around `stream`.
Bytes Chunk(const Bytes& stream, std::uint32_t uncompressed) {
    // The compressed size is taken from the stream, but the uncompressed size is written as given,
    // without a check, so a caller can make a chunk lie about what it holds. A false compressed
    // size has to be patched in afterwards at offset 0.
    Bytes chunk;
    Append32(chunk, static_cast<std::uint32_t>(stream.size()));
    Append32(chunk, uncompressed);
    chunk.insert(chunk.end(), stream.begin(), stream.end());
    return chunk;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// The package the streamed reader gives, reading `file` a few bytes at a time so that every
// header and stream is split across reads.
bool StreamDecompress(const Bytes& file, Bytes& package, std::string* error,
                      std::uint64_t maxOutput = maplens::kUz2NoLimit) {
    // Read position kept between calls of the first lambda, which captures it by reference.
    std::size_t at = 0;
    package.clear();
    return Uz2DecompressStream(
        [&](std::uint8_t* buffer, std::size_t size) -> std::int64_t {
            // Seven is one less than the eight header bytes, so even a header takes two reads, of
            // 7 and 1 bytes. At the end of the file n becomes 0, which tells the reader that
            // nothing is left.
            const std::size_t n = std::min({size, file.size() - at, std::size_t{7}});
            std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), n, buffer);
            at += n;
            return static_cast<std::int64_t>(n);
        },
        [&](std::span<const std::uint8_t> bytes) {
            package.insert(package.end(), bytes.begin(), bytes.end());
            return true;
        },
        error, maxOutput);
}

// The package the batched reader hands over, and the most it handed over at once.
bool BatchDecompress(const Bytes& file, Bytes& package, std::string* error,
                     std::uint64_t maxOutput = maplens::kUz2NoLimit,
                     std::size_t* largest = nullptr) {
    package.clear();
    return Uz2DecompressBatches(
        file,
        [&](std::span<const std::uint8_t> bytes) {
            package.insert(package.end(), bytes.begin(), bytes.end());
            // The maximum is raised, never reset, so the caller must set it to 0 before the call.
            if (largest) *largest = std::max(*largest, bytes.size());
            return true;
        },
        error, maxOutput);
}

// Every package shape: nothing, a byte, one chunk short of full, exactly full and one byte more,
// several chunks, and real packages from the builder.
struct Shape {
    const char* name;
    Bytes package;
};

// The sizes sit on both sides of the chunk boundary of 32768 bytes, where a rounding mistake would
// drop a chunk or add an empty one. The random contents test chunks that do not shrink.
std::vector<Shape> Shapes() {
    return {
        {"empty", {}},
        {"one byte", {0x42}},
        {"one chunk less a byte", Content(kUz2ChunkBytes - 1, Fill::Text)},
        {"one full chunk", Content(kUz2ChunkBytes, Fill::Text)},
        {"one full chunk and a byte", Content(kUz2ChunkBytes + 1, Fill::Text)},
        {"zeros over three chunks", Content(3 * kUz2ChunkBytes + 5, Fill::Zeros)},
        {"random over three chunks", Content(3 * kUz2ChunkBytes - 9, Fill::Random)},
        {"two full chunks of random", Content(2 * kUz2ChunkBytes, Fill::Random)},
        {"a package",
         maplens::testing::PackageExporting({{"Texture", "Floor.Tile01"}, {"Sound", "Boom.Big"}})},
        {"a map", maplens::testing::MapImporting({{"Texture", "AntalusTextures.Floor.Tile01"},
                                                  {"StaticMesh", "Rocks.Big.Boulder"}})},
    };
}

TEST(Uz2FormatTest, EveryShapeComesBackByteForByteInTheGamesLayout) {
    // The random number in the folder name keeps test runs that share a temporary directory apart.
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) /
        ("uz2_format_test_" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        const Bytes file = Compress(shape.package);

        // The layout: chunks to the file's end, each within the limits, all full but the last.
        std::size_t at = 0, chunks = 0, total = 0;
        while (at < file.size()) {
            // This must be fatal: the two reads below index eight bytes from here and would run
            // past the vector if a header were cut off.
            ASSERT_LE(at + kUz2ChunkHeaderBytes, file.size());
            const std::uint32_t compressed = Little32(file, at);
            const std::uint32_t uncompressed = Little32(file, at + 4);
            // The limit of 33096 is 328 bytes above a full chunk, because data that does not
            // compress grows a little inside a zlib stream.
            EXPECT_LE(compressed, kUz2MaxCompressedChunk);
            at += kUz2ChunkHeaderBytes + compressed;
            total += uncompressed;
            ++chunks;
            // The position has already moved past this chunk, so being short of the file's end
            // means another chunk follows and this one has to be full.
            if (at < file.size()) {
                EXPECT_EQ(uncompressed, kUz2ChunkBytes);
            }
        }
        // A last chunk whose compressed size overstated its stream would leave the position beyond
        // the end, and the loop alone would not notice.
        EXPECT_EQ(at, file.size());
        EXPECT_EQ(total, shape.package.size());
        // Division rounded up: 32769 bytes give (32769 + 32767) / 32768 = 2 chunks. An empty
        // package gives 0, which is raised to 1 because it is still written as one chunk.
        EXPECT_EQ(chunks, std::max<std::size_t>(
                              1, (shape.package.size() + kUz2ChunkBytes - 1) / kUz2ChunkBytes));

        // Every reader gives the package back.
        Bytes package;
        std::string error;
        EXPECT_TRUE(Uz2Decompress(file, package, &error)) << error;
        EXPECT_EQ(package, shape.package);
        EXPECT_TRUE(StreamDecompress(file, package, &error)) << error;
        EXPECT_EQ(package, shape.package);
        EXPECT_TRUE(BatchDecompress(file, package, &error)) << error;
        EXPECT_EQ(package, shape.package);
        const std::filesystem::path path = folder / "package.uz2";
        maplens::testing::WriteBytes(path, file);
        // The vector still holds the previous reader's result, so the comparison also shows that
        // this overload replaces the contents and does not append to them.
        EXPECT_TRUE(Uz2DecompressFile(path, package, &error)) << error;
        EXPECT_EQ(package, shape.package);
        package.clear();
        // The overload with a sink leaves storage to the caller. The lambda appends, which is why
        // the vector is cleared first.
        EXPECT_TRUE(Uz2DecompressFile(
            path,
            [&](std::span<const std::uint8_t> bytes) {
                package.insert(package.end(), bytes.begin(), bytes.end());
                return true;
            },
            &error))
            << error;
        EXPECT_EQ(package, shape.package);
    }
    std::filesystem::remove_all(folder);
}

TEST(Uz2FormatTest, TheFileIsTheSameForAnyNumberOfThreadsAndLevel) {
    // Nine chunks: eight full ones and a last one of 77 bytes, with compressible and random data
    // mixed so that the compressed sizes differ and chunks put in the wrong order would show.
    const Bytes package = Join(
        {Content(5 * kUz2ChunkBytes, Fill::Text), Content(3 * kUz2ChunkBytes + 77, Fill::Random)});
    const Bytes one = Compress(package, 1);
    EXPECT_EQ(Compress(package, 3), one);
    // More threads than the nine chunks, so some have nothing to do.
    EXPECT_EQ(Compress(package, 64), one);
    // Files of different levels are not compared with one another; each has to inflate to the same
    // package.
    for (int level : {1, 6, 9, 12}) {
        SCOPED_TRACE(level);
        std::string error;
        Bytes back;
        ASSERT_TRUE(Uz2Decompress(Uz2Compress(package, &error, 2, level), back, &error)) << error;
        EXPECT_EQ(back, package);
    }
}

TEST(Uz2FormatTest, CompressibleDataShrinks) {
    // Six equally likely letters need at least about 2.58 of 8 bits, some 32 percent. The bound of
    // 45 percent, 58982 of 131072 bytes, leaves room for headers and imperfect coding.
    const Bytes package = Content(4 * kUz2ChunkBytes, Fill::Text);
    // Six letters at random carry under three bits a byte.
    EXPECT_LT(Compress(package).size(), package.size() * 45 / 100);
}

// What each broken file is refused for: both readers refuse it with the same message.
struct BadFile {
    const char* why;
    Bytes file;
    std::string error;
    // Rows that leave this out are read without a cap; just the row about the cap sets it.
    std::uint64_t maxOutput = maplens::kUz2NoLimit;
};

std::vector<BadFile> BadFiles() {
    const Bytes full = Content(kUz2ChunkBytes, Fill::Text);
    const Bytes fullStream = ZlibStream(full);
    const Bytes shortStream = ZlibStream(Content(100, Fill::Text));
    const Bytes emptyStream = ZlibStream({});
    const Bytes good = Join({Chunk(fullStream, kUz2ChunkBytes), Chunk(shortStream, 100)});
    // The second chunk starts after the first one's eight header bytes and its stream, so messages
    // about it carry that offset.
    const std::string second = "chunk at offset " + std::to_string(8 + fullStream.size()) + ": ";

    std::vector<BadFile> files;
    files.push_back({"no bytes at all", {}, "the file is empty: no chunk"});
    {
        // Three bytes cannot hold even one size field, so the reader must stop before it decodes a
        // size.
        Bytes file = Join({Chunk(fullStream, kUz2ChunkBytes), {1, 0, 0}});
        files.push_back({"a few bytes after a full chunk", file,
                         second + "the file ends inside the chunk's sizes"});
    }
    {
        Bytes file = good;
        // The size field keeps its old value while the stream loses a byte, hence the message with
        // one byte fewer remaining than claimed.
        file.pop_back();
        files.push_back({"the last chunk cut short", file,
                         second + "compressed size " + std::to_string(shortStream.size()) +
                             " runs past the file's end (" +
                             std::to_string(shortStream.size() - 1) + " bytes remain)"});
    }
    {
        Bytes file = Chunk(shortStream, 100);
        PutLittle32(file, 0, 0);
        files.push_back({"compressed size 0", file,
                         "chunk at offset 0: compressed size 0 is not between 1 and 33096"});
    }
    {
        Bytes file = Chunk(shortStream, 100);
        PutLittle32(file, 0, kUz2MaxCompressedChunk + 1);
        // The added zeros make the file long enough for the claimed 33097 bytes, so a check
        // against the file's end would pass and the limit itself has to refuse the chunk.
        file.resize(file.size() + kUz2MaxCompressedChunk);
        files.push_back({"compressed size over the limit, though the file holds that many", file,
                         "chunk at offset 0: compressed size 33097 is not between 1 and 33096"});
    }
    {
        Bytes file = Chunk(shortStream, 100);
        // Adding the eight header bytes to this value in 32 bits would wrap round to 7. The
        // expected message also fixes the order of checks: the range comes before the comparison
        // with the file's end.
        PutLittle32(file, 0, 0xFFFFFFFF);
        files.push_back({"compressed size of four gigabytes", file,
                         "chunk at offset 0: compressed size 4294967295 is not between 1 and "
                         "33096"});
    }
    {
        Bytes file = Join({Chunk(fullStream, kUz2ChunkBytes), Chunk(shortStream, 0xFFFFFFFF)});
        files.push_back({"uncompressed size of four gigabytes", file,
                         second + "uncompressed size 4294967295 is over 32768"});
    }
    // The stream inflates to 32768 bytes, one fewer than claimed, but the limit on the size is
    // reported because it is checked before the stream.
    files.push_back({"uncompressed size one over the limit", Chunk(fullStream, kUz2ChunkBytes + 1),
                     "chunk at offset 0: uncompressed size 32769 is over 32768"});
    files.push_back({"a chunk claims more than it inflates to", Chunk(shortStream, 101),
                     "chunk at offset 0: inflates to fewer than the 101 bytes it claims"});
    files.push_back({"a chunk claims less than it inflates to", Chunk(shortStream, 99),
                     "chunk at offset 0: inflates to more than the 99 bytes it claims"});
    // Each chunk is sound alone, and a short chunk is allowed at the end of a file. What makes the
    // first one wrong is that another follows.
    files.push_back({"a short chunk before another",
                     Join({Chunk(shortStream, 100), Chunk(shortStream, 100)}),
                     "chunk at offset 0: uncompressed size 100 is short of 32768, yet more "
                     "chunks follow it"});
    // The stream itself is a valid one of zero bytes; its place after a full chunk is what gets it
    // refused.
    files.push_back({"an empty chunk after a full one",
                     Join({Chunk(fullStream, kUz2ChunkBytes), Chunk(emptyStream, 0)}),
                     second + "holds no bytes, and only an empty package's one chunk may"});
    {
        // Chunk counts the extra byte in the compressed size, so the sizes agree with the file and
        // the stream still gives its 100 bytes. The leftover shows only when the end of the stream
        // is compared with the end of the chunk.
        Bytes stream = shortStream;
        stream.push_back(0);
        files.push_back({"a byte after the zlib stream inside the chunk", Chunk(stream, 100),
                         "chunk at offset 0: holds bytes after its zlib stream"});
    }
    {
        Bytes stream = shortStream;
        // A zlib stream ends with a checksum of the uncompressed data. The deflate data before it
        // stays intact, so the right 100 bytes come out and the checksum alone reveals the damage.
        stream[stream.size() - 1] ^= 0xFF;  // the checksum
        files.push_back({"a wrong checksum",
                         Join({Chunk(fullStream, kUz2ChunkBytes), Chunk(stream, 100)}),
                         second + "the zlib stream is damaged"});
    }
    {
        Bytes stream = shortStream;
        // The low four bits name the compression method, which is 8 for deflate; here they are 9.
        stream[0] = 0x79;  // no deflate method
        files.push_back({"no zlib header", Chunk(stream, 100),
                         "chunk at offset 0: the zlib stream is damaged"});
    }
    // The cap is 32767 + 100 = 32867 and the package has 32768 + 100 = 32868 bytes. The first
    // chunk fits, so the second, which goes one byte over, is the one named.
    files.push_back({"a package larger than the cap", good,
                     second + "the package grows past the limit of 32867 bytes",
                     kUz2ChunkBytes + 99});
    return files;
}

TEST(Uz2FormatTest, BrokenFilesAreRefusedNamingTheChunk) {
    for (const BadFile& bad : BadFiles()) {
        SCOPED_TRACE(bad.why);
        // Starts with contents so that the check for emptiness below proves that a failed call
        // clears the vector.
        Bytes package{1, 2, 3};
        std::string error;
        EXPECT_FALSE(Uz2Decompress(bad.file, package, &error, bad.maxOutput));
        EXPECT_EQ(error, bad.error);
        EXPECT_TRUE(package.empty());
        // The package is not checked for this reader or the batched one: their sinks may already
        // have received sound chunks that come before the broken one.
        EXPECT_FALSE(StreamDecompress(bad.file, package, &error, bad.maxOutput));
        EXPECT_EQ(error, bad.error);
        EXPECT_FALSE(BatchDecompress(bad.file, package, &error, bad.maxOutput));
        EXPECT_EQ(error, bad.error);
    }
}

TEST(Uz2FormatTest, ACapThatTheWholePackageMeetsIsNoError) {
    const Bytes package = Content(kUz2ChunkBytes + 99, Fill::Text);
    Bytes back;
    std::string error;
    // The cap equals the package's size of 32867 bytes, so the limit is inclusive; one byte more
    // is refused in the table of broken files.
    EXPECT_TRUE(Uz2Decompress(Compress(package), back, &error, package.size())) << error;
    EXPECT_EQ(back, package);
}

TEST(Uz2FormatTest, TheStreamedReaderStopsAtAFailedReadOrARefusingSink) {
    const Bytes file = Compress(Content(3 * kUz2ChunkBytes, Fill::Text));
    std::string error;
    // The first chunk's sizes and its bytes come; the read after them fails.
    std::size_t at = 0;
    int reads = 0;
    EXPECT_FALSE(Uz2DecompressStream(
        [&](std::uint8_t* buffer, std::size_t size) -> std::int64_t {
            // A negative result reports a failed read, unlike 0, which means the end of the file.
            // The first two reads are served in full, so the third, for the second chunk's sizes,
            // is the one that fails.
            if (++reads > 2) return -1;
            const std::size_t n = std::min(size, file.size() - at);
            std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), n, buffer);
            at += n;
            return static_cast<std::int64_t>(n);
        },
        [](std::span<const std::uint8_t>) { return true; }, &error));
    // The compressed size of the first chunk plus its eight header bytes is where the second chunk
    // starts.
    EXPECT_EQ(error, "chunk at offset " + std::to_string(Little32(file, 0) + 8) +
                         ": the file could not be read");

    int chunks = 0;
    // The new reader starts from the beginning of the file, so the shared position has to go back
    // as well.
    at = 0;
    EXPECT_FALSE(Uz2DecompressStream(
        [&](std::uint8_t* buffer, std::size_t size) -> std::int64_t {
            const std::size_t n = std::min(size, file.size() - at);
            std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), n, buffer);
            at += n;
            return static_cast<std::int64_t>(n);
        },
        [&](std::span<const std::uint8_t>) { return ++chunks < 2; }, &error));
    // The sink gets one chunk per call and refuses the second; a count of 2 in a file of three
    // chunks shows that it is not called again after that.
    EXPECT_EQ(chunks, 2);
    EXPECT_EQ(error, "chunk at offset " + std::to_string(Little32(file, 0) + 8) +
                         ": the package was not taken");
}

TEST(Uz2FormatTest, AFileThatIsNoRegularFileIsRefused) {
    Bytes package;
    std::string error;
    // A directory exists but is no regular file, while the path further down does not exist at
    // all. The tests ask for some message and leave its wording open.
    EXPECT_FALSE(Uz2DecompressFile(std::filesystem::temp_directory_path(), package, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Uz2DecompressFile("/nonexistent-uz2-test/file.uz2", package, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace

namespace {

// The offset of chunk `index` of `file`.
std::size_t ChunkOffset(const Bytes& file, std::size_t index) {
    // Compressed sizes vary, so the offset can be found only by walking the headers from the
    // start. The compressed sizes before the wanted chunk must be intact, and the index must not
    // exceed the number of chunks.
    std::size_t at = 0;
    for (std::size_t i = 0; i < index; ++i) at += kUz2ChunkHeaderBytes + Little32(file, at);
    return at;
}

// Large files are read in batches of chunks, inflated on several threads: of two problems, the
// one earlier in the file is reported, whether it lies in the sizes or in a stream, in the same
// batch or in a later one.
TEST(Uz2FormatTest, OfTwoProblemsTheEarlierInTheFileIsReported) {
    // With 256 chunks to a batch, 700 chunks make three batches: 0 to 255, 256 to 511 and 512 to
    // 699. The rows below place their damage by these borders.
    const Bytes good = Compress(Content(700 * kUz2ChunkBytes, Fill::Text, 3));
    const struct {
        const char* why;
        std::size_t streamBroken;  // the chunk whose stream is damaged
        std::size_t sizeBroken;    // the chunk whose uncompressed size is over the limit
        // Says which of the two problems the message must name; it has to agree with the order of
        // the two chunk numbers.
        bool streamFirst;
    } cases[] = {
        {"both in the first batch, the stream first", 10, 20, true},
        {"both in the first batch, the sizes first", 20, 10, false},
        {"the stream in the second batch, the sizes in the third", 300, 600, true},
        {"the sizes in the second batch, the stream after them", 400, 300, false},
        {"the stream in the last chunk of a batch, the sizes in the next", 255, 256, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.why);
        Bytes file = good;
        const std::size_t stream = ChunkOffset(file, row.streamBroken);
        // Header plus compressed size, less one, is the last byte of the chunk's stream. The sizes
        // stay as they are, so the walk to the other chunk still works on the damaged file.
        file[stream + kUz2ChunkHeaderBytes + Little32(file, stream) - 1] ^= 0xFF;  // the checksum
        const std::size_t sizes = ChunkOffset(file, row.sizeBroken);
        // The uncompressed size lies four bytes into the header. The compressed size before it
        // stays correct, so chunks after this one can still be found.
        PutLittle32(file, sizes + 4, kUz2ChunkBytes + 1);
        const std::string expected = "chunk at offset " +
                                     std::to_string(row.streamFirst ? stream : sizes) +
                                     (row.streamFirst ? ": the zlib stream is damaged"
                                                      : ": uncompressed size 32769 is over 32768");
        Bytes package;
        std::string error;
        EXPECT_FALSE(Uz2Decompress(file, package, &error));
        EXPECT_EQ(error, expected);
        EXPECT_TRUE(package.empty());
        EXPECT_FALSE(StreamDecompress(file, package, &error));
        EXPECT_EQ(error, expected);
        EXPECT_FALSE(BatchDecompress(file, package, &error));
        EXPECT_EQ(error, expected);
    }
    Bytes package;
    std::string error;
    // The undamaged file is accepted, which shows that the refusals above come from the damage and
    // not from the file's size.
    EXPECT_TRUE(Uz2Decompress(good, package, &error)) << error;
    EXPECT_EQ(package, Content(700 * kUz2ChunkBytes, Fill::Text, 3));
}

// The batched reader holds a batch of the package at a time, never the whole of it, and stops
// where its sink refuses.
TEST(Uz2FormatTest, TheBatchedReaderHandsOverABatchAtATimeAndStopsWhereItsSinkRefuses) {
    // 701 chunks, the last holding five bytes, so the batches have 256, 256 and 189 chunks.
    const Bytes package = Content(700 * kUz2ChunkBytes + 5, Fill::Text, 4);
    const Bytes file = Compress(package);
    Bytes back;
    std::string error;
    std::size_t largest = 0;
    EXPECT_TRUE(BatchDecompress(file, back, &error, maplens::kUz2NoLimit, &largest)) << error;
    EXPECT_EQ(back, package);
    EXPECT_EQ(largest, 256 * kUz2ChunkBytes);  // 8 MiB

    int batches = 0;
    EXPECT_FALSE(Uz2DecompressBatches(
        file, [&](std::span<const std::uint8_t>) { return ++batches < 2; }, &error));
    EXPECT_EQ(batches, 2);
    // The second batch begins at chunk 256, and a refusal is reported at the first chunk of the
    // batch that was refused.
    EXPECT_EQ(error, "chunk at offset " + std::to_string(ChunkOffset(file, 256)) +
                         ": the package was not taken");
    // The sink's own reason stands.
    EXPECT_FALSE(Uz2DecompressBatches(
        file,
        [&](std::span<const std::uint8_t>) {
            // The sink writes to the same string that the reader was given for its error, and the
            // reader must not replace that text with its own message about a package that was not
            // taken.
            error = "the disk is full";
            return false;
        },
        &error));
    EXPECT_EQ(error, "the disk is full");
}

}  // namespace
