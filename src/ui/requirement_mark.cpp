#include "ui/requirement_mark.h"

#include <QStringList>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "pack/pack_install.h"

namespace maplens::ui {
namespace {

// The hover text lists at most this many lines; a map lacking a whole texture set would
// otherwise fill the screen.
constexpr int kMaxListedLines = 24;

// The check gives package and object names in UTF-8.
QString FromPackage(const std::string& name) {
    return QString::fromStdString(name);
}

}  // namespace

RequirementTexts DescribeRequirements(const MapRequirements& requirements) {
    if (requirements.complete) return {};
    QStringList lines;
    int absent = 0, lacking = 0;
    if (requirements.newerThanGame) {
        lines << QStringLiteral("Made for a newer game: package version %1, the game has %2.")
                     .arg(requirements.version)
                     .arg(*requirements.gameVersion);
    }
    QStringList absentNames;
    for (const RequiredPackage& package : requirements.needs) {
        if (!package.file) {
            ++absent;
            absentNames << FromPackage(package.name);
        }
    }
    if (!absentNames.isEmpty()) {
        lines << QStringLiteral("Packages the game lacks:");
        for (const QString& name : absentNames) lines << QStringLiteral("  ") + name;
    }
    for (const RequiredPackage& package : requirements.needs) {
        if (!package.file || package.missing.empty()) continue;
        lacking += static_cast<int>(package.missing.size());
        if (!package.error.empty()) {
            lines << QStringLiteral("Cannot read %1: %2")
                         .arg(FromPackage(package.name), QString::fromStdString(package.error));
        }
        lines << QStringLiteral("Missing from %1:").arg(FromPackage(package.name));
        for (const std::string& object : package.missing) {
            lines << QStringLiteral("  ") + FromPackage(object);
        }
    }
    if (lines.size() > kMaxListedLines) {
        const qsizetype more = lines.size() - (kMaxListedLines - 1);
        lines = lines.mid(0, kMaxListedLines - 1);
        lines << QStringLiteral("... and %1 more").arg(more);
    }

    // A map made for a newer game lacks packages because it is for that game: that is what the
    // player reads first.
    QString mark;
    if (requirements.newerThanGame) {
        mark = QStringLiteral("Newer game");
    } else if (absent > 0) {
        mark = absent == 1 ? QStringLiteral("Lacks 1 package")
                           : QStringLiteral("Lacks %1 packages").arg(absent);
    } else {
        mark = lacking == 1 ? QStringLiteral("Lacks 1 object")
                            : QStringLiteral("Lacks %1 objects").arg(lacking);
    }
    return {QStringLiteral("! ") + mark, lines.join(QLatin1Char('\n'))};
}

// The checks, one at a time on a thread of their own; the checker and the packages it read stay
// with the thread.
class RequirementMark::Worker {
  public:
    using Done = std::function<void(unsigned generation, const RequirementTexts& texts)>;

    Worker(std::filesystem::path systemFolder, Done done)
        : checker_(std::move(systemFolder)), done_(std::move(done)), thread_([this] { Run(); }) {}

    ~Worker() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    // Checks `map` next, in place of any check that waits.
    void Ask(unsigned generation, std::filesystem::path map, std::string member) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            next_ = Job{generation, std::move(map), std::move(member)};
        }
        wake_.notify_one();
    }

  private:
    struct Job {
        unsigned generation = 0;
        std::filesystem::path map;
        std::string member;  // the map's member when `map` is a pack
    };

    // The map's needs from its file, or from its bytes in a pack (read into memory alone).
    bool CheckMap(const Job& job, MapRequirements& requirements, std::string* error) {
        if (job.member.empty()) return checker_.Check(job.map, requirements, error);
        PackKind kind;
        std::uint64_t size = 0;
        PackageTables tables;
        if (!PackKindOf(job.map, &kind) || !IsPackFile(job.map, &size, error) ||
            !ReadPackMapTables(job.map, kind, job.member, tables, error))
            return false;
        requirements = checker_.Check(tables);
        return true;
    }

    void Run() {
        while (true) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || next_.has_value(); });
                if (stop_) return;
                job = std::move(*next_);
                next_.reset();
            }
            // Packages installed or changed since the last check count.
            checker_.Refresh();
            MapRequirements requirements;
            std::string error;
            // A map whose tables cannot be read shows no mark.
            RequirementTexts texts;
            if (CheckMap(job, requirements, &error)) {
                texts = DescribeRequirements(requirements);
            }
            done_(job.generation, texts);
        }
    }

    RequirementChecker checker_;
    Done done_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Job> next_;
    bool stop_ = false;
    std::thread thread_;  // last: it starts once the rest is made
};

RequirementMark::RequirementMark(RequirementsView& view, std::function<QString()> systemFolder)
    : view_(view),
      systemFolder_(std::move(systemFolder)),
      alive_(std::make_shared<RequirementMark*>(this)) {}

RequirementMark::~RequirementMark() = default;

void RequirementMark::MapSelected(const QString& mapPath, const std::string& member) {
    const unsigned generation = ++generation_;
    view_.HideRequirementMark();
    if (mapPath.isEmpty()) return;
    // Waits out the selection: its pumping of events must not run the check before the first
    // screenshot shows.
    struct Waiter {
        RequirementMark* mark;
        unsigned generation;
        QString mapPath;
        std::string member;
        void operator()() const {
            if (generation != mark->generation_) return;
            if (mark->view_.SelectionBusy()) {
                mark->view_.Defer(*this);
                return;
            }
            mark->Check(mapPath, member);
        }
    };
    view_.Defer(Waiter{this, generation, mapPath, member});
}

void RequirementMark::GameChanged() {
    ++generation_;
    worker_.reset();
    gameAsked_ = false;
    view_.HideRequirementMark();
}

void RequirementMark::Check(const QString& mapPath, const std::string& member) {
    const unsigned generation = ++generation_;
    if (!gameAsked_) {
        gameAsked_ = true;
        const QString folder = systemFolder_();
        // Without the game there is nothing to tell: every package would be lacking.
        if (!folder.isEmpty()) {
            RequirementsView* view = &view_;
            const std::weak_ptr<RequirementMark*> alive = alive_;
            worker_ = std::make_unique<Worker>(
                std::filesystem::path(folder.toStdU16String()),
                [view, alive](unsigned generation, const RequirementTexts& texts) {
                    view->Deliver([alive, generation, texts] {
                        if (const auto mark = alive.lock()) (*mark)->Show(generation, texts);
                    });
                });
        }
    }
    if (!worker_) {
        view_.HideRequirementMark();
        return;
    }
    worker_->Ask(generation, std::filesystem::path(mapPath.toStdU16String()), member);
}

void RequirementMark::Show(unsigned generation, const RequirementTexts& texts) {
    if (generation != generation_) return;
    if (texts.mark.isEmpty()) {
        view_.HideRequirementMark();
    } else {
        view_.ShowRequirementMark(texts.mark, texts.details);
    }
}

}  // namespace maplens::ui
