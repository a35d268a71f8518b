// What a map needs, for a server's rotation: 500 generated maps, each needing 20 of 400
// generated packages of a game folder. The whole `maplens-scan deps` process over all the maps,
// warm, timed against `cat` of the maps and the packages it reads in the same iteration (the
// counter "ratio" is deps over cat); and the window's check of one selected map, as the
// requirement mark runs it after each selection. And the look-up of many packages the game lacks
// through an ini file of many Paths= lines, distinct or the same line again and again.
//   build/bench/bench_deps
#include <benchmark/benchmark.h>

#include <QString>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "package/map_requirements.h"
#include "support/game_fixture.h"
#include "ui/requirement_mark.h"

#ifdef MAPLENS_SCAN_PATH
#include "process_run.h"
#endif

namespace {

using maplens::testing::TableBuilder;
using maplens::testing::WriteBytes;

constexpr int kMaps = 500;
constexpr int kPackages = 400;
constexpr int kNeededPerMap = 20;
constexpr int kObjectsPerPackage = 120;
constexpr int kImportsPerPackage = 10;       // objects a map takes from each package it needs
constexpr std::size_t kMapBytes = 1u << 20;  // the map's own contents before its tables
constexpr std::size_t kPackageBytes = 512u << 10;

// The package folders of the game's usual list, taken in turn.
struct Kind {
    const char* folder;
    const char* extension;
    const char* className;
};
constexpr Kind kKinds[] = {{"Textures", ".utx", "Texture"},
                           {"StaticMeshes", ".usx", "StaticMesh"},
                           {"Sounds", ".uax", "Sound"},
                           {"Music", ".umx", "Music"}};

std::string PackageName(int index) {
    return "BenchPackage" + std::to_string(index);
}

std::string ObjectPath(int object) {
    return "Group" + std::to_string(object % 6) + ".Object" + std::to_string(object);
}

struct Bench {
    std::filesystem::path root;
    std::filesystem::path system;
    std::vector<std::string> maps;
    std::vector<std::string> packagesRead;  // every package some map needs
};

const Bench& Setup() {
    static const Bench bench = [] {
        Bench b;
        b.root = std::filesystem::temp_directory_path() / "maplens-bench-deps";
        std::filesystem::remove_all(b.root);
        b.system = maplens::testing::MakeGame(b.root / "Game");
        std::vector<std::string> packageFiles;
        for (int p = 0; p < kPackages; ++p) {
            const Kind& kind = kKinds[p % std::size(kKinds)];
            TableBuilder package(119);
            for (int o = 0; o < kObjectsPerPackage; ++o) {
                package.ExportObject(ObjectPath(o), kind.className);
            }
            package.Body(std::vector<std::uint8_t>(kPackageBytes, static_cast<std::uint8_t>(p)));
            const auto file = b.root / "Game" / kind.folder / (PackageName(p) + kind.extension);
            WriteBytes(file, package.Build());
            packageFiles.push_back(file.string());
        }
        std::mt19937 random(24);
        std::set<int> read;
        for (int m = 0; m < kMaps; ++m) {
            TableBuilder map(119);
            map.ExportObject("myLevel", "Level");
            std::set<int> needed;
            while (needed.size() < kNeededPerMap) needed.insert(random() % kPackages);
            for (const int p : needed) {
                const Kind& kind = kKinds[p % std::size(kKinds)];
                for (int i = 0; i < kImportsPerPackage; ++i) {
                    // One map in ten takes an object its package lacks.
                    const int object = (m % 10 == 0 && i == 0) ? kObjectsPerPackage + 1
                                                               : random() % kObjectsPerPackage;
                    map.ImportObject(PackageName(p) + "." + ObjectPath(object), kind.className);
                }
                read.insert(p);
            }
            map.Body(std::vector<std::uint8_t>(kMapBytes, static_cast<std::uint8_t>(m)));
            const auto file = b.root / "Maps" / ("DM-Bench" + std::to_string(m) + ".ut2");
            WriteBytes(file, map.Build());
            b.maps.push_back(file.string());
        }
        for (const int p : read) b.packagesRead.push_back(packageFiles[p]);
        b.packagesRead.push_back((b.system / "Engine.u").string());
        return b;
    }();
    return bench;
}

#ifdef MAPLENS_SCAN_PATH
// Runs `arguments` as a process with its output thrown away; its wall time in seconds, or a
// negative time when it did not end with status `expected`.
double TimeProcess(std::vector<std::string> arguments, int expected) {
    const maplens::bench::ProcessRun run = maplens::bench::RunProcess(std::move(arguments));
    return run.exited && run.status == expected ? run.wallMs / 1000 : -1;
}

// deps over the 500 maps (some lack an object: status 1), and cat of what it reads.
void BM_DepsVersusCat(benchmark::State& state) {
    const Bench& b = Setup();
    std::vector<std::string> deps = {MAPLENS_SCAN_PATH, "deps", "--game", b.system.string()};
    deps.insert(deps.end(), b.maps.begin(), b.maps.end());
    std::vector<std::string> cat = {"cat"};
    cat.insert(cat.end(), b.maps.begin(), b.maps.end());
    cat.insert(cat.end(), b.packagesRead.begin(), b.packagesRead.end());
    // Warm: every file in the page cache.
    TimeProcess(cat, 0);
    TimeProcess(deps, 1);
    double catSeconds = 0, depsSeconds = 0;
    for (auto _ : state) {
        const double catTime = TimeProcess(cat, 0);
        const double depsTime = TimeProcess(deps, 1);
        if (catTime < 0 || depsTime < 0) {
            state.SkipWithError("cat or maplens-scan deps failed");
            break;
        }
        catSeconds += catTime;
        depsSeconds += depsTime;
        state.SetIterationTime(depsTime);
    }
    state.counters["cat_ms"] =
        benchmark::Counter(catSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = catSeconds > 0 ? depsSeconds / catSeconds : 0;
    state.counters["files_read_by_cat"] = static_cast<double>(cat.size() - 1);
}
BENCHMARK(BM_DepsVersusCat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
#endif

// The window's check after a selection, one map after another with the checker kept, as the
// requirement mark keeps it: the game's folders listed anew, each needed package compared by
// size and time, read when first needed.
// The check runs on the mark's own thread; each call waits for its answer and runs it.
class NullView : public maplens::ui::RequirementsView {
  public:
    void ShowRequirementMark(const QString&, const QString&) override { ++shown; }
    void HideRequirementMark() override {}
    bool SelectionBusy() const override { return false; }
    void Defer(std::function<void()> call) override { call(); }
    void Deliver(std::function<void()> call) override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            answer_ = std::move(call);
        }
        arrived_.notify_one();
    }
    void Answer() {
        std::function<void()> call;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            arrived_.wait(lock, [this] { return static_cast<bool>(answer_); });
            call = std::move(answer_);
            answer_ = nullptr;
        }
        call();
    }
    int shown = 0;

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::function<void()> answer_;
};

