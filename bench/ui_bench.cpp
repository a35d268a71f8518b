// Start-up of the window up to its first showing, on a program folder of 5,000 map packages.
// Goal: at most 300 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "support/package_builder.h"
#include "ui/form1.h"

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
