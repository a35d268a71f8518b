// Builds map package bytes for tests and sample maps: the marker run with its string properties,
// and texture records chained down to the 1x1 level, so that each test states its layout in one
// line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace maplens::testing {

enum class TextureKind { Dxt1, Blocks16, Rgba32 };

// Bytes of `value` as the package's variable-length integer (sign and continuation in the first
// byte, six value bits; then seven value bits a byte).
std::vector<std::uint8_t> CompactIndex(std::uint32_t value);

// Pixel bytes of one level of `kind` at width x height.
std::size_t LevelSize(TextureKind kind, std::uint32_t width, std::uint32_t height);

class PackageBuilder {
  public:
    // Appends raw bytes.
    PackageBuilder& Bytes(std::initializer_list<std::uint8_t> bytes);
    PackageBuilder& Bytes(std::string_view bytes);
    // Appends `count` bytes of `value`; the default byte takes part in no signature.
    PackageBuilder& Fill(std::size_t count, std::uint8_t value = 0x33);
    // Appends filler up to absolute position `position` (nothing when already there).
    PackageBuilder& PadTo(std::size_t position, std::uint8_t value = 0x33);

    // The package tag that every package file starts with.
    PackageBuilder& Tag();

    // The marker run: eight 0xFF, thirteen filler bytes, then `acceptByte` at offset 22 and the
    // title property's size byte at 23. The title field follows at offset 24.
    PackageBuilder& MarkerRun(std::uint8_t acceptByte = 0x5D);
    // A string as the game writes it: length byte (counting the zero byte), text, zero byte.
    PackageBuilder& String(std::string_view text);
    // The whole summary: marker run, title, the next property's three bytes, author, a few
    // bytes of other properties, and the game type reference (for example "XGame.xCTFGame").
    PackageBuilder& Summary(std::string_view title, std::string_view author,
                            std::string_view gameTypeRef = "XGame.xDeathMatch");

    // A texture of `kind`, 512x256 down to 1x1, one record per level: leading number (its top
    // byte right before the byte count), byte count, pixels, width, height and two bytes.
    // `levels` cuts the chain short (10 is complete). Returns the offset of the top level's first
    // pixel byte through `topLevel` when given.
    PackageBuilder& Texture(TextureKind kind, std::size_t* topLevel = nullptr, int levels = 10,
                            std::uint8_t pixelSeed = 0x5A);
    // A texture of `kind` whose levels hold the given pixel bytes, from 512x256 down; each entry
    // must hold LevelSize bytes of its level.
    PackageBuilder& Texture(TextureKind kind, const std::vector<std::vector<std::uint8_t>>& levels,
                            std::size_t* topLevel = nullptr);

    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> Build() const { return bytes_; }

  private:
    void Put32(std::uint32_t value);
    // One level's record; `pixels` appends its pixel bytes.
    void Level(TextureKind kind, int level, std::size_t* topLevel,
               const std::function<void(std::size_t count)>& pixels);

    std::vector<std::uint8_t> bytes_;
};

}  // namespace maplens::testing
