// Installing files into the game: each file goes, under its real name, into the folder where the
// game finds files of its kind, copied whole or not at all; nothing already there is replaced.
//
// First a plan, before anything is written: each file's folder (the first of the game's paths
// whose pattern its name fits, else the game's usual folder for its extension) and what the game
// holds already. A package the game already finds by its name is compared by GUID: the same GUID
// is already installed, another is a conflict (the game would load the other build, and refuse
// servers that have this one). Any other file of the same name is compared by its bytes. A plan
// with a conflict the player has not chosen to skip installs nothing.
//
// Then, file by file in the plan's order (a map after the packages it needs): a temporary file
// `.maplens-install-XXXXXXXX.part` is made in the file's folder, the bytes are written into it
// and flushed to disk, and it is given the file's real name in one step that fails when the name
// is taken, so that nothing is ever renamed over a file. A run killed at any point leaves every
// file of the game as it was and each installed file whole, plus at most one temporary file,
// whose name fits no pattern of the game's paths. The next install into that folder deletes such
// temporary files once they are an hour old: they are the only files this code deletes. The
// sources (the game's download cache, a pack) are only read: a copy, never a move.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/game_packages.h"
#include "package/package_tables.h"

namespace maplens {

// A file to install: its real name, where its bytes come from, and its GUID when it is a package.
struct InstallSource {
    std::string name;                 // a plain file name, UTF-8; anything else is refused
    std::optional<PackageGuid> guid;  // a package's, from its header
    // The bytes: the file `file` on disk, unless `bytes` holds them in memory.
    std::filesystem::path file;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;

    static InstallSource FromFile(std::string name, std::filesystem::path file,
                                  std::optional<PackageGuid> guid = std::nullopt);
    static InstallSource FromBytes(std::string name, std::vector<std::uint8_t> bytes,
                                   std::optional<PackageGuid> guid = std::nullopt);
};

// What the plan found for a file.
enum class InstallState {
    New,        // the game lacks it: it will be copied
    Installed,  // the game has it already: the same GUID, or the same bytes
    Conflict,   // the game has another file of its name: another GUID, or other bytes
    Skipped,    // left out: given twice, or the player chose to go without it
    Refused,    // its name is no plain file name, or no folder of the game takes its kind
};
// "new", "installed", "conflict", "skipped", "refused".
const char* InstallStateName(InstallState state);

struct PlannedFile {
    InstallSource source;
    InstallState state = InstallState::New;
    // Where it goes (New), or the game's own file of its name (Installed, Conflict).
    std::filesystem::path destination;
    // The GUID of the game's file of a conflict, when it is a package that could be read.
    std::optional<PackageGuid> installedGuid;
    std::string reason;  // for a conflict, a skip or a refusal: why, in words
};

struct InstallPlan {
    std::vector<PlannedFile> files;
    // True while any conflict stands: Install then copies nothing.
    bool Blocked() const;
    // The player goes without the file `index` (a conflict's package): it is skipped.
    void Skip(std::size_t index, std::string reason);
};

// What Install did with a file of the plan.
enum class InstallOutcome {
    Copied,            // it is now in the game, whole
    AlreadyInstalled,  // the game had it
    Skipped,           // left out, as planned
    Refused,           // as planned
    Conflict,          // the game has another file of its name, found when planning or since
    Failed,            // it could not be copied; nothing of it is left
    NotCopied,         // a conflict elsewhere in the plan held the whole install back
};
// "copied", "installed", "skipped", "refused", "conflict", "failed", "not-copied".
const char* InstallOutcomeName(InstallOutcome outcome);

struct InstalledFile {
    std::string name;
    std::filesystem::path destination;  // empty when there is none
    InstallOutcome outcome = InstallOutcome::Copied;
    std::string reason;
};

// True when `name` is a plain file name that every system takes as it is: not empty, not "." or
// "..", no folder separator, drive letter, NUL or control byte, nothing Windows refuses in a name
// (<>:"|?* and a trailing dot or space, device names such as CON or LPT1), at most 255 bytes of
// valid UTF-8.
bool IsPlainFileName(std::string_view name);

// Installs files into one installation of the game, by its System folder.
class GameInstaller {
  public:
    explicit GameInstaller(std::filesystem::path systemFolder);

    GameFolder& game() { return game_; }

    // The folder a file of this name goes in: the game's paths first, then its usual folders,
    // then the usual folder of files that are no packages (System for .int and .ucl, Music for
    // .ogg). None when nothing takes the name.
    std::optional<std::filesystem::path> FolderFor(std::string_view name) const;

    // Plans the files, in their order; reads the game's files of the same names, writes nothing.
    InstallPlan Plan(std::vector<InstallSource> sources);

    // The plan of one file alone, against the game as it was last looked at.
    PlannedFile PlanFile(InstallSource source);

    // Copies the plan's new files, in its order, unless the plan is blocked; one answer per file
    // of the plan, in its order.
    std::vector<InstalledFile> Install(const InstallPlan& plan);

  private:
    InstalledFile Copy(const PlannedFile& file);

    GameFolder game_;
    std::vector<std::filesystem::path> cleaned_;  // folders whose stale temporary files are gone
};

}  // namespace maplens
