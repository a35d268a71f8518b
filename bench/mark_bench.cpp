// The click on a map with the requirement mark wired, in the window: the selection's own work
// (the summary and the first screenshot shown, from the cache) and, after it, the requirement
// mark shown for a map that lacks an object (goal: at most 5 ms more). The game is installed in
// a made-up Wine prefix with 20 packages the maps need; for comparison, the same selection
// without a game, where no check runs.
//   build/bench/bench_mark
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <memory>

#include "support/game_fixture.h"
#include "support/package_builder.h"
#include "ui/form1.h"
#include "ui/map_selection.h"

namespace {

using maplens::testing::PackageBuilder;
using maplens::testing::TableBuilder;
using maplens::testing::TextureKind;

constexpr int kPackages = 20;
constexpr int kObjectsPerPackage = 60;

struct Setting {
    QTemporaryDir home;
    QString prefix;       // with the game
    QString emptyPrefix;  // without
    QString maps;
};

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

// A map with a summary and a screenshot for the window, and tables that need every package.
std::vector<std::uint8_t> Map(const char* title) {
    TableBuilder map(119);
    map.ExportObject("myLevel", "Level");
    for (int p = 0; p < kPackages; ++p) {
        for (int o = 0; o < 10; ++o) {
            map.ImportObject("Pack" + std::to_string(p) + ".Group.Object" + std::to_string(o * 5),
                             "Texture");
        }
    }
    map.ImportObject("Pack0.Group.Absent", "Texture");
    map.Body(PackageBuilder().Summary(title, "Bench Author").Texture(TextureKind::Dxt1).Build());
    return map.Build();
}

Setting& Game() {
    static Setting setting = [] {
        Setting s;
        s.prefix = s.home.path() + "/prefix";
        s.emptyPrefix = s.home.path() + "/empty";
        QDir().mkpath(s.emptyPrefix);
        QDir().mkpath(s.prefix + "/dosdevices");
        QFile::link("../drive_c", s.prefix + "/dosdevices/c:");
        WriteFile(s.prefix + "/system.reg",
                  "WINE REGISTRY Version 2\n\n[Software\\\\Unreal Technology\\\\Installed "
                  "Apps\\\\UT2003] 1797148315\n\"Folder\"=\"C:\\\\UT2003\\\\System\"\n");
        const std::filesystem::path root = (s.prefix + "/drive_c/UT2003").toStdString();
        maplens::testing::MakeGame(root);
        for (int p = 0; p < kPackages; ++p) {
            TableBuilder package(119);
            for (int o = 0; o < kObjectsPerPackage; ++o) {
                package.ExportObject("Group.Object" + std::to_string(o), "Texture");
            }
            maplens::testing::WriteBytes(root / "Textures" / ("Pack" + std::to_string(p) + ".utx"),
                                         package.Build());
        }
        s.maps = s.prefix + "/drive_c/UT2003/Maps";
        maplens::testing::WriteBytes(root / "Maps" / "DM-BenchA.ut2", Map("Bench A"));
        maplens::testing::WriteBytes(root / "Maps" / "DM-BenchB.ut2", Map("Bench B"));
        return s;
    }();
    return setting;
}

QLabel* Mark(maplens::ui::Form1& window) {
    return window.findChild<QLabel*>(QStringLiteral("LabelNeeds"));
}

// Selects the two maps in turn; the selection's time is the benchmark's, the time from its end
// to the mark's showing the counter mark_ms.
void TimeSelections(benchmark::State& state, bool withGame) {
    Setting& s = Game();
    qputenv("WINEPREFIX", (withGame ? s.prefix : s.emptyPrefix).toLocal8Bit());
    auto window = std::make_unique<maplens::ui::Form1>(s.home.path());
    window->show();
    QCoreApplication::processEvents();
    window->OpenPackage(s.maps + "/DM-BenchA.ut2");  // the folder shown, both cache entries
    window->Selection().SelectPackage(QStringLiteral("DM-BenchB.ut2"));
    window->SetSlideshowOn(false);
    QCoreApplication::processEvents();
    double markMs = 0;
    int marks = 0;
    bool second = false;
    for (auto _ : state) {
        const QString name =
            second ? QStringLiteral("DM-BenchB.ut2") : QStringLiteral("DM-BenchA.ut2");
        second = !second;
        QElapsedTimer clock;
        clock.start();
        window->Selection().SelectPackage(name);
        const double selection = clock.nsecsElapsed() / 1e9;
        if (withGame) {
            QElapsedTimer markClock;
            markClock.start();
            while (!Mark(*window)->isVisible() && markClock.elapsed() < 2000) {
                QCoreApplication::processEvents();
            }
            if (!Mark(*window)->isVisible()) {
                state.SkipWithError("the mark did not show");
                break;
            }
            markMs += markClock.nsecsElapsed() / 1e6;
            ++marks;
        } else {
            QCoreApplication::processEvents();
        }
        window->SetSlideshowOn(false);
        state.SetIterationTime(selection);
    }
    if (marks > 0) state.counters["mark_ms"] = markMs / marks;
    window.reset();
    QCoreApplication::processEvents();
}

void BM_SelectionThenMark(benchmark::State& state) {
    TimeSelections(state, true);
}
BENCHMARK(BM_SelectionThenMark)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SelectionWithoutGame(benchmark::State& state) {
    TimeSelections(state, false);
}
BENCHMARK(BM_SelectionWithoutGame)->UseManualTime()->Unit(benchmark::kMillisecond);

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
