// The drives of the folder panel. On Windows a drive is a drive letter ("c:", root "c:\");
// elsewhere a drive is the root of a mounted file system: "/" first, then the removable and
// user mounts of real devices (pseudo file systems are left out).
#pragma once

#include <QString>
#include <QStringList>

namespace maplens::platform {

struct Drive {
    QString root;     // the drive's root folder, as a folder list takes it
    QString display;  // the entry the drive list shows
};

// The drives present now, in the order the drive list shows them.
QList<Drive> Drives();

// The root of the drive in `drives` that holds `path` (the longest root that is a prefix of the
// path, compared folder by folder; letters without regard to case on Windows). Empty when no
// drive holds it.
QString DriveRootOf(const QString& path, const QList<Drive>& drives);

}  // namespace maplens::platform
