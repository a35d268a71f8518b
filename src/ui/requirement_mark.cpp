#include "ui/requirement_mark.h"

#include <QStringList>
#include <filesystem>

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

    QString mark;
    if (absent > 0) {
        mark = absent == 1 ? QStringLiteral("Lacks 1 package")
                           : QStringLiteral("Lacks %1 packages").arg(absent);
    } else if (lacking > 0) {
        mark = lacking == 1 ? QStringLiteral("Lacks 1 object")
                            : QStringLiteral("Lacks %1 objects").arg(lacking);
    } else {
        mark = QStringLiteral("Newer game");
    }
    return {QStringLiteral("! ") + mark, lines.join(QLatin1Char('\n'))};
}

RequirementMark::RequirementMark(RequirementsView& view, std::function<QString()> systemFolder)
    : view_(view), systemFolder_(std::move(systemFolder)) {}

void RequirementMark::MapSelected(const QString& mapPath) {
    const unsigned generation = ++generation_;
    view_.HideRequirementMark();
    if (mapPath.isEmpty()) return;
    // Waits out the selection: its pumping of events must not run the check before the first
    // screenshot shows.
    struct Waiter {
        RequirementMark* mark;
        unsigned generation;
        QString mapPath;
        void operator()() const {
            if (generation != mark->generation_) return;
            if (mark->view_.SelectionBusy()) {
                mark->view_.Defer(*this);
                return;
            }
            mark->Check(mapPath);
        }
    };
    view_.Defer(Waiter{this, generation, mapPath});
}

void RequirementMark::Check(const QString& mapPath) {
    if (!checker_) {
        const QString folder = systemFolder_();
        // Without the game there is nothing to tell: every package would be lacking.
        checker_ = std::make_unique<RequirementChecker>(
            folder.isEmpty() ? std::nullopt
                             : std::optional<std::filesystem::path>(folder.toStdU16String()));
    } else {
        checker_->Refresh();
    }
    if (!checker_->HasGame()) {
        view_.HideRequirementMark();
        return;
    }
    MapRequirements requirements;
    std::string error;
    if (!checker_->Check(std::filesystem::path(mapPath.toStdU16String()), requirements, &error)) {
        view_.HideRequirementMark();
        return;
    }
    const RequirementTexts texts = DescribeRequirements(requirements);
    if (texts.mark.isEmpty()) {
        view_.HideRequirementMark();
    } else {
        view_.ShowRequirementMark(texts.mark, texts.details);
    }
}

}  // namespace maplens::ui
