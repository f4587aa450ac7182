/*
 * Checks DecodeJpeg on pictures that the fixture encodes in memory. A good one must give packed
 * RGB rows with the right colours; a bad one must give an error text and an empty image. Most bad
 * inputs are made from one good picture by cutting it, raising its height field or flipping bits.
 */
#include "foundation/Jpeg.h"

#include "tests/foundation/JpegFixture.h"

#include <gtest/gtest.h>

namespace {

using zarn::test::FrameSizeOffset;
using zarn::test::MakeQuartersJpeg;

TEST(Jpeg, DecodesToRgbRows)
{
    const auto data = MakeQuartersJpeg(32, 16);
    TRgbImage image;
    std::string error = "x";
    ASSERT_TRUE(DecodeJpeg(data.data(), data.size(), image, &error)) << error;
    EXPECT_EQ(error, "");
    ASSERT_EQ(image.Width, 32);
    ASSERT_EQ(image.Height, 16);
    ASSERT_EQ(image.Pixels.size(), 32u * 16 * 3);
    auto pixel = [&](int x, int y) {
        const unsigned char* p = &image.Pixels[(y * 32 + x) * 3];
        // JPEG is lossy, so channels are compared with the middle value, at points well away from
        // the quarter borders at x = 16 and y = 8.
        return std::vector<int>{p[0] > 128, p[1] > 128, p[2] > 128};
    };
    EXPECT_EQ(pixel(2, 2), (std::vector<int>{1, 1, 0}));   // top left: yellow
    EXPECT_EQ(pixel(29, 2), (std::vector<int>{1, 0, 1}));  // top right: magenta
    EXPECT_EQ(pixel(2, 13), (std::vector<int>{0, 1, 1}));  // bottom left: cyan
    EXPECT_EQ(pixel(29, 13), (std::vector<int>{0, 0, 0})); // bottom right: black
}

TEST(Jpeg, RefusesDamagedCutAndOversizedPictures)
{
    const auto good = MakeQuartersJpeg(64, 64);
    auto cut = good;
    // libjpeg by itself just warns about missing data and fills in the rest, so DecodeJpeg has to
    // turn that into a failure.
    cut.resize(good.size() / 2);
    auto huge = good;
    const size_t at = FrameSizeOffset(huge);
    ASSERT_NE(at, 0u);
    huge[at] = 0xFF; // 65535 rows
    huge[at + 1] = 0xFF;
    auto noise = good;
    // The last two bytes, the end marker, stay whole, so this picture is damaged inside rather
    // than cut short.
    for (size_t i = good.size() / 2; i < good.size() - 2; i += 7)
        noise[i] ^= 0x5A;
    const std::vector<unsigned char> notJpeg = {'G', 'I', 'F', '8', '9', 'a'};
    const std::vector<std::vector<unsigned char>> cases = {cut, huge, noise, notJpeg, {0xFF, 0xD8}, {}};
    for (const auto& data : cases) {
        TRgbImage image;
        // A stale width shows that a failed call clears the image.
        image.Width = 5;
        std::string error;
        EXPECT_FALSE(DecodeJpeg(data.data(), data.size(), image, &error)) << data.size();
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(image.Width, 0);
        EXPECT_TRUE(image.Pixels.empty());
    }
    EXPECT_TRUE(LooksLikeJpeg(good.data(), good.size()));
    EXPECT_FALSE(LooksLikeJpeg(notJpeg.data(), notJpeg.size()));
}

} // namespace
