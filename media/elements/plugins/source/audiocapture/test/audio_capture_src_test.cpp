#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio_stand_in.h"
#include "gst_test_env.h"

namespace MIVO {
namespace Media {
namespace {

using AudioStandard::AudioStandIn;
using namespace std::chrono_literals;

class AudioCaptureSrcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::InitGstOnce();
        AudioStandIn::Reset();
        GError* error = nullptr;
        // With sync=false the sink hands samples over as they arrive instead of waiting for the
        // clock, so late buffers reach the test without extra delay.
        pipeline_ = gst_parse_launch("audiocapturesrc name=src ! appsink name=sink sync=false", &error);
        ASSERT_EQ(error, nullptr);
        // Both lookups return a new reference, which TearDown gives back apart from the one on the
        // pipeline.
        src_ = gst_bin_get_by_name(GST_BIN(pipeline_), "src");
        sink_ = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
    }
    void TearDown() override
    {
        // Lifted first, because a test may leave the device stalled and the state change below has
        // to stop the capture.
        AudioStandIn::SetReadLimit(-1);
        if (pipeline_ != nullptr) {
            // The recorder bypasses the audio service before it stops.
            g_object_set(src_, "bypass-audio-service", TRUE, nullptr);
            // Elements must be in the NULL state before their last reference goes, so this comes
            // before the unrefs.
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            gst_object_unref(src_);
            gst_object_unref(sink_);
            gst_object_unref(pipeline_);
        }
        AudioStandIn::Reset();
    }

    // Waits for changes that finish asynchronously. Only an outright failure gives false; a change
    // still pending after ten seconds counts as success.
    bool SetState(GstState state)
    {
        if (gst_element_set_state(pipeline_, state) == GST_STATE_CHANGE_FAILURE) {
            return false;
        }
        return gst_element_get_state(pipeline_, nullptr, nullptr, 10 * GST_SECOND) != GST_STATE_CHANGE_FAILURE;
    }

    // Null after five seconds without a sample. The caller owns the sample, while the buffer and
    // caps read from it are borrowed and end with it.
    GstSample* Pull() { return gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), 5 * GST_SECOND); }

    // The text of the first error message within the time-out, or "".
    std::string WaitError(GstClockTime timeout)
    {
        GstBus* bus = gst_element_get_bus(pipeline_);
        // Takes the message off the bus and discards those of other types before it. A second call
        // therefore finds the next error, which the test with six channels relies on.
        GstMessage* msg = gst_bus_timed_pop_filtered(bus, timeout, GST_MESSAGE_ERROR);
        gst_object_unref(bus);
        if (msg == nullptr) {
            return "";
        }
        GError* error = nullptr;
        gst_message_parse_error(msg, &error, nullptr);
        std::string text = error->message;
        g_error_free(error);
        gst_message_unref(msg);
        return text;
    }

    GstElement* pipeline_ = nullptr;
    GstElement* src_ = nullptr;
    GstElement* sink_ = nullptr;
};

