// The PNG writer: what it writes reads back, through Qt's reader, as the pixels given.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <random>
#include <thread>
#include <vector>

#include "cache/png_writer.h"

namespace maplens {
namespace {

// Encodes four-byte pixels as PNG and compares the first three bytes of each with what Qt decodes;
// the fourth is not compared. The other tests cover a picture with no width or no height, and
// encoding on many short-lived threads, whose output must equal that of the main thread byte for
// byte.
TEST(PngWriterTest, ReadsBackAsThePixelsGiven) {
    const struct {
        const char* name;
        int width, height;
        std::size_t padding;  // bytes after each row
        bool noise;
    } cases[] = {
        {"one pixel", 1, 1, 0, true},
        {"a screenshot of noise", 512, 256, 0, true},
        {"a smooth screenshot", 512, 256, 0, false},
        {"rows with padding", 7, 5, 12, true},
    };
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The padded row has 7 * 4 + 12 = 40 bytes. Its padding is filled with noise as well, so
        // padding taken for pixels would show.
        const std::size_t stride = static_cast<std::size_t>(c.width) * 4 + c.padding;
        std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(c.height));
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // In the smooth picture i / 4 % 512 is the column and i / stride the row. The last
            // pixel gets 255 + 31 = 286, which wraps to 30.
            pixels[i] = c.noise ? static_cast<std::uint8_t>(random())
                                : static_cast<std::uint8_t>((i / 4 % 512) / 2 + i / stride / 8);
        }
        for (const int level : {1, 9}) {
            const QByteArray png = EncodeRgbPng(pixels.data(), c.width, c.height, stride, level);
            QImage read;
            ASSERT_TRUE(read.loadFromData(png, "png"));
            ASSERT_EQ(read.width(), c.width);
            ASSERT_EQ(read.height(), c.height);
            // The reader may choose another pixel format; this fixes three bytes per pixel for the
            // comparison.
            read = read.convertToFormat(QImage::Format_RGB888);
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    const std::uint8_t* given = pixels.data() + y * stride + x * 4;
                    // Rows are fetched through constScanLine because QImage pads them to four
                    // bytes: 7 pixels take 24 bytes, not 21.
                    const std::uint8_t* back = read.constScanLine(y) + x * 3;
                    ASSERT_TRUE(given[0] == back[0] && given[1] == back[1] && given[2] == back[2])
                        << "pixel " << x << ", " << y << " at level " << level;
                }
            }
        }
    }
}

TEST(PngWriterTest, NoPictureOfNoPixels) {
    const std::uint8_t pixel[4] = {};
    EXPECT_TRUE(EncodeRgbPng(pixel, 0, 1, 4, 1).isEmpty());
    EXPECT_TRUE(EncodeRgbPng(pixel, 1, 0, 4, 1).isEmpty());
}

// Pictures are made on worker threads that end when their work is done (the gallery's); the
// writer's compressors must outlive each thread, and each thread's end leave the heap whole.
TEST(PngWriterTest, ThreadsThatComeAndGoEachGetWholePictures) {
    std::vector<std::uint8_t> pixels(16 * 16 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
    const QByteArray expected = EncodeRgbPng(pixels.data(), 16, 16, 16 * 4, 9);
    ASSERT_FALSE(expected.isEmpty());
    for (int round = 0; round < 100; ++round) {
        // Sized before any thread starts and not resized after, so each thread's reference to its
        // own element stays valid.
        std::vector<QByteArray> made(4);
        std::vector<std::thread> threads;
        for (QByteArray& png : made) {
            threads.emplace_back([&pixels, &png] {
                // The result is dropped; the call makes the thread switch from level 1 to 9, which
                // must not alter the second picture.
                EncodeRgbPng(pixels.data(), 16, 16, 16 * 4, 1);
                png = EncodeRgbPng(pixels.data(), 16, 16, 16 * 4, 9);
            });
        }
        // All threads are joined before the first check, since a failed ASSERT returns and
        // destroying a joinable thread ends the program.
        for (std::thread& thread : threads) thread.join();
        for (const QByteArray& png : made) ASSERT_EQ(png, expected) << "round " << round;
    }
}

}  // namespace
}  // namespace maplens
