#include "package/uz2_format.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/mapped_file.h"

#if defined(MAPLENS_HAVE_LIBDEFLATE)
#include <libdeflate.h>

#include "package/codec_pool.h"
#elif defined(MAPLENS_HAVE_ZLIB)
#include <zlib.h>
#endif

namespace maplens {
namespace {

// The bytes are widened to unsigned before the shift: as a promoted int, a top byte of 0x80 or
// more shifted by 24 would reach the sign bit. Going byte by byte works for any host byte order
// and alignment. Bytes 00 80 00 00 give 32768.
std::uint32_t ReadLittle32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// The inverse of ReadLittle32, lowest byte first: 32768 becomes 00 80 00 00.
void WriteLittle32(std::uint8_t* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// `error` may be null when the caller wants no text; the returned value then carries the failure
// alone.
void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// The offset counts bytes of the compressed file and points at the chunk's size fields, not at its
// zlib stream.
std::string ChunkAt(std::uint64_t offset) {
    return "chunk at offset " + std::to_string(offset) + ": ";
}

// --- The codec: one chunk's zlib stream, each way --------------------------------------------

enum class InflateResult { Exact, Longer, Shorter, Trailing, Broken };

#if defined(MAPLENS_HAVE_LIBDEFLATE)

// Kept for the whole process, shared by its threads (package/codec_pool.h says why not per
// thread).
void FreeDecompressor(libdeflate_decompressor* d) {
    libdeflate_free_decompressor(d);
}
void FreeCompressor(libdeflate_compressor* c) {
    libdeflate_free_compressor(c);
}
CodecPool<libdeflate_decompressor, FreeDecompressor> decompressors;
CodecPool<libdeflate_compressor, FreeCompressor> compressors[13];

InflateResult InflateChunk(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                           std::size_t outSize) {
    const auto decompressor = decompressors.Borrow(libdeflate_alloc_decompressor);
    if (!decompressor.get()) return InflateResult::Broken;
    std::size_t read = 0, written = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(decompressor.get(), in, inSize,
                                                                   out, outSize, &read, &written);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE) return InflateResult::Longer;
    if (result != LIBDEFLATE_SUCCESS) return InflateResult::Broken;
    if (written != outSize) return InflateResult::Shorter;
    if (read != inSize) return InflateResult::Trailing;
    return InflateResult::Exact;
}

// The chunk's zlib stream into `out` (room for kUz2MaxCompressedChunk bytes); its size.
std::size_t DeflateChunk(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, int level) {
    auto deflate = [&](int wanted) {
        const auto compressor =
            compressors[wanted].Borrow([wanted] { return libdeflate_alloc_compressor(wanted); });
        return compressor.get() ? libdeflate_zlib_compress(compressor.get(), in, inSize, out,
                                                           kUz2MaxCompressedChunk)
                                : std::size_t{0};
    };
    std::size_t size = deflate(std::clamp(level, 1, 12));
    // Data that does not shrink is stored as it is, which always fits: zlib's two bytes, a stored
    // block's five and the checksum's four beside 32,768 bytes.
    if (size == 0) size = deflate(0);
    return size;
}

#elif defined(MAPLENS_HAVE_ZLIB)

// `outSize` may be at most kUz2ChunkBytes, or the local buffer would be too small; CheckSizes has
// ensured that before ChunkReader calls this.
InflateResult InflateChunk(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                           std::size_t outSize) {
    // A byte more than claimed tells a chunk that inflates to more.
    std::uint8_t spare[kUz2ChunkBytes + 1];
    uLongf written = static_cast<uLongf>(outSize + 1);
    // Goes in as the bytes available and comes back as the bytes the stream used, which is what
    // reveals bytes after its end.
    uLong read = static_cast<uLong>(inSize);
    const int result = uncompress2(spare, &written, in, &read);
    if (result == Z_BUF_ERROR && written == outSize + 1) return InflateResult::Longer;
    if (result != Z_OK) return InflateResult::Broken;
    if (written != outSize) return InflateResult::Shorter;
    if (read != inSize) return InflateResult::Trailing;
    // Copied once the checks have passed, so `out` stays untouched on a failure.
    std::memcpy(out, spare, outSize);
    return InflateResult::Exact;
}

std::size_t DeflateChunk(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, int level) {
    uLongf size = kUz2MaxCompressedChunk;
    if (compress2(out, &size, in, static_cast<uLong>(inSize), std::clamp(level, 1, 9)) == Z_OK) {
        return size;
    }
    // compress2 takes the capacity and returns the length through the same variable, so it must be
    // set again before the second try, which stores the data at level 0.
    size = kUz2MaxCompressedChunk;
    return compress2(out, &size, in, static_cast<uLong>(inSize), 0) == Z_OK ? size : 0;
}

#else

// Without a library each chunk is Broken; ChunkReader consults kHaveCodec to blame the build
// instead of the data.
InflateResult InflateChunk(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t) {
    return InflateResult::Broken;
}
std::size_t DeflateChunk(const std::uint8_t*, std::size_t, std::uint8_t*, int) {
    return 0;
}

#endif

// A constant rather than a macro, so that ordinary code can test it and both branches still
// compile.
constexpr bool kHaveCodec =
#if defined(MAPLENS_HAVE_LIBDEFLATE) || defined(MAPLENS_HAVE_ZLIB)
    true;
#else
    false;
#endif

// --- Reading ----------------------------------------------------------------------------------

// The sizes of one chunk, checked against the limits; `error` set when they break them.
struct ChunkSizes {
    std::uint32_t compressed = 0;
    std::uint32_t uncompressed = 0;
};

// `header` must have kUz2ChunkHeaderBytes readable bytes. Passing here is what lets the callers
// use the sizes as lengths for their fixed buffers. An uncompressed size of 0 passes, since
// whether it is allowed depends on the chunk's place, which ChunkReader::Chunk judges.
bool CheckSizes(const std::uint8_t* header, std::uint64_t offset, ChunkSizes& sizes,
                std::string* error) {
    sizes.compressed = ReadLittle32(header);
    sizes.uncompressed = ReadLittle32(header + 4);
    if (sizes.compressed == 0 || sizes.compressed > kUz2MaxCompressedChunk) {
        SetError(error, ChunkAt(offset) + "compressed size " + std::to_string(sizes.compressed) +
                            " is not between 1 and " + std::to_string(kUz2MaxCompressedChunk));
        return false;
    }
    if (sizes.uncompressed > kUz2ChunkBytes) {
        SetError(error, ChunkAt(offset) + "uncompressed size " +
                            std::to_string(sizes.uncompressed) + " is over " +
                            std::to_string(kUz2ChunkBytes));
        return false;
    }
    return true;
}

// Why the chunk at `offset` may not be inflated where it stands (empty past the first chunk,
// short but not the last, past the cap once `output` bytes came before it); empty when it may.
std::string PlaceProblem(std::uint64_t offset, const ChunkSizes& sizes, bool atEnd,
                         std::uint64_t output, std::uint64_t maxOutput) {
    if (sizes.uncompressed == 0 && offset != 0)
        return ChunkAt(offset) + "holds no bytes, and only an empty package's one chunk may";
    if (sizes.uncompressed < kUz2ChunkBytes && !atEnd) {
        return ChunkAt(offset) + "uncompressed size " + std::to_string(sizes.uncompressed) +
               " is short of " + std::to_string(kUz2ChunkBytes) + ", yet more chunks follow it";
    }
    if (output + sizes.uncompressed > maxOutput) {
        return ChunkAt(offset) + "the package grows past the limit of " +
               std::to_string(maxOutput) + " bytes";
    }
    return {};
}

// Why the chunk at `offset` did not inflate to what it claims; empty when it did.
std::string InflateProblem(std::uint64_t offset, const ChunkSizes& sizes, InflateResult result) {
    switch (result) {
        case InflateResult::Exact:
            return {};
        case InflateResult::Longer:
            return ChunkAt(offset) + "inflates to more than the " +
                   std::to_string(sizes.uncompressed) + " bytes it claims";
        case InflateResult::Shorter:
            return ChunkAt(offset) + "inflates to fewer than the " +
                   std::to_string(sizes.uncompressed) + " bytes it claims";
        case InflateResult::Trailing:
            return ChunkAt(offset) + "holds bytes after its zlib stream";
        case InflateResult::Broken:
            break;
    }
    return kHaveCodec ? ChunkAt(offset) + "the zlib stream is damaged"
                      : std::string("built without a deflate library");
}

// Walks the chunks of a streamed file, one at a time.
class ChunkReader {
  public:
    // The sink is held by reference and must outlive the reader.
    ChunkReader(const Uz2Sink& sink, std::string* error, std::uint64_t maxOutput)
        : sink_(sink), error_(error), maxOutput_(maxOutput) {}

