// The window: start-up up to its first showing on a program folder of 5,000 map packages (goal:
// at most 300 ms); one cross-fade step of the slideshow on the preview (goal: at most 2 ms); a
// slideshow tick that converts its screenshot on its first showing, its 13 pauses of 30 ms left
// out (goal: at most 5 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <memory>

#include "cache/cache_folder.h"
#include "cache/texture_service.h"
#include "support/package_builder.h"
#include "ui/form1.h"
#include "ui/map_selection.h"

namespace {

constexpr int kPackages = 5000;

// The program folder with its packages, made once for every run.
const QTemporaryDir& ProgramFolder() {
    static const QTemporaryDir folder = [] {
        QTemporaryDir made;
        const std::vector<std::uint8_t> bytes =
            maplens::testing::PackageBuilder().Summary("Bench Map", "Bench Author").Build();
        for (int i = 0; i < kPackages; ++i) {
            QFile file(QDir(made.path())
                           .filePath(QStringLiteral("DM-Bench%1.ut2").arg(i, 4, 10, QChar('0'))));
            if (file.open(QIODevice::WriteOnly))
                file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        }
        return made;
    }();
    return folder;
}

void BM_StartUpToWindowShown(benchmark::State& state) {
    const QString folder = ProgramFolder().path();
    for (auto _ : state) {
        auto window = std::make_unique<maplens::ui::Form1>(folder);
        window->show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.get());
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["packages"] = kPackages;
}
BENCHMARK(BM_StartUpToWindowShown)->Unit(benchmark::kMillisecond);

// A program folder with one map whose cache entry holds three screenshots of 512x256, drawn
// as soft gradients so that the conversions do real work.
const QTemporaryDir& SlideshowFolder() {
    static const QTemporaryDir folder = [] {
        QTemporaryDir made;
        const std::vector<std::uint8_t> bytes =
            maplens::testing::PackageBuilder().Summary("Bench Map", "Bench Author").Build();
        QFile package(QDir(made.path()).filePath(QStringLiteral("DM-Slides.ut2")));
        if (package.open(QIODevice::WriteOnly))
            package.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        const QString cache =
            QDir(made.path()).filePath(QString::fromLatin1(maplens::kCacheFolderName));
        QDir().mkpath(cache);
        maplens::TextureService textures{maplens::CacheFolder(cache)};
        textures.InitDirect3D();
        for (int n = 0; n < 3; ++n) {
            QImage picture(512, 256, QImage::Format_RGB32);
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    picture.setPixel(x, y, qRgb((x + 80 * n) % 256, y, (x + y + 40 * n) % 256));
            QString name = QStringLiteral("DM-Slides_%1.bmp").arg(n);
            picture.save(QDir(cache).filePath(name), "BMP");
            if (textures.BmpToDxt1Dds(name)) QFile::remove(name);
        }
        QFile summary(QDir(cache).filePath(QStringLiteral("DM-Slides.inf")));
        if (summary.open(QIODevice::WriteOnly)) summary.write("Bench Map\r\nBench Author\r\n\r\n");
        return made;
    }();
    return folder;
}

// The window with the map selected and its slideshow stopped, so that only the benchmark ticks.
std::unique_ptr<maplens::ui::Form1> SlideshowWindow() {
    auto window = std::make_unique<maplens::ui::Form1>(SlideshowFolder().path());
    window->show();
    QCoreApplication::processEvents();
    window->Selection().SelectMapRow(0);
    window->SetSlideshowOn(false);
    window->Selection().SetSleep([](int) {});
    return window;
}

// One step of the cross-fade: the incoming picture laid over the preview, which is repainted.
void BM_BlendStep(benchmark::State& state) {
    auto window = SlideshowWindow();
    if (window->CacheFiles().Count() != 3 || !window->LoadIncoming(1)) {
        state.SkipWithError("the map was not shown");
        return;
    }
    int alpha = 0;
    for (auto _ : state) {
        window->BlendIncoming(alpha);
        alpha = (alpha + 20) % 260;
    }
}
BENCHMARK(BM_BlendStep)->Unit(benchmark::kMillisecond);

// Times the first tick after a fresh selection of row 0, so that every timed tick converts.
template <typename Window>
void TimeFirstTicks(benchmark::State& state, Window& window) {
    for (auto _ : state) {
        state.PauseTiming();
        window.Selection().SelectMapRow(0);
        window.SetSlideshowOn(false);
        state.ResumeTiming();
        window.Selection().Tick();
    }
    if (window.ScreenshotCount() != 2) state.SkipWithError("the tick converted nothing");
}

// A tick of the first pass: screenshot 2 converted, loaded into the screenshot list and its
// bitmap deleted, then the 13 cross-fade steps (without their pauses), the picture and the
// counter. Each run starts from a fresh selection, so that every tick converts.
void BM_TickThatConverts(benchmark::State& state) {
    auto window = SlideshowWindow();
    TimeFirstTicks(state, *window);
}
BENCHMARK(BM_TickThatConverts)->Unit(benchmark::kMillisecond);

// The same tick ended after its first cross-fade step: the conversion and loading alone, with
// one step.
void BM_TickConversionOnly(benchmark::State& state) {
    auto window = SlideshowWindow();
    window->Selection().SetBlendObserver([&](int) { window->Selection().SelectionChanged(); });
    TimeFirstTicks(state, *window);
}
BENCHMARK(BM_TickConversionOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Without a display the window is drawn offscreen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
