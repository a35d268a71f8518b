// The DDS container as the screenshot cache reads and writes it: the four magic bytes, then the
// 124-byte surface description, all numbers little-endian 32-bit, then the block data of each
// mip level laid end to end. Layout only: the block codec never sees the container.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace maplens {

static_assert(std::endian::native == std::endian::little,
              "the DDS structs are read and written as they lie in memory");

constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24;
}

constexpr std::uint32_t kDdsMagic = MakeFourCC('D', 'D', 'S', ' ');    // 0x20534444
constexpr std::uint32_t kFourCCDxt1 = MakeFourCC('D', 'X', 'T', '1');  // 827611204
constexpr std::uint32_t kFourCCDxt3 = MakeFourCC('D', 'X', 'T', '3');

// Surface description flags (DdsHeader::flags).
constexpr std::uint32_t kDdsdCaps = 0x00000001;         // caps are valid
constexpr std::uint32_t kDdsdHeight = 0x00000002;       // height is valid
constexpr std::uint32_t kDdsdWidth = 0x00000004;        // width is valid
constexpr std::uint32_t kDdsdPixelFormat = 0x00001000;  // the pixel format is valid
constexpr std::uint32_t kDdsdMipMapCount = 0x00020000;  // the mipmap count is valid
constexpr std::uint32_t kDdsdLinearSize = 0x00080000;   // pitchOrLinearSize is the top level size

// Pixel format flags (DdsPixelFormat::flags).
constexpr std::uint32_t kDdpfFourCC = 0x00000004;  // fourCC names the compression

// Surface capabilities (DdsHeader::caps).
constexpr std::uint32_t kDdsCapsComplex = 0x00000008;  // more than one surface (a mip chain)
constexpr std::uint32_t kDdsCapsTexture = 0x00001000;  // a texture
constexpr std::uint32_t kDdsCapsMipMap = 0x00400000;   // a mip chain

#pragma pack(push, 1)
struct DdsPixelFormat {
    std::uint32_t size;  // 32
    std::uint32_t flags;
    std::uint32_t fourCC;
    std::uint32_t rgbBitCount;
    std::uint32_t rBitMask;
    std::uint32_t gBitMask;
    std::uint32_t bBitMask;
    std::uint32_t aBitMask;
};

struct DdsHeader {
    std::uint32_t size;  // 124
    std::uint32_t flags;
    std::uint32_t height;
    std::uint32_t width;
    std::uint32_t pitchOrLinearSize;
    std::uint32_t depth;
    std::uint32_t mipMapCount;
    std::uint32_t reserved1[11];
    DdsPixelFormat pixelFormat;
    std::uint32_t caps;
    std::uint32_t caps2;
    std::uint32_t caps3;
    std::uint32_t caps4;
    std::uint32_t reserved2;
};
#pragma pack(pop)

static_assert(sizeof(DdsPixelFormat) == 32, "DDS pixel format size mismatch");
static_assert(sizeof(DdsHeader) == 124, "DDS header size mismatch");

constexpr std::size_t kDdsFileHeaderSize = 4 + sizeof(DdsHeader);  // 128: magic and header

// The two block kinds a cached screenshot is stored in.
enum class BlockFormat {
    Dxt1,  // 8 bytes a block: the colour block
    Dxt3,  // 16 bytes a block: 8 bytes of alpha, then the colour block
};

constexpr std::size_t BlockBytes(BlockFormat format) {
    return format == BlockFormat::Dxt1 ? 8 : 16;
}

// Bytes of one level of `width` x `height` texels; a level smaller than a block still takes one.
constexpr std::size_t LevelBytes(BlockFormat format, std::uint32_t width, std::uint32_t height) {
    const std::size_t across = width < 4 ? 1 : (std::size_t{width} + 3) / 4;
    const std::size_t down = height < 4 ? 1 : (std::size_t{height} + 3) / 4;
    return across * down * BlockBytes(format);
}

// Number of levels of a complete chain from width x height down to 1x1.
int FullMipCount(std::uint32_t width, std::uint32_t height);

// Bytes of the first `levels` levels of the chain that starts at width x height.
std::size_t MipChainBytes(BlockFormat format, std::uint32_t width, std::uint32_t height,
                          int levels);

// The magic and header of a block-compressed texture of width x height with `levels` mip levels.
// `linearSize` false leaves the linear-size flag off and the field 0, as the transient DXT3 files
// of the cache have it.
std::array<std::uint8_t, kDdsFileHeaderSize> MakeDdsHeader(BlockFormat format, std::uint32_t width,
                                                           std::uint32_t height, int levels,
                                                           bool linearSize);

// Reasons a DDS file is refused, in the order they are checked.
enum class DdsError {
    None,
    TooSmall,            // shorter than magic and header
    BadMagic,            // not "DDS "
    BadHeaderSize,       // header size field is not 124
    BadPixelFormatSize,  // pixel format size field is not 32
    UnsupportedFormat,   // no FourCC, or one other than DXT1 and DXT3
    BadDimensions,       // width or height 0 or above kMaxTextureDimension
    DataTooShort,        // the top level's blocks are not all there
};

// Textures wider or higher than this are refused; a screenshot is 512x256.
constexpr std::uint32_t kMaxTextureDimension = 4096;

struct DdsTopLevel {
    DdsHeader header{};
    BlockFormat format = BlockFormat::Dxt1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> blocks;  // the top level's blocks, inside the bytes given
};

// Validates `file` (a whole DDS file) and finds its top level. Only the top level must be
// present: the mip count and the linear size are not relied upon. Outputs are zeroed first.
DdsError ReadDdsTopLevel(std::span<const std::uint8_t> file, DdsTopLevel* out);

const char* DdsErrorText(DdsError error);

}  // namespace maplens
