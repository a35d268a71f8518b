// Scan throughput on a 32 MiB package with ten DXT1 screenshots and on crafted floods of size
// signatures, beside the plain cost of reading the file, so that the ratios show; on one large
// package (384 MiB) beside reading that file the way `cat` does; and the worst floods found at
// 128 MiB and 1 GiB beside a plain package of the same size (BM_ScanFlood, written once into the
// temporary folder, about 7 GiB in all).
//   build/bench/bench_scan --benchmark_counters_tabular=true
//   build/bench/bench_scan --benchmark_filter=BM_ScanFlood
//   build/bench/bench_scan --benchmark_filter='BM_TouchMappedFlood|BM_ReadFloodLikeCat'
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "package/package_scan.h"
#include "platform/mapped_file.h"
#include "support/package_builder.h"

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

// The file mapped into memory, then the scan.
void BM_ScanMapped(benchmark::State& state) {
    const auto path = InputPath(static_cast<int>(state.range(0)));
    PackageScan scan;
    maplens::platform::MappedFile file;
    for (auto _ : state) {
        std::string error;
        if (!file.Open(path, &error)) state.SkipWithError(error.c_str());
        scan.offsets.clear();
        ScanBytes({file.data(), file.size()}, scan);
        file.Close();
    }
    Report(state);
}
BENCHMARK(BM_ScanMapped)->Arg(0)->Unit(benchmark::kMillisecond);

// --- One large package ---------------------------------------------------------------------

constexpr std::size_t kPlainPiece = std::size_t{4} << 20;

// The piece of a plain package that starts `written` bytes in: random bytes and a DXT1
// screenshot, 4 MiB; the first piece opens with the summary of the map `title`.
PackageBuilder PlainPiece(std::size_t written, const char* title, std::mt19937_64& random) {
    PackageBuilder b;
    if (written == 0) b.Summary(title, "Bench Author", "XGame.xDeathMatch");
    std::string noise(kPlainPiece - 100000 - b.size(), '\0');
    for (std::size_t i = 0; i + 8 <= noise.size(); i += 8) {
        const std::uint64_t word = random();
        std::memcpy(noise.data() + i, &word, 8);
    }
    b.Bytes(noise).Texture(TextureKind::Dxt1, nullptr, 10,
                           static_cast<std::uint8_t>(written >> 22));
    b.Fill(kPlainPiece - b.size());
    return b;
}

constexpr std::size_t kLargeSize = std::size_t{384} << 20;

// Random bytes with a DXT1 screenshot every 4 MiB, written a piece at a time.
std::filesystem::path LargePackagePath() {
    static const std::filesystem::path path = [] {
        const auto folder = std::filesystem::temp_directory_path() / "maplens-bench-scan";
        std::filesystem::create_directories(folder);
        const auto file = folder / "large.ut2";
        std::ofstream out(file, std::ios::binary);
        std::mt19937_64 random(7);
        for (std::size_t written = 0; written < kLargeSize; written += kPlainPiece) {
            const PackageBuilder b = PlainPiece(written, "DM-Large", random);
            out.write(reinterpret_cast<const char*>(b.bytes().data()),
                      static_cast<std::streamsize>(b.size()));
        }
        return file;
    }();
    return path;
}

// What `cat` does: the file through a 128 KiB buffer.
void BM_ReadLargeLikeCat(benchmark::State& state) {
    const auto path = LargePackagePath();
    std::vector<char> buffer(std::size_t{128} << 10);
    for (auto _ : state) {
        std::FILE* in = std::fopen(path.string().c_str(), "rb");
        if (in == nullptr) state.SkipWithError("cannot open the large package");
        std::setvbuf(in, nullptr, _IONBF, 0);
        while (std::fread(buffer.data(), 1, buffer.size(), in) == buffer.size()) {
        }
        std::fclose(in);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kLargeSize);
}
BENCHMARK(BM_ReadLargeLikeCat)->Unit(benchmark::kMillisecond);

// The program's form on the large package: ScanPackage maps it.
void BM_ScanLargePackage(benchmark::State& state) {
    const auto path = LargePackagePath();
    PackageScan scan;
    for (auto _ : state) {
        maplens::ScanPackage(path, scan);
        if (!scan.error.empty()) state.SkipWithError(scan.error.c_str());
        benchmark::DoNotOptimize(scan.offsets.data());
    }
    state.counters["screenshots"] = static_cast<double>(scan.offsets.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kLargeSize);
}
BENCHMARK(BM_ScanLargePackage)->Unit(benchmark::kMillisecond);

// --- Floods at 128 MiB and 1 GiB -----------------------------------------------------------------

struct Flood {
    const char* name;
    std::vector<std::uint8_t> unit;  // repeated to the end
    std::vector<std::uint8_t> end;   // once, at the very end
};

const std::vector<std::uint8_t> kLastLevelTail = {0x01, 0x00, 0x00, 0x00, 0x01,
                                                  0x00, 0x00, 0x00, 0x00, 0x00};

