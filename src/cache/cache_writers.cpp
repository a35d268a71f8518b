#include "cache/cache_writers.h"

#include <QFile>
#include <algorithm>
#include <vector>

#include "cache/dds_format.h"
#include "cache/texture_service.h"

namespace maplens {
namespace {

constexpr std::uint32_t kScreenshotWidth = 512;
constexpr std::uint32_t kScreenshotHeight = 256;
constexpr int kScreenshotLevels = 10;

std::span<const std::uint8_t> TakeFrom(const PackageScan& scan, std::size_t offset,
                                       std::size_t count) {
    const std::span<const std::uint8_t> bytes = scan.data.bytes();
    if (offset >= bytes.size()) return {};
    return bytes.subspan(offset, std::min(count, bytes.size() - offset));
}

// The bare name with its last three characters replaced by `extension`.
QString WithExtension(const QString& name, const char* extension) {
    return name.left(std::max<qsizetype>(0, name.size() - 3)) + QLatin1String(extension);
}

}  // namespace

bool WriteScreenshotDds(const PackageScan& scan, const QString& fileName, std::size_t offset,
                        TextureService& service) {
    BlockFormat format;
    std::size_t count;
    switch (scan.format) {
        case TextureFormat::Dxt1:
            format = BlockFormat::Dxt1;
            count = kDxt1ChainBytes;
            break;
        case TextureFormat::Blocks16:
            format = BlockFormat::Dxt3;
            count = kBlocks16ChainBytes;
            break;
        default:
            return false;
    }

    // The DXT1 header carries the top level's size; the DXT3 one leaves it out.
    const auto header = MakeDdsHeader(format, kScreenshotWidth, kScreenshotHeight,
                                      kScreenshotLevels, format == BlockFormat::Dxt1);
    const std::span<const std::uint8_t> data = TakeFrom(scan, offset, count);
    std::vector<std::uint8_t> file;
    file.reserve(header.size() + data.size());
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), data.begin(), data.end());
    const CacheFolder& folder = service.Folder();
    if (!folder.WriteWhole(fileName, file)) return false;
    if (format == BlockFormat::Dxt1) return true;

    // Re-encode the 16-byte-block screenshot to DXT1 through a 24-bit bitmap. The DXT1 file,
    // named with "DDS", is the same cache entry as the DXT3 file and replaces it whole when it
    // has been written; until then the DXT3 file stays, so a failed re-encoding still leaves the
    // screenshot in the cache.
    QString name = fileName;
    service.DdsToBmp(name);
    const QString bitmapName = WithExtension(fileName, "bmp");
    if (!TextureService::FileExists(folder.CachePath(bitmapName))) return true;
    QString bitmap = bitmapName;
    service.BmpToDxt1Dds(bitmap);
    folder.Remove(bitmapName);
    return true;
}

bool WriteRawTexture(const PackageScan& scan, const QString& fileName, std::size_t offset,
                     TextureService& service) {
    // The dump is painted and deleted right after.
    return service.Folder().WriteWhole(fileName, TakeFrom(scan, offset, kRawDumpBytes),
                                       Durability::Transient);
}

}  // namespace maplens
