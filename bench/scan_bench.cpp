// Scan throughput on a 32 MiB package with ten DXT1 screenshots and on crafted floods of size
// signatures, beside the plain cost of reading the file, so that the ratios show.
//   build/bench/bench_scan --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "package/package_scan.h"
#include "support/package_builder.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using maplens::PackageData;
using maplens::PackageScan;
using maplens::testing::PackageBuilder;
using maplens::testing::TextureKind;

constexpr std::size_t kPackageSize = 32u << 20;

std::vector<std::uint8_t> Repeat(std::initializer_list<std::uint8_t> unit) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kPackageSize);
    while (bytes.size() + unit.size() <= kPackageSize) bytes.insert(bytes.end(), unit);
    bytes.resize(kPackageSize, 0x33);
    return bytes;
}

std::vector<std::uint8_t> NormalPackage() {
    // Random bytes stand for the package's other contents, with ten screenshots spread over it.
    std::mt19937 random(42);
    PackageBuilder b;
    b.Summary("DM-Benchmark", "Bench Author", "XGame.xDeathMatch");
    const std::size_t stride = kPackageSize / 10;
    for (int i = 0; i < 10; ++i) {
        std::string noise(stride - 90000, '\0');
        for (char& c : noise) c = static_cast<char>(random());
        b.Bytes(noise).Texture(TextureKind::Dxt1, nullptr, 10, static_cast<std::uint8_t>(i));
    }
    b.PadTo(kPackageSize);
    return b.Build();
}

struct Input {
    const char* name;
    std::vector<std::uint8_t> (*make)();
};

const Input kInputs[] = {
    {"normal", NormalPackage},
    // DXT1 size signatures behind an accepted leading byte, no end signature anywhere.
    {"dxt1_flood",
     [] {
         return Repeat({0x01, 0x40, 0x80, 0x08});
     }},
    {"blocks_flood",
     [] {
         return Repeat({0x00, 0x40, 0x80, 0x10});
     }},
    {"pixels_flood",
     [] {
         return Repeat({0x00, 0x40, 0x80, 0x40});
     }},
    // The same DXT1 flood with one last-level tail at the very end: every candidate finds it.
    {"dxt1_flood_tail_at_end",
     [] {
         auto bytes = Repeat({0x01, 0x40, 0x80, 0x08});
         const std::uint8_t tail[] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
         std::copy(std::begin(tail), std::end(tail), bytes.end() - sizeof tail);
         return bytes;
     }},
};

std::filesystem::path InputPath(int index) {
    static std::vector<std::filesystem::path> paths;
    if (paths.empty()) {
        const auto folder = std::filesystem::temp_directory_path() / "maplens-bench-scan";
        std::filesystem::create_directories(folder);
        for (const Input& input : kInputs) {
            const auto path = folder / (std::string(input.name) + ".ut2");
            const auto bytes = input.make();
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            paths.push_back(path);
        }
    }
    return paths[index];
}

void Report(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPackageSize);
    state.SetLabel(kInputs[state.range(0)].name);
}

void ScanBytes(std::span<const std::uint8_t> bytes, PackageScan& scan) {
    const auto summary = maplens::ReadMapSummary(bytes, "DM-Benchmark.ut2");
    maplens::LocateScreenshotTextures(bytes, summary.textureSearchStart, scan.format, scan.offsets);
    benchmark::DoNotOptimize(scan.offsets.data());
}

// --- Reading alone ---------------------------------------------------------------------------

void BM_ReadIntoNewVector(benchmark::State& state) {
    const auto path = InputPath(0);
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes(kPackageSize);
        in.read(reinterpret_cast<char*>(bytes.data()), kPackageSize);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPackageSize);
}
BENCHMARK(BM_ReadIntoNewVector)->Unit(benchmark::kMillisecond);

void BM_ReadIntoPackageData(benchmark::State& state) {
    const auto path = InputPath(0);
    PackageData data;
    for (auto _ : state) {
        std::string error;
        if (!data.Load(path, &error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPackageSize);
}
BENCHMARK(BM_ReadIntoPackageData)->Unit(benchmark::kMillisecond);

// --- Scanning, with and without the read -------------------------------------------------------

// The program's form: ScanPackage with the PackageData buffer kept between scans.
void BM_ScanPackage(benchmark::State& state) {
    const auto path = InputPath(static_cast<int>(state.range(0)));
    PackageScan scan;
    for (auto _ : state) {
        maplens::ScanPackage(path, scan);
        benchmark::DoNotOptimize(scan.offsets.data());
    }
    Report(state);
}
BENCHMARK(BM_ScanPackage)->DenseRange(0, std::size(kInputs) - 1)->Unit(benchmark::kMillisecond);

// The costly form: a new vector for every package, then the scan.
void BM_ScanNewVector(benchmark::State& state) {
    const auto path = InputPath(static_cast<int>(state.range(0)));
    PackageScan scan;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes(kPackageSize);
        in.read(reinterpret_cast<char*>(bytes.data()), kPackageSize);
        scan.offsets.clear();
        ScanBytes(bytes, scan);
    }
    Report(state);
}
BENCHMARK(BM_ScanNewVector)->Arg(0)->Unit(benchmark::kMillisecond);

#ifndef _WIN32
// The file mapped into memory, then the scan.
void BM_ScanMapped(benchmark::State& state) {
    const auto path = InputPath(static_cast<int>(state.range(0)));
    PackageScan scan;
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY);
        void* view = mmap(nullptr, kPackageSize, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        scan.offsets.clear();
        ScanBytes({static_cast<const std::uint8_t*>(view), kPackageSize}, scan);
        munmap(view, kPackageSize);
        close(fd);
    }
    Report(state);
}
BENCHMARK(BM_ScanMapped)->Arg(0)->Unit(benchmark::kMillisecond);
#endif

// The scan alone, on bytes already in memory.
void BM_ScanInMemory(benchmark::State& state) {
    const auto bytes = kInputs[state.range(0)].make();
    PackageScan scan;
    for (auto _ : state) {
        scan.offsets.clear();
        ScanBytes(bytes, scan);
    }
    Report(state);
}
BENCHMARK(BM_ScanInMemory)->DenseRange(0, std::size(kInputs) - 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