TEST_F(AudioCaptureSrcTest, CapsFromTheCapturerAndASineOfOneKilohertz)
{
    g_object_set(src_, "sample-rate", 48000u, "channels", 2u, nullptr);
    ASSERT_TRUE(SetState(GST_STATE_PLAYING));
    GstSample* sample = Pull();
    ASSERT_NE(sample, nullptr);
    gchar* caps = gst_caps_to_string(gst_sample_get_caps(sample));
    EXPECT_STREQ(caps, "audio/x-raw, rate=(int)48000, channels=(int)2, format=(string)S16LE, "
                       "channel-mask=(bitmask)0x0000000000000003, layout=(string)interleaved");
    g_free(caps);
    GstClockTime last = GST_BUFFER_PTS(gst_sample_get_buffer(sample));
    gst_sample_unref(sample);
    int crossings = 0;
    // Kept across buffers, so the count also covers the step from the last sample of one buffer to
    // the first of the next. Zero counts as positive, and the first sample may add one crossing.
    int16_t previous = 0;
    for (int i = 0; i < 10; i++) {
        sample = Pull();
        ASSERT_NE(sample, nullptr);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        EXPECT_EQ(GST_BUFFER_DURATION(buffer), 20 * GST_MSECOND);
        EXPECT_GT(GST_BUFFER_PTS(buffer), last);
        last = GST_BUFFER_PTS(buffer);
        GstMapInfo map;
        ASSERT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_READ));
        auto* samples = reinterpret_cast<const int16_t*>(map.data);
        // map.size / 2 is the number of 16-bit samples. The step of 2 stays on the first of the
        // two interleaved channels; taking both would compare left with right.
        for (size_t s = 0; s < map.size / 2; s += 2) {
            crossings += (previous < 0) != (samples[s] < 0);
            previous = samples[s];
        }
        gst_buffer_unmap(buffer, &map);
        gst_sample_unref(sample);
    }
    // A sine crosses zero twice a cycle: 10 buffers of 20 ms hold 200 cycles, hence 400 crossings.
    // Lost or repeated blocks would shift the time but not this count by much, so the timestamps
    // are checked separately.
    EXPECT_NEAR(crossings, 400, 4);  // 200 ms of 1 kHz
}

TEST_F(AudioCaptureSrcTest, ALateReadLeavesTheTimestampsContinuous)
{
    g_object_set(src_, "sample-rate", 48000u, "channels", 2u, nullptr);
    AudioStandIn::SetReadLimit(3);
    ASSERT_TRUE(SetState(GST_STATE_PLAYING));
    std::vector<GstClockTime> pts;
    std::vector<bool> discont;
    auto take = [&](int count) {
        for (int i = 0; i < count; i++) {
            GstSample* sample = Pull();
            ASSERT_NE(sample, nullptr);
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            pts.push_back(GST_BUFFER_PTS(buffer));
            discont.push_back(GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT));
            gst_sample_unref(sample);
        }
    };
    take(3);
    // The capture thread is held back for five blocks' worth of time; the
    // device goes on capturing, and the reader then catches up.
    std::this_thread::sleep_for(100ms);
    AudioStandIn::SetReadLimit(-1);
    take(8);
    // An ASSERT inside the lambda leaves just the lambda, so a failed pull would let the test go
    // on. This check of 3 + 8 buffers ends it before the comparisons.
    ASSERT_EQ(pts.size(), 11u);
    for (size_t i = 1; i < pts.size(); i++) {
        EXPECT_EQ(pts[i], pts[i - 1] + 20 * GST_MSECOND) << "buffer " << i;
        EXPECT_FALSE(discont[i]) << "buffer " << i;
    }
}

