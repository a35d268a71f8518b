// Paths of a Wine prefix: its drive letters are symbolic links in `dosdevices` ("c:" to
// "../drive_c", "z:" to "/"), so that a Windows path names a local file and back.
#pragma once

#include <QString>

namespace maplens::platform {

// The prefix the game runs in: $WINEPREFIX, or ~/.wine when that is unset or empty.
QString WinePrefix();

// The local path of `windowsPath` ("C:\UT2003\Maps" or "c:/UT2003/Maps") through the drive links
// of `prefix`; the part after the drive keeps its letters as written. Empty when the path has no
// drive letter or the prefix has no link for it.
QString WineToLocalPath(const QString& prefix, const QString& windowsPath);

// The Windows form of the absolute local path `localPath` through the drive link of `prefix`
// whose target holds it (the longest target, so "C:" before "Z:"), with the drive letter in
// capitals and backslashes. Empty when no link's target holds it.
QString LocalToWinePath(const QString& prefix, const QString& localPath);

// `path` with each part that does not exist replaced by an existing entry that differs only in
// letter case, as Windows programs under Wine find their files. `path` itself when nothing
// matches.
QString FindCaseInsensitively(const QString& path);

}  // namespace maplens::platform
