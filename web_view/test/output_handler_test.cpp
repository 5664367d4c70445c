/*
 * Checks what becomes of a rendered frame: the bytes of the BMP written from it, its delivery to
 * the output callback, and the blending of embed images into it. The handler tests push frames
 * through OnRenderUpdate and look at what the callback recorded, at the frame counts or at the
 * dumped file. A frame reaches the callback only while its size matches the handler's, so Resize
 * has to come before frames of a new size. The callbacks and overlays capture locals of the test,
 * which are declared before the handler so that they outlive it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "pexa_native_embed.h"
#include "pexa_output_handler.h"
#include "support/test_root.h"

namespace {

using MIVO::Pexa::PexaOutputHandler;
using MIVO::Pexa::WriteFrameToBmp;
using web_view_test::ReadFile;

// Reads four bytes as a little-endian number; at + 3 must lie inside the string. The uint8_t casts
// stop bytes above 127 from sign-extending, and the top byte is widened to uint32_t before its
// shift so that it cannot reach an int's sign bit.
uint32_t Le32(const std::string& s, size_t at)
{
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 | static_cast<uint8_t>(s[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

TEST(BmpTest, ThreePixelRowIsPaddedToTwelveBytes)
{
    // b0 b1 b2 b3 per pixel; a transparent pixel turns white.
    uint8_t frame[] = {1, 2, 3, 255, 10, 20, 30, 0, 7, 8, 9, 1};
    std::string file = web_view_test::Root() + "/small.bmp";
    ASSERT_TRUE(WriteFrameToBmp(file, frame, 3, 1));
    std::string bmp = ReadFile(file);
    // 54 header bytes plus one row: 3 pixels x 3 bytes is 9, padded to 12.
    ASSERT_EQ(bmp.size(), 66u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(Le32(bmp, 2), 66u);
    EXPECT_EQ(Le32(bmp, 6), 0u);
    EXPECT_EQ(Le32(bmp, 10), 54u);
    EXPECT_EQ(Le32(bmp, 14), 40u);
    EXPECT_EQ(Le32(bmp, 18), 3u);
    // A negative height marks the rows as stored top down, in the frame's own order.
    EXPECT_EQ(static_cast<int32_t>(Le32(bmp, 22)), -1);
    // Two 16-bit fields are read as one word: the planes in the low half, the bits per pixel in
    // the high half.
    EXPECT_EQ(Le32(bmp, 26) & 0xFFFF, 1u);
    EXPECT_EQ(Le32(bmp, 26) >> 16, 24u);
    EXPECT_EQ(Le32(bmp, 30), 0u);
    EXPECT_EQ(Le32(bmp, 34), 0u);
    EXPECT_EQ(Le32(bmp, 38), 5000u);
    EXPECT_EQ(Le32(bmp, 42), 5000u);
    EXPECT_EQ(Le32(bmp, 46), 0u);
    EXPECT_EQ(Le32(bmp, 50), 0u);
    // Each pixel's first three bytes are reversed and its fourth dropped: 1, 2, 3 becomes 3, 2, 1.
    // The last three zeros are the padding.
    const uint8_t expected[12] = {3, 2, 1, 255, 255, 255, 9, 8, 7, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bmp.data() + 54, expected, 12), 0);
}

TEST(BmpTest, PhoneSizedFrameHasTheDocumentedFileSize)
{
    std::vector<uint8_t> frame(1080u * 2340u * 4u, 0);  // all transparent
    std::string file = web_view_test::Root() + "/phone.bmp";
    ASSERT_TRUE(WriteFrameToBmp(file, frame.data(), 1080, 2340));
    std::string bmp = ReadFile(file);
    // 54 + 1080 x 3 x 2340 = 7581654.
    ASSERT_EQ(bmp.size(), 7581654u);
    EXPECT_EQ(Le32(bmp, 2), 7581654u);
    // row size 3240 = 1080 * 3, no padding: every pixel byte white.
    EXPECT_EQ(bmp.find_first_not_of('\xff', 54), std::string::npos);
    // The buffer is far larger than 2 x 2 needs, so the failure can come only from the directory.
    EXPECT_FALSE(WriteFrameToBmp("/nonexistent-dir/x.bmp", frame.data(), 2, 2));
}

struct Recorder {
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    bool consume = true;
    MIVO::Pexa::OutputFrameCallback Callback()
    {
        // Captures the recorder itself, so consume can be switched between frames and the recorder
        // must outlive the handler.
        return [this](const char*, uint32_t w, uint32_t h) {
            sizes.emplace_back(w, h);
            return consume;
        };
    }
};

TEST(OutputHandlerTest, EmptyCallbackGivesNoHandler)
{
    EXPECT_EQ(PexaOutputHandler::Create(10, 10, nullptr), nullptr);
}

TEST(OutputHandlerTest, FramesOfAnotherSizeAreNotForwardedAndCountAsMissed)
{
    Recorder recorder;
    auto handler = PexaOutputHandler::Create(4, 2, recorder.Callback());
    ASSERT_TRUE(handler);
    handler->SetFrameStatistics(true);
    std::vector<char> frame(4 * 2 * 4, 1), small(2 * 2 * 4, 1);
    handler->OnRenderUpdate(frame.data(), 4, 2);
    handler->OnRenderUpdate(small.data(), 2, 2);  // a resize in flight
    // From here the callback still sees the frame but refuses it. That refusal and the wrong-sized
    // frame make the two missed out of three.
    recorder.consume = false;
    handler->OnRenderUpdate(frame.data(), 4, 2);
    ASSERT_EQ(recorder.sizes.size(), 2u);
    EXPECT_EQ(recorder.sizes[0], std::make_pair(4u, 2u));
    PexaOutputHandler::Statistics s = handler->GetStatistics();
    EXPECT_EQ(s.total, 3u);
    EXPECT_EQ(s.missed, 2u);
    handler->Resize(2, 2);
    handler->OnRenderUpdate(small.data(), 2, 2);
    EXPECT_EQ(recorder.sizes.back(), std::make_pair(2u, 2u));
}

TEST(OutputHandlerTest, StatisticsLineGivesTheRateOfThePeriod)
{
    Recorder recorder;
    auto handler = PexaOutputHandler::Create(1, 1, recorder.Callback());
    handler->SetPexaId(7);
    handler->SetFrameStatistics(true);
    char pixel[4] = {};
    handler->OnRenderUpdate(pixel, 1, 1);
    EXPECT_EQ(handler->TakeStatisticsLine(), "");  // one frame: nothing
    handler->OnRenderUpdate(pixel, 1, 1);
    // Puts at least 100 ms into the period: 2 per 100 ms is 20 a second, under the limit of 21,
    // while 3 per 100 ms would be 30 and fail. The lower limit leaves room for a slow machine, as
    // 2 in 300 ms still give 6.7.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    handler->OnRenderUpdate(pixel, 1, 1);
    std::string line = handler->TakeStatisticsLine();
    ASSERT_EQ(line.rfind("Pexa 7 fps_cur=", 0), 0u) << line;
    double rate = std::stod(line.substr(strlen("Pexa 7 fps_cur=")));
    EXPECT_GT(rate, 5.0);
    EXPECT_LT(rate, 21.0);
    EXPECT_NE(line.find(" frame_total_count=3 frame_miss_count=0\n"), std::string::npos) << line;
    // Taking the line starts a new period.
    EXPECT_EQ(handler->GetStatistics().in_period, 0u);
}

TEST(OutputHandlerTest, DumpThreadWritesTheLatestFrameAndSurvivesResizesAndTheHandler)
{
    Recorder recorder;
    auto handler = PexaOutputHandler::Create(8, 4, recorder.Callback());
    std::string prefix = web_view_test::Root() + "/dump_";
    handler->SetDumpPath(prefix);
    handler->StartRenderOutput();
    std::vector<char> frame(8 * 4 * 4);
    for (size_t i = 0; i < frame.size(); i += 4) {
        frame[i] = 0, frame[i + 1] = 0, frame[i + 2] = static_cast<char>(200), frame[i + 3] = static_cast<char>(255);
    }
    handler->OnRenderUpdate(frame.data(), 8, 4);
    std::string bmp;
    // Polls for up to 2.5 seconds. Comparing the full size, 54 + 96 bytes, keeps a half-written
    // file from ending the wait.
    for (int i = 0; i < 500 && bmp.size() != 54u + 24u * 4u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        bmp = ReadFile(prefix + "1.bmp");
    }
    ASSERT_EQ(bmp.size(), 54u + 24u * 4u);
    EXPECT_EQ(static_cast<uint8_t>(bmp[54]), 200);  // red first in the BMP's order
    // Resizes while the thread converts: the buffer swap is under its lock.
    for (uint32_t i = 0; i < 200; ++i) {
        uint32_t w = 8 + (i % 3);
        handler->Resize(w, 4);
        // Freed at the end of each round, so a dump running later has to work from the handler's
        // own copy.
        std::vector<char> f(w * 4 * 4, 1);
        handler->OnRenderUpdate(f.data(), w, 4);
    }
    handler.reset();  // the waiting thread is woken and ends
    // Gives a thread still running after the handler is gone time to show itself before the test
    // ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// An overlay sees each frame; what it draws goes out instead, and the last
// frame can be sent once more through it (a still page's embed images).
TEST(OutputHandlerTest, OverlayDrawsOverFramesAndRepeatsTheLastOne)
{
    std::vector<std::string> seen;
    auto handler = PexaOutputHandler::Create(2, 1, [&](const char* buffer, uint32_t w, uint32_t h) {
        seen.emplace_back(buffer, buffer + w * h * 4);
        return true;
    });
    ASSERT_TRUE(handler);
    handler->RepeatLastFrame();  // no overlay: nothing kept, nothing sent
    EXPECT_TRUE(seen.empty());
    bool draw = false;
    int overlaid = 0;
    handler->SetFrameOverlay([&](const char* bgra, uint32_t w, uint32_t h, std::vector<uint8_t>* out) {
        ++overlaid;
        // Returning false lets the page's frame go out unchanged, as seen[0] shows.
        if (!draw) return false;
        out->assign(bgra, bgra + w * h * 4);
        (*out)[0] = 'X';
        return true;
    });
    const std::string frame = "abcdefgh";
    handler->OnRenderUpdate(frame.data(), 2, 1);
    draw = true;
    handler->RepeatLastFrame();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], frame);
    EXPECT_EQ(seen[1], "Xbcdefgh");  // the page's frame, not the last output
    EXPECT_EQ(overlaid, 2);
    // Removing the overlay also ends the repeats: the next call sends nothing and the count stays
    // at two.
    handler->SetFrameOverlay(nullptr);
    handler->RepeatLastFrame();
    EXPECT_EQ(seen.size(), 2u);
}

// A 4 x 3 blue frame and a 2 x 2 embed image at each place: what lands
// inside the frame is blended, nothing outside it is touched.
TEST(NativeEmbedBlendTest, ImagesAreBlendedPremultipliedAndClippedToTheFrame)
{
    const uint8_t blue[4] = {255, 0, 0, 255};  // BGRA
    struct Case {
        const char* name;
        // Where the image's top left corner goes in the frame; it may be negative. At -1, -1 just
        // the image's bottom right pixel lands, on the frame's first.
        int x, y;
        uint8_t pixel[4];  // the image's, premultiplied BGRA
        // The expected return value. It is true for a transparent image inside the frame, although
        // no pixel changes.
        bool drawn;
        const char* expected;  // per frame pixel: '.' blue, 'r' the result
        // For half covered red the blue channel is 0 + 255 x (255 - 128) / 255 = 127, red is 128 +
        // 0, and alpha is 128 + 127 = 255.
        uint8_t result[4];
    } cases[] = {
        {"inside", 1, 1, {0, 0, 255, 255}, true, "...." ".rr." ".rr.", {0, 0, 255, 255}},
        {"past the top left", -1, -1, {0, 0, 255, 255}, true, "r..." "...." "....", {0, 0, 255, 255}},
        {"past the bottom right", 3, 2, {0, 0, 255, 255}, true, "...." "...." "...r", {0, 0, 255, 255}},
        {"off the frame", 4, 0, {0, 0, 255, 255}, false, "...." "...." "....", {}},
        {"far off the frame", 2147483600, 2147483600, {0, 0, 255, 255}, false, "...." "...." "....", {}},
        {"transparent", 0, 0, {0, 0, 0, 0}, true, "...." "...." "....", {}},
        {"half covered red", 0, 0, {0, 0, 128, 128}, true, "rr.." "rr.." "....", {127, 0, 128, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> frame;
        for (int i = 0; i < 12; ++i) frame.insert(frame.end(), blue, blue + 4);
        std::vector<uint8_t> image;
        for (int i = 0; i < 4; ++i) image.insert(image.end(), c.pixel, c.pixel + 4);
        EXPECT_EQ(MIVO::Pexa::BlendEmbedImage(frame.data(), 4, 3, image, c.x, c.y, 2, 2), c.drawn);
        for (int p = 0; p < 12; ++p) {
            const uint8_t* want = c.expected[p] == 'r' ? c.result : blue;
            for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(frame[p * 4 + ch], want[ch]) << "pixel " << p << " channel " << ch;
        }
    }
    // An image of another size than its box draws nothing.
    std::vector<uint8_t> frame(12 * 4, 7), image(3 * 4, 255);
    // The image holds 3 pixels where the 2 x 2 box needs 4.
    EXPECT_FALSE(MIVO::Pexa::BlendEmbedImage(frame.data(), 4, 3, image, 0, 0, 2, 2));
    EXPECT_EQ(frame, std::vector<uint8_t>(12 * 4, 7));
}

}  // namespace