TEST_F(AudioCaptureSrcTest, SupportedParamsAskTheCapturerWithoutAState)
{
    struct Case {
        guint channels, rate;
        gboolean supported;
    };
    for (const Case& c : {Case{2, 48000, TRUE}, Case{3, 48000, FALSE}, Case{1, 200000, FALSE}}) {
        g_object_set(src_, "channels", c.channels, "sample-rate", c.rate, nullptr);
        // Starts as the opposite of the expected value, so a property read that writes nothing
        // fails the check.
        gboolean supported = !c.supported;
        g_object_get(src_, "supported-audio-params", &supported, nullptr);
        EXPECT_EQ(supported, c.supported) << c.channels << " ch at " << c.rate;
    }
    // Now the capturer accepts six channels, and the parameters no longer fail the state change as
    // three channels do in FailedParametersFailTheTransition. The failure moves on to the caps.
    AudioStandIn::SetCapturerChannels({1, 2, 6});
    g_object_set(src_, "channels", 6u, "sample-rate", 48000u, nullptr);
    // The client made for the query serves the pipeline; six channels have
    // no caps, so the state change goes on but negotiation fails.
    ASSERT_NE(gst_element_set_state(pipeline_, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    std::string first = WaitError(5 * GST_SECOND);
    EXPECT_EQ(first, "process caps info failed");
    EXPECT_NE(WaitError(5 * GST_SECOND), "");  // not negotiated
}

TEST_F(AudioCaptureSrcTest, ResumeContinuesTheTimestampsAndAStallPostsTheTimeOut)
{
    g_object_set(src_, "sample-rate", 16000u, "channels", 1u, nullptr);
    ASSERT_TRUE(SetState(GST_STATE_PLAYING));
    GstClockTime last = GST_CLOCK_TIME_NONE;
    for (int i = 0; i < 5; i++) {
        GstSample* sample = Pull();
        ASSERT_NE(sample, nullptr);
        last = GST_BUFFER_PTS(gst_sample_get_buffer(sample));
        gst_sample_unref(sample);
    }
    // Drain what was captured up to the pause, so the next sample is the
    // first block after the resume.
    ASSERT_TRUE(SetState(GST_STATE_PAUSED));
    // Gives blocks still on their way time to reach the sink. The loop then drains until 50 ms
    // pass without a sample, longer than one 20 ms block, and keeps the last timestamp for the
    // comparison after the resume.
    std::this_thread::sleep_for(300ms);
    while (GstSample* queued = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), 50 * GST_MSECOND)) {
        last = GST_BUFFER_PTS(gst_sample_get_buffer(queued));
        gst_sample_unref(queued);
    }
    ASSERT_TRUE(SetState(GST_STATE_PLAYING));
    GstSample* sample = Pull();
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(GST_BUFFER_PTS(gst_sample_get_buffer(sample)), last + 20 * GST_MSECOND);
    gst_sample_unref(sample);

    // The watchdog runs after a resume: a device that stops delivering
    // posts the read time-out.
    AudioStandIn::SetReadLimit(AudioStandIn::ReadCount());
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitError(10 * GST_SECOND), "Audio input stream timeout, please confirm whether the input is normal.");
    // The lower bound shows that the time-out is not posted early, after a short gap in delivery.
    // The ten seconds above are just the longest the test waits.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 2900ms);
}

TEST_F(AudioCaptureSrcTest, BypassWakesTheWaitingCreateWithoutAnError)
{
    g_object_set(src_, "sample-rate", 8000u, "channels", 1u, nullptr);
    ASSERT_TRUE(SetState(GST_STATE_PLAYING));
    GstSample* sample = Pull();
    ASSERT_NE(sample, nullptr);
    gst_sample_unref(sample);
    AudioStandIn::SetReadLimit(AudioStandIn::ReadCount());
    // Lets the element use up the blocks already queued, so that it is waiting for the next one
    // when the bypass is set.
    std::this_thread::sleep_for(100ms);
    g_object_set(src_, "bypass-audio-service", TRUE, nullptr);
    // The streaming ends with a flow error that basesrc reports itself;
    // the element posts none of its own.
    std::string error = WaitError(3 * GST_SECOND);
    // Rules out one text and no more: the empty string, for no error within three seconds, passes
    // as well.
    EXPECT_NE(error, "Input stream error, return null.");
    AudioStandIn::SetReadLimit(-1);
    EXPECT_TRUE(SetState(GST_STATE_PAUSED));
}

TEST_F(AudioCaptureSrcTest, FailedParametersFailTheTransition)
{
    g_object_set(src_, "sample-rate", 48000u, "channels", 3u, nullptr);
    // Calls GStreamer directly, since the failure has to come from the state change itself and not
    // from a later wait. The error is read before TearDown, as a pipeline going to NULL flushes
    // its bus.
    EXPECT_EQ(gst_element_set_state(pipeline_, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    EXPECT_EQ(WaitError(GST_SECOND), "SetCaptureParameter failed");
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
