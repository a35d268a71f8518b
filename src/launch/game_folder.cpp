#include "launch/game_folder.h"

#include <QDir>
#include <QFileInfo>

#include "launch/game_command.h"
#include "platform/game.h"
#include "platform/wine_paths.h"

namespace maplens {

// The registry's answer less its terminator, through the prefix's drive links.
QString InstalledSystemFolder() {
    QString folder = platform::ReadGameFolder();
    if (folder.isEmpty()) return QString();
    folder.chop(1);
    if (folder.size() < kSystemFolderLength) return QString();
    const QString local = platform::GamePathToLocal(folder);
    if (local.isEmpty()) return QString();
    const QString found = platform::FindCaseInsensitively(local);
    return QFileInfo(found).isDir() ? QDir::cleanPath(found) : QString();
}

}  // namespace maplens
