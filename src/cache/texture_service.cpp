#include "cache/texture_service.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "cache/atomic_file.h"
#include "cache/block_codec.h"
#include "cache/bmp_format.h"
#include "cache/dds_format.h"
#include "cache/preview_picture.h"
#include "platform/events.h"
#include "platform/files.h"

namespace maplens {
namespace {

// A source larger than this is not a texture the cache holds; it is refused unread.
constexpr qint64 kMaxSourceBytes = qint64{64} << 20;

// The cache's files are read as they are: never through a symbolic link.
bool ReadWholeFile(const QString& path, std::vector<std::uint8_t>& bytes) {
    if (platform::IsSymbolicLink(path)) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 size = file.size();
    if (size < 0 || size > kMaxSourceBytes) return false;
    bytes.resize(static_cast<std::size_t>(size));
    const qint64 read = file.read(reinterpret_cast<char*>(bytes.data()), size);
    if (read < 0) return false;
    bytes.resize(static_cast<std::size_t>(read));  // a file that shrank meanwhile
    return true;
}

bool StartsWithDdsMagic(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t magic = 0;
    if (bytes.size() < sizeof(magic)) return false;
    std::memcpy(&magic, bytes.data(), sizeof(magic));
    return magic == kDdsMagic;
}

// Copies `image` into `out` as red, green, blue and alpha.
void CopyImage(const QImage& image, RgbaImage& out) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    out.Resize(static_cast<std::uint32_t>(rgba.width()), static_cast<std::uint32_t>(rgba.height()));
    const std::size_t rowBytes = std::size_t{out.width} * 4;
    for (int y = 0; y < rgba.height(); ++y) {
        std::memcpy(out.pixels.data() + y * rowBytes, rgba.constScanLine(y), rowBytes);
    }
}

// What the bitmap of `image` (the preview picture's) holds of each pixel: its colour, not
// premultiplied, and opaque; 32 bits to a pixel, so that the rows have no padding.
QImage BitmapColours(const QImage& image) {
    const QImage straight = image.format() == QImage::Format_ARGB32_Premultiplied
                                ? image.convertToFormat(QImage::Format_ARGB32)
                                : image;
    return straight.convertToFormat(QImage::Format_RGB32);
}

// Point sampling to width x height.
RgbaImage Resample(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
    RgbaImage scaled;
    scaled.Resize(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t sourceY =
            static_cast<std::uint32_t>(std::uint64_t{y} * image.height / height);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t sourceX =
                static_cast<std::uint32_t>(std::uint64_t{x} * image.width / width);
            std::memcpy(scaled.pixels.data() + (std::size_t{y} * width + x) * 4,
                        image.pixels.data() + (std::size_t{sourceY} * image.width + sourceX) * 4,
                        4);
        }
    }
    return scaled;
}

// Images up to this many texels (a screenshot's) get our own fit on their top level.
constexpr std::size_t kBestFitTexels = 512 * 256;

// Threads the top level's rows of blocks are shared among by default; the conversion waits for
// all of them.
int DefaultEncoderThreads() {
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

}  // namespace

bool DecodeDdsTexture(std::span<const std::uint8_t> bytes, RgbaImage& out) {
    DdsTopLevel dds;
    return ReadDdsTopLevel(bytes, &dds) == DdsError::None &&
           DecodeLevel(dds.format, dds.blocks, dds.width, dds.height, out);
}

bool DecodeBitmapTexture(std::span<const std::uint8_t> bytes, RgbaImage& out) {
    if (!BmpPixelsComplete(bytes)) return false;
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setAutoDetectImageFormat(false);  // bitmaps only, whatever else the content might be
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > int{kMaxTextureDimension} ||
        size.height() > int{kMaxTextureDimension}) {
        return false;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) return false;
    CopyImage(image, out);
    return true;
}

