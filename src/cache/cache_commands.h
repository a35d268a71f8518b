// The three cache commands of the bottom row: Del all DDS (EmptyCache), Refresh
// (RebuildMapEntry) and Del DDS (DeleteScreenshot). They work on the cache list File2, the
// extraction pipeline and the window's controls, which they reach through CommandWindow, so
// that they run and are tested without widgets.
#pragma once

#include <QString>
#include <cstdint>

#include "cache/cache_list.h"

namespace maplens {

class ScreenshotPipeline;

// A question with Yes and No buttons and the question icon.
struct Question {
    QString title;
    QString text;
    bool yesIsDefault = false;  // the button preselected: Yes, else No
};

// The pointer shown over the window.
enum class Pointer { Default, Arrow, Hourglass };

// The window's controls as the commands use them. The methods that share a name and signature
// with MapDisplay mean the same control.
class CommandWindow {
  public:
    virtual ~CommandWindow() = default;

    // Timer1, the slideshow switch.
    virtual bool SlideshowOn() const = 0;
    virtual void SetSlideshowOn(bool on) = 0;
    // Ends a cross-fade that is running further down the stack (its tick pumped events and a
    // command runs inside it): the map it fades is being cleared or loaded again.
    virtual void EndCrossFade() = 0;

    // LabelFileUT2, the selected package's file name; empty when no map is selected.
    virtual QString SelectedPackage() const = 0;
    virtual void SetSelectedPackage(const QString& fileName) = 0;

    // LabelMapName, LabelAutor and LabelGame.
    virtual void SetSummary(const QString& title, const QString& author,
                            const QString& gameType) = 0;
    // LabelNoPicture.
    virtual void SetStatusVisible(bool visible) = 0;

    // Picture1: whether a picture is set in it (visible or not), its visibility, and removing
    // its picture.
    virtual bool PreviewHoldsPicture() const = 0;
    virtual void SetPreviewVisible(bool visible) = 0;
    virtual void ClearPreviewPicture() = 0;

    // List1 (the TextureOffsets of the last scan) and ImageList1 (the ScreenshotList).
    virtual void ClearTextureOffsets() = 0;
    virtual void ClearScreenshots() = 0;

    // Hides the row highlight bars of the map list.
    virtual void UkryjBelki() = 0;

    virtual void SetPointer(Pointer pointer) = 0;
    virtual void SetWindowEnabled(bool enabled) = 0;
    // Lets the window system deliver pending events.
    virtual void PumpEvents() = 0;

    // Asks `question` in a modal box; true for Yes.
    virtual bool Ask(const Question& question) = 0;
};

// The size text of the cache question: `bytes` / 1000 as the nearest whole number, its digits
// grouped by three from the right with one blank between groups; empty when that number is 0.
QString CacheSizeText(std::uint64_t bytes);

// The questions, texts as shown.
Question EmptyCacheQuestion(const QString& sizeText, int ddsFiles, int infFiles);
Question DeleteScreenshotQuestion(const QString& fileName);

class CacheCommands {
  public:
    // `File2` is the window's cache list, whose folder is the cache folder; `pipeline` works on
    // the same list.
    CacheCommands(CacheList& File2, ScreenshotPipeline& pipeline, CommandWindow& window);

    // Del all DDS: asks with the cache's size and file counts; Yes deletes every file of the
    // cache folder and clears the map shown, No leaves everything as it was.
    void EmptyCache();
    // Refresh: deletes the selected map's summary file and screenshot set and loads the map
    // again, which scans its package anew. Nothing without a selected map.
    void RebuildMapEntry();
    // Del DDS: asks whether to delete the screenshot shown; after either answer the map is
    // loaded again from the cache. Nothing while no screenshot file is shown.
    void DeleteScreenshot();

  private:
    void ClearMapShown();

    CacheList& File2;
    ScreenshotPipeline& pipeline_;
    CommandWindow& window_;
};

}  // namespace maplens
