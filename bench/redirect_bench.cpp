// A server's redirect over 1 GB of generated packages, all warm in the page cache, beside pigz in
// the same run:
//   - compression: `maplens-scan redirect` from an empty folder against `pigz -6 -p 2` of the
//     same files into one file. The aim: at least 1.5 times pigz's throughput, at a total size no
//     larger than zlib level 6's (pigz -6's, and zlib level 6 on the same 32 KiB chunks);
//   - a second run with nothing changed: at most 0.05 times the first;
//   - decompression: our reader over every `.uz2` file written against `pigz -d` of pigz's file;
//     and as whole processes writing to the disk, `maplens-scan uz2 -d` of every `.uz2` file into
//     an empty folder against `pigz -d` of pigz's file into a file, taking turns, the faster of
//     three runs each. The aim: pigz no faster;
//   - the chunk codecs alone, on one thread: libdeflate's and zlib's compressor at level 6, and
//     their inflaters, on the same chunks.
// The packages: maps that need texture, mesh, sound and music packages, each a real package
// header and tables around a body of realistic content: DXT blocks and noisy gradients for
// textures, smooth float vertices for meshes, compressed (random) and raw sampled sound, the
// tables' text. POSIX only (it runs whole processes).
//
//   bench_redirect [FOLDER] [MEGABYTES] [inflate]
//       the packages are written into FOLDER (default: a temporary folder), 1024 MB unless
//       told; with "inflate", only the readers are timed, over the files an earlier run left
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "package/uz2_format.h"
#include "package_builder/table_builder.h"
#include "platform/mapped_file.h"
#include "process_run.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

enum class Content { Texture, Mesh, Sound, Music, Map };

// 64 KiB of one kind of content at `out`.
void FillSegment(Content kind, std::mt19937& random, std::uint8_t* out, std::size_t size) {
    const auto byte = [&] { return static_cast<std::uint8_t>(random()); };
    switch (kind) {
        case Content::Texture: {
            // DXT1 blocks: two 16-bit colours drifting slowly over the picture, indices from a
            // handful of patterns; now and then a block of noise.
            std::uint16_t colour = static_cast<std::uint16_t>(random());
            std::uint32_t patterns[8];
            for (std::uint32_t& p : patterns) p = random();
            for (std::size_t i = 0; i + 8 <= size; i += 8) {
                colour = static_cast<std::uint16_t>(colour + (random() % 5) - 2);
                const std::uint16_t second = static_cast<std::uint16_t>(colour ^ (random() % 64));
                std::memcpy(out + i, &colour, 2);
                std::memcpy(out + i + 2, &second, 2);
                const std::uint32_t indices = random() % 16 == 0
                                                  ? static_cast<std::uint32_t>(random())
                                                  : patterns[random() % 8];
                std::memcpy(out + i + 4, &indices, 4);
            }
            break;
        }
        case Content::Mesh: {
            // Vertices: floats of a smooth surface with a little noise, then 16-bit indices.
            const float phase = static_cast<float>(random() % 1000);
            std::size_t i = 0;
            for (std::size_t v = 0; i + 12 <= size * 3 / 4; ++v, i += 12) {
                const float t = phase + static_cast<float>(v) * 0.01f;
                const float xyz[3] = {std::sin(t) * 512.0f, std::cos(t * 0.7f) * 512.0f,
                                      t + static_cast<float>(random() % 16) / 64.0f};
                std::memcpy(out + i, xyz, 12);
            }
            for (std::uint16_t index = 0; i + 2 <= size; i += 2, ++index) {
                const std::uint16_t value = static_cast<std::uint16_t>(index / 3 + random() % 3);
                std::memcpy(out + i, &value, 2);
            }
            break;
        }
        case Content::Sound:
        case Content::Music: {
            // Most game sound is compressed already: random bytes. Raw samples elsewhere: a
            // tone with noise in 16 bits; music adds repeated patterns.
            const int kind3 = static_cast<int>(random() % 10);
            if (kind3 < (kind == Content::Sound ? 5 : 3)) {
                for (std::size_t i = 0; i < size; ++i) out[i] = byte();
            } else if (kind3 < 9) {
                const double step = 0.01 + (random() % 100) / 1000.0;
                for (std::size_t i = 0; i + 2 <= size; i += 2) {
                    const auto sample = static_cast<std::int16_t>(
                        std::sin(static_cast<double>(i) * step) * 8000 + (random() % 512) - 256);
                    std::memcpy(out + i, &sample, 2);
                }
            } else {
                std::uint8_t row[64];
                for (std::uint8_t& b : row) b = byte() % 32;
                for (std::size_t i = 0; i < size; ++i) out[i] = row[i % 64] ^ (random() % 16 == 0);
            }
            break;
        }
        case Content::Map: {
            // The level's own data: text of names and properties, zero padding, numbers.
            static const char kWords[] =
                "Brush Light ZoneInfo PlayerStart Mover Emitter "
                "StaticMeshActor Location Rotation DrawScale ";
            for (std::size_t i = 0; i < size; ++i) {
                const int pick = static_cast<int>(random() % 8);
                out[i] =
                    pick < 5
                        ? static_cast<std::uint8_t>(kWords[(i * 7 + pick) % (sizeof(kWords) - 1)])
                    : pick < 7 ? 0
                               : byte();
            }
            break;
        }
    }
}

