#include "cache/export.h"

#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <algorithm>
#include <bit>
#include <vector>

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

namespace {

// The opaque picture shrunk `factor` times in each direction, each pixel the rounded mean of the
// block it stands for, 4 bytes a pixel with the fourth 255; at factor 1, the picture itself. Done
// here rather than by QImage's smooth scaling, which hands a picture of this size to worker
// threads whose start costs a one-shot thumbnail more than the work.
QImage BoxMeans(const RgbaImage& pixels, std::uint32_t factor) {
    const std::uint32_t width = pixels.width / factor;
    const std::uint32_t height = pixels.height / factor;
    QImage picture(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBX8888);
    if (picture.isNull()) return QImage();
    const int shift = 2 * std::countr_zero(factor);  // a factor that divides 512 is a power of 2
    const std::uint32_t half = (factor * factor) / 2;
    const std::size_t rowBytes = static_cast<std::size_t>(pixels.width) * 4;
    // The block's rows are summed byte by byte first, in a loop the compiler vectorises. The factor
    // divides the height, 256, so 16 bits hold a column's sum (at most 256 x 255).
    std::vector<std::uint16_t> columns(rowBytes);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row =
            pixels.pixels.data() + static_cast<std::size_t>(y) * factor * rowBytes;
        std::copy(row, row + rowBytes, columns.begin());
        for (std::uint32_t dy = 1; dy < factor; ++dy) {
            row += rowBytes;
            std::uint16_t* column = columns.data();
            for (std::size_t i = 0; i < rowBytes; ++i)
                column[i] = static_cast<std::uint16_t>(column[i] + row[i]);
        }
        uchar* to = picture.scanLine(static_cast<int>(y));
        const std::uint16_t* column = columns.data();
        for (std::uint32_t x = 0; x < width; ++x, to += 4) {
            std::uint32_t sum[3] = {half, half, half};
            for (std::uint32_t dx = 0; dx < factor; ++dx, column += 4) {
                sum[0] += column[0];
                sum[1] += column[1];
                sum[2] += column[2];
            }
            for (int c = 0; c < 3; ++c) to[c] = static_cast<uchar>(sum[c] >> shift);
            to[3] = 255;
        }
    }
    return picture;
}

}  // namespace

QImage ScreenshotThumbnail(const PackageScan& scan, int size) {
    RgbaImage pixels;
    if (size < 1 || scan.offsets.empty() || !DecodeScreenshot(scan, scan.offsets.front(), pixels))
        return QImage();
    // Every decoded pixel is opaque. Widths that divide the picture's (256, 128, ...) take the
    // mean of whole blocks; any other is scaled smoothly from the whole picture.
    const auto width = static_cast<std::uint32_t>(std::min(size, kThumbnailMaxWidth));
    if (pixels.width % width == 0 && pixels.height % (pixels.width / width) == 0)
        return BoxMeans(pixels, pixels.width / width);
    const QImage picture = BoxMeans(pixels, 1);
    const int height = std::max(1, static_cast<int>(width) * picture.height() / picture.width());
    return picture
        .scaled(static_cast<int>(width), height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGBX8888);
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
