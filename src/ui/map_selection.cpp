#include "ui/map_selection.h"

#include <algorithm>

#include "cache/cache_list.h"
#include "cache/screenshot_pipeline.h"
#include "cache/texture_service.h"
#include "platform/events.h"

namespace maplens::ui {
namespace {

constexpr int kLastRow = 6;
constexpr int kRowCount = 7;
constexpr int kPageStep = 6;  // the page keys move by six positions, one row less than a page

// The cross-fade: 13 steps of alpha 0, 20, ..., 240, each followed by a pause.
constexpr int kAlphaEnd = 255;  // a loop from 0 to 255: the last step is 240
constexpr int kAlphaStep = 20;
constexpr int kFadePause = 30;  // ms

const QString kPackageExtension = QStringLiteral(".ut2");

// `text` less its last `count` characters; empty when it is not longer.
QString Chopped(const QString& text, qsizetype count) {
    return text.left(std::max<qsizetype>(0, text.size() - count));
}

}  // namespace

int VirtualKeyCode(int qtKey) {
    switch (qtKey) {
        case Qt::Key_PageUp:
            return kKeyPageUp;
        case Qt::Key_PageDown:
            return kKeyPageDown;
        case Qt::Key_End:
            return kKeyEnd;
        case Qt::Key_Home:
            return kKeyHome;
        case Qt::Key_Up:
            return kKeyUp;
        case Qt::Key_Down:
            return kKeyDown;
        default:
            return 0;
    }
}

MapSelection::MapSelection(SelectionWindow& window, CacheList& File2, TextureService& textures)
    : window_(window), File2(File2), textures_(textures), sleep_(platform::Sleep) {}

// ---------------------------------------------------------------------------------------------
// Selection

// Makes the package of row `Index` the selected one and shows it. The pumping before the window
// is disabled may move the list (a scroll, a drag of the thumb): the row's text is read again
// once nothing can move it, so that the row lit and the package selected are the same. A row
// that the list left empty selects nothing.
void MapSelection::SelectMapRow(int Index) {
    if (window_.RowText(Index).isEmpty()) return;
    SelectionChanged();

    window_.ShowPictureCaption();
    window_.SetPreviewVisible(false);
    window_.PumpEvents();
    window_.ClearPictures();

    if (window_.FolderPanelOpen()) window_.Image1Click();

    window_.SetSlideshowOn(false);

    window_.SetWaitPointer(true);
    window_.PumpEvents();
    window_.SetWindowEnabled(false);

    const QString row = window_.RowText(Index);
    if (row.isEmpty()) {
        window_.UkryjBelki();
    } else {
        window_.PokazBelke(Index);
    }
    window_.SetSummary(QString(), QString(), QString());
    const QString fileName = row.isEmpty() ? QString() : row + kPackageExtension;
    window_.SetSelectedPackage(fileName);
    window_.PumpEvents();

    File2.SetCurrentIndex(-1);
    window_.ClearTextureOffsets();
    window_.ClearScreenshots();

    if (!fileName.isEmpty()) window_.LoadMapScreenshots(fileName);

    window_.SetWindowEnabled(true);
    window_.SetWaitPointer(false);
}

bool MapSelection::SelectPackage(const QString& fileName) {
    const int position = window_.PackagePosition(fileName);
    if (position < 0) return false;
    const int first = std::min(position, std::max(0, window_.PackageCount() - kRowCount));
    window_.ZawartoscFile(first);
    SelectMapRow(position - first);
    return true;
}

// The list keys. The arrows go from the highest lit row; the page keys, Home and End fill the
// rows first and select row 0 or 6, which does nothing when that row is empty.
void MapSelection::KeyDown(int keyCode) {
    switch (keyCode) {
        case kKeyDown:
        case kKeyUp: {
            int lit = -1;
            for (int row = 0; row < kRowCount && lit < 0; ++row)
                if (window_.RowBarShown(row)) lit = row;
            if (lit < 0) return;
            if (keyCode == kKeyDown) {
                if (lit < kLastRow) {
                    SelectMapRow(lit + 1);
                } else {
                    // One step down; when that leaves the last row empty, back again.
                    window_.ClickBar(0);
                    if (window_.RowText(kLastRow).isEmpty()) window_.ClickBar(1);
                    SelectMapRow(kLastRow);
                }
            } else {
                if (lit > 0) {
                    SelectMapRow(lit - 1);
                } else {
                    window_.ClickBar(1);
                    SelectMapRow(0);
                }
            }
            return;
        }
        case kKeyPageUp:
            window_.ZawartoscFile(std::max(window_.FirstShownPosition() - kPageStep, 0));
            SelectMapRow(0);
            return;
        case kKeyPageDown:
            window_.ZawartoscFile(window_.FirstShownPosition() + kPageStep);
            SelectMapRow(0);
            return;
        case kKeyEnd:
            window_.ZawartoscFile(window_.PackageCount() - kRowCount);
            SelectMapRow(kLastRow);
            return;
        case kKeyHome:
            window_.ZawartoscFile(0);
            SelectMapRow(0);
            return;
        default:
            return;
    }
}

// ---------------------------------------------------------------------------------------------
// Slideshow

// One tick: the next screenshot that can be shown (converted on its first showing) is
// cross-faded in over the shown one, and the counter follows. File2's current position moves
// only to a screenshot that is shown, so that Del DDS takes the one on screen. The tick ends
// early, with the preview partly blended and the counter unchanged, once the selection changed
// while it pumped. When no other screenshot can be shown, the shown one and the counter stay.
void MapSelection::Tick() {
    if (fading_) return;  // the pumping of a fade lets the next timer event through
    fading_ = true;
    struct EndOfFade {
        bool& fading;
        ~EndOfFade() { fading = false; }
    } endOfFade{fading_};

    const unsigned generation = generation_;
    const QString remembered = window_.SelectedPackage();
    QString bitmapName;
    const int current = NextShowableScreenshot(&bitmapName);
    if (current < 0) return;
    File2.SetCurrentIndex(current);
    if (!window_.LoadIncoming(current + 1)) return;

    for (int alpha = 0; alpha <= kAlphaEnd; alpha += kAlphaStep) {
        if (!TickStillShows(generation, remembered, bitmapName)) return;
        window_.BlendIncoming(alpha);
        if (blendObserver_) blendObserver_(alpha);
        Wait(kFadePause);
        window_.PumpEvents();
    }
    // The last step's pumping may have brought a new selection too.
    if (!TickStillShows(generation, remembered, bitmapName)) return;

    window_.TakeIncoming();
    window_.SetCounterText(CounterText(current, File2.Count()));
}

// A screenshot that cannot be converted is stepped over, so that the ones after it are shown,
// and tried again each time the slideshow comes round to it. A tick may try several that fail;
// it converts at most one.
int MapSelection::NextShowableScreenshot(QString* bitmapName) {
    const int count = File2.Count();
    const int shown = File2.CurrentIndex();
    for (int step = 1; step <= count; ++step) {
        const int next = (shown + step) % count;
        if (next == shown) return -1;  // round to the one shown
        if (!window_.HasScreenshot(next + 1)) {
            const QString converted = ConvertScreenshot(next);
            if (!converted.isEmpty()) *bitmapName = converted;
        }
        if (window_.HasScreenshot(next + 1)) return next;
    }
    return -1;
}

// The screenshot at index `next` of the cache list is converted while the screenshot list has
// no picture for it.
QString MapSelection::ConvertScreenshot(int next) {
    if (next < 0 || next >= File2.Count() || window_.HasScreenshot(next + 1)) return QString();
    const QString entry = File2.Name(next);
    QString source = entry;
    if (!textures_.DdsToBmp(source)) return QString();

    // The bitmap beside the screenshot; found, like every cache file, in any letter case.
    const QString bitmapName = Chopped(entry, 3) + QStringLiteral("bmp");
    const CacheFolder& folder = textures_.Folder();
    QImage picture;
    if (picture.load(folder.CachePath(bitmapName), "BMP"))
        window_.AddScreenshot(next + 1, QStringLiteral("P%1").arg(next + 1), picture);
    folder.Remove(bitmapName);
    return bitmapName;
}

// The two checks of each cross-fade step: a bitmap converted by this tick must still belong to
// the selected package (the map name before "_N.bmp", compared without regard to case like
// every cache name), and the selected package must be the one of the tick's start. Any
// selection or reload since the start ends the tick as well, also one of the same package.
bool MapSelection::TickStillShows(unsigned generation, const QString& remembered,
                                  const QString& bitmapName) const {
    if (generation != generation_) return false;
    const QString selected = window_.SelectedPackage();
    if (!bitmapName.isEmpty()) {
        if (selected.isEmpty()) return false;
        if (Chopped(bitmapName, 6).compare(Chopped(selected, 4), Qt::CaseInsensitive) != 0)
            return false;
    }
    return selected == remembered;
}

// Blocks the thread without delivering events: input that arrives meanwhile waits for the pump
// after the pause.
void MapSelection::Wait(int milliseconds) {
    sleep_(milliseconds);
}

}  // namespace maplens::ui