Bytes Body(Content kind, std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes body(size);
    constexpr std::size_t kSegment = 65536;
    for (std::size_t at = 0; at < size; at += kSegment) {
        // Maps hold some of everything.
        Content segment = kind;
        if (kind == Content::Map) segment = static_cast<Content>(random() % 5);
        FillSegment(segment, random, body.data() + at, std::min(kSegment, size - at));
    }
    return body;
}

void WriteFile(const fs::path& file, const Bytes& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

struct Kind {
    Content content;
    const char* folder;
    const char* extension;
    const char* className;
};
constexpr Kind kKinds[] = {
    {Content::Texture, "Textures", ".utx", "Texture"},
    {Content::Mesh, "StaticMeshes", ".usx", "StaticMesh"},
    {Content::Sound, "Sounds", ".uax", "Sound"},
    {Content::Music, "Music", ".umx", "Music"},
};

// A game under `root` holding about `megabytes` of packages: 40 maps of 4 to 12 MB, each needing
// three of 60 packages of 2 to 28 MB. Its System folder.
fs::path WriteGame(const fs::path& root, std::size_t megabytes) {
    const fs::path system = root / "System";
    WriteFile(system / "Core.u", maplens::testing::TableBuilder().Build());
    maplens::testing::TableBuilder engine;
    engine.ExportObject("Level", "Class", "Core");
    WriteFile(system / "Engine.u", engine.Build());
    std::mt19937 random(2003);
    const std::size_t total = megabytes << 20;
    constexpr int kMaps = 40, kPackages = 60;
    // Sizes drawn, then scaled to the total: maps a third of it.
    std::vector<double> sizes(kMaps + kPackages);
    double sum = 0;
    for (int i = 0; i < kMaps + kPackages; ++i) {
        sizes[i] = i < kMaps ? 4 + random() % 9 : 2 + random() % 27;
        sum += sizes[i];
    }
    std::vector<std::string> names;
    for (int i = 0; i < kPackages; ++i) {
        const Kind& kind = kKinds[i % 4];
        const std::string name = std::string(kind.folder).substr(0, 4) + "Pack" + std::to_string(i);
        maplens::testing::TableBuilder package;
        package.ExportObject("Group.Item", kind.className);
        package.Body(Body(kind.content, static_cast<std::size_t>(sizes[kMaps + i] / sum * total),
                          static_cast<unsigned>(i)));
        WriteFile(root / kind.folder / (name + kind.extension), package.Build());
        names.push_back(name);
    }
    for (int i = 0; i < kMaps; ++i) {
        maplens::testing::TableBuilder map;
        map.ExportObject("myLevel", "Level");
        for (int k = 0; k < 3; ++k) {
            const int package = (i * 3 + k) % kPackages;
            map.ImportObject(names[package] + ".Group.Item", kKinds[package % 4].className);
        }
        map.Body(Body(Content::Map, static_cast<std::size_t>(sizes[i] / sum * total),
                      static_cast<unsigned>(1000 + i)));
        WriteFile(root / "Maps" / ("DM-Bench" + std::to_string(i) + ".ut2"), map.Build());
    }
    return system;
}

std::vector<fs::path> FilesUnder(const fs::path& folder, const std::string& extension = "") {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && (extension.empty() || entry.path().extension() == extension))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::uint64_t TotalSize(const std::vector<fs::path>& files) {
    std::uint64_t total = 0;
    for (const fs::path& file : files) total += fs::file_size(file);
    return total;
}

// Reads every file once, so that all runs find them in the page cache.
void Warm(const std::vector<fs::path>& files) {
    std::vector<char> buffer(1 << 20);
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
        }
    }
}