// The plain package first; then the floods that cost the searches the most steps per byte.
const Flood kFloods[] = {
    {"plain", {}, {}},
    // Every DXT1 candidate meets a level tail of its own (the last-level tail lets them be tried).
    {"dxt1_behind_level_tails",
     {0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x40, 0x80, 0x08},
     kLastLevelTail},
    {"dxt1_flood_tail_at_end", {0x01, 0x40, 0x80, 0x08}, kLastLevelTail},
    {"blocks_flood_tail_at_end", {0x00, 0x40, 0x80, 0x10}, kLastLevelTail},
    {"pixels_between_level_tails",
     {0x00, 0x40, 0x80, 0x40, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01},
     {}},
    {"pixels_and_next_levels", {0x00, 0x40, 0x80, 0x40, 0x00, 0x40, 0x80, 0x10}, {}},
    // Every DXT1 candidate behind a last-level tail of its own, no level tail anywhere.
    {"dxt1_behind_last_level_tails",
     {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x80, 0x08},
     {}},
    // DXT1 size signatures behind a leading byte that no candidate has.
    {"dxt1_wrong_leading_byte", {0x03, 0x40, 0x80, 0x08}, kLastLevelTail},
};

// The flood `kind` of `mib` MiB, written a piece at a time; the plain package is random bytes
// with a DXT1 screenshot every 4 MiB.
std::filesystem::path FloodPath(int kind, std::size_t mib) {
    const Flood& flood = kFloods[kind];
    const auto folder = std::filesystem::temp_directory_path() / "maplens-bench-scan";
    std::filesystem::create_directories(folder);
    const auto path = folder / (std::string(flood.name) + "_" + std::to_string(mib) + ".ut2");
    const std::size_t size = mib << 20;
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) == size) return path;
    std::ofstream out(path, std::ios::binary);
    constexpr std::size_t kPiece = kPlainPiece;
    std::mt19937_64 random(11);
    for (std::size_t written = 0; written < size; written += kPiece) {
        if (kind == 0) {
            const PackageBuilder b = PlainPiece(written, "DM-Plain", random);
            out.write(reinterpret_cast<const char*>(b.bytes().data()),
                      static_cast<std::streamsize>(b.size()));
        } else {
            // Units run on across pieces: a piece holds a whole number of them.
            const std::size_t units = kPiece / flood.unit.size();
            const std::size_t phase = written % flood.unit.size();
            std::vector<std::uint8_t> bytes;
            bytes.reserve(kPiece + flood.unit.size());
            for (std::size_t i = 0; i <= units; ++i) {
                bytes.insert(bytes.end(), flood.unit.begin(), flood.unit.end());
            }
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(phase));
            bytes.resize(kPiece);
            if (written + kPiece == size) {
                std::copy(flood.end.begin(), flood.end.end(),
                          bytes.end() - static_cast<std::ptrdiff_t>(flood.end.size()));
            }
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
    }
    return path;
}

// The program's form, ScanPackage, on a flood or the plain package of the same size.
void BM_ScanFlood(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const auto mib = static_cast<std::size_t>(state.range(1));
    const auto path = FloodPath(kind, mib);
    PackageScan scan;
    for (auto _ : state) {
        maplens::ScanPackage(path, scan);
        if (!scan.error.empty()) state.SkipWithError(scan.error.c_str());
        benchmark::DoNotOptimize(scan.offsets.data());
    }
    state.SetLabel(kFloods[kind].name);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (mib << 20)));
}
BENCHMARK(BM_ScanFlood)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(kFloods) - 1, 1), {128}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFlood)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(kFloods) - 1, 1), {1024}})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// The floor of a flood's cost: the file mapped and each 64-byte line of it read once, as a search
// that has to look at all of it does (beside `cat`'s plain read of the same file).
void BM_TouchMappedFlood(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const auto mib = static_cast<std::size_t>(state.range(1));
    const auto path = FloodPath(kind, mib);
    maplens::platform::MappedFile file;
    for (auto _ : state) {
        std::string error;
        if (!file.Open(path, &error)) state.SkipWithError(error.c_str());
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i < file.size(); i += 64) sum ^= file.data()[i];
        benchmark::DoNotOptimize(sum);
        file.Close();
    }
    state.SetLabel(kFloods[kind].name);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (mib << 20)));
}
BENCHMARK(BM_TouchMappedFlood)->ArgsProduct({{1}, {128, 1024}})->Unit(benchmark::kMillisecond);

// What `cat` does with a flood: the file through a 128 KiB buffer.
void BM_ReadFloodLikeCat(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const auto mib = static_cast<std::size_t>(state.range(1));
    const auto path = FloodPath(kind, mib);
    std::vector<char> buffer(std::size_t{128} << 10);
    for (auto _ : state) {
        std::FILE* in = std::fopen(path.string().c_str(), "rb");
        if (in == nullptr) state.SkipWithError("cannot open the flood");
        std::setvbuf(in, nullptr, _IONBF, 0);
        while (std::fread(buffer.data(), 1, buffer.size(), in) == buffer.size()) {
        }
        std::fclose(in);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetLabel(kFloods[kind].name);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (mib << 20)));
}
BENCHMARK(BM_ReadFloodLikeCat)->ArgsProduct({{1}, {128, 1024}})->Unit(benchmark::kMillisecond);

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
