// Writes the fuzz targets' seed corpora, one folder for each target under FOLDER: packages from
// the test builder, DDS files, bitmaps, raw dumps and texel blocks made by our own writers.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cache/block_codec.h"
#include "cache/bmp_format.h"
#include "cache/dds_format.h"
#include "cache/test_images.h"
#include "package_description.h"
#include "support/package_builder.h"

namespace {

using maplens::BlockFormat;
using maplens::RgbaImage;
using maplens::testing::PackageBuilder;
using maplens::testing::TextureKind;
using Bytes = std::vector<std::uint8_t>;

bool Write(const std::filesystem::path& folder, const std::vector<Bytes>& seeds) {
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        std::ofstream out(folder / ("seed" + std::to_string(i)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(seeds[i].data()),
                  static_cast<std::streamsize>(seeds[i].size()));
        if (!out) return false;
    }
    return true;
}

// A texture of `kind` whose levels hold one pixel byte throughout (0x9A takes part in no
// signature), so that its description stays short; `levels` cuts the chain short.
PackageBuilder& PlainTexture(PackageBuilder& package, TextureKind kind, int levels = 10) {
    std::vector<Bytes> pixels;
    for (int level = 0; level < 10; ++level) {
        pixels.emplace_back(maplens::testing::LevelSize(kind, std::max(512u >> level, 1u),
                                                        std::max(256u >> level, 1u)),
                            0x9A);
    }
    PackageBuilder whole;
    whole.Texture(kind, pixels);
    // A chain cut short ends where the same chain of the builder's own pixels ends.
    PackageBuilder cut;
    cut.Texture(kind, nullptr, levels);
    const Bytes& bytes = whole.bytes();
    return package.Bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), cut.size()));
}

// Package descriptions (package_description.h), each after its file-name selector byte.
std::vector<Bytes> PackageSeeds() {
    std::vector<PackageBuilder> packages(9);
    packages[0].Summary("DM-Seed", "Author", "XGame.xDeathMatch");
    PlainTexture(packages[1].Summary("CTF-Seed", "A", "xgame.Foo").Fill(100), TextureKind::Dxt1);
    PlainTexture(packages[2].Fill(10), TextureKind::Blocks16);
    packages[3].MarkerRun(0x11).Fill(30).MarkerRun().String("T").Fill(4);
    PlainTexture(PlainTexture(packages[4].Fill(5), TextureKind::Dxt1, 1).Fill(20),
                 TextureKind::Dxt1);
    packages[5].MarkerRun().String("Title").Bytes({1, 2, 3}).String("Me").String("Freeze.Tag  ");
    PlainTexture(packages[6].Fill(3), TextureKind::Rgba32, 2);
    for (int i = 0; i < 40; ++i) packages[7].Bytes({0x01, 0x40, 0x80, 0x08});
    // Two screenshots of 4 bytes a pixel and a summary: 1.05 MB.
    PlainTexture(PlainTexture(packages[8].Summary("DM-Big", "B"), TextureKind::Rgba32, 1).Fill(7),
                 TextureKind::Rgba32, 1);
    std::vector<Bytes> seeds;
    for (std::size_t i = 0; i < packages.size(); ++i) {
        const Bytes& package = packages[i].bytes();
        Bytes& seed = seeds.emplace_back(1, static_cast<std::uint8_t>(i));  // file-name selector
        const Bytes description = maplens::fuzz::EncodePackage(package);
        seed.insert(seed.end(), description.begin(), description.end());
        Bytes decoded(package.size() + 1);
        if (maplens::fuzz::DecodePackage(description, decoded.data(), decoded.size()) !=
                package.size() ||
            !std::equal(package.begin(), package.end(), decoded.begin())) {
            std::fprintf(stderr, "package seed %zu does not read back\n", i);
            std::exit(1);
        }
    }
    return seeds;
}

