#include "cache/cache_location.h"

#include <QDir>

#include "cache/cache_folder.h"
#include "platform/files.h"

namespace maplens {

CacheLocation::CacheLocation(const QString& dataFolder) {
    const QString cache = QDir(dataFolder).filePath(QLatin1String(kCacheFolderName));
    QString folder = dataFolder;
    QString reason = platform::FolderWriteProblem(dataFolder);
    if (reason.isEmpty()) {
        folder = cache;
        reason = platform::FolderWriteProblem(cache);
    }
    path_ = cache;
    if (reason.isEmpty()) return;
    problem_ = QStringLiteral(
                   "The screenshot cache and the settings cannot be kept in %1: %2.\r\n"
                   "The maps are shown from a temporary cache until the program ends.")
                   .arg(QDir::toNativeSeparators(folder), reason);
    // The stand-in is a MapsDDS inside a folder of the user's alone, so that the entries' lock
    // file beside it (EntryFillLock::LockFile) is in that folder too, not among the temporary
    // files of every user of the machine.
    temporary_ = std::make_unique<QTemporaryDir>();
    const QString folderName = QLatin1String(kCacheFolderName);
    if (temporary_->isValid() && QDir(temporary_->path()).mkdir(folderName))
        path_ = temporary_->filePath(folderName);
}

}  // namespace maplens
