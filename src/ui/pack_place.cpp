/*
 * Opens a pack, lists its maps by file name, and scans or installs one of them. Open fills a list
 * of maps and a case-folded index into it; the lookups, Scan and Install work from that state
 * until Close or the next Open. Install takes the current game's folder and hands over to
 * InstallPackMap, which plans, asks, copies and reports, in that order. The helpers before it turn
 * plans and results into the lines the player reads.
 */
#include "ui/pack_place.h"

#include <QFileInfo>
#include <algorithm>

#include "cache/cache_names.h"
#include "install/game_install.h"
#include "launch/game_choice.h"
#include "platform/files.h"

namespace maplens {
namespace {

// A path as the system spells it, with its own separators.
std::string PathText(std::filesystem::path path) {
    // make_preferred changes only the by-value parameter, not the caller's path. The text is
    // UTF-8, copied char by char because a u8string does not convert to std::string.
    const std::u8string text = path.make_preferred().u8string();
    return std::string(text.begin(), text.end());
}

// The installer's names for states and outcomes, as the player reads them: "installed" says
// "already installed", "not-copied" "not copied".
std::string InWords(std::string name) {
    if (name == "installed") return "already installed";
    std::replace(name.begin(), name.end(), '-', ' ');
    return name;
}

std::string StateWords(InstallState state) {
    return InWords(InstallStateName(state));
}

std::string OutcomeWords(InstallOutcome outcome) {
    return InWords(InstallOutcomeName(outcome));
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    // The break goes in front of a line once there is text before it, so "a" and "b" give "a\r\nb"
    // with no break at the end.
    for (const std::string& line : lines) text += (text.empty() ? "" : "\r\n") + line;
    return text;
}

std::string WithReason(std::string line, const std::string& reason) {
    if (!reason.empty()) line += " (" + reason + ")";
    return line;
}

// "DM-Foo.ut2: partly missing (Pkg: 2 objects)", a line a map.
void AppendMapLines(const PackInstall& install, std::vector<std::string>& lines) {
    if (install.maps.empty()) return;
    lines.push_back("After the install:");
    for (const PackMapCheck& check : install.maps) {
        // A map that could not be read gets its error as its whole line; its requirements are not
        // looked at.
        if (!check.error.empty()) {
            lines.push_back("  " + check.member + ": cannot be read (" + check.error + ")");
            continue;
        }
        std::string line = "  " + check.member + ": " + MapNeedsState(check);
        std::vector<std::string> lacking;
        const MapRequirements& requirements = check.requirements;
        for (std::size_t i = 0; i < requirements.needs.size(); ++i) {
            const RequiredPackage& need = requirements.needs[i];
            // fromPack runs parallel to needs, so both are read with the same i. A package with
            // neither a file nor a copy in the pack is named alone; otherwise it is listed only
            // when objects are missing from it. With Pkg lacking two objects and Other absent, the
            // line ends in " (Pkg: 2 objects, Other)".
            if (!need.file && !check.fromPack[i]) {
                lacking.push_back(need.name);
            } else if (!need.missing.empty()) {
                lacking.push_back(need.name + ": " + std::to_string(need.missing.size()) +
                                  (need.missing.size() == 1 ? " object" : " objects"));
            }
        }
        if (requirements.newerThanGame) lacking.push_back("made for a newer game");
        for (std::size_t i = 0; i < lacking.size(); ++i)
            line += (i == 0 ? " (" : ", ") + lacking[i];
        if (!lacking.empty()) line += ")";
        lines.push_back(line);
    }
}

// Why nothing of a pack that is not clean can be copied.
std::string HeldBackReason(const PackInstall& install) {
    // Call this only for an install that is not Clean. A refusal, of a member or of a planned
    // file, is named ahead of a conflict, and the conflict text is what remains when neither kind
    // of refusal is found.
    if (!install.refused.empty() ||
        std::any_of(install.plan.files.begin(), install.plan.files.end(),
                    [](const PlannedFile& f) { return f.state == InstallState::Refused; }))
        return "Nothing was installed: a member of the pack was refused.";
    return "Nothing was installed: a file conflicts with the game's own.";
}

}  // namespace

std::vector<std::string> PackPlanLines(const PackInstall& install) {
    std::vector<std::string> lines;
    // members and plan.files run parallel: entry i of both is the same file, the first giving its
    // name in the pack and the second its destination and state.
    for (std::size_t i = 0; i < install.plan.files.size(); ++i) {
        const PlannedFile& file = install.plan.files[i];
        std::string line = install.members[i];
        if (!file.destination.empty()) line += " -> " + PathText(file.destination);
        lines.push_back(WithReason(line + ": " + StateWords(file.state), file.reason));
    }
    for (const PackNote& note : install.skipped)
        lines.push_back(WithReason(note.member + ": skipped", note.reason));
    for (const PackNote& note : install.refused)
        lines.push_back(WithReason(note.member + ": refused", note.reason));
    AppendMapLines(install, lines);
    return lines;
}

std::vector<std::string> PackReportLines(const PackInstall& install,
                                         const std::vector<InstalledFile>& results) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < results.size() && i < install.members.size(); ++i) {
        const InstalledFile& result = results[i];
        std::string line = install.members[i] + ": " + OutcomeWords(result.outcome);
        // The destination is shown for a file copied by this install only; for the other outcomes
        // the outcome and its reason stand alone.
        if (result.outcome == InstallOutcome::Copied && !result.destination.empty())
            line += " to " + PathText(result.destination);
        lines.push_back(WithReason(line, result.reason));
    }
    AppendMapLines(install, lines);
    return lines;
}

