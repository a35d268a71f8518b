// A display that shows nothing: the pipeline's phase 2 run without a window (the command-line
// tool, benchmarks). Raw screenshots are painted into an offscreen 512x256 image.
#pragma once

#include <QImage>
#include <QString>

#include "cache/preview_picture.h"
#include "cache/screenshot_pipeline.h"

namespace maplens {

// One object plays both roles, so raw pixels painted through Preview() land in its own image_.
// Calls that would only change a window do nothing; what is kept is what the pipeline or its
// caller can ask back.
class OffscreenDisplay : public MapDisplay, public PreviewPicture {
  public:
    // The folder matters only where PackageFile resolves a name, as LoadMapScreenshots does;
    // FillCacheEntry and StageCacheEntry take a full path, so it can stay empty for them.
    explicit OffscreenDisplay(QString packageFolder = QString())
        : packageFolder_(std::move(packageFolder)) {}

    // MapDisplay
    void SetStatusText(const QString&) override {}
    void SetStatusVisible(bool) override {}
    void SetSummary(const QString&, const QString&, const QString&) override {}
    void SetSummaryVisible(bool) override {}
    PreviewPicture& Preview() override { return *this; }
    void SetPreviewVisible(bool) override {}
    void ShowScreenshot(int) override {}
    void SetCounterText(const QString&) override {}
    void SetSlideshowOn(bool) override {}
    // Counts the call and drops the picture; the position is ignored.
    void AddScreenshot(int, const QString&, const QImage&) override { ++screenshots_; }
    int ScreenshotCount() const override { return screenshots_; }
    QString PackageFolder() const override { return packageFolder_; }
    void PumpEvents() override {}

    // PreviewPicture
    QImage& BackingImage() override { return image_; }
    QColor BackgroundColor() const override { return Qt::black; }
    void Refresh() override {}
    void SetPersistentDrawing(bool on) override { persistent_ = on; }
    bool PersistentDrawing() const override { return persistent_; }

    // Needed between maps, since ShowCacheEntry adds at position 1 without resetting: a second map
    // would otherwise bring the count to 2.
    void ClearScreenshots() { screenshots_ = 0; }

  private:
    QString packageFolder_;
    // Reused for each raw screenshot; its pixels are uninitialised until the first painting.
    QImage image_{512, 256, QImage::Format_RGB32};
    int screenshots_ = 0;
    bool persistent_ = false;
};

}  // namespace maplens
