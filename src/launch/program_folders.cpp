/*
 * Picks the data and start folders from the answers of a FolderSystem, so the choice itself reads
 * neither disk nor registry. SystemFolders gives the real answers, and resolves links in the home
 * and data folders because the choice compares paths as plain text. When an error is set, the data
 * and start folders stay empty, so callers look at the error first. The lookup of the game in use
 * runs the same choice to learn where the player's own pick is kept.
 */
#include "launch/program_folders.h"

#include <QDir>
#include <QFileInfo>

#include "launch/game_choice.h"
#include "launch/game_command.h"
#include "launch/game_folder.h"
#include "platform/game.h"
#include "platform/user_folders.h"
#include "platform/wine_paths.h"

namespace maplens {
namespace {

// True when `path` is `folder` or lies below it; both clean and absolute.
bool LiesIn(const QString& path, const QString& folder) {
    // The root already ends in a slash; adding another would give "//", which no clean path below
    // it starts with.
    if (folder == QLatin1String("/")) return path.startsWith(folder);
    // The added slash keeps siblings out: "/opt/maplens2" begins with "/opt/maplens" but does not
    // lie in it.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// `path` made absolute and clean, with the links of its longest existing part resolved: the
// folder a path names even when its last parts are still to be made.
QString Resolved(const QString& path) {
    if (path.isEmpty()) return QString();
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    // A missing path has no canonical form, so missing parts move to `rest` from the end: with
    // only "/home/a" existing, "/home/a/x/y" leaves "x/y".
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        if (info.path() == existing) break;  // the root
        rest = rest.isEmpty() ? info.fileName() : info.fileName() + QLatin1Char('/') + rest;
        existing = info.path();
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    const QString base = canonical.isEmpty() ? existing : canonical;
    return rest.isEmpty() ? base : QDir::cleanPath(base + QLatin1Char('/') + rest);
}

}  // namespace

ProgramFolders ChooseProgramFolders(const FolderSystem& system) {
    const QString prefix = system.InstallPrefix();
    if (prefix.isEmpty()) {
        const QString program = QDir::cleanPath(system.ProgramFolder());
        return {program, program, QString()};
    }

    ProgramFolders folders;
    const QString dataHome = system.UserDataHome();
    if (dataHome.isEmpty()) {
        folders.error = QStringLiteral(
            "There is no folder for your files: neither XDG_DATA_HOME nor HOME is set.");
        return folders;
    }
    const QString data = QDir(dataHome).filePath(QString::fromLatin1(kUserFolderName));
    const QString home = system.HomeFolder();
    // Every absolute path lies in "/", so a home of "/" would make any installation count as the
    // user's own and switch off the refusal below.
    const bool ownInstallation = !home.isEmpty() && home != QLatin1String("/") &&
                                 LiesIn(QDir::cleanPath(prefix), QDir::cleanPath(home));
    if (LiesIn(QDir::cleanPath(data), QDir::cleanPath(prefix)) && !ownInstallation) {
        folders.error = QStringLiteral(
                            "Your files would go to %1, inside the installation in %2, which "
                            "Map Lens never writes to. Set XDG_DATA_HOME to a folder of your own.")
                            .arg(QDir::toNativeSeparators(data), QDir::toNativeSeparators(prefix));
        return folders;
    }
    folders.data = data;

    folders.start = system.GameMapFolder();
    if (folders.start.isEmpty()) folders.start = system.SampleMapsFolder();
    return folders;
}

// `prefix_` is worked out from the member, as the parameter has been moved from; this needs
// `programFolder_` to be declared first.
SystemFolders::SystemFolders(QString programFolder)
    : programFolder_(std::move(programFolder)),
      prefix_(platform::InstallPrefixOf(programFolder_)) {}

QString SystemFolders::SampleMapsFolder() const {
    return platform::InstalledSampleMaps(prefix_);
}

QString SystemFolders::HomeFolder() const {
    return Resolved(platform::HomeFolder());
}

QString SystemFolders::UserDataHome() const {
    return Resolved(platform::UserDataHome());
}

// The installed game's map folder (UT2003's entry, else UT2004's), through the prefix's drive
// links, found in any letter case as the game finds it.
QString SystemFolders::GameMapFolder() const {
    const std::optional<Game> game = FindGame(QString());
    if (!game || game->localMapFolder.isEmpty()) return QString();
    const QString found = platform::FindCaseInsensitively(game->localMapFolder);
    return QFileInfo(found).isDir() ? QDir::cleanPath(found) : QString();
}

QString GameInUseSystemFolder(const QString& programFolder) {
    const ProgramFolders folders = ChooseProgramFolders(SystemFolders(programFolder));
    // Without a data folder no choice can be loaded, and the empty text leads to the installed
    // game.
    const QString chosen = folders.data.isEmpty() ? QString() : LoadChosenGameFolder(folders.data);
    return InstalledSystemFolder(chosen);
}

}  // namespace maplens
