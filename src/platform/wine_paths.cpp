/*
 * Translates paths between the Windows form and the local form by following a prefix's drive
 * links, and finds files whose names differ in letter case. Both translations get a drive's folder
 * from DriveTarget, so they agree on what a letter means. They work on the text of the path and
 * never check that the file exists; only FindCaseInsensitively looks for it on disk.
 */
#include "platform/wine_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace maplens::platform {
namespace {

// The folder a drive link of the prefix stands for, cleaned; empty when there is none.
QString DriveTarget(const QString& prefix, QChar letter) {
    // The letter must come in lower case, as both callers pass it, since the local file system may
    // tell "c:" from "C:".
    const QFileInfo link(QDir(prefix).filePath(QStringLiteral("dosdevices/%1:").arg(letter)));
    // symLinkTarget gives an absolute path even for a relative link such as "../drive_c". A plain
    // folder in the link's place is accepted too.
    if (link.isSymLink()) return QDir::cleanPath(link.symLinkTarget());
    if (link.isDir()) return QDir::cleanPath(link.absoluteFilePath());
    return QString();
}

bool IsDriveLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

}  // namespace

QString WinePrefix() {
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (!prefix.isEmpty()) return prefix;
    return QDir::home().filePath(QStringLiteral(".wine"));
}

QString WineToLocalPath(const QString& prefix, const QString& windowsPath) {
    // The length is tested first, so that both characters exist when they are read.
    if (windowsPath.size() < 2 || !IsDriveLetter(windowsPath[0]) ||
        windowsPath[1] != QLatin1Char(':'))
        return QString();
    const QString target = DriveTarget(prefix, windowsPath[0].toLower());
    if (target.isEmpty()) return QString();
    QString rest = windowsPath.mid(2);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "C:" alone leaves an empty rest and gives the drive's folder itself; cleaning drops the
    // doubled slash of "C:\Maps".
    return QDir::cleanPath(target + QLatin1Char('/') + rest);
}

QString LocalToWinePath(const QString& prefix, const QString& localPath) {
    const QString path = QDir::cleanPath(localPath);
    if (!QDir::isAbsolutePath(path)) return QString();
    const QDir devices(QDir(prefix).filePath(QStringLiteral("dosdevices")));
    // Only a letter and one colon count, which leaves out entries such as "c::" or "com1".
    static const QRegularExpression kDriveEntry(QStringLiteral("^[a-zA-Z]:$"));
    QString bestTarget;
    QChar bestLetter;
    // QDir::System is needed to list links whose target is missing, for example a drive that is
    // not mounted.
    for (const QString& entry :
         devices.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!kDriveEntry.match(entry).hasMatch()) continue;
        const QString target = DriveTarget(prefix, entry[0].toLower());
        if (target.isEmpty()) continue;
        // The added slash keeps "/data/map" from holding "/data/maps". The root already ends in a
        // slash and would be compared as "//", so it is a case of its own.
        const bool holds = target == QLatin1String("/") || path == target ||
                           path.startsWith(target + QLatin1Char('/'));
        // Of two letters with the same target, the one listed first stays.
        if (holds && target.size() > bestTarget.size()) {
            bestTarget = target;
            bestLetter = entry[0].toUpper();
        }
    }
    if (bestTarget.isEmpty()) return QString();
    // Cutting "/p/drive_c" from "/p/drive_c/Maps" leaves "/Maps", whose slash must go; cutting the
    // root "/" leaves no slash.
    QString rest = path.mid(bestTarget.size());
    if (rest.startsWith(QLatin1Char('/'))) rest.remove(0, 1);
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return QString(bestLetter) + QStringLiteral(":\\") + rest;
}

QString FindCaseInsensitively(const QString& path) {
    if (QFileInfo::exists(path)) return path;
    const QString clean = QDir::cleanPath(path);
    const QStringList parts = clean.split(QLatin1Char('/'));
    // A relative path starts empty and is looked up from the current folder.
    QString found = clean.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString& part : parts) {
        if (part.isEmpty()) continue;
        QString next = found.isEmpty() || found.endsWith(QLatin1Char('/'))
                           ? found + part
                           : found + QLatin1Char('/') + part;
        // A folder is listed only when the exact spelling is missing, so an exact match wins over
        // one in another case.
        if (!QFileInfo::exists(next)) {
            const QStringList entries = QDir(found.isEmpty() ? QStringLiteral(".") : found)
                                            .entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
            const auto match = std::find_if(entries.begin(), entries.end(), [&](const QString& e) {
                return e.compare(part, Qt::CaseInsensitive) == 0;
            });
            // The caller gets its own path back, not one corrected halfway.
            if (match == entries.end()) return path;
            next = found.isEmpty() || found.endsWith(QLatin1Char('/'))
                       ? found + *match
                       : found + QLatin1Char('/') + *match;
        }
        found = next;
    }
    return found;
}

}  // namespace maplens::platform
