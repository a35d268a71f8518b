// The seven-row map list: the rows with their highlight and the count text, the scroll track
// with its thumb, the two arrows with their auto-repeat, and the folder change that fills the
// list anew. The window is reached through MapListWindow only, so that the list runs and is
// tested without widgets.
#pragma once

#include <QString>
#include <Qt>
#include <array>
#include <functional>

namespace maplens {
class CacheList;
}  // namespace maplens

namespace maplens::ui {

// The window's parts that the map list reads and changes. The methods that share a name and
// signature with SelectionWindow or CommandWindow mean the same control.
class MapListWindow {
  public:
    virtual ~MapListWindow() = default;

    // Row `row` (0 ... 6): the text of LabelFile(row), and whether it is lit: its bar Image6(row)
    // shown and its text yellow, or the bar hidden and the text white.
    virtual QString RowText(int row) const = 0;
    virtual void SetRowText(int row, const QString& text) = 0;
    virtual void SetRowLit(int row, bool lit) = 0;

    // The hidden file list File1: the number of packages of the current folder, the file name
    // at `position` (0-based), the first shown position (its current index; -1 for none), and
    // reading the packages of `folder` into it.
    virtual int PackageCount() const = 0;
    virtual QString PackageName(int position) const = 0;
    virtual int FirstShownPosition() const = 0;
    virtual void SetFirstShownPosition(int position) = 0;
    virtual void ListPackages(const QString& folder) = 0;

    // LabelIleMap, the count text, and LabelDir, the folder text.
    virtual void SetCountText(const QString& text) = 0;
    virtual void SetFolderText(const QString& text) = 0;

    // LabelFileUT2, the selected package's file name; empty when none.
    virtual QString SelectedPackage() const = 0;
    virtual void SetSelectedPackage(const QString& fileName) = 0;

    // The top edge of the thumb Image15, in twips.
    virtual int ThumbTop() const = 0;
    virtual void SetThumbTop(int twips) = 0;

    // The arrow Image2(Index): whether it shows its pressed face (the picture of Image4(Index))
    // or its rest face (the picture of Image3(Index)), and giving it one of them.
    virtual bool ArrowShowsPressedFace(int Index) const = 0;
    virtual bool ArrowShowsRestFace(int Index) const = 0;
    virtual void ShowArrowFace(int Index, bool pressed) = 0;

    // What the folder change clears besides the list: the slideshow Timer1 (and a cross-fade
    // that runs further down the stack), List1 and the ScreenshotList, the summary labels, the
    // status label LabelNoPicture and the preview Picture1 with its picture.
    virtual void SetSlideshowOn(bool on) = 0;
    virtual void EndCrossFade() = 0;
    virtual void ClearTextureOffsets() = 0;
    virtual void ClearScreenshots() = 0;
    virtual void SetSummary(const QString& title, const QString& author,
                            const QString& gameType) = 0;
    virtual void SetStatusVisible(bool visible) = 0;
    virtual void SetPreviewVisible(bool visible) = 0;
    virtual void ClearPreviewPicture() = 0;

    // Lets the window system deliver pending events.
    virtual void PumpEvents() = 0;
};

class MapList {
  public:
    // `File2` is the window's cache list, which the folder change points at every screenshot.
    MapList(MapListWindow& window, CacheList& File2);

    // Fills the rows from position `odPoz` (a position outside the list leaves them), writes the
    // count text and lights the selected package's row when it is shown.
    void ZawartoscFile(int odPoz);
    // No row is lit.
    void UkryjBelki();
    // Row `jaka` alone is lit; any value outside 0 ... 6 leaves every row plain.
    void PokazBelke(int jaka);
    // One scroll step down (0) or up (1), repeated while the arrow Image2(Index) shows its
    // pressed face; the arrow's release is handled while the step pumps events.
    void ClickBar(int Index);

    // The Change of Dir1: whatever showed the old folder's map goes, and the list shows the
    // packages of `folder` from the first. The thumb stays where it is.
    void Dir1Change(const QString& folder);

    // The scroll track Image14: a press of `button`, or a move with `buttons` held, at `y`
    // pixels below the track's top edge.
    void Image14MouseDown(Qt::MouseButton button, int y);
    void Image14MouseMove(Qt::MouseButtons buttons, int y);

    // The arrows Image2(Index), any mouse button.
    void Image2MouseDown(int Index);
    void Image2MouseUp(int Index);

    // The window is closing: a held arrow repeats no more.
    void EndRepeats() { ended_ = true; }

    // How the pause between two steps of a held arrow blocks the thread: the system's sleep
    // unless set. Tests record the pauses here, or leave them out.
    void SetSleep(std::function<void(int milliseconds)> sleep) { sleep_ = std::move(sleep); }

  private:
    // The thumb goes to the pointer and the list to the matching position; a press shows at
    // most a full last page.
    void Image14Track(int yPixels, bool limitToLastPage);
    // The step of the thumb for one list position, in twips.
    double ThumbStep() const;

    MapListWindow& window_;
    CacheList& File2;
    std::array<bool, 2> arrowHeld_{};  // between an arrow's press and its release
    bool ended_ = false;
    std::function<void(int)> sleep_;
};

}  // namespace maplens::ui
