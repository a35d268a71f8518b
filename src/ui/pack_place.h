// A pack opened as the place of the map list, as a folder is: its maps by their file names, each
// map's bytes read from the pack into memory when it is selected (never unpacked to disk), and
// the install of the pack into the game: its plan in words, the player's confirmation, the
// install and its report. The window reaches it through these few calls; it holds no widget.
#pragma once

#include <QDir>
#include <QHash>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "downloads/downloaded_maps.h"
#include "pack/pack_install.h"
#include "package/package_scan.h"

namespace maplens {

class GameChoice;

// The plan of a pack's install, a line a member: where each file goes and its state (new,
// already installed, conflict, skipped, refused), the members left out and refused, then what
// each map of the pack still needs once the pack is installed.
std::vector<std::string> PackPlanLines(const PackInstall& install);

// What the install did, a line a file, then what each map still needs.
std::vector<std::string> PackReportLines(const PackInstall& install,
                                         const std::vector<InstalledFile>& results);

// Installs the pack `pack` for its map `member`: the plan is shown to `asker` and confirmed
// first, then installed and reported. A pack that cannot be installed whole (a conflict, a
// member refused) copies nothing: its plan is reported, with why. Nothing is asked when the game
// has every file already. The map's file in the game when it is there afterwards.
std::optional<std::filesystem::path> InstallPackMap(const std::filesystem::path& pack,
                                                    PackKind kind, const std::string& member,
                                                    GameInstaller& installer, InstallAsker& asker,
                                                    const PackLimits& limits = {});

class PackPlace {
  public:
    explicit PackPlace(GameChoice& choice, PackLimits limits = {})
        : choice_(choice), limits_(limits) {}

    // True when `path` names a pack by its extension, in any letter case.
    static bool IsPack(const QString& path);

    // Makes the pack `path` the place: its members' names are read, none of their bytes. False,
    // with `error` saying why, when it cannot be read; the place is closed then.
    bool Open(const QString& path, QString* error);
    void Close();
    bool IsOpen() const { return !path_.isEmpty(); }
    // The pack's file; empty while none is open.
    QString Path() const { return path_; }
    // True when `folder` is the place.
    bool Shows(const QString& folder) const { return IsOpen() && QDir::cleanPath(folder) == path_; }

    // The pack's maps by their file names, in the pack's order; a name given again (in any
    // letter case) is shown once, as its first member.
    QStringList Names() const;
    // The member the list's name `name` stands for (any letter case); empty when none.
    std::string MemberOf(const QString& name) const;
    // The file the name stands for: the pack itself, whose time tells when a cache entry is
    // older; empty when the pack has no such map.
    QString FileOf(const QString& name) const;
    // Scans the map `mapName` (no extension) from the pack's bytes into `scan`, as ScanPackage
    // scans a file: true when a screenshot was found; an error in `scan.error` otherwise.
    bool Scan(const QString& mapName, PackageScan& scan) const;

    // Installs the pack for its map `name` into the game in use, asking `asker` first and
    // reporting to it after; the map's file in the game when it is there afterwards, else empty.
    QString Install(const QString& name, InstallAsker& asker);

  private:
    struct Map {
        QString name;        // the member's file name
        std::string member;  // the member's name in the pack
    };
    const Map* Find(const QString& name) const;

    GameChoice& choice_;
    PackLimits limits_;
    QString path_;
    PackKind kind_ = PackKind::Archive;
    std::vector<Map> maps_;
    QHash<QString, std::size_t> byName_;  // case-folded name -> its map
};

}  // namespace maplens
