// The texture conversion service: DDS texture files (DXT1, DXT3), 24-bit bitmaps and raw pixel
// dumps, converted inside the cache folder. The codec context lives from InitDirect3D to
// ReleaseDirect3D; outside that life every conversion fails to open its source.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "cache/block_codec.h"
#include "cache/cache_folder.h"

class QImage;

namespace maplens {

class PreviewPicture;

// Result texts of ConvertTexture on failure.
inline constexpr char kErrorOpenTexture[] = "Error Open texture";
inline constexpr char kErrorSaveTexture[] = "Error Save texture";

// Pixel formats and filters of ConvertTexture, under the values the callers pass.
constexpr int kPixelFormatDxt1 = 827611204;  // "DXT1" read as a little-endian number
constexpr int kPixelFormatR8G8B8 = 20;       // 24-bit RGB, saved as a bitmap
constexpr int kFilterNone = 1;               // no scaling, no filtering

// A raw pixel dump: 512x256 pixels of blue, green, red and an unused fourth byte.
constexpr int kDumpWidth = 512;
constexpr int kDumpHeight = 256;
constexpr std::size_t kDumpPixelBytes = std::size_t{kDumpWidth} * kDumpHeight * 4;  // 524288

// The steps of ConvertTexture on bytes in memory. A source that begins with the DDS magic is read
// by DecodeDdsTexture (its top level, DXT1 or DXT3), any other by DecodeBitmapTexture (a bitmap
// of any depth or compression Qt reads, at most kMaxTextureDimension a side, rows complete).
// Both give false, and `out` in an unspecified state, for bytes they cannot read.
bool DecodeDdsTexture(std::span<const std::uint8_t> bytes, RgbaImage& out);
bool DecodeBitmapTexture(std::span<const std::uint8_t> bytes, RgbaImage& out);

// The DDS file of `image` as DXT1 with `levels` (1 or more) levels, as ConvertTexture saves it.
// Its top level is encoded on `threads` threads, the calling one among them; 0: up to 4, as the
// processor has them. The bytes are the same in every case.
std::vector<std::uint8_t> EncodeDxt1Dds(const RgbaImage& image, int levels, int threads = 0);

class TextureService {
  public:
    explicit TextureService(CacheFolder folder);
    ~TextureService();
    TextureService(const TextureService&) = delete;
    TextureService& operator=(const TextureService&) = delete;

    // Prepares the codec context. The window handle is not needed by the codecs and ignored.
    bool InitDirect3D(std::uintptr_t windowHandle = 0);
    // Drops the codec context; conversions fail with "Error Open texture" until the next init.
    void ReleaseDirect3D();
    bool IsReady() const { return codec_ != nullptr; }
    // The threads each conversion to DXT1 takes (EncodeDxt1Dds); 0, the default, up to 4. A program
    // that converts on several threads at once gives 1: the helper threads of each conversion,
    // made and ended, would cost its threads more than they gain.
    void SetEncoderThreads(int threads) { encoderThreads_ = threads; }

    // Loads `source` (a DDS file with DXT1 or DXT3 blocks, or a bitmap) and saves it to
    // `destination`: as a DDS file of DXT1 blocks when `pixelFormat` is kPixelFormatDxt1, as a
    // 24-bit bitmap when it is kPixelFormatR8G8B8. `width` and `height` 0 keep the source's
    // size; `mipLevels` 0 writes the complete chain (bitmaps hold the top level only). Returns
    // `destination`, or exactly "Error Open texture" or "Error Save texture". The destination is
    // written whole or not at all.
    QString ConvertTexture(const QString& source, const QString& destination, int width, int height,
                           int mipLevels, int pixelFormat, int filter, int mipFilter);

    // ConvertTexture without the save: the bytes it would write to its destination, in `out`.
    // False where ConvertTexture answers "Error Open texture".
    bool ConvertTextureToBytes(const QString& source, int width, int height, int mipLevels,
                               int pixelFormat, std::vector<std::uint8_t>& out);

    // Converts the cached DDS file `name` to the 24-bit bitmap of that name with its last three
    // characters replaced by "BMP". `name` becomes the cache path of the source, whatever the
    // outcome. True unless the conversion reported an error.
    bool DdsToBmp(QString& name);
    // Converts the cached bitmap `name` to a DXT1 DDS file with the complete mip chain, named
    // with its last three characters replaced by "DDS". `name` as for DdsToBmp.
    bool BmpToDxt1Dds(QString& name);

    // Paints the raw dump `dumpName` into the picture's backing image (blue, green, red; the
    // fourth byte is skipped), pumping events once after clearing it, and saves the image as a
    // bitmap under `bitmapName` unless that is empty. A dump shorter than 524288 bytes paints the
    // pixels it holds and leaves the rest cleared. False (picture untouched, nothing saved) when
    // the dump cannot be opened or read; true otherwise, also when the bitmap could not be saved.
    bool PaintRgbaTexture(const QString& dumpName, const QString& bitmapName,
                          PreviewPicture& picture);
    // PaintRgbaTexture's painting of the dump's bytes `dump`, without the files.
    void PaintRgbaPixels(std::span<const std::uint8_t> dump, PreviewPicture& picture);
    // What the conversion of the bitmap that PaintRgbaTexture saves of `image` (the picture's
    // backing image) to a DXT1 DDS file with the complete mip chain gives, without the bitmap:
    // the same bytes. False where that conversion answers "Error Open texture".
    bool EncodePictureAsDxt1Dds(const QImage& image, std::vector<std::uint8_t>& out);

    // True when `path` names a file that can be opened for reading; false for a folder. A file
    // whose name differs from the path's only in letter case counts, as everywhere in the cache.
    static bool FileExists(const QString& path);

    const CacheFolder& Folder() const { return folder_; }

  private:
    struct Codec;

    bool ConvertInCache(QString& name, const char* extension, int pixelFormat);

    CacheFolder folder_;
    std::unique_ptr<Codec> codec_;
    int encoderThreads_ = 0;
    std::vector<std::uint8_t> dump_;  // PaintRgbaTexture's pixels, kept from one dump to the next
};

}  // namespace maplens
