// Packs as players download them. A zip of 200 MB (40 maps of real size and 60 packages, a mix
// of data that compresses and data that does not): its maps listed with their first screenshots
// decoded, as the window lists a pack, timed against `bsdtar -xOf PACK` inflating the whole pack
// in the same iteration (the counter "ratio" is the listing over bsdtar). And a redirect's
// package of 100 MB decompressed from its .uz2, against `gzip -d` of the same package as one
// gzip stream (the counter "ratio" is the .uz2 over gzip).
//   build/bench/bench_pack
#include <benchmark/benchmark.h>

#include <QImage>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_maps.h"
#include "cache/export.h"
#include "pack/pack_install.h"
#include "package/uz2_format.h"
#include "process_run.h"
#include "support/archive_builder.h"
#include "support/game_fixture.h"

namespace {

namespace fs = std::filesystem;
using maplens::testing::ArchiveFormat;
using maplens::testing::ArchiveMember;
using maplens::testing::FileMember;

constexpr int kMaps = 40;
constexpr int kPackages = 60;
constexpr std::size_t kPackageBytes = std::size_t{1100} << 10;
constexpr std::size_t kUz2Bytes = std::size_t{100} << 20;

// A package's worth of bytes: runs of one byte (what deflate squeezes, as texture mips and
// padding), short repeats (meshes, tables) and random bytes (compressed sounds and music).
std::vector<std::uint8_t> MixedBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        const std::size_t run = std::min<std::size_t>(size - bytes.size(), 4096 + random() % 65536);
        switch (random() % 3) {
            case 0:
                bytes.insert(bytes.end(), run, static_cast<std::uint8_t>(random()));
                break;
            case 1:
                for (std::size_t i = 0; i < run; ++i)
                    bytes.push_back(static_cast<std::uint8_t>(i % 61 + (random() & 3)));
                break;
            default:
                for (std::size_t i = 0; i < run; ++i)
                    bytes.push_back(static_cast<std::uint8_t>(random()));
                break;
        }
    }
    return bytes;
}

struct Bench {
    fs::path root;
    fs::path zip;
    std::uint64_t zipBytes = 0;
    std::uint64_t inflatedBytes = 0;
    fs::path uz2;
    fs::path gz;
};

const Bench& Setup() {
    static const Bench bench = [] {
        Bench b;
        b.root = fs::temp_directory_path() / "maplens-bench-pack";
        fs::remove_all(b.root);
        fs::create_directories(b.root);
        std::vector<ArchiveMember> members;
        for (int p = 0; p < kPackages; ++p) {
            members.push_back(FileMember("DM-Bench/Textures/BenchTex" + std::to_string(p) + ".utx",
                                         MixedBytes(kPackageBytes, static_cast<unsigned>(p))));
        }
        for (int m = 0; m < kMaps; ++m) {
            members.push_back(
                FileMember("DM-Bench/Maps/DM-Bench" + std::to_string(m) + ".ut2",
                           maplens::bench::BenchPackage(static_cast<std::size_t>(m) % 16)));
        }
        for (const ArchiveMember& member : members) b.inflatedBytes += member.bytes.size();
        b.zip = b.root / "DM-Bench.zip";
        maplens::testing::WriteBytes(b.zip,
                                     maplens::testing::BuildArchive(ArchiveFormat::Zip, members));
        b.zipBytes = fs::file_size(b.zip);

        // The redirect's package, and the same bytes as one gzip stream.
        const std::vector<std::uint8_t> package = MixedBytes(kUz2Bytes, 100);
        const fs::path raw = b.root / "DM-Big.ut2";
        maplens::testing::WriteBytes(raw, package);
        std::string error;
        b.uz2 = b.root / "DM-Big.ut2.uz2";
        maplens::testing::WriteBytes(b.uz2, maplens::Uz2Compress(package, &error));
        b.gz = b.root / "DM-Big.ut2.gz";
        const std::string gzip = "gzip -6 -c '" + raw.string() + "' > '" + b.gz.string() + "'";
        if (std::system(gzip.c_str()) != 0) std::fprintf(stderr, "gzip failed\n");
        return b;
    }();
    return bench;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The pack's maps, each scanned and its first screenshot decoded; false when the pack failed.
bool ListMaps(const fs::path& pack, int* maps, int* pictures) {
    *maps = 0;
    *pictures = 0;
    std::string error;
    return maplens::ScanPackMaps(
        pack, maplens::PackKind::Archive,
        [&](const std::string&, maplens::PackageScan& scan) {
            ++*maps;
            if (!scan.offsets.empty() && !maplens::ScreenshotThumbnail(scan, 512).isNull()) {
                ++*pictures;
            }
        },
        nullptr, &error);
}

void BM_PackMapsVersusBsdtar(benchmark::State& state) {
    const Bench& b = Setup();
    const std::vector<std::string> bsdtar = {"bsdtar", "-xOf", b.zip.string()};
    int maps = 0, pictures = 0;
    // Warm: the pack in the page cache.
    maplens::bench::RunProcess(bsdtar);
    ListMaps(b.zip, &maps, &pictures);
    double bsdtarSeconds = 0, listSeconds = 0;
    for (auto _ : state) {
        const maplens::bench::ProcessRun inflate = maplens::bench::RunProcess(bsdtar);
        const auto start = std::chrono::steady_clock::now();
        const bool listed = ListMaps(b.zip, &maps, &pictures);
        const double listTime = Seconds(start);
        if (!inflate.exited || inflate.status != 0 || !listed || maps != kMaps) {
            state.SkipWithError("bsdtar or the listing failed");
            break;
        }
        bsdtarSeconds += inflate.wallMs / 1000;
        listSeconds += listTime;
        state.SetIterationTime(listTime);
    }
    state.counters["bsdtar_ms"] =
        benchmark::Counter(bsdtarSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = bsdtarSeconds > 0 ? listSeconds / bsdtarSeconds : 0;
    state.counters["maps"] = maps;
    state.counters["pictures"] = pictures;
    state.counters["pack_MB"] = static_cast<double>(b.zipBytes) / 1e6;
    state.counters["inflated_MB"] = static_cast<double>(b.inflatedBytes) / 1e6;
}
BENCHMARK(BM_PackMapsVersusBsdtar)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Uz2VersusGzip(benchmark::State& state) {
    const Bench& b = Setup();
    const std::vector<std::string> gunzip = {"gzip", "-dc", b.gz.string()};
    std::vector<std::uint8_t> package;
    std::string error;
    maplens::bench::RunProcess(gunzip);
    maplens::Uz2DecompressFile(b.uz2, package, &error);
    double gzipSeconds = 0, uz2Seconds = 0;
    for (auto _ : state) {
        const maplens::bench::ProcessRun gzip = maplens::bench::RunProcess(gunzip);
        const auto start = std::chrono::steady_clock::now();
        const bool read = maplens::Uz2DecompressFile(b.uz2, package, &error);
        const double uz2Time = Seconds(start);
        if (!gzip.exited || gzip.status != 0 || !read || package.size() != kUz2Bytes) {
            state.SkipWithError("gzip or the .uz2 failed");
            break;
        }
        gzipSeconds += gzip.wallMs / 1000;
        uz2Seconds += uz2Time;
        state.SetIterationTime(uz2Time);
    }
    state.counters["gzip_ms"] =
        benchmark::Counter(gzipSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = gzipSeconds > 0 ? uz2Seconds / gzipSeconds : 0;
    state.SetLabel(maplens::Uz2Codec());
}
BENCHMARK(BM_Uz2VersusGzip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
