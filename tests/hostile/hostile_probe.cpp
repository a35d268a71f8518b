// The window's readers of outside bytes as a process of their own, for the hostile-input test:
//   maplens-hostile-probe fill CACHE_FOLDER PACKAGE   the selection's fill and display of PACKAGE
//   maplens-hostile-probe mark SYSTEM_FOLDER PACKAGE  the requirement mark of PACKAGE
//   maplens-hostile-probe pack-fill CACHE_FOLDER PACK  PACK as the place: each map's fill
//   maplens-hostile-probe pack-install SYSTEM_FOLDER PACK  PACK's plan, installed when clean
// Each prints one line of what the window would show and exits 0; 2 for a usage error.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

#include "cache/pipeline_fixture.h"
#include "launch/game_choice.h"
#include "platform/files.h"
#include "support/pack_display.h"
#include "ui/pack_place.h"
#include "ui/requirement_mark.h"

namespace maplens {
namespace {

int Fill(const QString& cacheFolder, const QString& package) {
    TextureService textures{CacheFolder(cacheFolder)};
    textures.InitDirect3D();
    CacheList File2;
    QDir().mkpath(cacheFolder);
    File2.SetFolder(cacheFolder);
    File2.SetPattern(QStringLiteral("*.dds"));
    testing::RecordingDisplay display;
    const QFileInfo info(package);
    display.packageFolder = info.absolutePath();
    ScreenshotPipeline pipeline(textures, File2, display);
    pipeline.LoadMapScreenshots(info.fileName());
    std::printf("{\"screenshots\": %d}\n", display.ScreenshotCount());
    return 0;
}

int PackFill(const QString& cacheFolder, const QString& pack) {
    GameChoice choice{cacheFolder};
    PackPlace place(choice);
    QString error;
    if (!place.Open(pack, &error)) {
        std::printf("{\"opened\": false}\n");
        return 0;
    }
    TextureService textures{CacheFolder(cacheFolder)};
    textures.InitDirect3D();
    CacheList File2;
    QDir().mkpath(cacheFolder);
    File2.SetFolder(cacheFolder);
    File2.SetPattern(QStringLiteral("*.dds"));
    testing::PackDisplay display(place);
    ScreenshotPipeline pipeline(textures, File2, display);
    const QStringList names = place.Names();
    for (const QString& name : names) pipeline.LoadMapScreenshots(name);
    std::printf("{\"opened\": true, \"maps\": %lld, \"screenshots\": %d}\n",
                static_cast<long long>(names.size()), display.ScreenshotCount());
    return 0;
}

// Answers yes to every question, as a player who confirms the plan would.
class ConfirmingAsker final : public InstallAsker {
  public:
    bool Ask(const std::string&) override { return ++asked, true; }
    void Report(const std::vector<std::string>& lines) override { reported += lines.size(); }
    int asked = 0;
    std::size_t reported = 0;
};

int InstallFromPack(const QString& systemFolder, const QString& pack) {
    const std::filesystem::path file = platform::ToFileSystemPath(pack);
    PackKind kind;
    if (!PackKindOf(file, &kind)) return 2;
    GameInstaller installer(platform::ToFileSystemPath(systemFolder));
    // The plan in words, as the dialog shows it, then the steps of PLAY on each map.
    const std::size_t planned = PackPlanLines(PlanPackInstall(file, kind, installer)).size();
    ConfirmingAsker asker;
    GameChoice choice{systemFolder};
    PackPlace place(choice);
    QString error;
    int installed = 0;
    if (place.Open(pack, &error)) {
        for (const QString& name : place.Names()) {
            installed += InstallPackMap(file, kind, place.MemberOf(name), installer, asker) ? 1 : 0;
        }
    }
    std::printf("{\"planned\": %zu, \"asked\": %d, \"installed\": %d}\n", planned, asker.asked,
                installed);
    return 0;
}

// The mark's window: what it shows, with the checks' answers run as they come.
class MarkView : public ui::RequirementsView {
  public:
    void ShowRequirementMark(const QString& mark, const QString&) override { shown = mark; }
    void HideRequirementMark() override { shown.clear(); }
    bool SelectionBusy() const override { return false; }
    void Defer(std::function<void()> call) override { call(); }
    void Deliver(std::function<void()> call) override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            answers_.push_back(std::move(call));
        }
        arrived_.notify_all();
    }
    // Runs the first answer; false when none came in `limit`.
    bool Answer(std::chrono::seconds limit) {
        std::function<void()> call;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!arrived_.wait_for(lock, limit, [this] { return !answers_.empty(); })) return false;
            call = std::move(answers_.front());
            answers_.pop_front();
        }
        call();
        return true;
    }

    QString shown;

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> answers_;
};

int Mark(const QString& systemFolder, const QString& package) {
    MarkView view;
    bool answered = false;
    {
        ui::RequirementMark mark(view, [&] { return systemFolder; });
        mark.Check(package);
        answered = view.Answer(std::chrono::seconds(600));
    }
    std::printf("{\"answered\": %s, \"mark\": \"%s\"}\n", answered ? "true" : "false",
                view.shown.toUtf8().constData());
    return 0;
}

}  // namespace
}  // namespace maplens

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("fill"))
        return maplens::Fill(args[2], args[3]);
    if (args.size() == 4 && args[1] == QLatin1String("mark"))
        return maplens::Mark(args[2], args[3]);
    if (args.size() == 4 && args[1] == QLatin1String("pack-fill"))
        return maplens::PackFill(args[2], args[3]);
    if (args.size() == 4 && args[1] == QLatin1String("pack-install"))
        return maplens::InstallFromPack(args[2], args[3]);
    std::fputs(
        "usage: maplens-hostile-probe fill CACHE_FOLDER PACKAGE | mark SYSTEM_FOLDER PACKAGE"
        " | pack-fill CACHE_FOLDER PACK | pack-install SYSTEM_FOLDER PACK\n",
        stderr);
    return 2;
}
