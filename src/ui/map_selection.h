// The map selection and the screenshot slideshow: a click on a list row (or a list key) makes
// that row's package the selected one and shows it through the extraction pipeline; the tick of
// the slideshow timer then cross-fades from one screenshot of the map to the next. The window
// is reached through SelectionWindow only.
#pragma once

#include <QImage>
#include <QString>
#include <functional>

namespace maplens {
class CacheList;
class TextureService;
}  // namespace maplens

namespace maplens::ui {

// The window's parts that the selection and the slideshow read and change.
class SelectionWindow {
  public:
    virtual ~SelectionWindow() = default;

    // The map list: the text of row `row` (LabelFile), whether its bar (Image6) is shown, the
    // first shown position and the number of packages (File1), and its list methods.
    virtual QString RowText(int row) const = 0;
    virtual bool RowBarShown(int row) const = 0;
    virtual int FirstShownPosition() const = 0;
    virtual int PackageCount() const = 0;
    // The position of the package `fileName` in the file list (File1); -1 when it has none.
    virtual int PackagePosition(const QString& fileName) const = 0;
    virtual void ZawartoscFile(int odPoz) = 0;
    virtual void UkryjBelki() = 0;
    virtual void PokazBelke(int jaka) = 0;
    virtual void ClickBar(int Index) = 0;

    // The selected package: the text of LabelFileUT2.
    virtual QString SelectedPackage() const = 0;
    virtual void SetSelectedPackage(const QString& fileName) = 0;

    // The folder panel (Frame1) and the Click handling of Image1 that opens and closes it.
    virtual bool FolderPanelOpen() const = 0;
    virtual void Image1Click() = 0;

    // LabelMapName, LabelAutor and LabelGame.
    virtual void SetSummary(const QString& title, const QString& author,
                            const QString& gameType) = 0;

    // The caption LabelPicture, the preview Picture1 and the incoming picture Picture4.
    virtual void ShowPictureCaption() = 0;
    virtual void SetPreviewVisible(bool visible) = 0;
    // Picture1 and Picture4 get an empty picture.
    virtual void ClearPictures() = 0;
    // Picture4 gets the picture at `position` (1-based) of the screenshot list and is refreshed;
    // false, and Picture4 stays as it is, when the list holds no picture there.
    virtual bool LoadIncoming(int position) = 0;
    // One cross-fade step: Picture4 laid over Picture1 with the opacity alpha / 255, refreshed.
    virtual void BlendIncoming(int alpha) = 0;
    // Picture1 gets the picture of Picture4 and is refreshed.
    virtual void TakeIncoming() = 0;

    // LScr, the screenshot counter.
    virtual void SetCounterText(const QString& text) = 0;

    // Timer1, the slideshow switch.
    virtual void SetSlideshowOn(bool on) = 0;

    // The hourglass pointer on the window (the default pointer when off), and the window's
    // enabled state.
    virtual void SetWaitPointer(bool on) = 0;
    virtual void SetWindowEnabled(bool enabled) = 0;

    // List1, the TextureOffsets of the last scan, and the ScreenshotList (ImageList1), whose
    // position n holds the picture of screenshot n - 1 once it was converted.
    virtual void ClearTextureOffsets() = 0;
    virtual void ClearScreenshots() = 0;
    virtual bool HasScreenshot(int position) const = 0;
    virtual void AddScreenshot(int position, const QString& key, const QImage& picture) = 0;

    // The extraction pipeline on the package `fileName` of the current folder.
    virtual void LoadMapScreenshots(const QString& fileName) = 0;

    // Lets the window system deliver pending events.
    virtual void PumpEvents() = 0;
};

// Key codes of the list keys (the window system's virtual-key codes).
inline constexpr int kKeyPageUp = 33;
inline constexpr int kKeyPageDown = 34;
inline constexpr int kKeyEnd = 35;
inline constexpr int kKeyHome = 36;
inline constexpr int kKeyUp = 38;
inline constexpr int kKeyDown = 40;

// The virtual-key code of a Qt key, for the keys that have one here; 0 for the others.
int VirtualKeyCode(int qtKey);

class MapSelection {
  public:
    // `File2` is the window's cache list (its current index is the screenshot shown); the
    // textures convert the screenshots on their first showing.
    MapSelection(SelectionWindow& window, CacheList& File2, TextureService& textures);

    // The click on row `Index` (0 ... 6) of the map list.
    void SelectMapRow(int Index);
    // Selects the package `fileName` of the folder shown, as a click on its row does once the
    // list shows it: the list moves to show a full page with that row in it, or the last page.
    // False, and nothing changes, when the folder has no such package.
    bool SelectPackage(const QString& fileName);
    // The list keys of the window and of the preview; `keyCode` is a virtual-key code.
    void KeyDown(int keyCode);
    // The tick of the slideshow timer: on to the next screenshot, cross-faded.
    void Tick();

    // To be called by whatever changes what the preview shows besides the selection (the folder
    // change, the cache commands, the shut-down): a tick that is fading ends at its next step.
    void SelectionChanged() { ++generation_; }
    // Counts the selections and reloads so far; a tick compares it with the count at its start.
    unsigned Generation() const { return generation_; }
    // True while a tick fades.
    bool Fading() const { return fading_; }

    // Called after each cross-fade step is drawn with the step's alpha, before the pause: a
    // place to look at the preview between the steps.
    void SetBlendObserver(std::function<void(int alpha)> observer) {
        blendObserver_ = std::move(observer);
    }
    // How Wait blocks the thread: the system's sleep unless set. Tests record the pauses here,
    // or leave them out.
    void SetSleep(std::function<void(int milliseconds)> sleep) { sleep_ = std::move(sleep); }

  private:
    // The screenshot the tick moves to: the first one after the one shown, going round, that
    // holds a picture or gets one now. -1 when no other screenshot can be shown. `bitmapName`
    // gets the name of the bitmap of the last conversion that succeeded.
    int NextShowableScreenshot(QString* bitmapName);
    // Converts screenshot `next` of the cache list and adds its picture at position next + 1
    // of the screenshot list. Returns the bitmap's name when the conversion succeeded, else an
    // empty text.
    QString ConvertScreenshot(int next);
    // The checks at the start of each cross-fade step: false when the tick must end.
    bool TickStillShows(unsigned generation, const QString& remembered,
                        const QString& bitmapName) const;
    void Wait(int milliseconds);

    SelectionWindow& window_;
    CacheList& File2;
    TextureService& textures_;
    unsigned generation_ = 0;
    bool fading_ = false;
    std::function<void(int)> sleep_;
    std::function<void(int)> blendObserver_;
};

}  // namespace maplens::ui
