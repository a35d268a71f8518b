// The compressed package of a server's redirect (`DM-Foo.ut2.uz2`): no header, a run of chunks to
// the file's end, each
//   uint32 compressed size    at most kUz2MaxCompressedChunk
//   uint32 uncompressed size  at most kUz2ChunkBytes; exactly that in every chunk but the last
//   the compressed bytes      a zlib stream of its own, inflating to the uncompressed size
// all little-endian. The game reads only what its own compressor writes, and the writer here
// writes that shape: the package cut into chunks of kUz2ChunkBytes, the last one shorter (an
// empty package is one chunk of nothing).
//
// The reader trusts no size: each is checked against its limit and against the bytes that remain
// before anything is inflated, a chunk must inflate to exactly the size it claims with nothing
// left over, and each error names the offset of the chunk in the file. Memory follows what the
// file holds (one chunk's output per chunk present), and an optional cap bounds the whole output.
// Plain C++; no Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace maplens {

inline constexpr std::size_t kUz2ChunkBytes = 32768;
inline constexpr std::size_t kUz2MaxCompressedChunk = 33096;
inline constexpr std::size_t kUz2ChunkHeaderBytes = 8;  // the two sizes
inline constexpr std::uint64_t kUz2NoLimit = std::numeric_limits<std::uint64_t>::max();
// The game reads packages through 32-bit offsets: no package is larger, and no file that
// claims to decompress to more is one. A cap for readers that want one.
inline constexpr std::uint64_t kUz2MaxPackageBytes = std::uint64_t{1} << 31;

// The deflate level the writer uses unless told otherwise: as small as zlib's level 6 or
// smaller, at several times its speed (bench/uz2_bench.cpp measures both).
inline constexpr int kUz2DefaultLevel = 6;

// Fills `buffer` with up to `size` bytes of the file, fewer only at its end; -1 when the read
// failed.
using Uz2Source = std::function<std::int64_t(std::uint8_t* buffer, std::size_t size)>;
// Takes the package's next bytes, a chunk's at a time; false stops the reader, which then fails
// with the sink's own error (the sink may set it through the same `error`).
using Uz2Sink = std::function<bool(std::span<const std::uint8_t> bytes)>;

// The package that the `.uz2` bytes `file` hold, into `package`. False, with `error` naming the
// chunk's offset and what is wrong, when any chunk breaks the format or the package would grow
// past `maxOutput` bytes; `package` then holds nothing. The chunks are inflated on every core, a
// batch of them at a time, so that a file whose chunks lie costs at most a batch (8 MiB) beyond
// what inflated well; the problem reported is the first in the file's order.
bool Uz2Decompress(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& package,
                   std::string* error, std::uint64_t maxOutput = kUz2NoLimit);

// The same, reading the `.uz2` bytes from `source` and handing the package to `sink` chunk by
// chunk: at most one chunk of each in memory however large the file. The sink may have taken
// part of the package before an error: it is whole only when the call returns true.
bool Uz2DecompressStream(const Uz2Source& source, const Uz2Sink& sink, std::string* error,
                         std::uint64_t maxOutput = kUz2NoLimit);

// The same as Uz2Decompress, handing the package to `sink` a batch of chunks at a time, each
// batch inflated on every core: memory for one batch (8 MiB) however large the file. As with the
// streamed reader, the sink may have taken part of the package before an error.
bool Uz2DecompressBatches(std::span<const std::uint8_t> file, const Uz2Sink& sink,
                          std::string* error, std::uint64_t maxOutput = kUz2NoLimit);

// The package that the regular file `file` holds, read through its mapping: whole into
// `package`, or a batch at a time into `sink`. A file cut short while it is read is refused
// (a sink has then had bytes read as zeros, to be thrown away).
bool Uz2DecompressFile(const std::filesystem::path& file, std::vector<std::uint8_t>& package,
                       std::string* error, std::uint64_t maxOutput = kUz2NoLimit);
bool Uz2DecompressFile(const std::filesystem::path& file, const Uz2Sink& sink, std::string* error,
                       std::uint64_t maxOutput = kUz2NoLimit);

// The `.uz2` bytes of `package`. The chunks are compressed independently on `threads` threads
// (0: one per core); the result is the same for any number of threads. `level` is the deflate
// level, 1 to 12 (levels above 9 only where the build has libdeflate). Empty, with `error` set,
// only when the build has no deflate library.
std::vector<std::uint8_t> Uz2Compress(std::span<const std::uint8_t> package, std::string* error,
                                      unsigned threads = 0, int level = kUz2DefaultLevel);

// The library that compresses and inflates the chunks: "libdeflate", "zlib" or "none".
const char* Uz2Codec();

}  // namespace maplens
