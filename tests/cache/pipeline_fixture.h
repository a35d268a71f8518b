// A window-free stage for the extraction pipeline: a package folder, a cache folder with its
// conversion service and cache list, and a display that records every call in order.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cache/cache_list.h"
#include "cache/preview_picture.h"
#include "cache/screenshot_pipeline.h"
#include "cache/test_images.h"
#include "cache/texture_service.h"

// Readable names in the tests' messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace maplens::testing {

using Calls = std::vector<std::string>;

// The display calls, one text each: "status=TEXT", "status shown", "summary=T|A|G", "add 1 P0",
// "pump", and the preview's "drawing on", "refresh" ...
class RecordingDisplay : public MapDisplay, public PreviewPicture {
  public:
    void SetStatusText(const QString& text) override { Log("status=" + text.toStdString()); }
    void SetStatusVisible(bool visible) override {
        Log(visible ? "status shown" : "status hidden");
    }
    void SetSummary(const QString& title, const QString& author, const QString& gameType) override {
        Log("summary=" + (title + u'|' + author + u'|' + gameType).toStdString());
    }
    void SetSummaryVisible(bool visible) override {
        Log(visible ? "summary shown" : "summary hidden");
    }
    // Hands out this same object, so preview calls and display calls land in one log and their
    // order against each other can be checked.
    PreviewPicture& Preview() override { return *this; }
    void SetPreviewVisible(bool visible) override {
        Log(visible ? "preview shown" : "preview hidden");
    }
    void ShowScreenshot(int position) override { Log("show " + std::to_string(position)); }
    void SetCounterText(const QString& text) override { Log("counter=" + text.toStdString()); }
    void SetSlideshowOn(bool on) override { Log(on ? "slideshow on" : "slideshow off"); }
    // Keeps the picture as well as the log line. ScreenshotCount() is the size of that list, so
    // the count rises with each picture added and goes back to zero in Clear().
    void AddScreenshot(int position, const QString& key, const QImage& picture) override {
        Log("add " + std::to_string(position) + " " + key.toStdString());
        screenshots.push_back(picture);
    }
    int ScreenshotCount() const override { return static_cast<int>(screenshots.size()); }
    QString PackageFolder() const override { return packageFolder; }
    void PumpEvents() override { Log("pump"); }

    // PreviewPicture
    QImage& BackingImage() override { return image; }
    QColor BackgroundColor() const override { return Qt::black; }
    void Refresh() override { Log("refresh"); }
    void SetPersistentDrawing(bool on) override {
        persistent = on;
        Log(on ? "drawing on" : "drawing off");
    }
    bool PersistentDrawing() const override { return persistent; }

    // Forgets what was logged and added, but leaves the image, the folder and the drawing flag
    // alone. The drawing flag therefore carries over from one load to the next until a call
    // changes it.
    void Clear() {
        calls.clear();
        screenshots.clear();
    }

    Calls calls;
    std::vector<QImage> screenshots;
    QString packageFolder;
    // Handed out by reference, so a painter changes this very image. It has its size from the
    // start and is not reset between loads.
    QImage image{512, 256, QImage::Format_RGB32};
    bool persistent = false;

  private:
    void Log(std::string call) { calls.push_back(std::move(call)); }
};

