// Speed of the screenshot cache's conversions, per call, and the quality of the DXT1 colour fits
// (libsquish's three and our own) on a 512x256 top level: PSNR against the source, in dB, as a
// counter beside the time, for each of the three test pictures.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include "cache/block_codec.h"
#include "cache/bmp_format.h"
#include "cache/dds_format.h"
#include "cache/dxt1_encoder.h"
#include "cache/test_images.h"
#include "cache/texture_service.h"

namespace maplens {
namespace {

using ::maplens::testing::BusyImage;
using ::maplens::testing::GradientImage;
using ::maplens::testing::PhotoLikeImage;
using ::maplens::testing::Psnr;

std::vector<std::uint8_t> TopLevel(const RgbaImage& image, ColourFit fit) {
    std::vector<std::uint8_t> blocks;
    EncodeDxt1Level(image, fit, blocks);
    return blocks;
}

void BM_DecodeDxt1_512x256(benchmark::State& state) {
    const std::vector<std::uint8_t> blocks = TopLevel(PhotoLikeImage(), ColourFit::Range);
    RgbaImage image;
    for (auto _ : state) {
        DecodeLevel(BlockFormat::Dxt1, blocks, 512, 256, image);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(BM_DecodeDxt1_512x256)->Unit(benchmark::kMillisecond);

// One cached screenshot to a 24-bit bitmap, the bitmap written whole to disk.
void BM_DdsToBmp(benchmark::State& state) {
    QTemporaryDir dir;
    TextureService service{CacheFolder(dir.path())};
    service.InitDirect3D();
    const auto header = MakeDdsHeader(BlockFormat::Dxt1, 512, 256, 10, true);
    std::vector<std::uint8_t> file(header.begin(), header.end());
    const std::vector<std::uint8_t> blocks = TopLevel(PhotoLikeImage(), ColourFit::Range);
    file.insert(file.end(), blocks.begin(), blocks.end());
    file.resize(128 + 87400);
    service.Folder().WriteWhole(QStringLiteral("DM-Foo_0.dds"), file);
    for (auto _ : state) {
        QString name = QStringLiteral("DM-Foo_0.dds");
        if (!service.DdsToBmp(name)) state.SkipWithError("DdsToBmp failed");
    }
}
BENCHMARK(BM_DdsToBmp)->Unit(benchmark::kMillisecond);

// One 512x256 bitmap to a DXT1 file with its whole chain.
void BM_BmpToDxt1Dds(benchmark::State& state) {
    QTemporaryDir dir;
    TextureService service{CacheFolder(dir.path())};
    service.InitDirect3D();
    service.Folder().WriteWhole(QStringLiteral("DM-Foo_0.bmp"), EncodeBmp24(PhotoLikeImage()));
    for (auto _ : state) {
        QString name = QStringLiteral("DM-Foo_0.bmp");
        if (!service.BmpToDxt1Dds(name)) state.SkipWithError("BmpToDxt1Dds failed");
    }
}
BENCHMARK(BM_BmpToDxt1Dds)->Unit(benchmark::kMillisecond);

// The top level encoded with each fit: wall time per image and PSNR of its decode through
// libsquish. Arguments: the fit, the picture, the number of threads.
void BM_EncodeTopLevel(benchmark::State& state) {
    const ColourFit fit = static_cast<ColourFit>(state.range(0));
    const RgbaImage image = state.range(1) == 0   ? PhotoLikeImage()
                            : state.range(1) == 1 ? GradientImage()
                                                  : BusyImage();
    const int threads = static_cast<int>(state.range(2));
    std::vector<std::uint8_t> blocks;
    for (auto _ : state) {
        blocks.clear();
        EncodeDxt1Level(image, fit, blocks, threads);
        benchmark::DoNotOptimize(blocks.data());
    }
    RgbaImage decoded;
    DecodeLevel(BlockFormat::Dxt1, blocks, 512, 256, decoded);
    state.counters["PSNR_dB"] = Psnr(image, decoded);
    static const char* const kFits[] = {"squish range", "squish cluster", "squish iterative",
                                        "ours"};
    static const char* const kPictures[] = {"photo-like", "gradient", "busy"};
    state.SetLabel(std::string(kFits[state.range(0)]) + ", " + kPictures[state.range(1)] + ", " +
                   std::to_string(threads) + (threads == 1 ? " thread" : " threads"));
}
BENCHMARK(BM_EncodeTopLevel)
    ->ArgNames({"fit", "picture", "threads"})
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int picture = 0; picture < 3; ++picture) {
            for (int fit = 0; fit < 4; ++fit) b->Args({fit, picture, 1});
            b->Args({3, picture, 2});
        }
    })
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Our fit over the 8192 blocks of the photo-like top level: one block at a time or several at
// once, in the build chosen for this processor or the one for every processor (the only one on
// Windows). Arguments: many (0 or 1), portable (0 or 1).
void BM_EncodeOpaqueBlocks(benchmark::State& state) {
    const bool many = state.range(0) != 0, portable = state.range(1) != 0;
    const RgbaImage image = PhotoLikeImage();
    std::vector<std::uint8_t> texels;
    for (std::uint32_t by = 0; by < image.height; by += 4) {
        for (std::uint32_t bx = 0; bx < image.width; bx += 4) {
            for (std::uint32_t row = 0; row < 4; ++row) {
                const std::uint8_t* p =
                    image.pixels.data() + (std::size_t{by + row} * image.width + bx) * 4;
                texels.insert(texels.end(), p, p + 16);
            }
        }
    }
    const std::size_t count = texels.size() / 64;
    std::vector<std::uint8_t> blocks(count * 8);
    for (auto _ : state) {
        if (many) {
            (portable ? EncodeDxt1OpaqueBlocksPortable : EncodeDxt1OpaqueBlocks)(
                texels.data(), count, blocks.data(), nullptr);
        } else {
            for (std::size_t n = 0; n < count; ++n) {
                (portable ? EncodeDxt1OpaquePortable : EncodeDxt1Opaque)(texels.data() + n * 64,
                                                                         blocks.data() + n * 8);
            }
        }
        benchmark::DoNotOptimize(blocks.data());
    }
}
BENCHMARK(BM_EncodeOpaqueBlocks)
    ->ArgNames({"many", "portable"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace maplens

BENCHMARK_MAIN();