    // The chunk at `offset` whose compressed bytes are `compressed` (as many as `sizes` says);
    // `atEnd`: the file ends right after it.
    bool Chunk(std::uint64_t offset, const ChunkSizes& sizes, const std::uint8_t* compressed,
               bool atEnd) {
        std::string problem = PlaceProblem(offset, sizes, atEnd, output_, maxOutput_);
        if (problem.empty()) {
            problem = InflateProblem(
                offset, sizes,
                InflateChunk(compressed, sizes.compressed, buffer_, sizes.uncompressed));
        }
        if (!problem.empty()) return Fail(std::move(problem));
        output_ += sizes.uncompressed;
        if (!sink_({buffer_, sizes.uncompressed})) {
            if (error_ && error_->empty()) *error_ = ChunkAt(offset) + "the package was not taken";
            return false;
        }
        return true;
    }

    bool Fail(std::string text) {
        SetError(error_, std::move(text));
        return false;
    }

  private:
    const Uz2Sink& sink_;
    std::string* error_;
    std::uint64_t maxOutput_;
    std::uint64_t output_ = 0;
    // Makes the object over 32 KB, and both callers create it on the heap rather than on the
    // stack.
    std::uint8_t buffer_[kUz2ChunkBytes];
};

// The chunks of bytes in memory are inflated in batches, each batch's chunks on every core
// straight into their place in the package. The package grows a batch at a time, so a file
// whose chunks lie costs at most one batch's room beyond what inflated well; and of a batch the
// first problem in the file's order is the one reported, as a reader going chunk by chunk finds.
constexpr std::size_t kBatchChunks = 256;  // 8 MiB of package
// Below this many chunks a batch is inflated on the calling thread alone.
constexpr std::size_t kChunksForThreads = 8;

struct BatchChunk {
    std::uint64_t offset;
    ChunkSizes sizes;
    const std::uint8_t* compressed;
    std::size_t at;  // in the package
    InflateResult result = InflateResult::Broken;
};

void InflateBatch(std::vector<BatchChunk>& batch, std::uint8_t* package) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < batch.size();) {
            BatchChunk& chunk = batch[i];
            chunk.result = InflateChunk(chunk.compressed, chunk.sizes.compressed,
                                        package + chunk.at, chunk.sizes.uncompressed);
        }
    };
    const std::size_t threads =
        batch.size() < kChunksForThreads
            ? 1
            : std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()),
                                    batch.size());
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (std::size_t i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();
}

}  // namespace