// Returns where the map lies in the game, or nothing when the pack cannot be planned, is held
// back, is declined or leaves the map uninstalled. The plan covers the whole pack, so one file
// that is refused or in conflict stops them all, and nothing is copied before the asker has
// agreed.
std::optional<std::filesystem::path> InstallPackMap(const std::filesystem::path& pack,
                                                    PackKind kind, const std::string& member,
                                                    GameInstaller& installer, InstallAsker& asker,
                                                    const PackLimits& limits) {
    const std::string packName = PathText(pack.filename());
    const PackInstall install = PlanPackInstall(pack, kind, installer, limits);
    if (!install.error.empty()) {
        asker.Report({packName + " cannot be installed: " + install.error + "."});
        return std::nullopt;
    }
    const auto mapAt = std::find(install.members.begin(), install.members.end(), member);
    // For a member that is not in the plan this is members.size(), an index past the end; the size
    // checks before each later use turn it into an empty result.
    const std::size_t map = static_cast<std::size_t>(mapAt - install.members.begin());
    std::vector<std::string> lines = PackPlanLines(install);
    if (!install.Clean()) {
        lines.push_back(HeldBackReason(install));
        asker.Report(lines);
        return std::nullopt;
    }
    const bool copies =
        std::any_of(install.plan.files.begin(), install.plan.files.end(),
                    [](const PlannedFile& f) { return f.state == InstallState::New; });
    // With no new file there is nothing to agree to, so neither a question nor a report appears. A
    // map already in the game still gives its destination.
    if (!copies) {
        if (map < install.plan.files.size() &&
            install.plan.files[map].state == InstallState::Installed)
            return install.plan.files[map].destination;
        return std::nullopt;
    }
    // The question goes above the plan lines, so the player sees what would be copied before
    // answering.
    lines.insert(lines.begin(), "Install " + packName + " into the game?");
    if (!asker.Ask(JoinLines(lines))) return std::nullopt;

    const std::vector<InstalledFile> results = InstallPack(installer, install);
    asker.Report(PackReportLines(install, results));
    if (map >= results.size()) return std::nullopt;
    const InstalledFile& result = results[map];
    // AlreadyInstalled counts as success too: the caller wants the map's place in the game,
    // whoever put it there.
    if (result.outcome != InstallOutcome::Copied &&
        result.outcome != InstallOutcome::AlreadyInstalled)
        return std::nullopt;
    return result.destination;
}

bool PackPlace::IsPack(const QString& path) {
    PackKind kind;
    return PackKindOf(platform::ToFileSystemPath(path), &kind);
}

