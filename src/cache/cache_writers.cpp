#include "cache/cache_writers.h"

#include <QDir>
#include <algorithm>
#include <vector>

#include "cache/block_codec.h"
#include "cache/cache_entry.h"
#include "cache/dds_format.h"
#include "cache/texture_service.h"
#include "platform/files.h"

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
                        TextureService& service, CacheEntryWriter& entry) {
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
    if (format == BlockFormat::Dxt1) return entry.Stage(fileName, file);

    // A whole chain of 16-byte blocks becomes DXT1 block by block: the top level decodes to the
    // very colours of the 16-byte one, which the round trip through a bitmap below can only come
    // close to, and no bitmap is written and read back.
    if (data.size() == count && service.IsReady()) {
        const auto dxt1Header = MakeDdsHeader(BlockFormat::Dxt1, kScreenshotWidth,
                                              kScreenshotHeight, kScreenshotLevels, true);
        std::vector<std::uint8_t> dxt1(dxt1Header.begin(), dxt1Header.end());
        dxt1.reserve(dxt1Header.size() + kDxt1ChainBytes);
        AppendDxt1FromBlocks16(data, dxt1);
        return entry.Stage(fileName, dxt1);
    }

    // A chain cut short: re-encode the top level to DXT1 through a 24-bit bitmap. The DXT3 bytes
    // are staged without a flush: the DXT1 bytes normally replace them.
    if (!entry.Stage(fileName, file, Durability::Transient)) return false;
    const QString bitmap = QDir(service.Folder().path()).filePath(WithExtension(fileName, "BMP"));
    const QString made = service.ConvertTexture(entry.StagedPath(fileName), bitmap, 0, 0, 0,
                                                kPixelFormatR8G8B8, kFilterNone, kFilterNone);
    if (made == QLatin1String(kErrorSaveTexture)) return false;  // no room for the bitmap
    std::vector<std::uint8_t> dxt1;
    const bool encoded =
        made == bitmap && service.ConvertTextureToBytes(bitmap, 0, 0, 0, kPixelFormatDxt1, dxt1);
    platform::RemoveFile(bitmap);
    if (encoded) return entry.Stage(fileName, dxt1);
    // No bitmap could be made of it: the DXT3 file stays, flushed like any other.
    return entry.StagedDurability() != Durability::Flushed || entry.Stage(fileName, file);
}

bool WriteRawTexture(const PackageScan& scan, const QString& fileName, std::size_t offset,
                     TextureService& service) {
    // Copied out of the package first: a write straight from a mapped package cut shorter
    // meanwhile fails like a full disk, where reading the bytes notes the cut.
    const std::span<const std::uint8_t> bytes = TakeFrom(scan, offset, kRawDumpBytes);
    const std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    // The dump is painted and deleted right after.
    return service.Folder().WriteWhole(fileName, copy, Durability::Transient);
}

std::span<const std::uint8_t> RawTextureBytes(const PackageScan& scan, std::size_t offset) {
    return TakeFrom(scan, offset, kRawDumpBytes);
}

}  // namespace maplens
