// libFuzzer target over the raw dump painter: PaintRgbaTexture reads the dump from the cache
// folder into the preview picture and may save it as a bitmap. The painter treats every pixel
// alike, so the input describes a dump instead of being one: a few bytes stand for half a
// megabyte, which keeps each run fast and the corpus small.
//
// Input: byte 0 picks the case (bit 0 saves a bitmap, bits 1-2 the backing image's format, bit 3
// its size), bytes 1-3 the dump's length (little-endian, up to kLongestDump), and the rest is a
// pattern repeated to that length (zero bytes when there is none).
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cache/bmp_format.h"
#include "cache/preview_picture.h"
#include "cache/texture_service.h"

namespace {

// The writer's dump (pixels and 13 bytes more) and some bytes beyond it.
constexpr std::size_t kLongestDump = maplens::kDumpPixelBytes + 4096;

constexpr QImage::Format kFormats[] = {
    QImage::Format_RGB32,                 // the preview's own
    QImage::Format_ARGB32,                // painted as it is
    QImage::Format_ARGB32_Premultiplied,  // painted as it is, saved unpremultiplied
    QImage::Format_RGB888,                // converted to RGB32 before painting
};

class Picture final : public maplens::PreviewPicture {
  public:
    QImage& BackingImage() override { return image; }
    QColor BackgroundColor() const override { return Qt::black; }
    void Refresh() override {}
    void SetPersistentDrawing(bool on) override { persistent_ = on; }
    bool PersistentDrawing() const override { return persistent_; }

    QImage image;

  private:
    bool persistent_ = true;
};

struct Fixture {
    QTemporaryDir dir;
    maplens::TextureService service{maplens::CacheFolder(dir.path())};
    std::vector<std::uint8_t> dump = std::vector<std::uint8_t>(kLongestDump);
    Picture pictures[8];  // one for each format and size
};

Fixture* fixture = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);  // PaintRgbaTexture pumps its events
    fixture = new Fixture;
    if (!fixture->dir.isValid()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const bool saveBitmap = (data[0] & 1) != 0;
    const QImage::Format format = kFormats[(data[0] >> 1) & 3];
    const bool ownSize = (data[0] & 8) == 0;
    const std::size_t length =
        (data[1] | std::size_t{data[2]} << 8 | std::size_t{data[3]} << 16) % (kLongestDump + 1);
    const std::uint8_t* pattern = data + 4;
    const std::size_t patternSize = size - 4;

    std::vector<std::uint8_t>& dump = fixture->dump;
    if (patternSize == 0) {
        std::fill_n(dump.begin(), length, 0);
    } else {
        for (std::size_t i = 0; i < length; i += patternSize)
            std::copy_n(pattern, std::min(patternSize, length - i), dump.begin() + i);
    }
    QFile file(fixture->dir.filePath(QStringLiteral("x.upt")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    if (file.write(reinterpret_cast<const char*>(dump.data()), static_cast<qint64>(length)) !=
        static_cast<qint64>(length)) {
        std::abort();
    }
    file.close();

    // A narrower and taller picture than the preview as well: the painter keeps to both. The
    // pictures are kept from run to run, so that their memory is not mapped afresh each time.
    const QSize pictureSize = ownSize ? QSize(512, 256) : QSize(300, 400);
    Picture& picture = fixture->pictures[(data[0] >> 1) & 7];
    if (picture.image.format() != format || picture.image.size() != pictureSize)
        picture.image = QImage(pictureSize, format);
    picture.image.fill(Qt::white);
    const QString bitmap = saveBitmap ? QStringLiteral("x.bmp") : QString();
    QFile::remove(fixture->dir.filePath(QStringLiteral("x.bmp")));
    if (!fixture->service.PaintRgbaTexture(QStringLiteral("x.upt"), bitmap, picture)) {
        __builtin_trap();  // the dump is there to be read
    }

    // Every pixel whose blue, green and red bytes the dump holds is painted; the rest is cleared.
    const QImage& image = picture.image;
    if (image.size() != pictureSize) __builtin_trap();
    const std::size_t painted = std::min((length + 1) / 4, std::size_t{512} * 256);
    for (const std::size_t pixel : {std::size_t{0}, painted - (painted > 0), painted,
                                    painted / 2 + 1, std::size_t{512} * 256 - 1}) {
        const int x = static_cast<int>(pixel % 512), y = static_cast<int>(pixel / 512);
        if (x >= image.width() || y >= image.height()) continue;
        const std::uint8_t* p = dump.data() + pixel * 4;
        const QRgb expected = pixel < painted ? qRgb(p[2], p[1], p[0]) : qRgb(0, 0, 0);
        if (image.pixel(x, y) != expected) __builtin_trap();
    }
    if (image.height() > 256 && image.pixel(0, image.height() - 1) != qRgb(0, 0, 0))
        __builtin_trap();  // below the dump's rows
    if (saveBitmap) {
        const std::size_t rowBytes = (std::size_t(image.width()) * 3 + 3) & ~std::size_t{3};
        const QFileInfo saved(fixture->dir.filePath(QStringLiteral("x.bmp")));
        if (saved.size() != qint64(maplens::kBmpHeadersSize + rowBytes * image.height()))
            __builtin_trap();  // the bitmap holds the whole picture
    }
    return 0;
}
