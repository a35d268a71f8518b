#include "cache/cache_commands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "cache/cache_entry.h"
#include "cache/cache_folder.h"
#include "cache/cache_names.h"
#include "cache/screenshot_pipeline.h"

namespace maplens {
namespace {

constexpr std::uint64_t kBytesPerKb = 1000;
constexpr int kDigitGroup = 3;

// A map's screenshot set pattern ends in "_?.dds"; its summary file is the map name and ".inf".
constexpr qsizetype kSetPatternTail = 6;

// Adds up the sizes of the listed files.
std::uint64_t TotalSize(const CacheFolder& folder, const QStringList& names) {
    std::uint64_t total = 0;
    for (const QString& name : names) {
        const qint64 size = QFileInfo(folder.CachePath(name)).size();
        if (size > 0) total += static_cast<std::uint64_t>(size);
    }
    return total;
}

// Deletes every file of the folder, all names and extensions, going on past any file that
// cannot be deleted. The folder is flat: a folder inside it is left alone.
void DeleteEveryFile(const QString& path) {
    const QDir folder(path);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(folder.filePath(name));
}

}  // namespace

// Rounding: the kilobytes are rounded half away from zero, so 500 bytes give 1 and 2500 give 3
// (never to the even neighbour); integer arithmetic keeps every byte count exact. The grouping
// goes on past four groups for numbers of more than twelve digits.
QString CacheSizeText(std::uint64_t bytes) {
    const std::uint64_t kilobytes = bytes / kBytesPerKb + (bytes % kBytesPerKb >= kBytesPerKb / 2);
    if (kilobytes == 0) return QString();
    const QString digits = QString::number(kilobytes);
    QString text;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % kDigitGroup == 0) text += QLatin1Char(' ');
        text += digits[i];
    }
    return text;
}

Question EmptyCacheQuestion(const QString& sizeText, int ddsFiles, int infFiles) {
    return {QStringLiteral("Delete DDS file"),
            QStringLiteral("Delete  - ") + sizeText + QStringLiteral(" KB\r\n\r\n") +
                QString::number(ddsFiles) + QStringLiteral("  DDS file \r\n") +
                QString::number(infFiles) + QStringLiteral("  INF file "),
            false};
}

Question DeleteScreenshotQuestion(const QString& fileName) {
    return {QStringLiteral("Delete"),
            QStringLiteral("Delete   ") + fileName + QStringLiteral("   file ?"), true};
}

CacheCommands::CacheCommands(CacheList& File2, ScreenshotPipeline& pipeline, CommandWindow& window)
    : File2(File2), pipeline_(pipeline), window_(window) {}

void CacheCommands::EmptyCache() {
    const bool slideshowWasOn = window_.SlideshowOn();
    const QString pattern = File2.Pattern();
    // The listings below move File2 off the screenshot shown; the slideshow goes on from it.
    const int current = File2.CurrentIndex();
    window_.SetSlideshowOn(false);

    File2.SetPattern(QLatin1String(kSummaryFilesPattern));
    File2.Refresh();
    const int infFiles = File2.Count();

    File2.SetPattern(QLatin1String(kScreenshotFilesPattern));
    File2.Refresh();
    const int ddsFiles = File2.Count();
    const QString sizeText = CacheSizeText(TotalSize(CacheFolder(File2.Folder()), File2.Names()));

    const bool yes = window_.Ask(EmptyCacheQuestion(sizeText, ddsFiles, infFiles));
    if (yes) {
        window_.EndCrossFade();
        window_.UkryjBelki();
        File2.SetCurrentIndex(-1);
        window_.ClearTextureOffsets();
        window_.ClearScreenshots();
        window_.SetSummary(QString(), QString(), QString());
        window_.SetSelectedPackage(QString());
        window_.SetStatusVisible(false);
        window_.SetPreviewVisible(false);
        window_.ClearPreviewPicture();
        DeleteEveryFile(File2.Folder());
    } else if (slideshowWasOn) {
        window_.SetSlideshowOn(true);
    }

    File2.SetPattern(pattern);
    File2.Refresh();
    if (!yes && !File2.SetCurrentIndex(current)) File2.SetCurrentIndex(-1);
}

void CacheCommands::RebuildMapEntry() {
    if (window_.SelectedPackage().isEmpty()) return;

    ClearMapShown();
    window_.SetPointer(Pointer::Hourglass);
    window_.PumpEvents();
    window_.SetWindowEnabled(false);

    // The selected package and File2's pattern are read together, after the pump: a selection
    // made in it has given both its map (and shown it, which is cleared again), and a folder
    // change or an emptied cache left no map to rebuild.
    const QString fileName = window_.SelectedPackage();
    const QString setPattern = File2.Pattern();
    if (fileName.isEmpty()) {
        window_.SetWindowEnabled(true);
        window_.SetPointer(Pointer::Arrow);
        return;
    }
    ClearMapShown();

    // The pattern names the map of the last pipeline call, its special characters escaped, so
    // both listings below hold that map's files only. A case variant of a name is the same cache
    // file and goes with it.
    const CacheFolder folder(File2.Folder());
    // Until the pipeline has moved the new entry into place, what a kill leaves of the old one
    // is filled again by the next selection.
    MarkEntryUnfinished(folder, MapName(fileName));
    File2.SetPattern(setPattern.left(std::max<qsizetype>(0, setPattern.size() - kSetPatternTail)) +
                     QLatin1String(".inf"));
    File2.Refresh();
    if (File2.Count() > 0) folder.Remove(File2.Name(0));

    File2.SetPattern(setPattern);
    File2.Refresh();
    for (const QString& name : QStringList(File2.Names())) folder.Remove(name);
    File2.Refresh();

    pipeline_.LoadMapScreenshots(fileName);

    window_.SetWindowEnabled(true);
    window_.SetPointer(Pointer::Arrow);
}

// The slideshow stops and the preview, the screenshot list and the summary labels are emptied.
void CacheCommands::ClearMapShown() {
    window_.SetSlideshowOn(false);
    window_.EndCrossFade();
    window_.SetPreviewVisible(false);
    window_.ClearPreviewPicture();
    window_.ClearScreenshots();
    window_.SetSummary(QString(), QString(), QString());
}

void CacheCommands::DeleteScreenshot() {
    // The start-up picture, and the last screenshot kept hidden after the map lost it, are no
    // cache file: nothing is asked and nothing deleted.
    if (!window_.PreviewHoldsPicture()) return;
    const QString shown = File2.CurrentName();
    if (shown.isEmpty()) return;

    window_.SetSlideshowOn(false);
    if (window_.Ask(DeleteScreenshotQuestion(shown))) CacheFolder(File2.Folder()).Remove(shown);

    window_.EndCrossFade();
    File2.Refresh();
    File2.SetCurrentIndex(-1);
    window_.ClearTextureOffsets();
    window_.ClearScreenshots();

    pipeline_.LoadMapScreenshots(window_.SelectedPackage());

    window_.SetWindowEnabled(true);
    window_.SetPointer(Pointer::Default);
}

}  // namespace maplens