Bytes DdsFile(BlockFormat format, const RgbaImage& image, int levels, bool linearSize) {
    const auto header =
        maplens::MakeDdsHeader(format, image.width, image.height, levels, linearSize);
    Bytes file(header.begin(), header.end());
    RgbaImage level = image;
    for (int i = 0; i < levels; ++i) {
        if (format == BlockFormat::Dxt1) {
            maplens::EncodeDxt1Level(level, maplens::ColourFit::Range, file);
        } else {
            // The colour half of each 16-byte block is a DXT1 block; the alpha half opaque.
            Bytes colour;
            maplens::EncodeDxt1Level(level, maplens::ColourFit::Range, colour);
            for (std::size_t b = 0; b < colour.size(); b += 8) {
                file.insert(file.end(), 8, 0xFF);
                file.insert(file.end(), colour.begin() + b, colour.begin() + b + 8);
            }
        }
        level = maplens::HalveImage(level);
    }
    return file;
}

std::vector<Bytes> DdsSeeds() {
    using maplens::testing::GradientImage;
    using maplens::testing::PhotoLikeImage;
    return {
        DdsFile(BlockFormat::Dxt1, PhotoLikeImage(64, 32), 7, true),
        DdsFile(BlockFormat::Dxt3, GradientImage(32, 16), 1, false),
        DdsFile(BlockFormat::Dxt1, GradientImage(13, 7), 4, true),
        DdsFile(BlockFormat::Dxt1, PhotoLikeImage(1, 1), 1, true),
        DdsFile(BlockFormat::Dxt3, PhotoLikeImage(4, 64), 7, false),
    };
}

// Cache entries as fuzz_cache_entry takes them: which files, then each file's length and bytes.
std::vector<Bytes> EntrySeeds() {
    using maplens::testing::PhotoLikeImage;
    const std::string text = "DM-Seed\r\nAuthor\r\nDeathMatch\r\n";
    const Bytes summary(text.begin(), text.end());
    const Bytes screenshot = DdsFile(BlockFormat::Dxt1, PhotoLikeImage(512, 256), 10, true);
    const Bytes cut(screenshot.begin(), screenshot.begin() + 5000);
    auto entry = [](std::uint8_t files, const std::vector<Bytes>& contents) {
        Bytes seed{files};
        for (const Bytes& content : contents) {
            const std::size_t n = content.size();
            seed.insert(seed.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                     static_cast<std::uint8_t>(n >> 16)});
            seed.insert(seed.end(), content.begin(), content.end());
        }
        return seed;
    };
    return {
        entry(4, {summary}),
        entry(4 | 1, {summary, screenshot}),
        entry(4 | 8 | 2, {summary, cut, screenshot}),
        entry(3, {screenshot, Bytes{}, cut}),
    };
}

// A bitmap of `width` x `height` at `bitCount` bits (1, 4, 8, 16, 24 or 32), its rows filled with
// a pattern; top-down rows when `topDown`; 8-bit pictures get a grey palette.
Bytes Bitmap(std::int32_t width, std::int32_t height, std::uint16_t bitCount, bool topDown,
             std::uint32_t compression = 0) {
    const std::uint32_t colours = bitCount <= 8 ? 1u << bitCount : 0;
    const std::size_t rowBytes = (std::size_t(width) * bitCount + 31) / 32 * 4;
    maplens::BmpFileHeader file{};
    file.type = maplens::kBmpMagic;
    file.pixelOffset = static_cast<std::uint32_t>(maplens::kBmpHeadersSize + colours * 4);
    maplens::BmpInfoHeader info{};
    info.size = sizeof(info);
    info.width = width;
    info.height = topDown ? -height : height;
    info.planes = 1;
    info.bitCount = bitCount;
    info.compression = compression;
    info.colorsUsed = colours;
    Bytes bytes(file.pixelOffset + rowBytes * height, 0);
    file.fileSize = static_cast<std::uint32_t>(bytes.size());
    std::memcpy(bytes.data(), &file, sizeof(file));
    std::memcpy(bytes.data() + sizeof(file), &info, sizeof(info));
    for (std::uint32_t c = 0; c < colours; ++c) {
        const std::uint8_t grey = static_cast<std::uint8_t>(c * 255 / (colours - 1));
        const std::uint8_t entry[4] = {grey, grey, grey, 0};
        std::memcpy(bytes.data() + maplens::kBmpHeadersSize + c * 4, entry, 4);
    }
    for (std::size_t i = file.pixelOffset; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 37 + i / 7);
    }
    return bytes;
}

