/*
 * Builds and checks the DDS headers of block-compressed textures and works out the sizes of their
 * mip levels. Writing and reading share LevelBytes, so the linear size put in a header and the
 * length demanded of a file follow the same block rounding. Nothing here keeps state: the writer
 * returns its bytes by value, and the reader hands back a view into the caller's buffer.
 */
#include "cache/dds_format.h"

#include <algorithm>
#include <cstring>

namespace maplens {

// Halves both sides until each is 1, the shorter one waiting at 1: 512x256 takes nine halvings, so
// ten levels.
int FullMipCount(std::uint32_t width, std::uint32_t height) {
    int levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

std::size_t MipChainBytes(BlockFormat format, std::uint32_t width, std::uint32_t height,
                          int levels) {
    std::size_t total = 0;
    for (int level = 0; level < levels; ++level) {
        // Each level is rounded up to whole blocks by itself, so the total can't be had by scaling
        // the top level: DXT1 at 512x256 gives 65536 + 16384 + ... + 16 + 8 + 8 + 8 = 87400 for
        // ten levels.
        total += LevelBytes(format, width, height);
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
    return total;
}

std::array<std::uint8_t, kDdsFileHeaderSize> MakeDdsHeader(BlockFormat format, std::uint32_t width,
                                                           std::uint32_t height, int levels,
                                                           bool linearSize) {
    // Zeroing matters: the reserved fields, depth and bit masks are never set below, yet are
    // copied out with the rest.
    DdsHeader header{};
    header.size = sizeof(DdsHeader);
    header.flags = kDdsdCaps | kDdsdHeight | kDdsdWidth | kDdsdPixelFormat | kDdsdMipMapCount;
    if (linearSize) {
        header.flags |= kDdsdLinearSize;
        header.pitchOrLinearSize = static_cast<std::uint32_t>(LevelBytes(format, width, height));
    }
    header.height = height;
    header.width = width;
    header.mipMapCount = static_cast<std::uint32_t>(levels);
    header.pixelFormat.size = sizeof(DdsPixelFormat);
    header.pixelFormat.flags = kDdpfFourCC;
    header.pixelFormat.fourCC = format == BlockFormat::Dxt1 ? kFourCCDxt1 : kFourCCDxt3;
    header.caps = kDdsCapsTexture;
    if (levels > 1) header.caps |= kDdsCapsComplex | kDdsCapsMipMap;

    std::array<std::uint8_t, kDdsFileHeaderSize> bytes{};
    std::memcpy(bytes.data(), &kDdsMagic, sizeof(kDdsMagic));
    std::memcpy(bytes.data() + sizeof(kDdsMagic), &header, sizeof(header));
    return bytes;
}

DdsError ReadDdsTopLevel(std::span<const std::uint8_t> file, DdsTopLevel* out) {
    *out = DdsTopLevel{};
    if (file.size() < kDdsFileHeaderSize) return DdsError::TooSmall;

    std::uint32_t magic = 0;
    // Copied rather than cast, since the span's bytes need not be aligned for a 32-bit read.
    std::memcpy(&magic, file.data(), sizeof(magic));
    if (magic != kDdsMagic) return DdsError::BadMagic;

    DdsHeader header;
    std::memcpy(&header, file.data() + sizeof(magic), sizeof(header));
    if (header.size != sizeof(DdsHeader)) return DdsError::BadHeaderSize;
    if (header.pixelFormat.size != sizeof(DdsPixelFormat)) return DdsError::BadPixelFormatSize;

    BlockFormat format;
    if ((header.pixelFormat.flags & kDdpfFourCC) == 0) return DdsError::UnsupportedFormat;
    if (header.pixelFormat.fourCC == kFourCCDxt1) {
        format = BlockFormat::Dxt1;
    } else if (header.pixelFormat.fourCC == kFourCCDxt3) {
        format = BlockFormat::Dxt3;
    } else {
        return DdsError::UnsupportedFormat;
    }

    // Checked before any size is computed, which bounds topBytes at 16777216 (4096x4096 in DXT3).
    if (header.width == 0 || header.height == 0 || header.width > kMaxTextureDimension ||
        header.height > kMaxTextureDimension) {
        return DdsError::BadDimensions;
    }
    const std::size_t topBytes = LevelBytes(format, header.width, header.height);
    // The subtraction can't wrap, because files shorter than the header were turned away first.
    if (file.size() - kDdsFileHeaderSize < topBytes) return DdsError::DataTooShort;

    // Filled only once every check has passed, so a refused file leaves `out` at its defaults.
    // `blocks` is valid only as long as the bytes behind `file`.
    out->header = header;
    out->format = format;
    out->width = header.width;
    out->height = header.height;
    out->blocks = file.subspan(kDdsFileHeaderSize, topBytes);
    return DdsError::None;
}

const char* DdsErrorText(DdsError error) {
    switch (error) {
        case DdsError::None:
            return "no error";
        case DdsError::TooSmall:
            return "file shorter than the DDS header";
        case DdsError::BadMagic:
            return "not a DDS file";
        case DdsError::BadHeaderSize:
            return "DDS header size is not 124";
        case DdsError::BadPixelFormatSize:
            return "DDS pixel format size is not 32";
        case DdsError::UnsupportedFormat:
            return "DDS pixel format is neither DXT1 nor DXT3";
        case DdsError::BadDimensions:
            return "DDS width or height out of range";
        case DdsError::DataTooShort:
            return "DDS top level cut short";
    }
    // Reached only by a value outside the enum; without a default case, compilers can warn when a
    // new error lacks its text.
    return "unknown DDS error";
}

}  // namespace maplens
