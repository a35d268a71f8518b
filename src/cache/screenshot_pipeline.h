// The screenshot extraction pipeline: what happens to a map between the click on its row and the
// picture on the screen. It looks into the cache, scans the package once when the cache holds
// nothing for the map, fills the map's cache entry and shows the summary and the first
// screenshot. It knows no widget: the window (or a test, or the command-line tool) shows what it
// asks for through MapDisplay.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include "cache/cache_entry.h"
#include "cache/cache_list.h"
#include "package/package_scan.h"

namespace maplens {

class PreviewPicture;
class TextureService;

// The window's parts that the pipeline shows things in. Calls arrive in the order of the
// pipeline's steps; nothing is read back from the display but the package folder and the count
// of the screenshot list.
class MapDisplay {
  public:
    virtual ~MapDisplay() = default;

    // LabelNoPicture, the status label over the preview.
    virtual void SetStatusText(const QString& text) = 0;
    virtual void SetStatusVisible(bool visible) = 0;

    // LabelMapName, LabelAutor and LabelGame: the texts as shown (already decoded and trimmed).
    virtual void SetSummary(const QString& title, const QString& author,
                            const QString& gameType) = 0;
    virtual void SetSummaryVisible(bool visible) = 0;

    // Picture1: the backing image the raw dumps are painted into, its visibility, and showing the
    // picture at `position` (1-based) of the screenshot list in it, refreshed. A position the list
    // does not hold leaves the preview as it is.
    virtual PreviewPicture& Preview() = 0;
    virtual void SetPreviewVisible(bool visible) = 0;
    virtual void ShowScreenshot(int position) = 0;

    // LScr, the screenshot counter.
    virtual void SetCounterText(const QString& text) = 0;

    // Timer1, the slideshow switch.
    virtual void SetSlideshowOn(bool on) = 0;

    // The ScreenshotList (ImageList1): positions are 1-based and filled in order, so `position` is
    // always the count plus one.
    virtual void AddScreenshot(int position, const QString& key, const QImage& picture) = 0;
    virtual int ScreenshotCount() const = 0;

    // The current folder of Dir1, where the package is looked for.
    virtual QString PackageFolder() const = 0;
    // The file a package of the list stands for: by default the file of that name in
    // PackageFolder, found in any letter case; a place whose files go by other names (the
    // game's downloads) answers with its own.
    virtual QString PackageFile(const QString& fileName) const;
    // Scans the package of the map `mapName` at `packagePath` (what PackageFile answered) into
    // `scan`, as ScanPackage does: by default the file itself; a place whose maps are members of
    // a pack reads the map's bytes from the pack.
    virtual bool ScanMapPackage(const QString& packagePath, const QString& mapName,
                                PackageScan& scan);

    // Lets the window system deliver pending events.
    virtual void PumpEvents() = 0;
};

// Status texts of LabelNoPicture.
inline constexpr char kScanningText[] = "Please Wait ...\r\nSearch DDS file...";
inline constexpr char kPaintingText[] = "Please Wait ...\r\nSearch UPT file...";
inline constexpr char kNoPictureText[] = "Sorry...\r\nNo Picture";

// The counter text of LScr: a blank, the current position plus one, " of ", the count; " 1 of 3"
// for the first of three screenshots.
QString CounterText(int currentIndex, int count);

// What filling one map's cache entry from its package did.
struct CacheEntryResult {
    bool read = false;    // the package could be read; false writes nothing
    QString error;        // why not, when it could not be read
    QStringList written;  // names of the entry's files, summary last: staged, then in place
    QStringList failed;   // names of files that could not be written whole: the entry is not
                          // in the cache then, nor anything the fill wrote
};

// How StageCacheEntry turns 4-bytes-per-pixel screenshots into DXT1 files.
enum class RawScreenshots {
    // As the window shows it: each written as a raw dump, painted from it into the display's
    // preview, saved as a bitmap and converted from that; the dump and bitmap deleted again.
    ThroughFiles,
    // Painted into the preview straight from the package's bytes and converted from the
    // picture: the same DXT1 files without the dump's and the bitmap's, for a display nobody
    // sees.
    InMemory,
};

// Phase 2 up to the moves into place, callable without a window: shows the scanning text, scans
// the package at `packagePath` into `scan` and stages the files of `entry`: the screenshots in
// order (raw ones painted into the display's preview on the way, as `raw` says), then the summary
// file. Stops at the first file that cannot be written; the caller then
// discards the entry. A package that cannot be read stages nothing; one cut shorter while it was
// read is reported as unreadable, and the caller discards what was staged. The package's bytes are
// let go at the end; the rest of `scan` stays. What the folder held of the entry before is the
// caller's to remove (CacheEntryWriter::RemoveEarlierFill).
CacheEntryResult StageCacheEntry(const QString& packagePath, CacheEntryWriter& entry,
                                 PackageScan& scan, TextureService& textures, MapDisplay& display,
                                 RawScreenshots raw = RawScreenshots::ThroughFiles);

class ScreenshotPipeline {
  public:
    // `File2` is the window's cache list; its folder is the cache folder.
    ScreenshotPipeline(TextureService& textures, CacheList& File2, MapDisplay& display);

    // Looks up, fills when needed and shows the cache entry of the package `fileName` (no folder,
    // ending in ".ut2") of the display's package folder. Afterwards File2 lists the map's
    // screenshot set, at position 0 when a screenshot was shown. A package that cannot be read
    // leaves no cache file and shows the no-picture state; the next call tries again. An entry
    // whose lock is refused (EntryFillLock) is not filled: what is in place is shown. A name
    // shorter than four characters names no map: nothing happens.
    void LoadMapScreenshots(const QString& fileName);

    // Phase 2 alone: removes what the cache holds of the entry of `mapName` (an earlier fill cut
    // short, or nothing), scans the package at `packagePath` and writes the entry whole or not at
    // all: screenshots and summary file staged, each flushed, then moved into place, the summary
    // file last (raw screenshots are painted into the display's preview on the way). Then
    // refreshes File2 with the map's screenshot set. When a file cannot be written whole, it is
    // named in `failed` and nothing of the fill stays in the cache, so the next call tries again.
    CacheEntryResult FillCacheEntry(const QString& packagePath, const QString& mapName);

    // TextureOffsets and TextureFormat of the last scan (the hidden List1 of the window).
    const PackageScan& LastScan() const { return scan_; }
    void ClearTextureOffsets() { scan_.offsets.clear(); }

  private:
    // Phase 3: the summary, then the first screenshot of File2 or the no-picture state.
    void ShowCacheEntry(const QString& mapName);
    void ShowNoPicture();

    TextureService& textures_;
    CacheList& File2;
    MapDisplay& display_;
    PackageScan scan_;
};

}  // namespace maplens
