#include <gtest/gtest.h>

#include "content/browser/favicon.h"
#include "support/icon_fixtures.h"

namespace {

using content::IconBitmap;
using content::ImageSize;
using engine_kit_test::IcoFrame;
using engine_kit_test::MakeIco;

bool Decode(const std::string& bytes, std::vector<IconBitmap>* bitmaps, std::vector<ImageSize>* sizes)
{
    return content::DecodeFaviconImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), bitmaps, sizes);
}

const uint8_t* Pixel(const IconBitmap& b, int x, int y) { return &b.pixels[(static_cast<size_t>(y) * b.width + x) * 4]; }

TEST(FaviconTest, IcoFramesOfEachStorageDecodeToBgra)
{
    std::string ico = MakeIco({{16, IcoFrame::kBmp32, 10, 20, 30},
                               {32, IcoFrame::kBmp24, 40, 50, 60},
                               {48, IcoFrame::kPng, 70, 80, 90}});
    std::vector<IconBitmap> bitmaps;
    std::vector<ImageSize> sizes;
    ASSERT_TRUE(Decode(ico, &bitmaps, &sizes));
    ASSERT_EQ(bitmaps.size(), 3u);
    EXPECT_EQ(sizes, (std::vector<ImageSize>{{16, 16}, {32, 32}, {48, 48}}));
    const uint8_t expected[3][3] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(bitmaps[i].IsValid());
        EXPECT_EQ(bitmaps[i].color_type, IconBitmap::kBGRA_8888);
        const uint8_t* p = Pixel(bitmaps[i], 5, 5);
        EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{expected[i][0], expected[i][1], expected[i][2], 255}));
    }
    // The 24-bit frame takes its transparency from the mask (rows bottom-up);
    // the 32-bit frame has alpha of its own and ignores it.
    EXPECT_EQ(Pixel(bitmaps[1], 0, 0)[3], 0);
    EXPECT_EQ(Pixel(bitmaps[1], 0, 31)[3], 255);
    EXPECT_EQ(Pixel(bitmaps[0], 0, 0)[3], 255);
}

TEST(FaviconTest, DamagedOrForeignImagesAreRefused)
{
    std::string ico = MakeIco({{16, IcoFrame::kBmp32, 1, 2, 3}});
    std::string offset_outside = ico;
    offset_outside[6 + 12] = static_cast<char>(0xF0);  // first frame's offset far past the end
    std::string cut = ico.substr(0, ico.size() / 2);
    std::string no_frames = ico.substr(0, 4) + std::string("\0\0", 2);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {{"empty", ""},
                 {"text", "<html>not an icon</html>"},
                 {"offset outside", offset_outside},
                 {"cut frame", cut},
                 {"no frames", no_frames}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<IconBitmap> bitmaps(1);
        std::vector<ImageSize> sizes(1);
        EXPECT_FALSE(Decode(c.bytes, &bitmaps, &sizes));
        EXPECT_EQ(bitmaps.size(), 1u);  // untouched
    }
}

TEST(FaviconTest, FramesOverTheLimitAreDroppedOrTheSmallestScaledDown)
{
    std::vector<IconBitmap> bitmaps;
    std::vector<ImageSize> sizes;
    ASSERT_TRUE(Decode(MakeIco({{16, IcoFrame::kPng, 0, 0, 0}, {256, IcoFrame::kPng, 0, 0, 0},
                                {48, IcoFrame::kPng, 0, 0, 0}}),
                       &bitmaps, &sizes));
    content::LimitFaviconFrames(192, &bitmaps, &sizes);
    EXPECT_EQ(sizes, (std::vector<ImageSize>{{16, 16}, {48, 48}}));
    ASSERT_EQ(bitmaps.size(), 2u);
    EXPECT_EQ(bitmaps[1].width, 48);

    ASSERT_TRUE(Decode(engine_kit_test::SolidPng(400, 200, 1, 2, 3), &bitmaps, &sizes));
    content::LimitFaviconFrames(192, &bitmaps, &sizes);
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ(bitmaps[0].width, 192);
    EXPECT_EQ(bitmaps[0].height, 96);
    EXPECT_TRUE(bitmaps[0].IsValid());
    EXPECT_EQ(sizes[0], (ImageSize{400, 200}));  // as served
}

TEST(FaviconTest, SelectionPrefersExactThenDownscaledThenLargest)
{
    struct Case {
        const char* name;
        std::vector<ImageSize> sizes;
        int desired;
        size_t expected;
    } cases[] = {
        {"exact", {{16, 16}, {192, 192}, {256, 256}}, 192, 1},
        {"smallest larger", {{16, 16}, {512, 512}, {256, 256}}, 192, 2},
        {"largest smaller", {{16, 16}, {48, 48}, {32, 32}}, 192, 1},
        {"square over wide", {{200, 100}, {100, 100}}, 100, 1},
        {"largest for 0", {{16, 16}, {64, 64}, {32, 32}}, 0, 1},
        {"exact over long and thin", {{1000, 1}, {16, 16}}, 16, 1},
        {"larger over long and thin", {{1, 4000}, {200, 200}}, 192, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<size_t> best;
        float score = 0;
        content::SelectFaviconFrameIndices(c.sizes, {c.desired}, &best, &score);
        ASSERT_EQ(best.size(), 1u);
        EXPECT_EQ(best[0], c.expected);
        EXPECT_GT(score, 0.0f);
        EXPECT_LE(score, 1.0f);
    }
    std::vector<size_t> best;
    content::SelectFaviconFrameIndices({}, {192}, &best, nullptr);
    EXPECT_TRUE(best.empty());
}

TEST(FaviconTest, IconListsFromThePageAreShapeChecked)
{
    std::vector<content::FaviconURL> list;
    ASSERT_TRUE(content::ParseFaviconURLs(
        R"([{"url":"https://a.test/i.ico","type":1},{"url":"https://a.test/t.png","type":3}])", &list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].icon_type, content::FaviconURL::IconType::kTouchPrecomposedIcon);
    std::string many = "[";
    for (int i = 0; i < 65; ++i) many += std::string(i ? "," : "") + R"({"url":"https://a.test/","type":1})";
    many += "]";
    for (const std::string& bad : {std::string("{}"), std::string(R"([{"url":1,"type":1}])"),
                                   std::string(R"([{"url":"x","type":4}])"), std::string("[1]"), many}) {
        SCOPED_TRACE(bad.substr(0, 40));
        EXPECT_FALSE(content::ParseFaviconURLs(bad, &list));
    }
}

}  // namespace