void CheckAndWait(maplens::ui::RequirementMark& mark, NullView& view, const std::string& map) {
    mark.Check(QString::fromStdString(map));
    view.Answer();
}

void BM_WindowCheck(benchmark::State& state) {
    const Bench& b = Setup();
    NullView view;
    const QString system = QString::fromStdString(b.system.string());
    maplens::ui::RequirementMark mark(view, [&] { return system; });
    // The packages were read by earlier selections; each check still lists the folders anew.
    for (const std::string& map : b.maps) CheckAndWait(mark, view, map);
    std::size_t next = 0;
    for (auto _ : state) {
        CheckAndWait(mark, view, b.maps[next]);
        next = (next + 1) % b.maps.size();
    }
}
BENCHMARK(BM_WindowCheck)->Unit(benchmark::kMillisecond);

// The first selection of a program's run: the game's folders listed and the map's 20 packages
// read.
void BM_WindowFirstCheck(benchmark::State& state) {
    const Bench& b = Setup();
    const QString system = QString::fromStdString(b.system.string());
    std::size_t next = 0;
    for (auto _ : state) {
        NullView view;
        maplens::ui::RequirementMark mark(view, [&] { return system; });
        CheckAndWait(mark, view, b.maps[next]);
        next = (next + 1) % b.maps.size();
    }
}
BENCHMARK(BM_WindowFirstCheck)->Unit(benchmark::kMillisecond);

// A game whose ini names kPathLines package paths (each a pattern of its own over one folder of
// kExtraFiles packages, or the usual textures line each time), and a map that needs kAbsent
// packages the game lacks: every search path is asked for every one of them, unless the paths
// are indexed once.
constexpr int kPathLines = 3000;
constexpr int kExtraFiles = 50;
constexpr int kAbsent = 3000;

void BM_ManyPathsManyAbsentPackages(benchmark::State& state) {
    const bool samePaths = state.range(0) != 0;
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / "maplens-bench-deps-paths";
    std::filesystem::remove_all(root);
    const std::filesystem::path system = maplens::testing::MakeGame(root);
    std::string ini = "[Core.System]\r\n";
    for (int i = 0; i < kPathLines; ++i) {
        ini += samePaths ? std::string("Paths=../Textures/*.utx\r\n")
                         : "Paths=../Extra/*.e" + std::to_string(i) + "\r\n";
    }
    ini += "Paths=../System/*.u\r\n";
    WriteBytes(system / "UT2003.ini", std::vector<std::uint8_t>(ini.begin(), ini.end()));
    for (int i = 0; i < kExtraFiles; ++i) {
        WriteBytes(root / "Extra" / ("Extra" + std::to_string(i) + ".e" + std::to_string(i)),
                   maplens::testing::PackageExporting({}));
    }
    TableBuilder map(119);
    for (int i = 0; i < kAbsent; ++i) {
        map.ImportObject("Absent" + std::to_string(i) + ".A", "Texture");
    }
    maplens::PackageTables tables;
    std::string error;
    if (!maplens::ReadPackageTables(map.Build(), tables, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        maplens::RequirementChecker checker(system);
        const maplens::MapRequirements requirements = checker.Check(tables);
        benchmark::DoNotOptimize(requirements.complete);
    }
    state.SetLabel(samePaths ? "one line again and again" : "distinct lines");
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_ManyPathsManyAbsentPackages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