// Every level gets our own fit, the best that stays fast, and faster than even libsquish's fast
// one, which nothing gains on the lower levels that nobody reads. Larger images, which the cache
// never writes, take the fast fit throughout, so that any bitmap converts within a second.
std::vector<std::uint8_t> EncodeDxt1Dds(const RgbaImage& image, int levels, int threads) {
    const ColourFit fit = std::size_t{image.width} * image.height <= kBestFitTexels
                              ? ColourFit::LeastSquares
                              : ColourFit::Range;
    const auto header = MakeDdsHeader(BlockFormat::Dxt1, image.width, image.height, levels, true);
    std::vector<std::uint8_t> file(header.begin(), header.end());
    file.reserve(file.size() + MipChainBytes(BlockFormat::Dxt1, image.width, image.height, levels));
    EncodeDxt1Level(image, fit, file, threads > 0 ? threads : DefaultEncoderThreads());
    RgbaImage level = image;
    for (int i = 1; i < levels; ++i) {
        level = HalveImage(level);
        EncodeDxt1Level(level, fit, file);
    }
    return file;
}

// The codec context: libsquish itself holds no state, so the context is the scratch memory that
// the conversions reuse from one call to the next.
struct TextureService::Codec {
    std::vector<std::uint8_t> source;
    RgbaImage image;
};

TextureService::TextureService(CacheFolder folder) : folder_(std::move(folder)) {}

TextureService::~TextureService() = default;

bool TextureService::InitDirect3D(std::uintptr_t /*windowHandle*/) {
    if (!codec_) codec_ = std::make_unique<Codec>();
    return true;
}

void TextureService::ReleaseDirect3D() {
    codec_.reset();
}

QString TextureService::ConvertTexture(const QString& source, const QString& destination, int width,
                                       int height, int mipLevels, int pixelFormat, int /*filter*/,
                                       int /*mipFilter*/) {
    std::vector<std::uint8_t> bytes;
    if (!ConvertTextureToBytes(source, width, height, mipLevels, pixelFormat, bytes)) {
        return QString::fromLatin1(kErrorOpenTexture);
    }
    // Bitmaps are read once and deleted right after.
    const Durability durability =
        pixelFormat == kPixelFormatDxt1 ? Durability::Flushed : Durability::Transient;
    return WriteFileAtomically(destination, bytes, durability, Links::Replace)
               ? destination
               : QString::fromLatin1(kErrorSaveTexture);
}

bool TextureService::ConvertTextureToBytes(const QString& source, int width, int height,
                                           int mipLevels, int pixelFormat,
                                           std::vector<std::uint8_t>& out) {
    if (!codec_) return false;
    if (pixelFormat != kPixelFormatDxt1 && pixelFormat != kPixelFormatR8G8B8) return false;
    if (width < 0 || height < 0 || width > int{kMaxTextureDimension} ||
        height > int{kMaxTextureDimension}) {
        return false;
    }

    // Load the source into the texture.
    Codec& codec = *codec_;
    if (!ReadWholeFile(source, codec.source)) return false;
    const bool decoded = StartsWithDdsMagic(codec.source)
                             ? DecodeDdsTexture(codec.source, codec.image)
                             : DecodeBitmapTexture(codec.source, codec.image);
    if (!decoded) return false;
    const std::uint32_t targetWidth =
        width != 0 ? static_cast<std::uint32_t>(width) : codec.image.width;
    const std::uint32_t targetHeight =
        height != 0 ? static_cast<std::uint32_t>(height) : codec.image.height;
    if (targetWidth != codec.image.width || targetHeight != codec.image.height) {
        codec.image = Resample(codec.image, targetWidth, targetHeight);
    }

    // The file's bytes.
    if (pixelFormat == kPixelFormatDxt1) {
        const int fullChain = FullMipCount(codec.image.width, codec.image.height);
        const int levels = mipLevels <= 0 ? fullChain : std::min(mipLevels, fullChain);
        out = EncodeDxt1Dds(codec.image, levels, encoderThreads_);
    } else {
        out = EncodeBmp24(codec.image);
    }
    return true;
}

bool TextureService::ConvertInCache(QString& name, const char* extension, int pixelFormat) {
    const QString destinationName =
        name.left(std::max<qsizetype>(0, name.size() - 3)) + QLatin1String(extension);
    QStringList otherVariants;
    const QString destination = folder_.WriteTarget(destinationName, &otherVariants);
    name = folder_.CachePath(name);
    const QString result =
        ConvertTexture(name, destination, 0, 0, 0, pixelFormat, kFilterNone, kFilterNone);
    if (result.startsWith(QLatin1String("Error"), Qt::CaseSensitive)) return false;
    for (const QString& other : otherVariants) QFile::remove(other);
    return true;
}

