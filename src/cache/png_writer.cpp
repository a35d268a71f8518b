#include "cache/png_writer.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <string_view>

#ifdef MAPLENS_HAVE_LIBDEFLATE
#include <libdeflate.h>

#include "package/codec_pool.h"
#endif

namespace maplens {
namespace {

constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kFilterSub = 1;
constexpr int kRgbBytes = 3;
constexpr int kPixelBytes = 4;

// CRC-32 tables for four bytes at a time: table[k][b] is the CRC of byte b followed by k zero
// bytes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 4>;

CrcTables MakeCrcTables() {
    CrcTables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n) {
        for (int k = 1; k < 4; ++k)
            tables[k][n] = tables[0][tables[k - 1][n] & 0xFF] ^ (tables[k - 1][n] >> 8);
    }
    return tables;
}

// The CRC-32 of PNG chunks (ISO 3309), over the chunk's type and data.
std::uint32_t Crc32(const char* data, std::size_t size) {
    static const CrcTables tables = MakeCrcTables();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    std::uint32_t c = 0xFFFFFFFFu;
    for (; size >= 4; size -= 4, bytes += 4) {
        c ^= static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
             static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
        c = tables[3][c & 0xFF] ^ tables[2][(c >> 8) & 0xFF] ^ tables[1][(c >> 16) & 0xFF] ^
            tables[0][c >> 24];
    }
    for (; size > 0; --size, ++bytes) c = tables[0][(c ^ *bytes) & 0xFF] ^ (c >> 8);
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

#ifdef MAPLENS_HAVE_LIBDEFLATE
void FreeCompressor(libdeflate_compressor* compressor) {
    libdeflate_free_compressor(compressor);
}
// One for each level, kept for the process and shared by its threads: making one costs more than
// deflating a small picture.
CodecPool<libdeflate_compressor, FreeCompressor> compressors[13];
#endif

// The zlib stream of `data` that IDAT holds. libdeflate, where the build has it, deflates a
// screenshot in two thirds of zlib's time at its fastest level and a sixth smaller.
QByteArray ZlibStream(const QByteArray& data, int level) {
#ifdef MAPLENS_HAVE_LIBDEFLATE
    const int clamped = std::clamp(level, 1, 12);
    const auto compressor =
        compressors[clamped].Borrow([clamped] { return libdeflate_alloc_compressor(clamped); });
    if (!compressor.get()) return {};
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), static_cast<std::size_t>(data.size()));
    QByteArray out(static_cast<qsizetype>(bound), Qt::Uninitialized);
    const std::size_t size = libdeflate_zlib_compress(compressor.get(), data.constData(),
                                                      static_cast<std::size_t>(data.size()),
                                                      out.data(), bound);
    if (size == 0) return {};
    out.truncate(static_cast<qsizetype>(size));
    return out;
#else
    // qCompress puts four bytes of the input's length before the zlib stream.
    const QByteArray compressed = qCompress(data, level);
    return compressed.size() > 4 ? compressed.mid(4) : QByteArray();
#endif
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
        const std::uint8_t* pixel = pixels + static_cast<std::size_t>(y) * stride;
        *out++ = kFilterSub;
        out[0] = pixel[0];
        out[1] = pixel[1];
        out[2] = pixel[2];
        out += kRgbBytes;
        for (int x = 1; x < width; ++x, out += kRgbBytes) {
            pixel += kPixelBytes;
            out[0] = static_cast<std::uint8_t>(pixel[0] - pixel[0 - kPixelBytes]);
            out[1] = static_cast<std::uint8_t>(pixel[1] - pixel[1 - kPixelBytes]);
            out[2] = static_cast<std::uint8_t>(pixel[2] - pixel[2 - kPixelBytes]);
        }
    }
    const QByteArray deflated = ZlibStream(filtered, level);
    if (deflated.isEmpty()) return {};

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
    AppendChunk(png, "IDAT", deflated.constData(), static_cast<std::size_t>(deflated.size()));
    AppendChunk(png, "IEND", nullptr, 0);
    return png;
}

}  // namespace maplens
