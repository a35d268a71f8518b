/*
 * Plans a pack into the game, copies it unless the run is dry, and then reports. Control goes one
 * way: the pack's kind is found, the planner lists the files, the installer works through the
 * list, and after that the lines are printed, so no member line appears until the copying is over.
 * The planned files, their member names and the results are parallel lists read by one index. The
 * exit status comes from counts gathered while the member lines are printed.
 */
#include <algorithm>

#include "cli/commands.h"
#include "cli/scan_report.h"
#include "pack/pack_install.h"

namespace maplens::cli {
namespace {

// Copies the UTF-8 bytes over one by one, so the text does not depend on the system's narrow
// encoding.
std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// `result` is null on a dry run, and the line then has no "outcome".
std::string MemberLine(const std::string& member, const PlannedFile& file,
                       const InstalledFile* result) {
    std::string line =
        "{\"member\": " + JsonString(member) + ", \"file\": " + JsonString(file.source.name) +
        ", \"state\": " + JsonString(InstallStateName(file.state)) + ", \"destination\": " +
        (file.destination.empty() ? std::string("null") : JsonString(PathText(file.destination)));
    if (result != nullptr) {
        line += ", \"outcome\": " + JsonString(InstallOutcomeName(result->outcome));
    }
    // What happened during the copy explains more than the plan does, so the plan's reason is used
    // only when the result has none.
    const std::string& reason =
        result != nullptr && !result->reason.empty() ? result->reason : file.reason;
    if (!reason.empty()) line += ", \"reason\": " + JsonString(reason);
    return line + "}";
}

// `state` goes between the quotes without escaping, so it must be a plain word such as "skipped".
std::string NoteLine(const PackNote& note, const char* state) {
    return "{\"member\": " + JsonString(note.member) + ", \"file\": null, \"state\": \"" + state +
           "\", \"destination\": null, \"reason\": " + JsonString(note.reason) + "}";
}

std::string MapLine(const PackMapCheck& check) {
    std::string line = "{\"map\": " + JsonString(check.member);
    // A map that could not be checked ends here, without the "needs" and "packages" fields.
    if (!check.error.empty()) return line + ", \"error\": " + JsonString(check.error) + "}";
    line += ", \"needs\": " + JsonString(MapNeedsState(check)) + ", \"packages\": [";
    const MapRequirements& requirements = check.requirements;
    for (std::size_t i = 0; i < requirements.needs.size(); ++i) {
        const RequiredPackage& need = requirements.needs[i];
        if (i != 0) line += ", ";
        // A package the game already has is reported as "game" even if the pack brings it too.
        // `fromPack` runs parallel to `needs`, so both are read at the same index.
        line += "{\"package\": " + JsonString(need.name) + ", \"in\": " +
                (need.file           ? "\"game\""
                 : check.fromPack[i] ? "\"pack\""
                                     : "null") +
                ", \"missing\": [";
        for (std::size_t j = 0; j < need.missing.size(); ++j) {
            if (j != 0) line += ", ";
            line += JsonString(need.missing[j]);
        }
        line += "]}";
    }
    return line + "], \"newerThanGame\": " + (requirements.newerThanGame ? "true" : "false") + "}";
}

}  // namespace

int Install(const std::filesystem::path& pack, const std::optional<std::filesystem::path>& game,
            bool dryRun, const PrintLine& print) {
    const std::string packText = PathText(pack);
    PackKind kind;
    if (!PackKindOf(pack, &kind)) {
        print(ErrorReport(packText,
                          "not a pack: a .zip, .7z, .rar, .umod, .ut2mod, .ut4mod or "
                          ".uz2 file"));
        return 1;
    }
    if (!game) {
        print(ErrorReport(packText, "no game to install into: give --game SYSTEM_FOLDER"));
        return 1;
    }
    GameInstaller installer(*game);
    const PackInstall install = PlanPackInstall(pack, kind, installer);
    if (!install.error.empty()) {
        print(ErrorReport(packText, install.error));
        return 1;
    }
    // Stays empty on a dry run, which is why the loop below indexes it only when files were
    // copied.
    std::vector<InstalledFile> results;
    if (!dryRun) results = InstallPack(installer, install);

    // Indexed by the numeric value of InstallState, so a state numbered 5 or above would need a
    // larger array.
    int counts[5] = {};  // by InstallState
    int copied = 0, failed = 0;
    for (std::size_t i = 0; i < install.plan.files.size(); ++i) {
        const PlannedFile& file = install.plan.files[i];
        ++counts[static_cast<int>(file.state)];
        const InstalledFile* result = dryRun ? nullptr : &results[i];
        if (result != nullptr && result->outcome == InstallOutcome::Copied) ++copied;
        if (result != nullptr && result->outcome == InstallOutcome::Failed) ++failed;
        print(MemberLine(install.members[i], file, result));
    }
    for (const PackNote& note : install.skipped) print(NoteLine(note, "skipped"));
    for (const PackNote& note : install.refused) print(NoteLine(note, "refused"));
    for (const PackMapCheck& check : install.maps) print(MapLine(check));

    const int conflicts = counts[static_cast<int>(InstallState::Conflict)];
    // Refusals come from two places: planned files in the Refused state and notes for members that
    // never became planned files. One of the first and two of the second give 3. Skipped members
    // are added up the same way below.
    const int refused =
        counts[static_cast<int>(InstallState::Refused)] + static_cast<int>(install.refused.size());
    std::string summary =
        "{\"pack\": " + JsonString(packText) +
        ", \"new\": " + std::to_string(counts[static_cast<int>(InstallState::New)]) +
        ", \"installed\": " + std::to_string(counts[static_cast<int>(InstallState::Installed)]) +
        ", \"conflicts\": " + std::to_string(conflicts) + ", \"skipped\": " +
        std::to_string(counts[static_cast<int>(InstallState::Skipped)] +
                       static_cast<int>(install.skipped.size())) +
        ", \"refused\": " + std::to_string(refused) +
        ", \"dryRun\": " + (dryRun ? "true" : "false");
    if (!dryRun) {
        summary +=
            ", \"copied\": " + std::to_string(copied) + ", \"failed\": " + std::to_string(failed);
    }
    print(summary + "}");
    // Skipped members do not affect the status, since a readme in a pack is no failure.
    return conflicts > 0 || refused > 0 || failed > 0 ? 1 : 0;
}

}  // namespace maplens::cli
