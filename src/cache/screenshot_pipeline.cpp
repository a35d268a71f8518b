#include "cache/screenshot_pipeline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <string>
#include <string_view>

#include "cache/cache_names.h"
#include "cache/cache_writers.h"
#include "cache/preview_picture.h"
#include "cache/texture_service.h"
#include "package/text_encoding.h"
#include "platform/files.h"

namespace maplens {
namespace {

constexpr int kSummaryLines = 3;
// A summary line holds at most the package's 1024-byte text window; a file larger than this is
// not one the pipeline wrote, and only its start is read.
constexpr qint64 kMaxSummaryBytes = 64 * 1024;
const char kLineEnd[] = "\r\n";

// The package path: the folder, a separator unless the folder ends in one, the file name. The
// row's name ends in ".ut2" while the list shows packages of any case: the file is found as on
// the case-blind systems the names come from, DM-Upper.UT2 for DM-Upper.ut2.
QString PackagePath(const QString& folder, const QString& fileName) {
    const QString found = platform::FindFileIgnoringCase(folder, fileName);
    if (!found.isEmpty()) return found;
    const bool endsInSeparator = folder.endsWith(u'/') || folder.endsWith(QDir::separator());
    return endsInSeparator ? folder + fileName : folder + u'/' + fileName;
}

// The three texts of the summary file: each ended by CR LF, each character one byte.
QByteArray SummaryFileBytes(const MapSummary& summary) {
    QByteArray bytes;
    for (const std::string* text : {&summary.title, &summary.author, &summary.gameType}) {
        bytes.append(text->data(), static_cast<qsizetype>(text->size()));
        bytes.append(kLineEnd);
    }
    return bytes;
}

// Up to three lines of the summary file at `path`. The file is written with CR LF, but one
// edited by hand may end its lines with CR or LF alone: each ends a line. A missing file or
// missing lines leave texts empty.
std::array<QByteArray, kSummaryLines> ReadSummaryLines(const QString& path) {
    std::array<QByteArray, kSummaryLines> lines;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return lines;
    const QByteArray bytes = file.read(kMaxSummaryBytes);
    file.close();
    qsizetype start = 0;
    for (QByteArray& line : lines) {
        if (start >= bytes.size()) break;
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        line = bytes.mid(start, end - start);
        start = end + 1;
        if (end < bytes.size() && bytes[end] == '\r' && start < bytes.size() &&
            bytes[start] == '\n')
            ++start;
    }
    return lines;
}

// A summary text as shown: decoded from Windows-1250, blanks trimmed from both ends.
QString LabelText(const QByteArray& bytes) {
    qsizetype first = 0, last = bytes.size();
    while (first < last && bytes[first] == ' ') ++first;
    while (last > first && bytes[last - 1] == ' ') --last;
    return QString::fromStdString(
        Windows1250ToUtf8(std::string_view(bytes.constData() + first, last - first)));
}

// Phase 2 for 4-bytes-per-pixel screenshots: dump, paint, re-encode, one after the other (or
// paint and encode, in memory). The DXT1 file is named like the bitmap with "DDS". False at the
// first file that cannot be written, named in `failed` (the dump and the bitmap are the
// screenshot's own).
bool StageRawScreenshots(const PackageScan& scan, CacheEntryWriter& entry, TextureService& textures,
                         MapDisplay& display, RawScreenshots raw, CacheEntryResult& result) {
    const CacheFolder& folder = textures.Folder();
    PreviewPicture& picture = display.Preview();
    display.SetStatusText(QString::fromLatin1(kPaintingText));
    display.PumpEvents();
    // Paints one screenshot into the preview, where it stays while it is converted.
    const auto paint = [&](const auto& paintPixels) {
        picture.SetPersistentDrawing(true);
        display.PumpEvents();
        paintPixels();
        picture.Refresh();
        display.PumpEvents();
    };
    bool whole = true;
    for (std::size_t n = 0; whole && n < scan.offsets.size(); ++n) {
        const int number = static_cast<int>(n);
        const QString dumpName = RawDumpFileName(entry.MapName(), number);
        const QString bitmapName = PaintedBitmapFileName(entry.MapName(), number);
        std::vector<std::uint8_t> dxt1;
        if (raw == RawScreenshots::InMemory) {
            paint(
                [&] { textures.PaintRgbaPixels(RawTextureBytes(scan, scan.offsets[n]), picture); });
            whole = textures.EncodePictureAsDxt1Dds(picture.BackingImage(), dxt1);
        } else if ((whole = WriteRawTexture(scan, dumpName, scan.offsets[n], textures))) {
            paint([&] {
                textures.PaintRgbaTexture(dumpName, bitmapName, picture);
                platform::RemoveFile(folder.CachePath(dumpName));
            });
            // No bitmap means it could not be written: the disk is full.
            const QString bitmap = folder.FindExisting(bitmapName);
            whole = !bitmap.isEmpty() &&
                    textures.ConvertTextureToBytes(bitmap, 0, 0, 0, kPixelFormatDxt1, dxt1);
            if (!bitmap.isEmpty()) platform::RemoveFile(bitmap);
        }
        const QString name = bitmapName.left(bitmapName.size() - 3) + QLatin1String("DDS");
        whole = whole && entry.Stage(name, dxt1);
        if (!whole) result.failed.append(ScreenshotFileName(entry.MapName(), number));
    }
    picture.SetPersistentDrawing(false);
    return whole;
}

}  // namespace

QString MapDisplay::PackageFile(const QString& fileName) const {
    return PackagePath(PackageFolder(), fileName);
}

bool MapDisplay::ScanMapPackage(const QString& packagePath, const QString&, PackageScan& scan) {
    return ScanPackage(platform::ToFileSystemPath(packagePath), scan);
}

ScreenshotPipeline::ScreenshotPipeline(TextureService& textures, CacheList& File2,
                                       MapDisplay& display)
    : textures_(textures), File2(File2), display_(display) {}

void ScreenshotPipeline::LoadMapScreenshots(const QString& fileName) {
    // Not a package name, or the extension alone: there is no map name to look up.
    if (MapName(fileName).isEmpty()) return;

    // Phase 1, cache look-up.
    display_.SetStatusText(QString());
    display_.SetStatusVisible(true);
    display_.SetSummaryVisible(false);
    display_.PumpEvents();
    const QString map = MapName(fileName);
    // Showing an entry already in the cache lists the cache folder once: a collection of
    // hundreds of maps makes each listing cost more than the rest of the click.
    SharedFolderListing listing(textures_.Folder().path());
    // The summary file exists when a file of its name (in any case) is there: what listing the
    // folder by the summary's pattern tells, without listing it when the name is spelled as
    // written.
    const QString summary = textures_.Folder().FindExisting(SummaryFileName(map));
    const bool summaryExists = !summary.isEmpty();
    File2.SetPattern(ScreenshotSetPattern(map));
    File2.Refresh();
    scan_.format = TextureFormat::None;
    display_.Preview().SetPersistentDrawing(false);

    // A map with a summary file or at least one screenshot file is never scanned again, unless
    // its files are what a cut-short fill left, or the package changed after its summary file was
    // written (a download completed, a newer version under the same name).
    const QString packagePath = display_.PackageFile(fileName);
    if ((File2.Count() == 0 && !summaryExists) || EntryUnfinished(textures_.Folder(), map) ||
        (summaryExists && EntryOlderThanPackage(summary, packagePath))) {
        // Phase 2, filling the cache entry. Another process may be filling it too (the
        // command-line tool preparing the same cache): its fill ends first, and an entry it
        // placed meanwhile is taken as it is. A lock refused (held beyond the wait, or not the
        // user's own file) leaves the entry's files alone: what is in place is shown.
        listing.Forget();
        const EntryFillLock lock(textures_.Folder(), map);
        if (lock.Refused() || EntryInPlace(textures_.Folder(), map, packagePath)) {
            File2.Refresh();
        } else {
            FillCacheEntry(packagePath, map);
        }
    }

    ShowCacheEntry(map);
}

CacheEntryResult ScreenshotPipeline::FillCacheEntry(const QString& packagePath,
                                                    const QString& mapName) {
    // Each file is flushed as it is staged: a selection writes one entry.
    CacheEntryWriter entry(textures_.Folder(), mapName, Durability::Flushed);
    entry.RemoveEarlierFill();
    CacheEntryResult result = StageCacheEntry(packagePath, entry, scan_, textures_, display_);
    if (!result.read || !result.failed.isEmpty()) {
        // A package that could not be read leaves no cache file behind: an empty summary file
        // would hide the map's screenshots for good. Nor does a fill that ran out of disk: the
        // next selection tries again.
        entry.Discard();
        result.written.clear();
    } else if (!entry.Commit(&result.failed)) {
        result.written.clear();
    }
    File2.SetPattern(ScreenshotSetPattern(mapName));
    File2.Refresh();
    return result;
}

CacheEntryResult StageCacheEntry(const QString& packagePath, CacheEntryWriter& entry,
                                 PackageScan& scan, TextureService& textures, MapDisplay& display,
                                 RawScreenshots raw) {
    CacheEntryResult result;
    display.SetStatusText(QString::fromLatin1(kScanningText));
    display.SetStatusVisible(true);
    display.PumpEvents();

    const bool found = display.ScanMapPackage(packagePath, entry.MapName(), scan);
    if (!scan.error.empty()) {
        result.error = QString::fromStdString(scan.error);
        return result;
    }
    result.read = true;

    const QString& map = entry.MapName();
    bool whole = true;
    if (found && (scan.format == TextureFormat::Dxt1 || scan.format == TextureFormat::Blocks16)) {
        for (std::size_t n = 0; whole && n < scan.offsets.size(); ++n) {
            const QString name = ScreenshotFileName(map, static_cast<int>(n));
            whole = WriteScreenshotDds(scan, name, scan.offsets[n], textures, entry);
            if (!whole) result.failed.append(name);
        }
    } else if (found && scan.format == TextureFormat::Rgba32) {
        whole = StageRawScreenshots(scan, entry, textures, display, raw, result);
    }

    if (whole) {
        const QString summaryName = SummaryFileName(map);
        const QByteArray summary = SummaryFileBytes(scan.summary);
        if (!entry.Stage(summaryName, {reinterpret_cast<const std::uint8_t*>(summary.constData()),
                                       static_cast<std::size_t>(summary.size())})) {
            result.failed.append(summaryName);
        }
    }
    if (!scan.data.Intact()) {
        // Zeros stood in for the bytes of a package cut shorter while they were copied.
        result.read = false;
        result.error = QString::fromLatin1(kPackageCutShort);
    } else if (result.failed.isEmpty()) {
        result.written = entry.StagedNames();
    }
    // A large package stays mapped until let go; the system would not let it be deleted.
    scan.data.Clear();
    return result;
}

void ScreenshotPipeline::ShowCacheEntry(const QString& mapName) {
    const CacheFolder& folder = textures_.Folder();

    // Phase 3, showing the entry: a step that fails is skipped.
    const auto lines = ReadSummaryLines(folder.FindExisting(SummaryFileName(mapName)));
    display_.SetSummary(LabelText(lines[0]), LabelText(lines[1]), LabelText(lines[2]));
    display_.SetSummaryVisible(true);
    display_.PumpEvents();

    if (File2.Count() == 0) {
        ShowNoPicture();
        return;
    }
    const QString first = File2.Name(0);
    const QString stem = first.left(first.size() - 3);  // F: the name less "dds"
    QString name = stem + QLatin1String("dds");
    if (!textures_.DdsToBmp(name)) {
        ShowNoPicture();
        return;
    }
    display_.SetStatusVisible(false);
    display_.SetPreviewVisible(true);

    const QString bitmapPath = folder.FindExisting(stem + QLatin1String("bmp"));
    if (!bitmapPath.isEmpty()) {
        QImage picture;
        if (picture.load(bitmapPath, "BMP")) {
            display_.AddScreenshot(1, QStringLiteral("P0"), picture);
        }
        QFile::remove(bitmapPath);
    }

    File2.SetCurrentIndex(0);
    display_.ShowScreenshot(1);
    display_.SetCounterText(CounterText(File2.CurrentIndex(), File2.Count()));
    display_.SetSlideshowOn(File2.Count() != 1);
    display_.PumpEvents();
}

void ScreenshotPipeline::ShowNoPicture() {
    display_.SetStatusText(QString::fromLatin1(kNoPictureText));
    display_.SetStatusVisible(true);
    display_.SetPreviewVisible(false);
    display_.SetCounterText(QString());
}

QString CounterText(int currentIndex, int count) {
    return QLatin1Char(' ') + QString::number(currentIndex + 1) + QLatin1String(" of ") +
           QString::number(count);
}

}  // namespace maplens
