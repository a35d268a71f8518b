// The cache file writers: after a scan, each screenshot found is written into the cache folder
// under the bare name the pipeline gives it. DXT1 screenshots are cached as found; 16-byte-block
// screenshots are re-encoded to DXT1; 4-bytes-per-pixel screenshots go to a short-lived raw dump.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>

#include "package/package_scan.h"

namespace maplens {

class CacheEntryWriter;
class TextureService;

// Pixel bytes copied into a cached screenshot: the ten levels of 512x256 laid end to end.
constexpr std::size_t kDxt1ChainBytes = 87400;
constexpr std::size_t kBlocks16ChainBytes = 174800;
// Bytes of a raw dump: the 524288 bytes of the top level and the 13 that follow it.
constexpr std::size_t kRawDumpBytes = 524301;

// For TextureFormat 1 and 3: stages the DDS file `fileName` (no folder) of `entry`, the 128-byte
// header followed by the pixel data of the chain from `offset` on (as far as the data goes; the
// header stays the same). A 16-byte-block screenshot is re-encoded to DXT1: a whole chain block
// by block (each 16-byte block's colour half as the DXT1 block of the same colours), else it is
// staged as DXT3, its bitmap MAP_N.BMP is made from the staged file, and when it exists it is
// encoded to DXT1, which replaces the staged DXT3 bytes, and deleted. So the final name only ever
// receives the final bytes: the DXT3 file stays only when no bitmap can be made of it (the data
// cut short, or no codec). True when the screenshot's file is staged whole; false when a file could
// not be written (a full disk, the bitmap's included) or the format writes nothing.
bool WriteScreenshotDds(const PackageScan& scan, const QString& fileName, std::size_t offset,
                        TextureService& service, CacheEntryWriter& entry);

// Writes the raw dump `fileName` (no folder): kRawDumpBytes of the data from `offset` on, or as
// many as remain. False when it could not be written whole; nothing is left then.
bool WriteRawTexture(const PackageScan& scan, const QString& fileName, std::size_t offset,
                     TextureService& service);
// The bytes WriteRawTexture writes, where they are in the data: for painting them without the
// dump.
std::span<const std::uint8_t> RawTextureBytes(const PackageScan& scan, std::size_t offset);

}  // namespace maplens
