// Screenshots of a scanned package as PNG files, for pages that show map previews: the decoded
// top level of each screenshot, 512x256, 24-bit, under the names the cache uses.
#pragma once

#include <QImage>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "cache/block_codec.h"
#include "package/package_scan.h"

namespace maplens {

// Decodes the top level (512x256) of the screenshot at `offset` of the kind `scan.format`:
// DXT1; 16-byte blocks by their colour half, so that DXT3 and DXT5 data both give their colours;
// 4 bytes a pixel as blue, green, red and alpha. Alpha is set to 255 throughout. False when the
// format is none or the data ends before the top level does.
bool DecodeScreenshot(const PackageScan& scan, std::size_t offset, RgbaImage& out);

// Writes MAP_N.png into `outDir` for each entry N (0-based) of `scan.offsets`, MAP being
// `mapName` (UTF-8), each file whole or not at all. True when every screenshot was written
// (also when there are none); otherwise `error` (when given) names the first that failed and
// why, and the others are still written.
bool ExportScreenshotPngs(const PackageScan& scan, const std::filesystem::path& outDir,
                          std::string_view mapName, std::string* error);

// Thumbnails are never larger than the screenshot itself.
inline constexpr int kThumbnailMaxWidth = 512;

// The first screenshot of `scan` scaled down to fit `size` x `size` pixels with its 2:1 shape
// kept (128 gives 128x64, 99 gives 99x49; 512 and above give the whole 512x256 picture), opaque,
// 4 bytes a pixel (QImage::Format_RGBX8888).
// A null image when the package has no screenshot, its data end before the top level does, or
// `size` is below 1.
QImage ScreenshotThumbnail(const PackageScan& scan, int size);

}  // namespace maplens