bool Uz2Decompress(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& package,
                   std::string* error, std::uint64_t maxOutput) {
    package.clear();
    if (error) error->clear();
    auto fail = [&](std::string text) {
        package.clear();
        SetError(error, std::move(text));
        return false;
    };
    if (file.empty()) return fail("the file is empty: no chunk");
    // Room for a package of the usual ratio, so that it is not copied as it grows: bound by the
    // file's own size, whatever its chunks claim, and by a size a broken file may cost in vain.
    constexpr std::uint64_t kUsualRatio = 4;
    constexpr std::uint64_t kMostRoomAtOnce = std::uint64_t{64} << 20;
    package.reserve(static_cast<std::size_t>(
        std::min({maxOutput, std::uint64_t{file.size()} * kUsualRatio, kMostRoomAtOnce})));
    std::vector<BatchChunk> batch;
    batch.reserve(kBatchChunks);
    std::uint64_t offset = 0;
    while (offset < file.size()) {
        // The sizes of the batch's chunks, up to the first that breaks the format.
        batch.clear();
        std::string problem;
        std::size_t grown = package.size();
        while (batch.size() < kBatchChunks && offset < file.size()) {
            const std::uint64_t remaining = file.size() - offset;
            if (remaining < kUz2ChunkHeaderBytes) {
                problem = ChunkAt(offset) + "the file ends inside the chunk's sizes";
                break;
            }
            ChunkSizes sizes;
            if (!CheckSizes(file.data() + offset, offset, sizes, &problem)) break;
            if (sizes.compressed > remaining - kUz2ChunkHeaderBytes) {
                problem = ChunkAt(offset) + "compressed size " + std::to_string(sizes.compressed) +
                          " runs past the file's end (" +
                          std::to_string(remaining - kUz2ChunkHeaderBytes) + " bytes remain)";
                break;
            }
            const std::uint64_t next = offset + kUz2ChunkHeaderBytes + sizes.compressed;
            problem = PlaceProblem(offset, sizes, next == file.size(), grown, maxOutput);
            if (!problem.empty()) break;
            batch.push_back({offset, sizes, file.data() + offset + kUz2ChunkHeaderBytes, grown});
            grown += sizes.uncompressed;
            offset = next;
        }
        package.resize(grown);
        InflateBatch(batch, package.data());
        for (const BatchChunk& chunk : batch) {
            if (std::string why = InflateProblem(chunk.offset, chunk.sizes, chunk.result);
                !why.empty())
                return fail(std::move(why));
        }
        if (!problem.empty()) return fail(std::move(problem));
    }
    return true;
}

