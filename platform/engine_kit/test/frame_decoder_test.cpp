#include "content/frame_decoder.h"

#include <png.h>
#include <turbojpeg.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<uint8_t> SolidBgra(int w, int h, uint8_t b, uint8_t g, uint8_t r)
{
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = b, px[i + 1] = g, px[i + 2] = r, px[i + 3] = 255;
    }
    return px;
}

std::vector<uint8_t> EncodeJpeg(int w, int h, const std::vector<uint8_t>& bgra)
{
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjCompress2(tj, bgra.data(), w, w * 4, h, TJPF_BGRA, &out, &size, TJSAMP_420, 90, 0), 0);
    std::vector<uint8_t> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    return jpeg;
}

std::vector<uint8_t> EncodePng(int w, int h, const std::vector<uint8_t>& bgra)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, bgra.data(), 0, nullptr));
    std::vector<uint8_t> png(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, bgra.data(), 0, nullptr));
    png.resize(size);
    return png;
}

TEST(FrameDecoderTest, JpegAndPngDecodeToBgra)
{
    std::vector<uint8_t> red = SolidBgra(16, 8, 0, 0, 255);
    for (const auto& encoded : {EncodeJpeg(16, 8, red), EncodePng(16, 8, red)}) {
        content::BgraFrame frame;
        std::string error;
        ASSERT_TRUE(content::DecodeImage(encoded.data(), encoded.size(), &frame, &error)) << error;
        EXPECT_EQ(frame.width, 16);
        EXPECT_EQ(frame.height, 8);
        ASSERT_EQ(frame.pixels.size(), 16u * 8 * 4);
        const uint8_t* centre = &frame.pixels[(4 * 16 + 8) * 4];
        EXPECT_LT(centre[0], 20);
        EXPECT_LT(centre[1], 20);
        EXPECT_GT(centre[2], 235);
        EXPECT_EQ(centre[3], 255);
    }
}

TEST(FrameDecoderTest, DamagedOrForeignDataIsRefused)
{
    std::vector<uint8_t> jpeg = EncodeJpeg(16, 8, SolidBgra(16, 8, 1, 2, 3));
    std::vector<uint8_t> png = EncodePng(16, 8, SolidBgra(16, 8, 1, 2, 3));
    std::vector<uint8_t> cut_jpeg(jpeg.begin(), jpeg.begin() + 20);
    std::vector<uint8_t> cut_png(png.begin(), png.begin() + 30);
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
    for (const auto& bad : {cut_jpeg, cut_png, gif, std::vector<uint8_t>{}}) {
        content::BgraFrame frame;
        std::string error;
        EXPECT_FALSE(content::DecodeImage(bad.data(), bad.size(), &frame, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(FrameDecoderTest, Base64)
{
    std::vector<uint8_t> out;
    ASSERT_TRUE(content::DecodeBase64("aGVsbG8=", &out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "hello");
    ASSERT_TRUE(content::DecodeBase64("aGk", &out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "hi");
    for (const char* bad : {"aGk*", "aG=k", "a==="}) {
        EXPECT_FALSE(content::DecodeBase64(bad, &out)) << bad;
    }
}

TEST(FrameDecoderTest, ScalingKeepsTheLayout)
{
    content::BgraFrame in;
    in.width = 2;
    in.height = 1;
    in.pixels = {1, 1, 1, 255, 2, 2, 2, 255};  // left, right
    content::BgraFrame out;
    content::ScaleFrame(in, 4, 2, &out);
    ASSERT_EQ(out.pixels.size(), 4u * 2 * 4);
    const uint8_t expect[] = {1, 1, 2, 2};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(out.pixels[(y * 4 + x) * 4], expect[x]);
    }
}

// Up, down and uneven scales against the per-pixel nearest-neighbour rule.
TEST(FrameDecoderTest, ScalingPicksTheNearestSourcePixelAtEveryScale)
{
    const int sizes[][4] = {{540, 1170, 1080, 2340}, {1080, 2340, 540, 1170}, {7, 5, 13, 11},
                            {13, 11, 7, 5},         {3, 9, 3, 2},           {1, 1, 5, 3}};
    for (const auto& s : sizes) {
        content::BgraFrame in;
        in.width = s[0];
        in.height = s[1];
        in.pixels.resize(static_cast<size_t>(in.width) * in.height * 4);
        for (size_t i = 0; i < in.pixels.size(); ++i) in.pixels[i] = static_cast<uint8_t>(i * 7 + i / 5);
        content::BgraFrame out;
        out.pixels.assign(3, 9);  // a reused frame of another size
        content::ScaleFrame(in, s[2], s[3], &out);
        ASSERT_EQ(out.width, s[2]);
        ASSERT_EQ(out.height, s[3]);
        ASSERT_EQ(out.pixels.size(), static_cast<size_t>(s[2]) * s[3] * 4);
        size_t wrong = 0;
        for (int y = 0; y < s[3]; ++y) {
            for (int x = 0; x < s[2]; ++x) {
                size_t sx = static_cast<size_t>(x) * s[0] / s[2];
                size_t sy = static_cast<size_t>(y) * s[1] / s[3];
                wrong += std::memcmp(&out.pixels[(static_cast<size_t>(y) * s[2] + x) * 4],
                                     &in.pixels[(sy * s[0] + sx) * 4], 4) != 0;
            }
        }
        EXPECT_EQ(wrong, 0u) << s[0] << "x" << s[1] << " to " << s[2] << "x" << s[3];
    }
}

}  // namespace
