// maplens-scan cache over packages of real size (3 to 4 MB, every screenshot kind), beside what a
// plain read of the same files takes, as `cat` does it, and maplens-scan info; all warm, the
// packages in the page cache. Bytes per second are those of the packages. And one entry filled as
// a selection in the window fills it, each file flushed, for each screenshot kind.
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "bench_maps.h"
#include "cache/cache_list.h"
#include "cache/offscreen_display.h"
#include "cache/screenshot_pipeline.h"
#include "cache/texture_service.h"
#include "cli/commands.h"

namespace maplens {
namespace {

struct Collection {
    QTemporaryDir dir;
    std::vector<std::string> files;
    std::int64_t bytes = 0;
};

// `count` packages, written once for all the benchmarks that ask for as many.
const Collection& Packages(int count) {
    static std::map<int, std::unique_ptr<Collection>> made;
    std::unique_ptr<Collection>& collection = made[count];
    if (!collection) {
        collection = std::make_unique<Collection>();
        for (const QString& path : bench::WriteBenchMaps(collection->dir.path(), count, nullptr)) {
            collection->files.push_back(path.toStdString());
            collection->bytes += static_cast<std::int64_t>(
                std::filesystem::file_size(std::filesystem::path(path.toStdString())));
        }
    }
    return *collection;
}

void CountBytes(benchmark::State& state, const Collection& packages) {
    state.SetBytesProcessed(state.iterations() * packages.bytes);
    state.counters["packages"] = static_cast<double>(packages.files.size());
}

// What `cat FILE... >/dev/null` does: each file read whole through a 128 KB buffer.
void BM_ReadPackages(benchmark::State& state) {
    const Collection& packages = Packages(static_cast<int>(state.range(0)));
    std::vector<char> buffer(128 * 1024);
    for (auto _ : state) {
        for (const std::string& file : packages.files) {
            const int fd = ::open(file.c_str(), O_RDONLY);
            while (::read(fd, buffer.data(), buffer.size()) > 0) {
            }
            ::close(fd);
        }
    }
    CountBytes(state, packages);
}
BENCHMARK(BM_ReadPackages)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InfoCommand(benchmark::State& state) {
    const Collection& packages = Packages(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (cli::Info(packages.files, [](const std::string&) {}) != 0) {
            state.SkipWithError("a package could not be read");
        }
    }
    CountBytes(state, packages);
}
BENCHMARK(BM_InfoCommand)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// Into an empty cache folder each time: every entry written and flushed.
void BM_CacheCommand(benchmark::State& state) {
    const Collection& packages = Packages(static_cast<int>(state.range(0)));
    QTemporaryDir caches;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path cache =
            std::filesystem::path(caches.path().toStdString()) / std::to_string(run++);
        state.ResumeTiming();
        if (cli::Cache(cache, packages.files, [](const std::string&) {}) != 0) {
            state.SkipWithError("a package could not be cached");
        }
        state.PauseTiming();
        std::filesystem::remove_all(cache);
        state.ResumeTiming();
    }
    CountBytes(state, packages);
}
BENCHMARK(BM_CacheCommand)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// One map's entry filled as a selection fills it (each file flushed as it is staged, the folder's
// names twice): a DXT1 map of two screenshots, a 16-byte-block one and a 4-bytes-per-pixel one.
void BM_FillEntryOfASelection(benchmark::State& state) {
    const std::size_t index = static_cast<std::size_t>(state.range(0));
    const samples::SampleMap& map = bench::BenchMaps()[index];
    QTemporaryDir packages, cacheDir;
    const std::vector<std::uint8_t> bytes = bench::BenchPackage(index);
    const QString path = QDir(packages.path()).filePath(QLatin1String(map.fileName));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    file.close();

    TextureService textures{CacheFolder(cacheDir.path())};
    textures.InitDirect3D();
    CacheList File2;
    File2.SetFolder(cacheDir.path());
    OffscreenDisplay display(packages.path());
    ScreenshotPipeline pipeline(textures, File2, display);
    const QString mapName = QLatin1String(map.fileName).chopped(4);
    for (auto _ : state) {
        const CacheEntryResult result = pipeline.FillCacheEntry(path, mapName);
        if (!result.failed.isEmpty() || result.written.size() != map.screenshots + 1) {
            state.SkipWithError("the entry was not written");
        }
    }
    state.SetLabel(std::string(map.fileName) + ", " + std::to_string(map.screenshots) +
                   (map.kind == TextureFormat::Dxt1       ? " DXT1"
                    : map.kind == TextureFormat::Blocks16 ? " 16-byte-block"
                                                          : " 4-bytes-per-pixel") +
                   (map.screenshots == 1 ? " screenshot" : " screenshots"));
}
BENCHMARK(BM_FillEntryOfASelection)
    ->Arg(1)
    ->Arg(7)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace maplens

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
