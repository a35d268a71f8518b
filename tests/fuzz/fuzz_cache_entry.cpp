// libFuzzer target over showing a cache entry: the summary file reader and LoadMapScreenshots over
// cache files of any content. The map's package is never there, so an entry that looks cut short
// is removed as a failed fill would be; everything else is shown as far as it can be.
//
// Input: byte 0 says which files the entry has (bits 0-1: screenshots MAP_0.dds up to MAP_2.dds,
// bit 2: the summary file, bit 3: the summary file's name in another case); then each file in
// that order, summary first: three bytes of length (little-endian) and its bytes (fewer when the
// input ends).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cache/cache_list.h"
#include "cache/cache_names.h"
#include "cache/offscreen_display.h"
#include "cache/screenshot_pipeline.h"
#include "cache/texture_service.h"

namespace {

const QString kMap = QStringLiteral("DM-Fuzz");

struct Fixture {
    QTemporaryDir dir;
    maplens::TextureService service{maplens::CacheFolder(dir.path())};
    maplens::CacheList list;
    maplens::OffscreenDisplay display{dir.path() + QStringLiteral("/maps")};
    maplens::ScreenshotPipeline pipeline{service, list, display};
};

Fixture* fixture = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    fixture = new Fixture;
    if (!fixture->dir.isValid() || !fixture->service.InitDirect3D()) std::abort();
    fixture->list.SetFolder(fixture->dir.path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    QDir folder(fixture->dir.path());
    for (const QString& name : folder.entryList(QDir::Files)) folder.remove(name);

    const int screenshots = data[0] & 3;
    const bool summary = (data[0] & 4) != 0;
    QStringList names;
    if (summary) {
        const QString name = maplens::SummaryFileName(kMap);
        names.append((data[0] & 8) != 0 ? name.toLower() : name);
    }
    for (int n = 0; n < screenshots; ++n) names.append(maplens::ScreenshotFileName(kMap, n));

    std::size_t at = 1;
    for (const QString& name : names) {
        std::size_t length = 0;
        if (at + 3 <= size) {
            length = data[at] | std::size_t{data[at + 1]} << 8 | std::size_t{data[at + 2]} << 16;
        }
        at = std::min(at + 3, size);
        length = std::min(length, size - at);
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(data + at), static_cast<qint64>(length)) !=
                static_cast<qint64>(length)) {
            std::abort();
        }
        at += length;
    }

    fixture->display.ClearScreenshots();
    fixture->pipeline.LoadMapScreenshots(kMap + QStringLiteral(".ut2"));

    // At most the first screenshot is shown, and only from a file that is there; the list
    // names only files of the map's screenshot set.
    if (fixture->display.ScreenshotCount() > 1) __builtin_trap();
    if (fixture->display.ScreenshotCount() == 1 && screenshots == 0) __builtin_trap();
    if (fixture->list.Count() > screenshots) __builtin_trap();
    // No bitmap is left behind by the conversion.
    if (!folder.entryList({QStringLiteral("*.bmp")}, QDir::Files).isEmpty()) __builtin_trap();
    return 0;
}