// Call sequences of the pipeline's steps.
inline Calls Join(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A selection with a usable map name begins with these five calls, scan or no scan. The summary
// test indexes into the log and counts on there being five.
inline const Calls kLookUpCalls = {"status=", "status shown", "summary hidden", "pump",
                                   "drawing off"};
inline const Calls kScanCalls = {std::string("status=") + kScanningText, "status shown", "pump"};
inline const Calls kNoPictureCalls = {std::string("status=") + kNoPictureText, "status shown",
                                      "preview hidden", "counter="};

// Painting `count` raw screenshots: two refreshes inside the painting, one after it.
inline Calls PaintingCalls(int count) {
    // For a count of 2 this gives 2 + 2 * 6 + 1 = 15 calls. Drawing is turned on for each
    // screenshot but turned off once, after the last.
    Calls calls = {std::string("status=") + kPaintingText, "pump"};
    for (int i = 0; i < count; ++i) {
        calls.insert(calls.end(), {"drawing on", "pump", "refresh", "refresh", "refresh", "pump"});
    }
    calls.push_back("drawing off");
    return calls;
}

// Empty texts still give a call, "summary=||", so a map shown with a blank summary is told apart
// from one for which no summary was shown.
inline Calls SummaryCalls(const std::string& title, const std::string& author,
                          const std::string& gameType) {
    return {"summary=" + title + "|" + author + "|" + gameType, "summary shown", "pump"};
}

// The count changes two of the seven calls: the counter text, and the slideshow, which is on only
// with more than one screenshot. The blank before the 1 is part of the text, as CounterText()
// makes it.
inline Calls FirstScreenshotCalls(int count) {
    return {"status hidden",
            "preview shown",
            "add 1 P0",
            "show 1",
            "counter= 1 of " + std::to_string(count),
            count == 1 ? "slideshow off" : "slideshow on",
            "pump"};
}

class PipelineTest : public ::testing::Test {
  protected:
    // Runs after the members are built, so both folders exist here. The list starts on a pattern
    // for any map; a load narrows it to one map, which the tests read back through Pattern().
    PipelineTest() {
        textures_.InitDirect3D();
        File2.SetFolder(cacheDir_.path());
        File2.SetPattern(QStringLiteral("*.dds"));
        display_.packageFolder = packageDir_.path();
    }

    // Writes the package `fileName` into the package folder.
    void WritePackage(const QString& fileName, const std::vector<std::uint8_t>& bytes) {
        // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
        // on without the package.
        ASSERT_TRUE(WriteFileBytes(QDir(packageDir_.path()).filePath(fileName),
                                   QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()))));
    }
    void RemovePackage(const QString& fileName) {
        ASSERT_TRUE(QFile::remove(QDir(packageDir_.path()).filePath(fileName)));
    }

    // What the selection does before it calls the pipeline, then the call.
    void Load(const QString& fileName) {
        // The log is emptied first so that it holds just this load's calls. With the index set to
        // -1, an index of 0 afterwards comes from the pipeline and not from an earlier load.
        display_.Clear();
        File2.SetCurrentIndex(-1);
        pipeline_.ClearTextureOffsets();
        pipeline_.LoadMapScreenshots(fileName);
    }

    QString CachePath(const QString& name) const { return QDir(cacheDir_.path()).filePath(name); }
    // Hidden files are listed too, so a leftover with a leading dot would also show up in a
    // comparison. Sorting by name gives the lists a fixed order.
    QStringList CacheFiles() const {
        return QDir(cacheDir_.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Every file of the cache folder with its bytes.
    std::map<QString, QByteArray> CacheContent() const {
        std::map<QString, QByteArray> content;
        for (const QString& name : CacheFiles()) content[name] = ReadFileBytes(CachePath(name));
        return content;
    }
    // Removes first, then writes: files that are not in `content` would otherwise survive and the
    // folder would not equal the snapshot.
    void RestoreCache(const std::map<QString, QByteArray>& content) {
        for (const QString& name : CacheFiles()) QFile::remove(CachePath(name));
        for (const auto& [name, bytes] : content)
            ASSERT_TRUE(WriteFileBytes(CachePath(name), bytes));
    }

    // The order of declaration matters: `textures_` takes the path of `cacheDir_`, and `pipeline_`
    // takes the three members above it. Being last, the pipeline is also destroyed first, before
    // the objects it was given and before the folders are deleted.
    QTemporaryDir packageDir_;
    QTemporaryDir cacheDir_;
    TextureService textures_{CacheFolder(cacheDir_.path())};
    CacheList File2;
    RecordingDisplay display_;
    ScreenshotPipeline pipeline_{textures_, File2, display_};
};

}  // namespace maplens::testing
