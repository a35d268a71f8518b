// maplens-scan info and cache as whole processes over a folder of maps of real size (the
// benchmarks' sixteen maps again and again, 560 by default: about 2 GB), beside `cat` of the same
// files, all warm. Each round runs cat, info and cache (into an empty folder) one after the other,
// so that a load on the machine falls on all three alike; the counters are the medians of the
// rounds' wall times and their ratios to cat.
//   build/bench/bench_batch
//   MAPLENS_BATCH_MAPS=100 build/bench/bench_batch
//   MAPLENS_SCAN=/path/to/another/maplens-scan build/bench/bench_batch
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_maps.h"

#ifdef MAPLENS_SCAN_PATH
#include "process_run.h"

namespace {

// The wall time of one whole process, its output thrown away, in ms; -1 when it failed.
double ProcessMilliseconds(std::vector<std::string> args) {
    const maplens::bench::ProcessRun run = maplens::bench::RunProcess(std::move(args));
    return run.exited && run.status == 0 ? run.wallMs : -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_BatchAgainstCat(benchmark::State& state) {
    const char* count = std::getenv("MAPLENS_BATCH_MAPS");
    QTemporaryDir maps, caches;
    QString error;
    const QStringList written = maplens::bench::WriteBenchMaps(
        maps.path(), count != nullptr ? std::atoi(count) : 560, &error);
    if (written.isEmpty()) {
        state.SkipWithError("the maps could not be written");
        return;
    }
    std::vector<std::string> files;
    for (const QString& path : written) files.push_back(path.toStdString());
    auto command = [&](std::vector<std::string> head) {
        head.insert(head.end(), files.begin(), files.end());
        return head;
    };
    const char* other = std::getenv("MAPLENS_SCAN");
    const std::string program = other != nullptr ? other : MAPLENS_SCAN_PATH;
    const std::vector<std::string> cat = command({"cat"});
    const std::vector<std::string> info = command({program, "info"});
    ProcessMilliseconds(cat);  // into the page cache

    std::vector<double> catMs, infoMs, cacheMs;
    int round = 0;
    for (auto _ : state) {
        const std::string cacheDir =
            (std::filesystem::path(caches.path().toStdString()) / std::to_string(round++)).string();
        catMs.push_back(ProcessMilliseconds(cat));
        infoMs.push_back(ProcessMilliseconds(info));
        cacheMs.push_back(ProcessMilliseconds(command({program, "cache", "--dir", cacheDir})));
        if (catMs.back() < 0 || infoMs.back() < 0 || cacheMs.back() < 0) {
            state.SkipWithError("a command failed");
            return;
        }
        state.PauseTiming();
        std::filesystem::remove_all(cacheDir);
        state.ResumeTiming();
    }
    std::vector<double> infoRatio, cacheRatio;
    for (std::size_t i = 0; i < catMs.size(); ++i) {
        infoRatio.push_back(infoMs[i] / catMs[i]);
        cacheRatio.push_back(cacheMs[i] / catMs[i]);
    }
    state.counters["maps"] = static_cast<double>(files.size());
    state.counters["cat_ms"] = Median(catMs);
    state.counters["info_ms"] = Median(infoMs);
    state.counters["cache_ms"] = Median(cacheMs);
    state.counters["info_to_cat"] = Median(infoRatio);
    state.counters["cache_to_cat"] = Median(cacheRatio);
}
BENCHMARK(BM_BatchAgainstCat)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
#endif

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
