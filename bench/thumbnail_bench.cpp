// The thumbnail of a 32 MiB package, as a file manager's thumbnail service asks for it: the
// command in this process (a fresh scan buffer each time, as in a new process), and the whole
// maplens-scan process started for it; and the processor time of whole processes on that
// package: `cat` of it, maplens-scan's start-up alone (--help), info and thumbnail.
//   build/bench/bench_thumbnail --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "support/package_builder.h"

// The build names the tool where it can start it as a process.
#ifdef MAPLENS_SCAN_PATH
#include "process_run.h"
#endif

namespace {

using maplens::testing::PackageBuilder;
using maplens::testing::TextureKind;

constexpr std::size_t kPackageSize = 32u << 20;

// Random bytes stand for the package's other contents; `kind` screenshots spread over it.
std::vector<std::uint8_t> Package(TextureKind kind, int screenshots) {
    std::mt19937 random(7);
    PackageBuilder b;
    b.Tag().Fill(2000).Summary("DM-Benchmark", "Bench Author", "XGame.xDeathMatch");
    const std::size_t stride = kPackageSize / screenshots;
    for (int i = 0; i < screenshots; ++i) {
        std::string noise(stride - 800000, '\0');
        for (char& c : noise) c = static_cast<char>(random());
        b.Bytes(noise).Texture(kind, nullptr, 10, static_cast<std::uint8_t>(i));
    }
    b.PadTo(kPackageSize);
    return b.Build();
}

struct Input {
    const char* name;
    TextureKind kind;
    int screenshots;
};
const Input kInputs[] = {
    {"dxt1_x10", TextureKind::Dxt1, 10},
    {"blocks16_x4", TextureKind::Blocks16, 4},
    {"rgba32_x2", TextureKind::Rgba32, 2},
};

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        const auto path = std::filesystem::temp_directory_path() / "maplens-bench-thumbnail";
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

std::string InputPath(int index) {
    static std::vector<std::string> paths;
    if (paths.empty()) {
        for (const Input& input : kInputs) {
            const auto path = Folder() / (std::string(input.name) + ".ut2");
            const auto bytes = Package(input.kind, input.screenshots);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            paths.push_back(path.string());
        }
    }
    return paths[index];
}

void BM_ThumbnailCommand(benchmark::State& state) {
    const std::string input = InputPath(static_cast<int>(state.range(0)));
    const std::string output = (Folder() / "thumbnail.png").string();
    for (auto _ : state) {
        const int status = maplens::cli::Thumbnail(
            static_cast<int>(state.range(1)), input, output,
            [&state](const std::string& line) { state.SkipWithError(line.c_str()); });
        benchmark::DoNotOptimize(status);
    }
    state.SetLabel(kInputs[state.range(0)].name);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPackageSize);
}
BENCHMARK(BM_ThumbnailCommand)->ArgsProduct({{0, 1, 2}, {128, 256}})->Unit(benchmark::kMillisecond);

#ifdef MAPLENS_SCAN_PATH
// What the thumbnail service waits for: the program started, its libraries loaded, the thumbnail
// written.
void BM_ThumbnailProcess(benchmark::State& state) {
    const std::string input = InputPath(static_cast<int>(state.range(0)));
    const std::string output = (Folder() / "process.png").string();
    for (auto _ : state) {
        const maplens::bench::ProcessRun run =
            maplens::bench::RunProcess({MAPLENS_SCAN_PATH, "thumbnail", "-s", "256", input, output});
        if (!run.exited || run.status != 0) {
            state.SkipWithError("maplens-scan thumbnail failed");
            break;
        }
    }
    state.SetLabel(kInputs[state.range(0)].name);
}
BENCHMARK(BM_ThumbnailProcess)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The processor time (user and system) of one whole process, as /usr/bin/time counts it, in ms;
// -1 when it failed.
double ProcessMilliseconds(std::vector<std::string> args) {
    const maplens::bench::ProcessRun run = maplens::bench::RunProcess(std::move(args));
    return run.exited && run.status == 0 ? run.cpuMs : -1;
}

// One-shot commands on the 32 MiB package with ten DXT1 screenshots beside `cat` of it: the
// counter cpu_ms is the processor time of one process.
void BM_OneShotProcess(benchmark::State& state) {
    const std::string input = InputPath(0);
    const std::string output = (Folder() / "one-shot.png").string();
    const std::vector<std::string> commands[] = {
        {"cat", input},
        {MAPLENS_SCAN_PATH, "--help"},
        {MAPLENS_SCAN_PATH, "info", input},
        {MAPLENS_SCAN_PATH, "thumbnail", "-s", "256", input, output},
    };
    const char* names[] = {"cat", "maplens-scan --help", "maplens-scan info",
                           "maplens-scan thumbnail -s 256"};
    const auto& command = commands[state.range(0)];
    double total = 0;
    for (auto _ : state) {
        const double ms = ProcessMilliseconds(command);
        if (ms < 0) {
            state.SkipWithError("the command failed");
            break;
        }
        total += ms;
    }
    state.counters["cpu_ms"] = total / static_cast<double>(state.iterations());
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_OneShotProcess)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
