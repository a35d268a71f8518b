// Click to first picture: LoadMapScreenshots with a display that shows nothing, for a map whose
// cache entry exists and for one whose 4 MB package is scanned first. The cache folder holds the
// entries of `others` further maps, as a used cache does.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "cache/atomic_file.h"
#include "cache/cache_names.h"
#include "cache/offscreen_display.h"
#include "cache/screenshot_pipeline.h"
#include "cache/texture_service.h"
#include "support/package_builder.h"

namespace maplens {
namespace {

using ::maplens::testing::PackageBuilder;
using ::maplens::testing::TextureKind;

constexpr std::size_t kPackageBytes = std::size_t{4} << 20;

// A 4 MB package with a summary and three DXT1 screenshots spread through it.
std::vector<std::uint8_t> FourMegabytePackage() {
    PackageBuilder builder;
    builder.Summary("DM-Bench", "Someone").Fill(300000);
    for (int i = 0; i < 3; ++i) {
        builder.Texture(TextureKind::Dxt1, nullptr, 10, static_cast<std::uint8_t>(i + 1))
            .Fill(900000);
    }
    return builder.PadTo(kPackageBytes).Build();
}

struct Stage {
    Stage() : display(packages.path()) {
        textures.InitDirect3D();
        File2.SetFolder(cache.path());
        const std::vector<std::uint8_t> bytes = FourMegabytePackage();
        QFile file(QDir(packages.path()).filePath("DM-Bench.ut2"));
        file.open(QIODevice::WriteOnly);
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
    // Entries of other maps: a summary and three screenshot files each (small stand-ins; only
    // their names are listed).
    void AddOtherMaps(int count) {
        const CacheFolder& folder = textures.Folder();
        const std::uint8_t stub[] = {'x'};
        for (int m = 0; m < count; ++m) {
            const QString map = QStringLiteral("DM-Other%1").arg(m);
            folder.WriteWhole(SummaryFileName(map), stub, Durability::Transient);
            for (int n = 0; n < 3; ++n) {
                folder.WriteWhole(ScreenshotFileName(map, n), stub, Durability::Transient);
            }
        }
    }
    void Load() {
        display.ClearScreenshots();
        File2.SetCurrentIndex(-1);
        pipeline.ClearTextureOffsets();
        pipeline.LoadMapScreenshots(QStringLiteral("DM-Bench.ut2"));
    }
    void RemoveEntry() {
        for (const QString& name : textures.Folder().List(QStringLiteral("DM-Bench*"))) {
            QFile::remove(QDir(cache.path()).filePath(name));
        }
    }

    QTemporaryDir packages;
    QTemporaryDir cache;
    TextureService textures{CacheFolder(cache.path())};
    CacheList File2;
    OffscreenDisplay display;
    ScreenshotPipeline pipeline{textures, File2, display};
};

void Check(benchmark::State& state, const Stage& stage) {
    if (stage.display.ScreenshotCount() != 1 || stage.File2.Count() != 3) {
        state.SkipWithError("the first screenshot was not shown");
    }
}

// A map whose summary and three screenshots are cached.
void BM_ClickCachedMap(benchmark::State& state) {
    Stage stage;
    stage.AddOtherMaps(static_cast<int>(state.range(0)));
    stage.Load();
    for (auto _ : state) stage.Load();
    Check(state, stage);
}
BENCHMARK(BM_ClickCachedMap)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond);

// A map seen for the first time: its 4 MB package is read and scanned, three DXT1 screenshots
// and the summary are written (flushed to disk), then the first is shown.
void BM_ClickUnscannedMap(benchmark::State& state) {
    Stage stage;
    stage.AddOtherMaps(static_cast<int>(state.range(0)));
    stage.Load();  // the package in the page cache, as after the list was filled
    for (auto _ : state) {
        state.PauseTiming();
        stage.RemoveEntry();
        state.ResumeTiming();
        stage.Load();
    }
    Check(state, stage);
}
BENCHMARK(BM_ClickUnscannedMap)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond);

// One look at the cache folder: the screenshot set of a map among the entries of others.
void BM_ListScreenshotSet(benchmark::State& state) {
    Stage stage;
    stage.AddOtherMaps(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(stage.textures.Folder().List(ScreenshotSetPattern("DM-Bench")));
    }
}
BENCHMARK(BM_ListScreenshotSet)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond);

// One cache file of a DXT1 screenshot written whole: flushed to disk before the rename (cache
// entries), or renamed at once (short-lived files).
void BM_WriteScreenshotFile(benchmark::State& state) {
    QTemporaryDir dir;
    const std::vector<std::uint8_t> bytes(87528, 0x5A);
    const Durability durability = state.range(0) == 0 ? Durability::Flushed : Durability::Transient;
    const QString path = QDir(dir.path()).filePath("DM-Bench_0.dds");
    for (auto _ : state) {
        if (!WriteFileAtomically(path, bytes, durability)) state.SkipWithError("write failed");
    }
    state.SetLabel(durability == Durability::Flushed ? "flushed" : "transient");
}
BENCHMARK(BM_WriteScreenshotFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace maplens

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
