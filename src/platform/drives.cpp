/*
 * Builds the list of browsable roots and finds which of them holds a path. Outside Windows the
 * mounted volumes pass a chain of filters, and those left are sorted behind "/". The lookup works
 * by text alone on the list its caller passes in, so it reflects the mounts of the moment that
 * list was built.
 */
#include "platform/drives.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

namespace maplens::platform {
namespace {

#ifndef _WIN32
// File systems that hold no user files: kernel interfaces, containers' layers of packages.
bool IsPseudoFileSystem(const QByteArray& type) {
    static const char* const kPseudo[] = {
        "proc",     "sysfs",   "devpts",  "devtmpfs",    "cgroup",         "cgroup2", "securityfs",
        "pstore",   "debugfs", "tracefs", "mqueue",      "hugetlbfs",      "fusectl", "configfs",
        "bpf",      "autofs",  "nsfs",    "binfmt_misc", "efivarfs",       "ramfs",   "rpc_pipefs",
        "squashfs", "overlay", "tmpfs",   "fuse.portal", "fuse.gvfsd-fuse"};
    return std::any_of(std::begin(kPseudo), std::end(kPseudo),
                       [&](const char* name) { return type == name; });
}

// The prefixes end in a slash, so "/mnt/usb" counts but "/mnt" itself does not; "/home" must match
// whole.
bool IsUserMountPoint(const QString& root) {
    return root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/mnt/")) ||
           root.startsWith(QLatin1String("/run/media/")) || root == QLatin1String("/home");
}
#endif

Qt::CaseSensitivity PathCase() {
#ifdef _WIN32
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

// `root` with exactly one trailing separator ("/" stays "/", "c:\" stays "c:\").
QString WithTrailingSeparator(QString root) {
    root = QDir::fromNativeSeparators(root);
    if (!root.endsWith(QLatin1Char('/'))) root += QLatin1Char('/');
    return root;
}

}  // namespace

QList<Drive> Drives() {
    QList<Drive> drives;
#ifdef _WIN32
    for (const QFileInfo& info : QDir::drives()) {
        // "C:/" becomes the root "c:\" and the entry "c:".
        const QString letter = info.absoluteFilePath().left(2).toLower();
        drives.append({letter + QLatin1Char('\\'), letter});
    }
#else
    drives.append({QStringLiteral("/"), QStringLiteral("/")});
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()) continue;
        const QString root = volume.rootPath();
        if (root == QLatin1String("/")) continue;
        const bool realDevice = volume.device().startsWith("/dev/") &&
                                !volume.device().startsWith("/dev/loop") &&
                                !IsPseudoFileSystem(volume.fileSystemType());
        // A volume without a /dev/ device, such as a network share on /mnt/nas, gets in by its
        // mount point alone; the next test still drops a tmpfs mounted there.
        if (!realDevice && !IsUserMountPoint(root)) continue;
        if (IsPseudoFileSystem(volume.fileSystemType())) continue;
        if (root.startsWith(QLatin1String("/boot")) || root.startsWith(QLatin1String("/snap/")) ||
            root.startsWith(QLatin1String("/etc/")) || root.startsWith(QLatin1String("/proc")) ||
            root.startsWith(QLatin1String("/sys")))
            continue;
        // A root that two mounts share is listed once.
        if (!roots.contains(root)) roots.append(root);
    }
    std::sort(roots.begin(), roots.end());
    for (const QString& root : roots) drives.append({root, root});
#endif
    return drives;
}

QString DriveRootOf(const QString& path, const QList<Drive>& drives) {
    const QString folder = WithTrailingSeparator(QDir::cleanPath(QDir::fromNativeSeparators(path)));
    QString best;
    qsizetype bestLength = -1;
    for (const Drive& drive : drives) {
        // The closing slash on both sides keeps "/mnt/ab" out of "/mnt/a", while "/mnt/a" itself
        // still matches as "/mnt/a/". For "/mnt/a/x" both "/" (length 1) and "/mnt/a/" (length 7)
        // match, and the longer wins.
        const QString root = WithTrailingSeparator(drive.root);
        if (folder.startsWith(root, PathCase()) && root.size() > bestLength) {
            // Kept as the list spells it, without the slash added for the comparison.
            best = drive.root;
            bestLength = root.size();
        }
    }
    return best;
}

}  // namespace maplens::platform