bool TextureService::DdsToBmp(QString& name) {
    return ConvertInCache(name, "BMP", kPixelFormatR8G8B8);
}

bool TextureService::BmpToDxt1Dds(QString& name) {
    return ConvertInCache(name, "DDS", kPixelFormatDxt1);
}

bool TextureService::PaintRgbaTexture(const QString& dumpName, const QString& bitmapName,
                                      PreviewPicture& picture) {
    const QString dumpPath = folder_.CachePath(dumpName);
    if (platform::IsSymbolicLink(dumpPath)) return false;
    QFile file(dumpPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
    // Bytes past the pixels (the writer adds 13) are never looked at. The buffer is kept from one
    // dump to the next.
    dump_.resize(kDumpPixelBytes);
    const qint64 read = file.read(reinterpret_cast<char*>(dump_.data()), qint64{kDumpPixelBytes});
    file.close();
    if (read < 0) return false;
    PaintRgbaPixels({dump_.data(), static_cast<std::size_t>(read)}, picture);

    if (!bitmapName.isEmpty()) {
        const QImage colours = BitmapColours(picture.BackingImage());
        const std::span<const std::uint32_t> pixels(
            reinterpret_cast<const std::uint32_t*>(colours.constBits()),
            std::size_t(colours.width()) * std::size_t(colours.height()));
        folder_.WriteWhole(bitmapName,
                           EncodeBmp24(static_cast<std::uint32_t>(colours.width()),
                                       static_cast<std::uint32_t>(colours.height()), pixels),
                           Durability::Transient);
    }
    return true;
}

void TextureService::PaintRgbaPixels(std::span<const std::uint8_t> dump, PreviewPicture& picture) {
    const std::size_t dumpBytes = std::min(dump.size(), kDumpPixelBytes);
    picture.BackingImage().fill(picture.BackgroundColor());
    picture.Refresh();
    platform::PumpEvents();

    // Handlers run while pumping, so the image is fetched again.
    QImage& image = picture.BackingImage();
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied) {
        image.convertTo(QImage::Format_RGB32);
    }
    const std::uint8_t* bytes = dump.data();
    // A pixel is painted when its blue, green and red bytes are all there.
    const std::size_t pixelsPresent = (dumpBytes + 1) / 4;
    const int width = std::min(kDumpWidth, image.width());
    const int height = std::min(kDumpHeight, image.height());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::size_t rowStart = std::size_t(y) * kDumpWidth;
        if (rowStart >= pixelsPresent) break;
        const int columns =
            static_cast<int>(std::min<std::size_t>(width, pixelsPresent - rowStart));
        const std::uint8_t* pixel = bytes + rowStart * 4;
        for (int x = 0; x < columns; ++x, pixel += 4) line[x] = qRgb(pixel[2], pixel[1], pixel[0]);
    }
    picture.Refresh();
}

bool TextureService::EncodePictureAsDxt1Dds(const QImage& image, std::vector<std::uint8_t>& out) {
    if (!codec_ || image.isNull() || image.width() > int{kMaxTextureDimension} ||
        image.height() > int{kMaxTextureDimension}) {
        return false;
    }
    // The colours as the conversion reads them back from the bitmap.
    RgbaImage& pixels = codec_->image;
    CopyImage(BitmapColours(image), pixels);
    out = EncodeDxt1Dds(pixels, FullMipCount(pixels.width, pixels.height), encoderThreads_);
    return true;
}

bool TextureService::FileExists(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) return false;
    if (QFile file(path); file.open(QIODevice::ReadOnly)) return true;
    if (info.exists()) return false;  // there, but not readable
    const QString existing = CacheFolder(info.absolutePath()).FindExisting(info.fileName());
    if (existing.isEmpty() || QFileInfo(existing).isDir()) return false;
    QFile variant(existing);
    return variant.open(QIODevice::ReadOnly);
}

}  // namespace maplens
