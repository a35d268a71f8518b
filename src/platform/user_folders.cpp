/*
 * Works out the user's home and data folders and the prefix of an installed copy from environment
 * variables, the account record and the folder layout. UserDataHome builds on HomeFolder, and
 * InstallPrefixOf tests its candidate through InstalledSampleMaps. An empty string means that
 * there is no such folder.
 */
#include "platform/user_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace maplens::platform {
namespace {

// The installation's folders relative to its prefix, as the build installs them.
constexpr char kDataRootFolder[] = MAPLENS_INSTALL_DATADIR;
constexpr char kSampleMapsFolder[] = "maplens/maps";

}  // namespace

QString InstalledSampleMaps(const QString& prefix) {
    return QDir(prefix).filePath(QString::fromLatin1(kDataRootFolder) + QLatin1Char('/') +
                                 QString::fromLatin1(kSampleMapsFolder));
}

#ifdef _WIN32

QString HomeFolder() {
    return QString();
}

QString UserDataHome() {
    return QString();
}

QString InstallPrefixOf(const QString&) {
    return QString();
}

#else

QString HomeFolder() {
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty()) return QDir::cleanPath(home);
    // The record may lie in storage that the next account lookup overwrites, so its folder is
    // copied into a QString at once.
    if (const passwd* account = ::getpwuid(::getuid());
        account != nullptr && account->pw_dir != nullptr && account->pw_dir[0] != '\0') {
        return QDir::cleanPath(QFile::decodeName(account->pw_dir));
    }
    return QString();
}

QString UserDataHome() {
    // A relative path in the variable is to be ignored.
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset variable reads as an empty string, which is not absolute, so it too falls through
    // to the home folder.
    if (QDir::isAbsolutePath(data)) return QDir::cleanPath(data);
    const QString home = HomeFolder();
    if (home.isEmpty()) return QString();
    return QDir(home).filePath(QStringLiteral(".local/share"));
}

QString InstallPrefixOf(const QString& programFolder) {
    QString folder = QFileInfo(programFolder).canonicalFilePath();
    const QString bin = QStringLiteral("/" MAPLENS_INSTALL_BINDIR);
    // The canonical path of a missing folder is empty. Links are resolved first, so a linked
    // program folder is judged by where it really lies.
    if (folder.isEmpty() || !folder.endsWith(bin)) return QString();
    // With a bin folder named "bin", "/usr/bin" leaves "/usr", while "/bin" leaves nothing, which
    // stands for the root.
    folder.chop(bin.size());
    const QString prefix = folder.isEmpty() ? QStringLiteral("/") : folder;
    return QFileInfo(InstalledSampleMaps(prefix)).isDir() ? prefix : QString();
}

#endif

}  // namespace maplens::platform
