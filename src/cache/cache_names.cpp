/*
 * Builds the file names of a map's cache entry, and the escaped patterns that find them again
 * through MatchesPattern.
 */
#include "cache/cache_names.h"

#include <algorithm>

namespace maplens {
namespace {

constexpr qsizetype kPackageExtensionLength = 4;  // ".ut2"

QString Numbered(const QString& mapName, int number, const char* extension) {
    return mapName + QLatin1Char('_') + QString::number(number) + QLatin1String(extension);
}

}  // namespace

QString MapName(const QString& packageFileName) {
    // "DM-Foo.ut2" gives "DM-Foo". Four or fewer characters give an empty name; without the clamp,
    // left() would return "abc" whole for its negative length.
    return packageFileName.left(
        std::max<qsizetype>(0, packageFileName.size() - kPackageExtensionLength));
}

QString SummaryFileName(const QString& mapName) {
    return mapName + QLatin1String(".inf");
}

QString ScreenshotFileName(const QString& mapName, int number) {
    return Numbered(mapName, number, ".dds");
}

QString RawDumpFileName(const QString& mapName, int number) {
    return Numbered(mapName, number, ".upt");
}

QString PaintedBitmapFileName(const QString& mapName, int number) {
    return Numbered(mapName, number, ".bmp");
}

QString EscapePattern(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        // An unescaped backslash would swallow the character after it when matched: A?\B becomes
        // A\?\\B.
        if (c == u'*' || c == u'?' || c == u'\\') escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

QString SummaryFilePattern(const QString& mapName) {
    return EscapePattern(mapName) + QLatin1String(".inf");
}

QString ScreenshotSetPattern(const QString& mapName) {
    // Added after escaping, so this '?' stays a wildcard while one in the map name is literal.
    return EscapePattern(mapName) + QLatin1String("_?.dds");
}

}  // namespace maplens
