// Names of the files of a map's cache entry. MAP is the map name, the package's file name less
// its last four characters (".ut2"); N is the 0-based position of the screenshot in the scan's
// offsets, in decimal. Names compare without regard to case in the cache folder.
#pragma once

#include <QString>

namespace maplens {

// Every summary file and every screenshot file of the cache.
inline constexpr char kSummaryFilesPattern[] = "*.inf";
inline constexpr char kScreenshotFilesPattern[] = "*.dds";

// The map name of a package file name (no folder): the name less its last four characters.
QString MapName(const QString& packageFileName);

QString SummaryFileName(const QString& mapName);                    // MAP.inf
QString ScreenshotFileName(const QString& mapName, int number);     // MAP_N.dds
QString RawDumpFileName(const QString& mapName, int number);        // MAP_N.upt
QString PaintedBitmapFileName(const QString& mapName, int number);  // MAP_N.bmp

// `text` with each pattern character ('*', '?') and each backslash preceded by a backslash, so that
// a pattern holding it matches `text` literally. A package name on a system that allows those
// characters in file names must not match other maps' files.
QString EscapePattern(const QString& text);

// The pattern of a map's summary file: MAP (escaped), ".inf".
QString SummaryFilePattern(const QString& mapName);

// The screenshot set of a map: MAP (escaped), "_", exactly one character, ".dds". Screenshots
// numbered 10 and above are written but never belong to it. The pattern less its last six
// characters is the escaped map name.
QString ScreenshotSetPattern(const QString& mapName);

}  // namespace maplens
