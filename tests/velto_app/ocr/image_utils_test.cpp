/*
 * Checks the conversion of a four-byte-a-pixel capture into a three-channel matrix: one sound
 * capture compared pixel by pixel, then captures whose size, stride or buffer cannot be used.
 */
#include <gtest/gtest.h>

#include "velto_app/ocr/engine/image_utils.h"

namespace {

using Velto::OCR::imageToMat;
using Velto::Platform::Image;

// The bytes count up from 0, so in a 3 by 2 capture all 24 differ and a swapped channel, pixel or
// row shows.
Image capture(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.stride = 4 * width;
    image.x = 100;
    image.y = 200;
    if (width > 0 && height > 0) image.pixels.resize(static_cast<std::size_t>(image.stride) * height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i);
    return image;
}

TEST(ImageToMat, KeepsBlueGreenRedAndDropsTheFourthByte) {
    const Image image = capture(3, 2);
    const cv::Mat mat = imageToMat(image);
    ASSERT_EQ(mat.type(), CV_8UC3);
    ASSERT_EQ(mat.cols, 3);
    ASSERT_EQ(mat.rows, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // A row is 12 bytes: the pixel at x 2, y 1 starts at byte 20 and must give 20, 21, 22.
            const std::size_t at = static_cast<std::size_t>(y) * 12 + x * 4;
            EXPECT_EQ(mat.at<cv::Vec3b>(y, x), cv::Vec3b(image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]));
        }
    }
}

TEST(ImageToMat, UnusableCapturesGiveAnEmptyMatrix) {
    Image noPixels = capture(4, 4);
    noPixels.pixels.clear();
    Image shortBuffer = capture(4, 4);
    shortBuffer.pixels.resize(20);
    Image shortStride = capture(4, 4);
    shortStride.stride = 8;
    // Made with a good width first, so the buffer is filled and only the sign is wrong.
    Image negative = capture(2, 3);
    negative.width = -2;
    for (const Image& image : {capture(0, 4), capture(4, 0), negative, noPixels, shortBuffer, shortStride}) {
        EXPECT_TRUE(imageToMat(image).empty());
    }
}

} // namespace