maplens::bench::ProcessRun Shell(const std::string& command) {
    return maplens::bench::RunProcess({"sh", "-c", command});
}

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void Report(const char* what, double ms, std::uint64_t input, std::uint64_t output, double cpuMs) {
    std::printf("%-44s %8.0f ms  %7.1f MB/s  out %7.1f MB  (%.1f%%)  cpu %8.0f ms\n", what, ms,
                static_cast<double>(input) / (1 << 20) / (ms / 1000),
                static_cast<double>(output) / (1 << 20),
                100.0 * static_cast<double>(output) / static_cast<double>(input), cpuMs);
}

// The chunk codecs alone on one thread over `packages`: compress at level 6, then inflate.
void CompareCodecs(const std::vector<fs::path>& packages) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    std::vector<std::uint8_t> out(maplens::kUz2MaxCompressedChunk), back(maplens::kUz2ChunkBytes);
    std::uint64_t input = 0, deflateSize = 0, zlibSize = 0;
    Clock::duration deflateTime{}, zlibTime{}, inflateDeflate{}, inflateZlib{};
    for (const fs::path& file : packages) {
        maplens::platform::MappedFile mapped;
        std::string error;
        if (!mapped.Open(file, &error)) continue;
        for (std::size_t at = 0; at < mapped.size(); at += maplens::kUz2ChunkBytes) {
            const std::size_t size = std::min(maplens::kUz2ChunkBytes, mapped.size() - at);
            input += size;
            auto start = Clock::now();
            const std::size_t a = libdeflate_zlib_compress(compressor, mapped.data() + at, size,
                                                           out.data(), out.size());
            deflateTime += Clock::now() - start;
            deflateSize += a;
            start = Clock::now();
            std::size_t written = 0;
            libdeflate_zlib_decompress(decompressor, out.data(), a, back.data(), back.size(),
                                       &written);
            inflateDeflate += Clock::now() - start;

            uLongf b = out.size();
            start = Clock::now();
            compress2(out.data(), &b, mapped.data() + at, static_cast<uLong>(size), 6);
            zlibTime += Clock::now() - start;
            zlibSize += b;
            uLongf backSize = back.size();
            start = Clock::now();
            uncompress(back.data(), &backSize, out.data(), b);
            inflateZlib += Clock::now() - start;
        }
    }
    libdeflate_free_compressor(compressor);
    libdeflate_free_decompressor(decompressor);
    std::printf("\nThe chunk codecs alone, one thread, level 6, 32 KiB chunks:\n");
    Report("libdeflate compress", Seconds(deflateTime) * 1000, input, deflateSize, 0);
    Report("zlib compress", Seconds(zlibTime) * 1000, input, zlibSize, 0);
    Report("libdeflate inflate", Seconds(inflateDeflate) * 1000, input, input, 0);
    Report("zlib inflate", Seconds(inflateZlib) * 1000, input, input, 0);
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir temporary;
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::path(temporary.path().toStdString());
    const std::size_t megabytes = argc > 2 ? std::stoul(argv[2]) : 1024;
    const fs::path game = root / "game";
    const fs::path system = game / "System";
    if (!fs::exists(system / "Engine.u")) {
        std::printf("Writing %zu MB of packages into %s\n", megabytes, game.c_str());
        WriteGame(game, megabytes);
    }
    const std::vector<fs::path> packages = FilesUnder(game);
    const std::uint64_t input = TotalSize(packages);
    std::printf("%zu packages, %.1f MB; codec %s\n", packages.size(),
                static_cast<double>(input) / (1 << 20), maplens::Uz2Codec());
    Warm(packages);

    const fs::path redirect = root / "redirect";
    const fs::path pigzFile = root / "all.gz";
    // A third argument "inflate": only the readers, over the files an earlier run left.
    const bool inflateOnly = argc > 3 && std::string(argv[3]) == "inflate";
    if (!inflateOnly) {
        fs::remove_all(redirect);
        fs::remove(pigzFile);
    }

    maplens::bench::ProcessRun ours, pigz, again;
    std::uint64_t ourSize = 0, pigzSize = 0, zlibChunks = 0;
    if (!inflateOnly) {
        // Compression, ours and pigz's, each writing its output to the same disk.
        ours = maplens::bench::RunProcess(
            {MAPLENS_SCAN_PATH, "redirect", "--game", system.string(), "--out", redirect.string()});
        ourSize = TotalSize(FilesUnder(redirect, ".uz2"));
        std::string files;
        for (const fs::path& file : packages) files += " " + Quoted(file);
        pigz = Shell("pigz -6 -p 2 -c" + files + " > " + Quoted(pigzFile));
        pigzSize = fs::file_size(pigzFile);
        again = maplens::bench::RunProcess(
            {MAPLENS_SCAN_PATH, "redirect", "--game", system.string(), "--out", redirect.string()});

        // zlib level 6 on the same chunks, the size the game's own compressor would reach.
        {
            std::vector<std::uint8_t> out(maplens::kUz2MaxCompressedChunk);
            for (const fs::path& file : packages) {
                maplens::platform::MappedFile mapped;
                std::string error;
                if (!mapped.Open(file, &error)) continue;
                for (std::size_t at = 0; at < mapped.size(); at += maplens::kUz2ChunkBytes) {
                    uLongf size = out.size();
                    compress2(
                        out.data(), &size, mapped.data() + at,
                        static_cast<uLong>(std::min(maplens::kUz2ChunkBytes, mapped.size() - at)),
                        6);
                    zlibChunks += size + maplens::kUz2ChunkHeaderBytes;
                }
            }
        }
    }

    // Decompression: our reader over every file written, pigz -d over its own.
    const std::vector<fs::path> compressed = FilesUnder(redirect, ".uz2");
    Warm(compressed);
    Warm({pigzFile});
    const auto start = Clock::now();
    std::uint64_t inflated = 0;
    for (const fs::path& file : compressed) {
        Bytes package;
        std::string error;
        if (!maplens::Uz2DecompressFile(file, package, &error))
            std::printf("%s: %s\n", file.c_str(), error.c_str());
        inflated += package.size();
    }
    const double ourInflateMs = Seconds(Clock::now() - start) * 1000;
    // The streamed reader as pigz -d > /dev/null reads: the file through a buffer, the package
    // thrown away chunk by chunk.
    const auto streamStart = Clock::now();
    std::uint64_t streamed = 0;
    for (const fs::path& file : compressed) {
        std::ifstream in(file, std::ios::binary);
        std::string error;
        const bool read = maplens::Uz2DecompressStream(
            [&in](std::uint8_t* buffer, std::size_t size) -> std::int64_t {
                in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(size));
                return in.bad() ? -1 : static_cast<std::int64_t>(in.gcount());
            },
            [&streamed](std::span<const std::uint8_t> bytes) {
                streamed += bytes.size();
                return true;
            },
            &error);
        if (!read) std::printf("%s: %s\n", file.c_str(), error.c_str());
    }
    const double streamInflateMs = Seconds(Clock::now() - streamStart) * 1000;
    const auto pigzInflate = Shell("pigz -d -c " + Quoted(pigzFile) + " > /dev/null");

    // The same as whole processes, each writing what it inflates to the disk, taking turns; the
    // files of one run are removed (and the disk given time to take them) before the next.
    const fs::path unpacked = root / "unpacked";
    const fs::path pigzUnpacked = root / "all";
    std::vector<std::string> unpack = {MAPLENS_SCAN_PATH, "uz2", "-d", "-o", unpacked.string()};
    for (const fs::path& file : compressed) unpack.push_back(file.string());
    maplens::bench::ProcessRun ourProcess, pigzProcess;
    std::uint64_t unpackedSize = 0;
    constexpr int kTurns = 3;
    for (int turn = 0; turn < kTurns; ++turn) {
        const auto fresh = [&] {
            fs::remove_all(unpacked);
            fs::remove(pigzUnpacked);
            ::sync();
        };
        fresh();
        const auto pigzRun = Shell("pigz -d -c " + Quoted(pigzFile) + " > " + Quoted(pigzUnpacked));
        fresh();
        const auto ourRun = maplens::bench::RunProcess(unpack);
        if (turn == 0 || ourRun.wallMs < ourProcess.wallMs) ourProcess = ourRun;
        if (turn == 0 || pigzRun.wallMs < pigzProcess.wallMs) pigzProcess = pigzRun;
        unpackedSize = TotalSize(FilesUnder(unpacked));
    }
    fs::remove_all(unpacked);

    if (!inflateOnly) {
        std::printf("\nCompression (exit status %d, %d; second run %d):\n", ours.status,
                    pigz.status, again.status);
        Report("maplens-scan redirect, empty folder", ours.wallMs, input, ourSize, ours.cpuMs);
        Report("pigz -6 -p 2", pigz.wallMs, input, pigzSize, pigz.cpuMs);
        Report("zlib level 6, same 32 KiB chunks (size only)", 0, input, zlibChunks, 0);
        Report("maplens-scan redirect, nothing changed", again.wallMs, input, 0, again.cpuMs);
        std::printf(
            "throughput against pigz: %.2fx (aim 1.5x); size against pigz -6: %.3f, against "
            "zlib 6 chunks: %.3f (aim <= 1); second run: %.3fx the first (aim <= 0.05)\n",
            pigz.wallMs / ours.wallMs, static_cast<double>(ourSize) / static_cast<double>(pigzSize),
            static_cast<double>(ourSize) / static_cast<double>(zlibChunks),
            again.wallMs / ours.wallMs);
    }
    std::printf("\nDecompression (%s):\n", inflated == input ? "every byte back" : "SIZE DIFFERS");
    Report("our reader, whole package in memory", ourInflateMs, input, inflated, 0);
    Report("our streamed reader, package thrown away", streamInflateMs, input, streamed, 0);
    Report("pigz -d", pigzInflate.wallMs, input, input, pigzInflate.cpuMs);
    std::printf("against pigz -d: %.2fx in memory, %.2fx streamed\n",
                pigzInflate.wallMs / ourInflateMs, pigzInflate.wallMs / streamInflateMs);
    std::printf(
        "\nDecompression to the disk, whole processes, best of %d (exit status %d, %d; %s):\n",
        kTurns, ourProcess.status, pigzProcess.status,
        unpackedSize == input ? "every byte back" : "SIZE DIFFERS");
    Report("maplens-scan uz2 -d, empty folder", ourProcess.wallMs, input, unpackedSize,
           ourProcess.cpuMs);
    Report("pigz -d > file", pigzProcess.wallMs, input, input, pigzProcess.cpuMs);
    std::printf("against pigz -d: %.2fx (aim >= 1)\n", pigzProcess.wallMs / ourProcess.wallMs);

    if (!inflateOnly) CompareCodecs(packages);
    std::fflush(stdout);
    if (std::system("uptime") != 0) return 1;
    return 0;
}
