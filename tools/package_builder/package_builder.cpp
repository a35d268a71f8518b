/*
 * Appends the pieces of a map package one after another to a single byte buffer, so the order of
 * the calls is the layout. The public appenders return the builder, which lets a caller chain
 * them. Both texture methods go through one record writer, which works out the position stored in
 * each record from the buffer's size at that moment, and they differ in the pixel bytes they hand
 * it. The two free functions at the top give that writer its byte counts and their encoding.
 */
#include "package_builder/package_builder.h"

#include <algorithm>

#include "package/package_scan.h"

namespace maplens::testing {

// 300 becomes 0x6C 0x04: the low six bits are 0x2C, 0x40 says that more follows, and the rest is
// 4. Bit 0x80 of the first byte, the sign, stays clear because the value is unsigned.
std::vector<std::uint8_t> CompactIndex(std::uint32_t value) {
    std::vector<std::uint8_t> out;
    std::uint8_t first = value & 0x3F;
    value >>= 6;
    if (value != 0) first |= 0x40;
    out.push_back(first);
    while (value != 0) {
        std::uint8_t next = value & 0x7F;
        value >>= 7;
        if (value != 0) next |= 0x80;
        out.push_back(next);
    }
    return out;
}

std::size_t LevelSize(TextureKind kind, std::uint32_t width, std::uint32_t height) {
    // A side under four pixels still takes a whole block, so 2x1 counts one; 512x256 counts 128 *
    // 64 = 8192 blocks, which is 65536 bytes of Dxt1.
    const std::size_t blocks = std::max(1u, width / 4) * std::size_t{std::max(1u, height / 4)};
    switch (kind) {
        case TextureKind::Dxt1:
            return blocks * 8;
        case TextureKind::Blocks16:
            return blocks * 16;
        case TextureKind::Rgba32:
            return std::size_t{width} * height * 4;
    }
    return 0;
}

PackageBuilder& PackageBuilder::Bytes(std::initializer_list<std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
}

PackageBuilder& PackageBuilder::Tag() {
    bytes_.insert(bytes_.end(), kPackageTag.begin(), kPackageTag.end());
    return *this;
}

PackageBuilder& PackageBuilder::Bytes(std::string_view bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

PackageBuilder& PackageBuilder::Fill(std::size_t count, std::uint8_t value) {
    bytes_.insert(bytes_.end(), count, value);
    return *this;
}

PackageBuilder& PackageBuilder::PadTo(std::size_t position, std::uint8_t value) {
    // The check also keeps the unsigned subtraction from wrapping when the buffer is already
    // longer.
    if (position > bytes_.size()) Fill(position - bytes_.size(), value);
    return *this;
}

PackageBuilder& PackageBuilder::MarkerRun(std::uint8_t acceptByte) {
    Fill(8, 0xFF);
    Fill(14, 0x05);  // name index and other leading fields of the property
    bytes_.push_back(acceptByte);
    bytes_.push_back(0x20);  // the property's size byte
    return *this;
}

PackageBuilder& PackageBuilder::String(std::string_view text) {
    // The length has a single byte, so the text may hold at most 254 characters; an empty text
    // becomes 0x01 0x00.
    bytes_.push_back(static_cast<std::uint8_t>(text.size() + 1));
    Bytes(text);
    bytes_.push_back(0);
    return *this;
}

PackageBuilder& PackageBuilder::Summary(std::string_view title, std::string_view author,
                                        std::string_view gameTypeRef) {
    MarkerRun();
    String(title);
    Bytes({0x07, 0x5D, 0x10});  // the author property's name index, info byte and size
    String(author);
    Bytes({0x09, 0x5D, 0x08, 0x04, 0x0B, 0x12});  // other properties
    String(gameTypeRef);
    return *this;
}

void PackageBuilder::Put32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PackageBuilder::Level(TextureKind kind, int level, std::size_t* topLevel,
                           const std::function<void(std::size_t count)>& pixels) {
    const std::uint32_t width = std::max(1u, 512u >> level);
    // The height reaches 1 a level before the width does; at level 9 the shift gives 0, which is
    // lifted to 1.
    const std::uint32_t height = std::max(1u, 256u >> level);
    const std::size_t count = LevelSize(kind, width, height);
    // The count is encoded first because the length of its encoding enters the leading number: for
    // a Dxt1 top level in an empty buffer that is 0 + 4 + 3 + 65536 = 65543.
    const std::vector<std::uint8_t> size = CompactIndex(static_cast<std::uint32_t>(count));
    // The leading number is the position behind the pixel data, as the game stores it.
    Put32(static_cast<std::uint32_t>(bytes_.size() + 4 + size.size() + count));
    bytes_.insert(bytes_.end(), size.begin(), size.end());
    if (level == 0 && topLevel != nullptr) *topLevel = bytes_.size();
    // Whatever the callback appends is cut, or filled up with zeros, to `count` bytes from here,
    // so the leading number stays true.
    const std::size_t start = bytes_.size();
    pixels(count);
    bytes_.resize(start + count);  // exactly the level's size
    Put32(width);
    Put32(height);
    // The width and height as powers of two.
    bytes_.push_back(static_cast<std::uint8_t>(std::max(0, 9 - level)));
    bytes_.push_back(static_cast<std::uint8_t>(std::max(0, 8 - level)));
}

PackageBuilder& PackageBuilder::Texture(TextureKind kind, std::size_t* topLevel, int levels,
                                        std::uint8_t pixelSeed) {
    for (int level = 0; level < levels; ++level) {
        Level(kind, level, topLevel, [&](std::size_t count) {
            // The level enters the seed, so the levels start from different states, while the same
            // arguments give the same bytes on each run.
            std::uint32_t state = pixelSeed * 2654435761u + level;
            for (std::size_t i = 0; i < count; ++i) {
                state = state * 1103515245u + 12345u;
                // Pixel bytes in 0x80..0xBF match no signature.
                bytes_.push_back(static_cast<std::uint8_t>(0x80 | ((state >> 16) & 0x3F)));
            }
        });
    }
    return *this;
}

PackageBuilder& PackageBuilder::Texture(TextureKind kind,
                                        const std::vector<std::vector<std::uint8_t>>& levels,
                                        std::size_t* topLevel) {
    // An entry's index is its level number. An empty list appends nothing and leaves `topLevel`
    // unwritten.
    for (std::size_t level = 0; level < levels.size(); ++level) {
        Level(kind, static_cast<int>(level), topLevel, [&](std::size_t) {
            bytes_.insert(bytes_.end(), levels[level].begin(), levels[level].end());
        });
    }
    return *this;
}

}  // namespace maplens::testing
