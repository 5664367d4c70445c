// The encoder base in real pipelines over a scripted codec: key-frame
// schedule and requests, starting again after READY, output caps, the
// parameter fields it starts with and the pull results.
#include <gst/video/video.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "gst_venc_h264.h"
#include "gst_venc_mpeg4.h"

namespace {

using codec_test::CodecPipeline;
using MIVO::Media::testing::DebugLogCapture;
using MIVO::Media::testing::ScriptedCodec;

constexpr char kNv21[] = "video/x-raw,format=NV21,width=320,height=240,framerate=30/1";
// Integer division leaves 33333333 ns, so frame 3 is stamped 99999999 ns, just short of 100 ms.
constexpr GstClockTime kFrame = GST_SECOND / 30;
// NV21 holds 320 * 240 = 76800 luma bytes plus half as many of interleaved chroma, 115200 in all.
constexpr size_t kFrameBytes = 320 * 240 * 3 / 2;

// Runs as a default argument of EncoderRun, so the element type is registered before the base
// constructor receives its name.
const char *H264Encoder()
{
    MIVO::Media::testing::InitGstOnce();
    MIVO::Media::testing::RegisterEncoderElement("testvench264", gst_venc_h264_get_type());
    return "testvench264";
}

class EncoderRun : public CodecPipeline {
 public:
    explicit EncoderRun(const char *element = H264Encoder(), const char *sink_caps = "video/x-h264")
        : CodecPipeline(element, kNv21, sink_caps, ScriptedCodec::Kind::kEncoder)
    {
    }
    void PushFrames(int count)
    {
        for (int i = 0; i < count; ++i) {
            // The fill byte wraps after 255, while timestamps keep growing because next_ is not
            // reset, even when a test restarts the pipeline.
            Push(codec_test::Bytes(kFrameBytes, static_cast<uint8_t>(next_)), next_ * kFrame);
            ++next_;
        }
    }
    // Indices (0-based) of the key frames among `count` outputs.
    std::vector<size_t> PullKeyFrames(size_t count)
    {
        std::vector<size_t> keys;
        for (size_t i = 0; i < count; ++i) {
            GstBuffer *buffer = Pull();
            // A null pull records a failure and ends the loop, so the caller still gets the key
            // frames found so far.
            if (buffer == nullptr) {
                ADD_FAILURE() << "only " << i << " outputs";
                break;
            }
            // GStreamer flags frames that depend on others as delta units, so a key frame is a
            // buffer without the flag.
            if (!GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT)) {
                keys.push_back(i);
            }
            gst_buffer_unref(buffer);
        }
        return keys;
    }

 private:
    int next_ = 0;
};

TEST(VencBaseTest, IntervalRequestsKeyFramesBeforeEveryNthFrame)
{
    EncoderRun run;
    g_object_set(run.element(), "i-frame-interval", 30u, nullptr);
    ASSERT_TRUE(run.Play());
    run.PushFrames(95);
    // Outputs count from 0 and requests from 1, so request 30 makes output 29 a key frame. Output
    // 0 is one without any request, and 95 frames stop short of a request at 120.
    EXPECT_EQ(run.PullKeyFrames(95), (std::vector<size_t>{0, 29, 59, 89}));
    EXPECT_EQ(run.codec->KeyFrameRequests(), (std::vector<size_t>{30, 60, 90}));
    run.EndOfStream();
    run.PullAll(2000);
    EXPECT_TRUE(run.SinkEos());
    auto calls = run.codec->Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "PushInputBuffer(eos)"), calls.end());
}

TEST(VencBaseTest, WithoutAnIntervalOnlyRequestsMakeKeyFrames)
{
    EncoderRun run;
    ASSERT_TRUE(run.Play());
    run.PushFrames(10);
    // Waits until the codec has all ten frames, since an earlier request could land on one of them
    // and shift the expected position.
    ASSERT_TRUE(run.codec->WaitForCalls("PushInputBuffer", 10, 3000));
    g_object_set(run.element(), "req-i-frame", 7u, nullptr);
    run.PushFrames(10);
    // The value 7 acts as neither a delay nor a count: just the next frame, the eleventh, becomes
    // a key frame.
    EXPECT_EQ(run.PullKeyFrames(20), (std::vector<size_t>{0, 10}));
    EXPECT_EQ(run.codec->KeyFrameRequests(), std::vector<size_t>{11});
}

