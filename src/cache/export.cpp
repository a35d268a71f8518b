#include "cache/export.h"

#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <algorithm>

#include "cache/atomic_file.h"
#include "cache/dds_format.h"
#include "cache/texture_service.h"

namespace maplens {
namespace {

constexpr std::uint32_t kWidth = 512;
constexpr std::uint32_t kHeight = 256;

}  // namespace

bool DecodeScreenshot(const PackageScan& scan, std::size_t offset, RgbaImage& out) {
    const std::span<const std::uint8_t> bytes = scan.data.bytes();
    if (offset >= bytes.size()) return false;
    const std::span<const std::uint8_t> rest = bytes.subspan(offset);
    switch (scan.format) {
        case TextureFormat::Dxt1:
        case TextureFormat::Blocks16: {
            const BlockFormat format =
                scan.format == TextureFormat::Dxt1 ? BlockFormat::Dxt1 : BlockFormat::Dxt3;
            if (!DecodeLevel(format, rest, kWidth, kHeight, out)) return false;
            for (std::size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
            // Zeros stood in for bytes of a package cut shorter meanwhile.
            return scan.data.Intact();
        }
        case TextureFormat::Rgba32: {
            if (rest.size() < kDumpPixelBytes) return false;
            out.Resize(kWidth, kHeight);
            for (std::size_t i = 0; i < kDumpPixelBytes; i += 4) {
                out.pixels[i + 0] = rest[i + 2];
                out.pixels[i + 1] = rest[i + 1];
                out.pixels[i + 2] = rest[i + 0];
                out.pixels[i + 3] = 255;
            }
            return scan.data.Intact();
        }
        default:
            return false;
    }
}

QImage ScreenshotThumbnail(const PackageScan& scan, int size) {
    RgbaImage pixels;
    if (size < 1 || scan.offsets.empty() || !DecodeScreenshot(scan, scan.offsets.front(), pixels))
        return QImage();
    const QImage picture = QImage(pixels.pixels.data(), static_cast<int>(pixels.width),
                                  static_cast<int>(pixels.height),
                                  static_cast<qsizetype>(pixels.width) * 4, QImage::Format_RGBA8888)
                               .convertToFormat(QImage::Format_RGB888);
    const int width = std::min(size, kThumbnailMaxWidth);
    if (width == picture.width()) return picture;
    const int height = std::max(1, width * picture.height() / picture.width());
    return picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool ExportScreenshotPngs(const PackageScan& scan, const std::filesystem::path& outDir,
                          std::string_view mapName, std::string* error) {
    const QDir folder(QString::fromStdU16String(outDir.u16string()));
    const QString map = QString::fromUtf8(mapName.data(), static_cast<qsizetype>(mapName.size()));
    bool allWritten = true;
    auto fail = [&](const QString& name, const char* why) {
        if (allWritten && error != nullptr)
            *error = (name + QLatin1String(": ") + QLatin1String(why)).toStdString();
        allWritten = false;
    };
    RgbaImage pixels;
    for (std::size_t n = 0; n < scan.offsets.size(); ++n) {
        const QString name = map + QLatin1Char('_') + QString::number(n) + QLatin1String(".png");
        if (!DecodeScreenshot(scan, scan.offsets[n], pixels)) {
            fail(name, "screenshot data cut short");
            continue;
        }
        const QImage rgba(pixels.pixels.data(), static_cast<int>(pixels.width),
                          static_cast<int>(pixels.height), static_cast<qsizetype>(pixels.width) * 4,
                          QImage::Format_RGBA8888);
        const QImage rgb = rgba.convertToFormat(QImage::Format_RGB888);
        const bool written = WriteFileAtomically(folder.filePath(name), [&rgb](QIODevice& device) {
            QImageWriter writer(&device, "png");
            return writer.write(rgb);
        });
        if (!written) fail(name, "cannot be written");
    }
    return allWritten;
}

}  // namespace maplens
