#include "ui/map_list.h"

#include <algorithm>
#include <cmath>

#include "cache/cache_list.h"
#include "platform/events.h"
#include "ui/layout.h"

namespace maplens::ui {
namespace {

constexpr int kRows = 7;
constexpr int kThumbTop = 960;        // twips: the thumb's highest place, the track's top edge
constexpr int kThumbTravel = 960;     // twips: the thumb's lowest place is 1920
constexpr int kRepeatPause = 150;     // ms between two steps of a held arrow
constexpr int kPackageExtension = 4;  // ".ut2", which a row does not show

}  // namespace

MapList::MapList(MapListWindow& window, CacheList& File2)
    : window_(window), File2(File2), sleep_(platform::Sleep) {}

void MapList::ZawartoscFile(int odPoz) {
    const int count = window_.PackageCount();
    if (count == 0) {
        window_.SetFirstShownPosition(-1);
        window_.SetCountText(QString());
    } else {
        if (odPoz >= 0 && odPoz <= count - 1) {
            for (int k = 0; k < kRows; ++k) {
                const int position = odPoz + k;
                window_.SetRowText(k, position <= count - 1
                                          ? window_.PackageName(position).chopped(kPackageExtension)
                                          : QString());
            }
            window_.SetFirstShownPosition(odPoz);
        }
        window_.SetCountText(QString::number(count));
    }

    // The rows of other packages keep their light: callers that move the list put it out first.
    const QString selected = window_.SelectedPackage();
    if (selected.isEmpty()) return;
    const QString selectedRow =
        selected.size() >= kPackageExtension ? selected.chopped(kPackageExtension) : QString();
    for (int k = 0; k < kRows; ++k) {
        if (window_.RowText(k) == selectedRow) window_.SetRowLit(k, true);
    }
}

void MapList::UkryjBelki() {
    for (int k = 0; k < kRows; ++k) window_.SetRowLit(k, false);
}

void MapList::PokazBelke(int jaka) {
    UkryjBelki();
    if (jaka >= 0 && jaka < kRows) window_.SetRowLit(jaka, true);
}

double MapList::ThumbStep() const {
    return static_cast<double>(kThumbTravel) / (window_.PackageCount() + 1);
}

// The thumb moves by one step in every cycle, also where the list cannot move. Called from the
// list keys, where the arrow shows its rest face, it makes one cycle.
void MapList::ClickBar(int Index) {
    if (Index != 0 && Index != 1) return;
    for (;;) {
        UkryjBelki();
        const double step = ThumbStep();
        double a;
        if (Index == 0) {
            ZawartoscFile(window_.FirstShownPosition() + 1);
            a = window_.ThumbTop() + step;
        } else {
            ZawartoscFile(window_.FirstShownPosition() - 1);
            a = window_.ThumbTop() - step;
        }
        a = std::nearbyint(a);  // to the nearest, halves to the even one
        a = std::clamp(a, static_cast<double>(kThumbTop),
                       static_cast<double>(kThumbTop + kThumbTravel));
        window_.SetThumbTop(static_cast<int>(a));

        if (!window_.ArrowShowsPressedFace(Index)) return;
        window_.PumpEvents();
        sleep_(kRepeatPause);
        window_.PumpEvents();
        if (window_.ArrowShowsRestFace(Index) || ended_) return;
    }
}

void MapList::Dir1Change(const QString& folder) {
    window_.SetSlideshowOn(false);
    window_.EndCrossFade();
    window_.ClearTextureOffsets();
    window_.ClearScreenshots();
    window_.SetFolderText(folder);
    window_.SetSummary(QString(), QString(), QString());
    window_.SetStatusVisible(false);
    window_.SetSelectedPackage(QString());
    window_.SetPreviewVisible(false);
    window_.ClearPreviewPicture();
    for (int k = 0; k < kRows; ++k) window_.SetRowText(k, QString());
    window_.ListPackages(folder);
    File2.SetPattern(QStringLiteral("*.dds"));
    File2.Refresh();
    window_.SetFirstShownPosition(-1);
    File2.SetCurrentIndex(-1);
    UkryjBelki();
    ZawartoscFile(0);
}

// A press acts for the left button only; a move only while the left button alone is held.
void MapList::Image14MouseDown(Qt::MouseButton button, int y) {
    if (button == Qt::LeftButton) Image14Track(y, true);
}

void MapList::Image14MouseMove(Qt::MouseButtons buttons, int y) {
    if (buttons == Qt::LeftButton) Image14Track(y, false);
}

// So, in a folder of 7 or more packages, a press never starts the rows later than a full last
// page, while a drag goes on down to the last package alone in row 0.
void MapList::Image14Track(int yPixels, bool limitToLastPage) {
    const int y = std::clamp(yPixels * kTwipsPerPixel, 0, kThumbTravel);
    const int thumbTop = y + kThumbTop;
    window_.SetThumbTop(thumbTop);
    const int count = window_.PackageCount();
    int position = static_cast<int>(std::floor((thumbTop - kThumbTop) / ThumbStep()));
    if (limitToLastPage && position > count - kRows) position = count - kRows;
    UkryjBelki();
    ZawartoscFile(position);
}

// A release that arrives while the press pumps (a quick tap) leaves the arrow at rest, so that
// the tap makes one step; showing the pressed face after it would repeat until the next click.
void MapList::Image2MouseDown(int Index) {
    if (Index != 0 && Index != 1) return;
    arrowHeld_[Index] = true;
    window_.PumpEvents();
    if (arrowHeld_[Index]) window_.ShowArrowFace(Index, true);
    ClickBar(Index);
}

void MapList::Image2MouseUp(int Index) {
    if (Index != 0 && Index != 1) return;
    arrowHeld_[Index] = false;
    window_.ShowArrowFace(Index, false);
}

}  // namespace maplens::ui