bool PackPlace::Open(const QString& path, QString* error) {
    // Closing first means a failed Open leaves no pack open, not the previous one; the members are
    // filled only after both reads below have succeeded.
    Close();
    const std::filesystem::path file = platform::ToFileSystemPath(path);
    PackKind kind;
    if (!PackKindOf(file, &kind)) {
        *error = path + QStringLiteral(": not a pack");
        return false;
    }
    std::vector<std::string> members;
    std::string why;
    std::uint64_t size = 0;
    // The file check comes first and stops the listing when it fails, so `why` holds the reason of
    // the step that failed.
    if (!IsPackFile(file, &size, &why) ||
        !ListPackMaps(file, kind, &members, nullptr, &why, limits_)) {
        *error = QFileInfo(path).fileName() + QStringLiteral(" cannot be read: ") +
                 QString::fromStdString(why) + u'.';
        return false;
    }
    path_ = QFileInfo(path).absoluteFilePath();
    kind_ = kind;
    for (std::string& member : members) {
        // The player sees the name without its folders: "Maps/DM-Foo.ut2" becomes "DM-Foo.ut2".
        // The full member name is kept beside it, since the pack is read by that one.
        const std::size_t slash = member.rfind('/');
        const QString name =
            QString::fromStdString(slash == std::string::npos ? member : member.substr(slash + 1));
        // A name given again (in any letter case) stands for its first member.
        if (byName_.contains(name.toCaseFolded())) continue;
        // The size before push_back is the index the new entry is about to get. Indexes stay right
        // while the vector grows, where pointers into it would not.
        byName_.insert(name.toCaseFolded(), maps_.size());
        maps_.push_back({name, std::move(member)});
    }
    return true;
}

void PackPlace::Close() {
    path_.clear();
    maps_.clear();
    byName_.clear();
}

QStringList PackPlace::Names() const {
    QStringList names;
    for (const Map& map : maps_) names << map.name;
    return names;
}

// Null when the pack has no such name. The pointer leads into maps_, so it holds only until the
// next Open or Close.
const PackPlace::Map* PackPlace::Find(const QString& name) const {
    const auto at = byName_.constFind(name.toCaseFolded());
    return at == byName_.constEnd() ? nullptr : &maps_[*at];
}

std::string PackPlace::MemberOf(const QString& name) const {
    const Map* map = Find(name);
    return map ? map->member : std::string();
}

// Gives the path of the pack itself for a map it holds, and an empty text for any other name.
QString PackPlace::FileOf(const QString& name) const {
    return Find(name) ? path_ : QString();
}

// Goes through the list because byName_ is keyed by file name, while the caller gives a map name.
// The first match decides, and its scan result is returned even when it is false.
bool PackPlace::Scan(const QString& mapName, PackageScan& scan) const {
    for (const Map& map : maps_) {
        if (MapName(map.name).compare(mapName, Qt::CaseInsensitive) != 0) continue;
        return ScanPackMap(platform::ToFileSystemPath(path_), kind_, map.member, scan, limits_);
    }
    // Without a match the scan is emptied field by field, so that results of an earlier map do not
    // pass for this one.
    scan.data.Clear();
    scan.offsets.clear();
    scan.format = TextureFormat::None;
    scan.summary = {};
    scan.error = mapName.toStdString() + ": no such map in the pack";
    return false;
}

QString PackPlace::Install(const QString& name, InstallAsker& asker) {
    const Map* map = Find(name);
    const std::optional<Game> game = choice_.Current();
    // The game is asked for anew on each call, so a changed choice takes effect at once. A game
    // without a local system folder counts as no game, and the same message covers a name the pack
    // does not hold.
    if (map == nullptr || !game || game->localSystemFolder.isEmpty()) {
        asker.Report({"There is no game to install " + name.toStdString() + " into."});
        return QString();
    }
    GameInstaller installer(platform::ToFileSystemPath(game->localSystemFolder));
    const std::optional<std::filesystem::path> installed = InstallPackMap(
        platform::ToFileSystemPath(path_), kind_, map->member, installer, asker, limits_);
    return installed ? platform::FromFileSystemPath(*installed) : QString();
}

}  // namespace maplens
