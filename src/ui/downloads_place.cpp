/*
 * Puts the game's download cache into the drive list and works on it by the maps' real names.
 * AddTo finds the cache folder and keeps it in folder_, which Shows and ReadNames depend on.
 * ReadNames loads maps_, where FileOf and Install then look a name up, so it comes before them.
 */
#include "ui/downloads_place.h"

#include <QDir>
#include <filesystem>
#include <system_error>

#include "install/game_install.h"
#include "package/game_packages.h"
#include "platform/files.h"

namespace maplens::ui {

namespace {
constexpr char kPlaceName[] = "Downloaded maps";
}  // namespace

void DownloadsPlace::AddTo(QList<platform::Drive>& drives) {
    const std::optional<Game> game = choice_.Current();
    if (!game || game->localSystemFolder.isEmpty()) return;
    const GameFolder folder(platform::ToFileSystemPath(game->localSystemFolder));
    for (const std::filesystem::path& cache :
         DownloadCacheFolders(folder, platform::ToFileSystemPath(QDir::homePath()))) {
        // The error_code overload does not throw: a folder that is absent or cannot be examined is
        // passed over, and the first one found ends the search.
        std::error_code error;
        if (!std::filesystem::is_directory(cache, error)) continue;
        folder_ = QDir::cleanPath(platform::FromFileSystemPath(cache));
        drives.append(platform::Drive{folder_, QString::fromLatin1(kPlaceName)});
        return;
    }
}

bool DownloadsPlace::Shows(const QString& folder) const {
    // The first test keeps an empty `folder` from matching when there is no place.
    return !folder_.isEmpty() && QDir::cleanPath(folder) == folder_;
}

QStringList DownloadsPlace::ReadNames() {
    maps_.Read({platform::ToFileSystemPath(folder_)});
    QStringList names;
    for (const std::string& name : maps_.Names()) names << QString::fromStdString(name);
    return names;
}

QString DownloadsPlace::FileOf(const QString& name) const {
    const CacheEntry* entry = maps_.Entry(name.toStdString());
    return entry ? platform::FromFileSystemPath(entry->file) : QString();
}

QString DownloadsPlace::Install(const QString& name, InstallAsker& asker) {
    const std::optional<Game> game = choice_.Current();
    if (!game || game->localSystemFolder.isEmpty()) return QString();
    GameInstaller installer(platform::ToFileSystemPath(game->localSystemFolder));
    if (!InstallDownloadedMap(maps_, name.toStdString(), installer, asker)) return QString();
    const CacheEntry* entry = maps_.Entry(name.toStdString());
    if (entry == nullptr) return QString();
    // A new plan after the install shows whether the map is now in the game; its destination is
    // returned only in state Installed.
    const InstallPlan plan =
        installer.Plan({InstallSource::FromFile(entry->name, entry->file, entry->guid)});
    return plan.files[0].state == InstallState::Installed
               ? platform::FromFileSystemPath(plan.files[0].destination)
               : QString();
}

}  // namespace maplens::ui