TEST(VencBaseTest, EncodesAgainAfterReadyAndPlaying)
{
    EncoderRun run;
    ASSERT_TRUE(run.Play());
    run.PushFrames(5);
    EXPECT_EQ(run.PullKeyFrames(5).size(), 1u);
    ASSERT_EQ(gst_element_set_state(run.pipeline, GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    EXPECT_FALSE(GST_VENC_BASE(run.element())->flushing) << "stop clears what PAUSED to READY set";
    ASSERT_TRUE(run.Play());
    run.PushFrames(5);
    // No interval or request is set, so a key frame in this batch shows that the restarted session
    // opened a new stream.
    EXPECT_EQ(run.PullKeyFrames(5).size(), 1u);
}

TEST(VencBaseTest, StartsWithTheFieldValuesNotTheDeclaredDefaults)
{
    MIVO::Media::testing::InitGstOnce();
    GstElement *element = gst_element_factory_make(H264Encoder(), nullptr);
    ASSERT_NE(element, nullptr);
    GstVencBase *base = GST_VENC_BASE(element);
    // Starts at 1 so that the 0 expected below must have come from the property read.
    guint bitrate = 1;
    g_object_get(element, "bitrate", &bitrate, nullptr);
    EXPECT_EQ(bitrate, 0u);
    EXPECT_EQ(base->bitrate_mode, -1);
    EXPECT_EQ(base->codec_quality, -1);
    EXPECT_EQ(base->i_frame_interval_new, 1000);
    EXPECT_EQ(base->codec_profile, -1);
    EXPECT_EQ(base->memtype, -1);
    EXPECT_EQ(base->compress_format, GST_AVC);
    auto codec = std::make_shared<ScriptedCodec>(ScriptedCodec::Kind::kEncoder);
    MIVO::Media::testing::SetCodecFactory([codec] { return codec; });
    ASSERT_EQ(gst_element_set_state(element, GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    g_object_set(element, "bitrate", 2000000u, "bitrate-mode", 0, "enable-surface", TRUE, nullptr);
    g_object_get(element, "bitrate", &bitrate, nullptr);
    EXPECT_EQ(bitrate, 2000000u);
    EXPECT_EQ(base->bitrate_mode, 0);
    EXPECT_EQ(base->memtype, 0);
    EXPECT_EQ(codec->CountCalls("SetParameter(5)"), 1u);
    (void)gst_element_set_state(element, GST_STATE_NULL);
    gst_object_unref(element);
    // The factory is global and holds a reference to this codec; resetting it keeps later tests
    // from being given the same one.
    MIVO::Media::testing::SetCodecFactory(nullptr);
}

TEST(VencBaseTest, Mpeg4CapsCarryThePictureSize)
{
    MIVO::Media::testing::InitGstOnce();
    MIVO::Media::testing::RegisterEncoderElement("testvencmpeg4", gst_venc_mpeg4_get_type());
    EncoderRun run("testvencmpeg4", "video/mpeg");
    ASSERT_TRUE(run.Play());
    run.PushFrames(1);
    GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(run.sink), 3 * GST_SECOND);
    ASSERT_NE(sample, nullptr);
    GstStructure *caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    gint width = 0;
    gint height = 0;
    gint version = 0;
    // Starts as TRUE, just as the sizes start at 0, so a field missing from the caps cannot pass
    // the value checks.
    gboolean system = TRUE;
    EXPECT_TRUE(gst_structure_get_int(caps, "width", &width));
    EXPECT_TRUE(gst_structure_get_int(caps, "height", &height));
    EXPECT_TRUE(gst_structure_get_int(caps, "mpegversion", &version));
    EXPECT_TRUE(gst_structure_get_boolean(caps, "systemstream", &system));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(version, 4);
    EXPECT_FALSE(system);
    gst_sample_unref(sample);
}

TEST(VencBaseTest, OutputWithoutAPendingFrameIsStillPushed)
{
    EncoderRun run;
    // Four frames give eight outputs; half of them have no input frame of their own and must still
    // carry a valid timestamp.
    run.codec->SetOutputsPerInput(2);
    ASSERT_TRUE(run.Play());
    run.PushFrames(4);
    run.EndOfStream();
    auto times = run.PullAll(2000);
    EXPECT_EQ(times.size(), 8u);
    for (GstClockTime pts : times) {
        EXPECT_TRUE(GST_CLOCK_TIME_IS_VALID(pts));
    }
}

TEST(VencBaseTest, FormatChangeFromThePullEndsTheStream)
{
    DebugLogCapture log("vencbase", GST_LEVEL_ERROR);
    EncoderRun run;
    run.codec->QueuePullResult(GST_CODEC_FORMAT_CHANGE);
    ASSERT_TRUE(run.Play());
    run.PushFrames(1);
    run.PullAll(2000);
    // The test sends no end of stream itself, so the sink can reach it only through the element's
    // reaction to the queued pull result.
    EXPECT_TRUE(run.SinkEos());
    EXPECT_EQ(log.Matching("Unknown error").size(), 1u);
}

TEST(VencBaseTest, EndOfStreamBeforeAnyFrameReturnsAtOnce)
{
    DebugLogCapture log("vencbase", GST_LEVEL_DEBUG);
    EncoderRun run;
    ASSERT_TRUE(run.Play());
    run.EndOfStream();
    GstMessage *eos = run.WaitMessage(GST_MESSAGE_EOS, 2000);
    ASSERT_NE(eos, nullptr);
    gst_message_unref(eos);
    EXPECT_FALSE(log.Matching("venc not start yet").empty());
    // With no frame encoded, the pipeline still finishes, but the codec is not sent an end marker.
    EXPECT_EQ(run.codec->CountCalls("PushInputBuffer(eos)"), 0u);
}

}  // namespace