// An 8-bit run-length bitmap of 8 x 2: runs, an absolute run, a row end and the picture end.
Bytes Rle8Bitmap() {
    Bytes bytes = Bitmap(8, 2, 8, false, 1);
    bytes.resize(bytes.size() - 16);
    const std::uint8_t runs[] = {4, 10, 4, 200, 0, 0, 0, 4, 1, 2, 3, 4, 2, 90, 2, 30, 0, 1};
    bytes.insert(bytes.end(), std::begin(runs), std::end(runs));
    return bytes;
}

std::vector<Bytes> BitmapSeeds() {
    using maplens::testing::BusyImage;
    using maplens::testing::GradientImage;
    return {
        maplens::EncodeBmp24(GradientImage(16, 8)),  // as DdsToBmp writes it
        maplens::EncodeBmp24(BusyImage(5, 3)),       // padded rows
        Bitmap(7, 5, 32, false),
        Bitmap(9, 4, 8, true),
        Bitmap(17, 3, 1, false),
        Bitmap(6, 6, 4, false),
        Bitmap(5, 5, 16, true),
        Rle8Bitmap(),
    };
}

// Descriptions of raw dumps (fuzz_raw_dump.cpp reads them): a case byte, the dump's length in
// three bytes and a pattern of pixels repeated to that length. The writer's own dump (524288 pixel
// bytes and 13 more), the pixels alone, dumps cut short, and other pictures to paint into.
std::vector<Bytes> DumpSeeds() {
    const RgbaImage photo = maplens::testing::PhotoLikeImage(64, 1);
    Bytes pixels;
    for (std::size_t i = 0; i < 64; ++i) {
        // blue, green, red, alpha
        pixels.insert(pixels.end(), {photo.pixels[i * 4 + 2], photo.pixels[i * 4 + 1],
                                     photo.pixels[i * 4], 0xFF});
    }
    const auto dump = [&](std::uint8_t which, std::uint32_t length, std::size_t patternBytes) {
        Bytes seed = {which, std::uint8_t(length), std::uint8_t(length >> 8),
                      std::uint8_t(length >> 16)};
        seed.insert(seed.end(), pixels.begin(), pixels.begin() + patternBytes);
        return seed;
    };
    return {
        dump(1, 524301, 256),  // as the writer leaves it, saved as a bitmap
        dump(0, 524288, 256),  // the pixels alone
        dump(0, 4099, 12),     // cut short in the third row
        dump(0, 6, 7),         // one pixel and a half
        dump(2, 0, 0),         // empty, into an ARGB32 picture
        dump(7, 100003, 3),    // into a 24-bit picture, converted first
        dump(9, 524301, 64),   // narrower and taller picture, saved
    };
}

// Blocks of 16 texels: solid, two colours, a gradient, a photo's grain, one transparent texel.
std::vector<Bytes> BlockSeeds() {
    const RgbaImage photo = maplens::testing::PhotoLikeImage(4, 4);
    const RgbaImage gradient = maplens::testing::GradientImage(4, 4);
    Bytes twoColours(64);
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t* c = (i * 7) % 3 ? (const std::uint8_t*)"\x10\x80\xF0\xFF"
                                            : (const std::uint8_t*)"\xFF\x00\x20\xFF";
        std::memcpy(twoColours.data() + i * 4, c, 4);
    }
    Bytes transparent = photo.pixels;
    transparent[4 * 5 + 3] = 0;
    return {Bytes{200, 100, 50, 255}, twoColours, gradient.pixels, photo.pixels, transparent};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const bool written = Write(folder / "fuzz_package_scan", PackageSeeds()) &&
                         Write(folder / "fuzz_dds_texture", DdsSeeds()) &&
                         Write(folder / "fuzz_bitmap", BitmapSeeds()) &&
                         Write(folder / "fuzz_raw_dump", DumpSeeds()) &&
                         Write(folder / "fuzz_dxt1_encoder", BlockSeeds()) &&
                         Write(folder / "fuzz_cache_entry", EntrySeeds()) &&
                         Write(folder / "fuzz_cache_fill", PackageSeeds());
    return written ? 0 : 1;
}