bool Uz2DecompressStream(const Uz2Source& source, const Uz2Sink& sink, std::string* error,
                         std::uint64_t maxOutput) {
    if (error) error->clear();
    auto reader = std::make_unique<ChunkReader>(sink, error, maxOutput);
    // Reads exactly `size` bytes unless the file ends first; how many it read, -1 on a failure.
    auto readFull = [&source](std::uint8_t* buffer, std::size_t size) -> std::int64_t {
        std::size_t got = 0;
        // Repeats because a source may deliver less than asked; 0 means the end of the file. After
        // a failure the bytes already gathered are given up.
        while (got < size) {
            const std::int64_t n = source(buffer + got, size - got);
            if (n < 0) return -1;
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        return static_cast<std::int64_t>(got);
    };
    // The compressed bytes of one chunk, and one byte beyond them to tell whether it is the last.
    std::vector<std::uint8_t> compressed(kUz2MaxCompressedChunk + 1);
    std::uint8_t header[kUz2ChunkHeaderBytes];
    std::size_t headerHeld = 0;  // bytes of the next header already read (the byte beyond)
    std::uint64_t offset = 0;
    for (bool first = true;; first = false) {
        // Asks for eight bytes on the first pass and seven on later ones, whose first byte came in
        // with the chunk before.
        const std::int64_t got = readFull(header + headerHeld, kUz2ChunkHeaderBytes - headerHeld);
        if (got < 0) return reader->Fail(ChunkAt(offset) + "the file could not be read");
        const std::size_t held = headerHeld + static_cast<std::size_t>(got);
        if (held == 0) {
            return first ? reader->Fail("the file is empty: no chunk") : true;
        }
        if (held < kUz2ChunkHeaderBytes) {
            return reader->Fail(ChunkAt(offset) + "the file ends inside the chunk's sizes");
        }
        ChunkSizes sizes;
        if (!CheckSizes(header, offset, sizes, error)) return false;
        // Asks for one byte too many on purpose: a stream has no known size, so its end shows only
        // by that byte not coming. At the largest compressed size, 33096, this fills the buffer of
        // 33097 exactly.
        const std::int64_t body = readFull(compressed.data(), sizes.compressed + std::size_t{1});
        if (body < 0) return reader->Fail(ChunkAt(offset) + "the file could not be read");
        if (static_cast<std::uint64_t>(body) < sizes.compressed) {
            return reader->Fail(ChunkAt(offset) + "compressed size " +
                                std::to_string(sizes.compressed) + " runs past the file's end (" +
                                std::to_string(body) + " bytes remain)");
        }
        const bool atEnd = static_cast<std::uint64_t>(body) == sizes.compressed;
        if (!reader->Chunk(offset, sizes, compressed.data(), atEnd)) return false;
        if (atEnd) return true;
        // The extra byte opens the next header and must be saved before the buffer is filled
        // again.
        header[0] = compressed[sizes.compressed];
        headerHeld = 1;
        // Leaves the extra byte out, so that offsets in errors agree with Uz2Decompress: after a
        // first chunk of 100 compressed bytes it is 108, though 109 were read.
        offset += kUz2ChunkHeaderBytes + sizes.compressed;
    }
}

bool Uz2DecompressFile(const std::filesystem::path& file, std::vector<std::uint8_t>& package,
                       std::string* error, std::uint64_t maxOutput) {
    package.clear();
    // Anything but a regular file (a pipe would hold the read up) is no compressed package.
    std::error_code statusError, sizeError;
    if (!std::filesystem::is_regular_file(file, statusError)) {
        SetError(error, statusError ? statusError.message() : "not a regular file");
        return false;
    }
    if (std::filesystem::file_size(file, sizeError) == 0 && !sizeError) {
        SetError(error, "the file is empty: no chunk");
        return false;
    }
    platform::MappedFile mapped;
    if (!mapped.Open(file, error)) return false;
    if (!Uz2Decompress({mapped.data(), mapped.size()}, package, error, maxOutput)) return false;
    if (!mapped.Intact()) {
        package.clear();
        SetError(error, "the file changed while it was read");
        return false;
    }
    return true;
}

std::vector<std::uint8_t> Uz2Compress(std::span<const std::uint8_t> package, std::string* error,
                                      unsigned threads, int level) {
    if (!kHaveCodec) {
        SetError(error, "built without a deflate library");
        return {};
    }
    const std::size_t chunks =
        std::max<std::size_t>(1, (package.size() + kUz2ChunkBytes - 1) / kUz2ChunkBytes);
    // Each chunk into a slot of its own, header first, of its compressed size (memory follows
    // the output, not the room a chunk may need); the slots are joined in order at the end.
    std::vector<std::vector<std::uint8_t>> slots(chunks);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        std::vector<std::uint8_t> scratch(kUz2ChunkHeaderBytes + kUz2MaxCompressedChunk);
        for (std::size_t chunk; (chunk = next.fetch_add(1)) < chunks;) {
            const std::size_t begin = chunk * kUz2ChunkBytes;
            const std::size_t size = std::min(kUz2ChunkBytes, package.size() - begin);
            const std::size_t compressed = DeflateChunk(
                package.data() + begin, size, scratch.data() + kUz2ChunkHeaderBytes, level);
            WriteLittle32(scratch.data(), static_cast<std::uint32_t>(compressed));
            WriteLittle32(scratch.data() + 4, static_cast<std::uint32_t>(size));
            slots[chunk].assign(
                scratch.begin(),
                scratch.begin() + static_cast<std::ptrdiff_t>(kUz2ChunkHeaderBytes + compressed));
        }
    };
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t helpers = std::min<std::size_t>(threads, chunks) - 1;
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();

    std::size_t total = 0;
    for (const auto& slot : slots) total += slot.size();
    std::vector<std::uint8_t> file;
    file.reserve(total);
    for (const auto& slot : slots) file.insert(file.end(), slot.begin(), slot.end());
    return file;
}

// The conditions must stay in the same order as those around the codec, or the name would not
// match the library in use.
const char* Uz2Codec() {
#if defined(MAPLENS_HAVE_LIBDEFLATE)
    return "libdeflate";
#elif defined(MAPLENS_HAVE_ZLIB)
    return "zlib";
#else
    return "none";
#endif
}

}  // namespace maplens
