// libFuzzer target over the raw dump painter: PaintRgbaTexture reads the dump from the cache
// folder into a 512x256 picture. One input length in four also saves the picture as a bitmap.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cache/preview_picture.h"
#include "cache/texture_service.h"

namespace {

class Picture final : public maplens::PreviewPicture {
  public:
    QImage& BackingImage() override { return image_; }
    QColor BackgroundColor() const override { return Qt::black; }
    void Refresh() override {}
    void SetPersistentDrawing(bool on) override { persistent_ = on; }
    bool PersistentDrawing() const override { return persistent_; }

  private:
    QImage image_{512, 256, QImage::Format_RGB32};
    bool persistent_ = true;
};

struct Fixture {
    QTemporaryDir dir;
    maplens::TextureService service{maplens::CacheFolder(dir.path())};
    Picture picture;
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
    QFile dump(fixture->dir.filePath(QStringLiteral("x.upt")));
    if (!dump.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    if (dump.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
        static_cast<qint64>(size)) {
        std::abort();
    }
    dump.close();
    const QString bitmap = size % 4 == 1 ? QStringLiteral("x.bmp") : QString();
    if (!fixture->service.PaintRgbaTexture(QStringLiteral("x.upt"), bitmap, fixture->picture)) {
        __builtin_trap();  // the dump is there to be read
    }
    const QImage& image = fixture->picture.BackingImage();
    if (image.width() != 512 || image.height() != 256) __builtin_trap();
    return 0;
}
