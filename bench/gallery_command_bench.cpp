// maplens-scan gallery over packages of real size (3 to 4 MB, every screenshot kind) beside
// maplens-scan cache over the same packages: into an empty folder each time, and again over a
// folder of the gallery with nothing changed. All warm, the packages in the page cache. The
// gallery's aim: at most twice the cache command's time from an empty folder, at most a fifth of
// it when nothing changed.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "bench_maps.h"
#include "cli/commands.h"

namespace maplens {
namespace {

struct Collection {
    QTemporaryDir dir;
    std::vector<std::string> files;
};

// `count` packages, written once for all the benchmarks that ask for as many.
const Collection& Packages(int count) {
    static std::map<int, std::unique_ptr<Collection>> made;
    std::unique_ptr<Collection>& collection = made[count];
    if (!collection) {
        collection = std::make_unique<Collection>();
        for (const QString& path : bench::WriteBenchMaps(collection->dir.path(), count, nullptr))
            collection->files.push_back(path.toStdString());
    }
    return *collection;
}

const cli::PrintLine kQuiet = [](const std::string&) {};

// A fresh folder for each run, removed outside the timing.
template <typename Run>
void IntoEmptyFolders(benchmark::State& state, Run run) {
    QTemporaryDir folders;
    int count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path folder =
            std::filesystem::path(folders.path().toStdString()) / std::to_string(count++);
        state.ResumeTiming();
        if (run(folder) != 0) state.SkipWithError("a package failed");
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
    }
    state.counters["packages"] = static_cast<double>(state.range(0));
}

void BM_CacheCommand(benchmark::State& state) {
    const Collection& packages = Packages(static_cast<int>(state.range(0)));
    IntoEmptyFolders(state, [&](const std::filesystem::path& folder) {
        return cli::Cache(folder, packages.files, kQuiet);
    });
}
BENCHMARK(BM_CacheCommand)->Arg(500)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GalleryCommand(benchmark::State& state) {
    const Collection& packages = Packages(static_cast<int>(state.range(0)));
    IntoEmptyFolders(state, [&](const std::filesystem::path& folder) {
        return cli::Gallery(folder, {}, packages.files, kQuiet);
    });
}
BENCHMARK(BM_GalleryCommand)->Arg(500)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same packages again: the manifest read, each package's size and time looked at, the page
// written anew.
void BM_GalleryCommandUnchanged(benchmark::State& state) {
    const Collection& packages = Packages(static_cast<int>(state.range(0)));
    QTemporaryDir folder;
    const std::filesystem::path out(folder.path().toStdString());
    if (cli::Gallery(out, {}, packages.files, kQuiet) != 0) state.SkipWithError("a package failed");
    for (auto _ : state) {
        if (cli::Gallery(out, {}, packages.files, kQuiet) != 0) state.SkipWithError("a package failed");
    }
    state.counters["packages"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_GalleryCommandUnchanged)->Arg(500)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace maplens

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
