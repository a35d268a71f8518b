// The game's download cache of a server regular: 2,000 entries, 500 of them maps, in Cache with
// its cache.ini, and a game that has a tenth of the packages already. The whole `maplens-scan
// downloads` process listing it against the game, warm, timed against listing the folder (`ls`)
// and reading each package's header (`head -c 64` of each file) in the same iteration; the
// counter "ratio" is downloads over that, which should stay at most 2.
//   build/bench/bench_downloads
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "package/package_tables.h"
#include "process_run.h"
#include "support/game_fixture.h"

namespace {

using maplens::testing::TableBuilder;
using maplens::testing::WriteBytes;

constexpr int kEntries = 2000;
constexpr int kMaps = 500;
constexpr int kPackagesPerMap = 3;
constexpr std::size_t kMapBytes = 256u << 10;  // the map's own contents before its tables
constexpr std::size_t kPackageBytes = 64u << 10;

maplens::PackageGuid Guid(int n) {
    return {{static_cast<std::uint32_t>(n), 0xB0000000u + n, 0xC0000000u + n, 0xD0000000u}};
}

struct Bench {
    std::filesystem::path system;
    std::filesystem::path cache;
    std::vector<std::string> files;  // every .uxx
};

const Bench& Setup() {
    static const Bench bench = [] {
        Bench b;
        const auto root = std::filesystem::temp_directory_path() / "maplens-bench-downloads";
        std::filesystem::remove_all(root);
        b.system = maplens::testing::MakeGame(root / "Game");
        b.cache = root / "Game" / "Cache";
        std::string ini = "[Cache]\r\n";
        const int packages = kEntries - kMaps;
        for (int n = 0; n < kEntries; ++n) {
            const bool isMap = n < kMaps;
            TableBuilder package(119);
            std::string name;
            if (isMap) {
                name = "DM-Bench" + std::to_string(n) + ".ut2";
                package.ExportObject("myLevel", "Level");
                for (int k = 0; k < kPackagesPerMap; ++k) {
                    const int needed = kMaps + (n * kPackagesPerMap + k) % packages;
                    package.ImportObject("BenchTex" + std::to_string(needed) + ".Floor", "Texture");
                }
                package.Body(std::vector<std::uint8_t>(kMapBytes, static_cast<std::uint8_t>(n)));
            } else {
                name = "BenchTex" + std::to_string(n) + ".utx";
                package.ExportObject("Floor", "Texture");
                package.Body(
                    std::vector<std::uint8_t>(kPackageBytes, static_cast<std::uint8_t>(n)));
            }
            const std::vector<std::uint8_t> bytes = package.Guid(Guid(n).words).Build();
            const std::string key = maplens::GuidText(Guid(n));
            const auto file = b.cache / (key + ".uxx");
            WriteBytes(file, bytes);
            b.files.push_back(file.string());
            ini += key + "=" + name + "\r\n";
            // The game has one package in ten already.
            if (!isMap && n % 10 == 0) WriteBytes(root / "Game" / "Textures" / name, bytes);
        }
        std::ofstream(b.cache / "cache.ini", std::ios::binary) << ini;
        return b;
    }();
    return bench;
}

// Runs `arguments` as a process with its output thrown away; its wall time in seconds, or a
// negative time when it did not end with status 0.
double TimeProcess(std::vector<std::string> arguments) {
    const maplens::bench::ProcessRun run = maplens::bench::RunProcess(std::move(arguments));
    return run.exited && run.status == 0 ? run.wallMs / 1000 : -1;
}

void BM_DownloadsVersusHeaders(benchmark::State& state) {
    const Bench& b = Setup();
    const std::vector<std::string> downloads = {MAPLENS_SCAN_PATH, "downloads", "--game",
                                                b.system.string()};
    const std::vector<std::string> ls = {"ls", "-l", b.cache.string()};
    std::vector<std::string> head = {"head", "-q", "-c", "64"};
    head.insert(head.end(), b.files.begin(), b.files.end());
    // Warm: every file in the page cache.
    TimeProcess(ls);
    TimeProcess(head);
    TimeProcess(downloads);
    double baseSeconds = 0, downloadsSeconds = 0;
    for (auto _ : state) {
        const double base = TimeProcess(ls) + TimeProcess(head);
        const double listed = TimeProcess(downloads);
        if (base < 0 || listed < 0) {
            state.SkipWithError("ls, head or maplens-scan downloads failed");
            break;
        }
        baseSeconds += base;
        downloadsSeconds += listed;
        state.SetIterationTime(listed);
    }
    state.counters["ls_head_ms"] =
        benchmark::Counter(baseSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = baseSeconds > 0 ? downloadsSeconds / baseSeconds : 0;
}
BENCHMARK(BM_DownloadsVersusHeaders)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
