/*
 * Exercises the media base types: audio buses and their parameters, video frames in memory or in
 * textures, decoder configurations, and the conversion of NV12 frames to I420. Much of it is about
 * refusal, where a bad shape must give a null pointer, false or a size of zero. The conversion
 * tests build NV12 frames with known bytes, convert them and read the planes back through their
 * strides.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "media/base/audio_bus.h"
#include "media/base/video_decoder.h"
#include "media/base/video_frame.h"

namespace {

using media::AudioBus;
using media::AudioParameters;

TEST(AudioTest, ParametersAndBusesRefuseBadShapes)
{
    // Each bad row breaks one limit and leaves the rest as in the good row. The values 33, 2999
    // and 65537 lie beyond the accepted range, and zero is refused for channels and frames.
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
    // In microseconds: 480 frames at 48000 a second last 10 ms.
    EXPECT_EQ(AudioParameters(AudioParameters::AUDIO_PCM_LINEAR, 2, 48000, 480).GetBufferDuration(), 10000);
}

TEST(AudioTest, InterleavedRoundTripClipsAndZeroFills)
{
    std::unique_ptr<AudioBus> bus = AudioBus::Create(2, 4);
    ASSERT_TRUE(bus);
    // Three frames of left and right samples in turn, for a bus that holds four. Both ends of the
    // 16-bit range are included because they are not symmetric: -32768 must become -1 and 32767
    // must become 1, and both must come back unchanged.
    const int16_t in[] = {-32768, 32767, 0, 1000, -1000, 5};
    ASSERT_TRUE(bus->FromInterleaved(in, 3));
    EXPECT_FLOAT_EQ(bus->channel(0)[0], -1.0f);
    EXPECT_FLOAT_EQ(bus->channel(1)[0], 1.0f);
    EXPECT_EQ(bus->channel(0)[3], 0.0f);  // the frame not given is silence
    int16_t out[8];
    ASSERT_TRUE(bus->ToInterleaved(3, out));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], in[i]) << i;
    // Samples outside -1 to 1 can be written straight into a channel, so the way out has to limit
    // them: 4.0 becomes the largest sample and a NaN becomes silence.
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
#include "media/base/video_frame_convert.h"

namespace {

using media::VideoFrame;

TEST(VideoFrameTest, PlanesFollowTheFormatAndBadShapesAreRefused)
{
    // A size of 0 marks a refused shape. For 4x2, I420 takes 8 luma bytes and 2 for each chroma
    // plane, NV12 takes 8 and 4 interleaved, and ABGR at 3x1 takes 4 bytes a pixel: 12 each time.
    // An odd width is refused for I420 but fine for ABGR.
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
    // Two chroma samples across, each a U and V pair, so a row is as long as a luma row.
    EXPECT_EQ(frame->stride(1), 4);
    EXPECT_EQ(frame->timestamp().InMilliseconds(), 40);
    // One byte short of the 12 that the shape needs.
    EXPECT_FALSE(VideoFrame::WrapData(media::PIXEL_FORMAT_NV12, 4, 2, nv12.data(), 11, {}));
    auto i420 = VideoFrame::CreateFrame(media::PIXEL_FORMAT_I420, 4, 2, {});
    // The U plane of a 4x2 frame is 2x1, so V begins 2 bytes after it.
    EXPECT_EQ(i420->data(2) - i420->data(1), 2);
    auto textured = VideoFrame::WrapNativeTextures(media::PIXEL_FORMAT_ABGR, {7}, 16, 16, {});
    ASSERT_TRUE(textured);
    EXPECT_TRUE(textured->HasTextures());
    // A frame made from textures has no pixels in memory, so callers must check for that before
    // reading a plane.
    EXPECT_EQ(textured->data(0), nullptr);
    EXPECT_FALSE(VideoFrame::WrapNativeTextures(media::PIXEL_FORMAT_ABGR, {}, 16, 16, {}));
    EXPECT_TRUE(VideoFrame::CreateEOSFrame()->metadata().end_of_stream);
    EXPECT_TRUE(media::DecoderBuffer::CreateEOSBuffer()->end_of_stream());
    EXPECT_EQ(media::DecoderBuffer::CopyFrom(nv12.data(), 3)->size(), 3u);
}

}  // namespace

namespace {

// Builds an NV12 frame whose neighbouring pixels differ, so a shifted row or column shows up. Luma
// steps by 7 within 16 to 235; U climbs from 40 while V falls from 200, which exposes swapped
// chroma planes. Width and height must be even, as there is one chroma pair for every four pixels.
std::shared_ptr<media::VideoFrame> Nv12Pattern(int w, int h)
{
    std::vector<uint8_t> bytes(media::VideoFrame::AllocationSize(media::PIXEL_FORMAT_NV12, w, h));
    for (int i = 0; i < w * h; ++i) bytes[i] = static_cast<uint8_t>(16 + (i * 7) % 220);
    for (int i = 0; i < w * h / 4; ++i) {
        bytes[w * h + 2 * i] = static_cast<uint8_t>(40 + i % 100);       // U
        bytes[w * h + 2 * i + 1] = static_cast<uint8_t>(200 - i % 100);  // V
    }
    return media::VideoFrame::WrapData(media::PIXEL_FORMAT_NV12, w, h, bytes.data(), bytes.size(),
                                       base::TimeDelta::FromMilliseconds(40));
}

}  // namespace

TEST(VideoFrameTest, MailboxFramesCheckTheirShapeAndReleaseOnceAtTheEnd)
{
    using media::VideoFrame;
    // The coded size is the whole picture in store, the visible rectangle must lie within it, and
    // the natural size is the one for display. The first row is valid although 8 of its 368 rows
    // are not visible.
    struct Case {
        gfx::Size coded;
        gfx::Rect visible;
        gfx::Size natural;
        int storage;
        bool valid;
    } cases[] = {
        {{640, 368}, {0, 0, 640, 360}, {640, 360}, 0, true},
        {{640, 360}, {0, 0, 640, 361}, {640, 360}, 0, false},  // visible outside the coded size
        {{640, 360}, {-1, 0, 640, 360}, {640, 360}, 0, false},
        {{640, 360}, {0, 0, 640, 360}, {0, 360}, 0, false},
        {{16385, 360}, {0, 0, 640, 360}, {640, 360}, 0, false},
        {{640, 360}, {0, 0, 640, 360}, {640, 360}, 1, false},  // only storage kind 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VideoFrame::IsValidConfig(media::PIXEL_FORMAT_ABGR, c.storage, c.coded, c.visible, c.natural), c.valid)
            << c.coded.width() << "x" << c.coded.height();
    }
    media::MailboxHolder holder;
    holder.mailbox = gpu::Mailbox::Generate();
    holder.texture_target = 36197;
    EXPECT_EQ(VideoFrame::WrapNativeTextures(media::PIXEL_FORMAT_ABGR, {}, {640, 360}, gfx::Rect(0, 0, 640, 360),
                                             {640, 360}, {}),
              nullptr);
    int released = 0;
    auto frame = VideoFrame::WrapNativeTextures(media::PIXEL_FORMAT_ABGR, {holder}, {640, 368},
                                                gfx::Rect(0, 0, 640, 360), {640, 360}, {});
    ASSERT_NE(frame, nullptr);
    // Same mailbox and shape as the first frame, yet the id must differ: it belongs to the frame,
    // not to the texture.
    auto other = VideoFrame::WrapNativeTextures(media::PIXEL_FORMAT_ABGR, {holder}, {640, 368},
                                                gfx::Rect(0, 0, 640, 360), {640, 360}, {});
    EXPECT_NE(frame->unique_id(), other->unique_id());
    frame->SetReleaseMailboxCB([&released] { ++released; });
    EXPECT_EQ(frame->mailbox_holders()[0].texture_target, 36197u);
    EXPECT_EQ(frame->width(), 640);
    // Width and height are those of the coded size, hence 368 and not the visible 360.
    EXPECT_EQ(frame->height(), 368);
    // This drops the last reference, which must run the release callback exactly once.
    frame.reset();
    EXPECT_EQ(released, 1);
}

TEST(VideoDecoderConfigTest, ValidityNaturalSizeAndSupportedRanges)
{
    using media::VideoDecoderConfig;
    VideoDecoderConfig wide(media::kCodecH264Video, media::H264PROFILE_MAIN, {640, 368}, gfx::Rect(0, 0, 640, 360),
                            {1280, 360});
    EXPECT_TRUE(wide.IsValidConfig());
    // Twice as wide a display aspect: pictures are widened by two.
    EXPECT_EQ(wide.AspectRatioApplied({640, 360}), gfx::Size(1280, 360));
    EXPECT_FALSE(VideoDecoderConfig().IsValidConfig());
    // Everything but the codec is in order here, so the codec alone makes it invalid.
    EXPECT_FALSE(VideoDecoderConfig(media::kUnknownVideoCodec, media::H264PROFILE_MAIN, {640, 360},
                                    gfx::Rect(0, 0, 640, 360), {640, 360})
                     .IsValidConfig());
    EXPECT_NE(wide.AsHumanReadableString().find("coded size: [640,368]"), std::string::npos);

    media::SupportedVideoDecoderConfig range{media::H264PROFILE_MIN, media::H264PROFILE_MAX, {0, 0}, {1920, 1080},
                                             false, false};
    EXPECT_TRUE(range.Matches(wide));
    // Profile and size lie within the range, so the refusal comes from the trailing true, which a
    // range with both flags false does not accept.
    VideoDecoderConfig encrypted(media::kCodecH264Video, media::H264PROFILE_MAIN, {640, 360}, gfx::Rect(0, 0, 640, 360),
                                 {640, 360}, true);
    EXPECT_FALSE(range.Matches(encrypted));
}

void ExpectPlaneForPlane(int w, int h);

// Widths that are not a multiple of 32 too (libswscale crashed on them).
TEST(VideoFrameConvertTest, Nv12BecomesI420PlaneForPlaneAtTheSameSize)
{
    const std::pair<int, int> sizes[] = {{64, 32}, {34, 4}, {8, 4}, {2, 2}, {1922, 1082}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        ExpectPlaneForPlane(w, h);
    }
}

// Kept apart from the test because a failed ASSERT leaves only the function it is in: one bad size
// ends here and the next is still tried. At an unchanged size every byte must match exactly, with
// no allowance for rounding.
void ExpectPlaneForPlane(int w, int h)
{
    auto nv12 = Nv12Pattern(w, h);
    ASSERT_TRUE(nv12);
    // Set to something other than the default, to show that the conversion carries the metadata
    // over.
    nv12->metadata().rotation = 90;
    auto i420 = media::ConvertAndScaleFrame(*nv12, w, h);
    ASSERT_TRUE(i420);
    EXPECT_EQ(i420->format(), media::PIXEL_FORMAT_I420);
    EXPECT_EQ(i420->timestamp().InMilliseconds(), 40);
    EXPECT_EQ(i420->metadata().rotation, 90);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(i420->data(0)[y * i420->stride(0) + x], nv12->data(0)[y * nv12->stride(0) + x]) << x << "," << y;
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            // NV12 holds both chroma values in one plane, so sample x sits at byte 2 * x of its
            // row, with V right after U. For x = 3 that is bytes 6 and 7, which must end up at
            // index 3 of planes 1 and 2.
            const uint8_t* uv = nv12->data(1) + y * nv12->stride(1) + 2 * x;
            ASSERT_EQ(i420->data(1)[y * i420->stride(1) + x], uv[0]) << x << "," << y;
            ASSERT_EQ(i420->data(2)[y * i420->stride(2) + x], uv[1]) << x << "," << y;
        }
    }
}

TEST(VideoFrameConvertTest, ScalingKeepsFlatColourAndRefusesWhatItCannotConvert)
{
    // One colour all over, because scaling mixes neighbouring pixels and only equal neighbours
    // give a result known beforehand. The 128x64 luma plane fills the first 8192 bytes, and the
    // chroma pairs take the remaining 4096.
    std::vector<uint8_t> flat(media::VideoFrame::AllocationSize(media::PIXEL_FORMAT_NV12, 128, 64));
    std::fill(flat.begin(), flat.begin() + 128 * 64, 120);
    for (size_t i = 128 * 64; i < flat.size(); i += 2) {
        flat[i] = 60;
        flat[i + 1] = 180;
    }
    auto nv12 = media::VideoFrame::WrapData(media::PIXEL_FORMAT_NV12, 128, 64, flat.data(), flat.size(), {});
    auto half = media::ConvertAndScaleFrame(*nv12, 64, 32);
    ASSERT_TRUE(half);
    // Sample points inside the picture, luma at 33,17 and chroma at 7,5; the three values differ,
    // so a mixed-up plane is noticed.
    EXPECT_EQ(half->data(0)[17 * half->stride(0) + 33], 120);
    EXPECT_EQ(half->data(1)[5 * half->stride(1) + 7], 60);
    EXPECT_EQ(half->data(2)[5 * half->stride(2) + 7], 180);

    auto abgr = media::VideoFrame::CreateFrame(media::PIXEL_FORMAT_ABGR, 8, 8, {});
    // Refused for its format alone, as the size is even and unchanged.
    EXPECT_EQ(media::ConvertAndScaleFrame(*abgr, 8, 8), nullptr);
    EXPECT_EQ(media::ConvertAndScaleFrame(*nv12, 63, 32), nullptr);  // odd: no I420 frame
}
