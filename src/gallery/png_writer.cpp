#include "gallery/png_writer.h"

#include <QtEndian>
#include <array>
#include <string_view>

namespace maplens::gallery {
namespace {

constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kFilterSub = 1;
constexpr int kRgbBytes = 3;
constexpr int kPixelBytes = 4;

std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// The CRC-32 of PNG chunks (ISO 3309), over the chunk's type and data.
std::uint32_t Crc32(const char* data, std::size_t size) {
    static const std::array<std::uint32_t, 256> table = MakeCrcTable();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        c = table[(c ^ static_cast<std::uint8_t>(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void AppendBigEndian(QByteArray& out, std::uint32_t value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void AppendChunk(QByteArray& out, std::string_view type, const char* data, std::size_t size) {
    AppendBigEndian(out, static_cast<std::uint32_t>(size));
    const qsizetype start = out.size();
    out.append(type.data(), 4);
    out.append(data, static_cast<qsizetype>(size));
    AppendBigEndian(out, Crc32(out.constData() + start, size + 4));
}

}  // namespace

QByteArray EncodeRgbPng(const std::uint8_t* pixels, int width, int height, std::size_t stride,
                        int level) {
    if (width <= 0 || height <= 0 || width > (1 << 24) / kRgbBytes || height > (1 << 24))
        return {};
    // Each row: its filter byte, then each byte less the same byte of the pixel to its left.
    const std::size_t rowBytes = 1 + static_cast<std::size_t>(width) * kRgbBytes;
    QByteArray filtered(static_cast<qsizetype>(rowBytes * static_cast<std::size_t>(height)),
                        Qt::Uninitialized);
    auto* out = reinterpret_cast<std::uint8_t*>(filtered.data());
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
        *out++ = kFilterSub;
        std::uint8_t left[kRgbBytes] = {0, 0, 0};
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel = row + static_cast<std::size_t>(x) * kPixelBytes;
            for (int c = 0; c < kRgbBytes; ++c) {
                *out++ = static_cast<std::uint8_t>(pixel[c] - left[c]);
                left[c] = pixel[c];
            }
        }
    }
    // qCompress gives the zlib stream that IDAT holds, behind four bytes of the input's length.
    const QByteArray deflated = qCompress(filtered, level);
    if (deflated.size() <= 4) return {};

    QByteArray png;
    png.reserve(deflated.size() + 64);
    png.append(reinterpret_cast<const char*>(kSignature), sizeof kSignature);
    char header[13];
    qToBigEndian(static_cast<std::uint32_t>(width), header);
    qToBigEndian(static_cast<std::uint32_t>(height), header + 4);
    header[8] = 8;   // bits per sample
    header[9] = 2;   // colour type: RGB
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filtering, one filter byte a row
    header[12] = 0;  // not interlaced
    AppendChunk(png, "IHDR", header, sizeof header);
    AppendChunk(png, "IDAT", deflated.constData() + 4, static_cast<std::size_t>(deflated.size() - 4));
    AppendChunk(png, "IEND", nullptr, 0);
    return png;
}

}  // namespace maplens::gallery
