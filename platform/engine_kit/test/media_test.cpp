#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "media/base/audio_bus.h"

namespace {

using media::AudioBus;
using media::AudioParameters;

TEST(AudioTest, ParametersAndBusesRefuseBadShapes)
{
    struct Case {
        int channels, rate, frames;
        bool valid;
    } cases[] = {
        {2, 48000, 480, true}, {0, 48000, 480, false}, {33, 48000, 480, false},
        {2, 2999, 480, false}, {2, 48000, 0, false},   {2, 48000, 65537, false},
    };
    for (const Case& c : cases) {
        AudioParameters p(AudioParameters::AUDIO_PCM_LOW_LATENCY, c.channels, c.rate, c.frames);
        EXPECT_EQ(p.IsValid(), c.valid) << c.channels << "/" << c.rate << "/" << c.frames;
        EXPECT_EQ(AudioBus::Create(p) != nullptr, c.valid);
    }
    EXPECT_EQ(AudioParameters(AudioParameters::AUDIO_PCM_LINEAR, 2, 48000, 480).GetBufferDuration(), 10000);
}

TEST(AudioTest, InterleavedRoundTripClipsAndZeroFills)
{
    std::unique_ptr<AudioBus> bus = AudioBus::Create(2, 4);
    ASSERT_TRUE(bus);
    const int16_t in[] = {-32768, 32767, 0, 1000, -1000, 5};
    ASSERT_TRUE(bus->FromInterleaved(in, 3));
    EXPECT_FLOAT_EQ(bus->channel(0)[0], -1.0f);
    EXPECT_FLOAT_EQ(bus->channel(1)[0], 1.0f);
    EXPECT_EQ(bus->channel(0)[3], 0.0f);  // the frame not given is silence
    int16_t out[8];
    ASSERT_TRUE(bus->ToInterleaved(3, out));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], in[i]) << i;
    bus->channel(0)[0] = 4.0f;
    bus->channel(1)[0] = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(bus->ToInterleaved(1, out));
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], 0);
    EXPECT_FALSE(bus->FromInterleaved(in, 5));  // more frames than the bus
    EXPECT_FALSE(bus->ToInterleaved(5, out));
    bus->Zero();
    EXPECT_TRUE(bus->AreFramesZero());
}

}  // namespace

#include "media/base/video_frame.h"

namespace {

using media::VideoFrame;

TEST(VideoFrameTest, PlanesFollowTheFormatAndBadShapesAreRefused)
{
    struct Case {
        media::VideoPixelFormat format;
        int width, height;
        size_t size;
    } cases[] = {
        {media::PIXEL_FORMAT_I420, 4, 2, 12}, {media::PIXEL_FORMAT_NV12, 4, 2, 12},
        {media::PIXEL_FORMAT_ABGR, 3, 1, 12}, {media::PIXEL_FORMAT_I420, 3, 2, 0},   // odd width
        {media::PIXEL_FORMAT_ABGR, 0, 1, 0},  {media::PIXEL_FORMAT_ABGR, 16385, 1, 0},
        {media::PIXEL_FORMAT_UNKNOWN, 2, 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VideoFrame::AllocationSize(c.format, c.width, c.height), c.size);
        EXPECT_EQ(VideoFrame::CreateFrame(c.format, c.width, c.height, {}) != nullptr, c.size != 0);
    }
    std::vector<uint8_t> nv12 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    auto frame = VideoFrame::WrapData(media::PIXEL_FORMAT_NV12, 4, 2, nv12.data(), nv12.size(),
                                      base::TimeDelta::FromMilliseconds(40));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->data(1)[0], 9);  // chroma after the 8 luma bytes
    EXPECT_EQ(frame->stride(1), 4);
    EXPECT_EQ(frame->timestamp().InMilliseconds(), 40);
    EXPECT_FALSE(VideoFrame::WrapData(media::PIXEL_FORMAT_NV12, 4, 2, nv12.data(), 11, {}));
    auto i420 = VideoFrame::CreateFrame(media::PIXEL_FORMAT_I420, 4, 2, {});
    EXPECT_EQ(i420->data(2) - i420->data(1), 2);
    auto textured = VideoFrame::WrapNativeTextures(media::PIXEL_FORMAT_ABGR, {7}, 16, 16, {});
    ASSERT_TRUE(textured);
    EXPECT_TRUE(textured->HasTextures());
    EXPECT_EQ(textured->data(0), nullptr);
    EXPECT_FALSE(VideoFrame::WrapNativeTextures(media::PIXEL_FORMAT_ABGR, {}, 16, 16, {}));
    EXPECT_TRUE(VideoFrame::CreateEOSFrame()->metadata().end_of_stream);
    EXPECT_TRUE(media::DecoderBuffer::CreateEOSBuffer()->end_of_stream());
    EXPECT_EQ(media::DecoderBuffer::CopyFrom(nv12.data(), 3)->size(), 3u);
}

}  // namespace
