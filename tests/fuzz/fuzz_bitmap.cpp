// libFuzzer target over the bitmap reader behind BmpToDxt1Dds: the size check of the rows and
// Qt's reader behind it. Small pictures then go on through the DXT1 encoder of the conversion.
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cache/texture_service.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Qt's reader warns about every odd palette index; the fuzzer's output is kept for findings.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    maplens::RgbaImage image;
    if (!maplens::DecodeBitmapTexture(std::span<const std::uint8_t>(data, size), image)) return 0;
    if (image.width == 0 || image.height == 0 || image.width > maplens::kMaxTextureDimension ||
        image.height > maplens::kMaxTextureDimension ||
        image.pixels.size() != std::size_t{image.width} * image.height * 4) {
        __builtin_trap();  // a decoded picture is whole and within the size limit
    }
    if (std::size_t{image.width} * image.height <= 16 * 16) {
        const std::vector<std::uint8_t> dds =
            maplens::EncodeDxt1Dds(image, maplens::FullMipCount(image.width, image.height));
        maplens::RgbaImage again;
        if (!maplens::DecodeDdsTexture(dds, again) || again.height != image.height) {
            __builtin_trap();
        }
    }
    return 0;
}
