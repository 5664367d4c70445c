// First-frame segment and single-frame mode of the video decoder base, seen
// through Debian's avdec_h264 running on our libgstvideo.
#include <gst/video/gstvideodecoder.h>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "gst_test_env.h"

namespace MIVO {
namespace Media {
namespace {

// What left the decoder's source pad, in order.
struct Output {
  std::mutex mutex;
  std::vector<GstClockTime> buffers;
  std::vector<GstSegment> segments;   // every segment event
  std::vector<size_t> segment_before; // number of buffers seen when each segment passed
  GstClockTime first_running_time = GST_CLOCK_TIME_NONE;
};

GstPadProbeReturn Record(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* out = static_cast<Output*>(data);
  std::lock_guard<std::mutex> lock(out->mutex);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (out->buffers.empty() && !out->segments.empty()) {
      out->first_running_time =
          gst_segment_to_running_time(&out->segments.back(), GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    }
    out->buffers.push_back(GST_BUFFER_PTS(buffer));
  } else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_SEGMENT) {
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(GST_PAD_PROBE_INFO_EVENT(info), &segment);
    out->segments.push_back(*segment);
    out->segment_before.push_back(out->buffers.size());
  }
  return GST_PAD_PROBE_OK;
}

class VideoDecoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::InitGstOnce(); }

  static GstPadProbeReturn Shift(GstPad*, GstPadProbeInfo* info, gpointer data) {
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GstClockTime shift = *static_cast<GstClockTime*>(data);
    if (GST_BUFFER_PTS_IS_VALID(buffer)) GST_BUFFER_PTS(buffer) += shift;
    if (GST_BUFFER_DTS_IS_VALID(buffer)) GST_BUFFER_DTS(buffer) += shift;
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
  }

  // Decodes a fixture's video through avdec_h264 (`decoder` holds its
  // settings), its timestamps moved by `shift` on the way in.
  void Decode(const char* fixture, const char* decoder, bool only_one_frame, GstClockTime shift, Output* out) {
    std::string description = "filesrc location=" + testing::FixturePath(fixture) + " ! qtdemux ! h264parse ! " +
                              decoder + " name=dec ! fakesink sync=false";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    ASSERT_NE(pipeline, nullptr) << (error != nullptr ? error->message : "");
    decoder_ = gst_bin_get_by_name(GST_BIN(pipeline), "dec");
    ASSERT_NE(decoder_, nullptr);
    if (only_one_frame) {
      g_object_set(decoder_, "only-one-frame-required", TRUE, nullptr);
    }
    shift_ = shift;
    if (shift != 0) {
      GstPad* sink = gst_element_get_static_pad(decoder_, "sink");
      gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_BUFFER, Shift, &shift_, nullptr);
      gst_object_unref(sink);
    }
    GstPad* src = gst_element_get_static_pad(decoder_, "src");
    gst_pad_add_probe(src, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      Record, out, nullptr);
    gst_object_unref(src);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(message), GST_MESSAGE_EOS);
    gst_message_unref(message);
    need_decode_ = gst_video_decoder_need_decode(GST_VIDEO_DECODER(decoder_));
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
  }

  void TearDown() override {
    if (decoder_ != nullptr) {
      gst_object_unref(decoder_);
    }
  }

  GstElement* decoder_ = nullptr;
  GstClockTime shift_ = 0;
  bool need_decode_ = true;
};

TEST_F(VideoDecoderTest, FirstPushedFrameGetsTheFirstFrameSegment) {
  Output out;
  Decode("t.mp4", "avdec_h264", false, 0, &out);
  EXPECT_EQ(out.buffers.size(), 75u);  // 3 s at 25 frames per second
  size_t first_frame_segments = 0;
  for (size_t i = 0; i < out.segments.size(); ++i) {
    if (out.segments[i].flags & GST_SEGMENT_FLAG_FIRST_FRAME) {
      ++first_frame_segments;
      EXPECT_EQ(out.segment_before[i], 0u);  // right before the first buffer
      EXPECT_EQ(out.segments[i].start, out.buffers.front());
    }
  }
  EXPECT_EQ(first_frame_segments, 1u);
  EXPECT_TRUE(need_decode_);
}

// Frames already inside a delaying decoder still drain at EOS, so this runs
// on a stream without B-frames and one decoding thread.
TEST_F(VideoDecoderTest, OnlyOneFrameRequiredStopsAfterTheFirstFrame) {
  Output out;
  Decode("nob.mp4", "avdec_h264 max-threads=1", true, 0, &out);
  EXPECT_EQ(out.buffers.size(), 1u);
  EXPECT_FALSE(need_decode_);
}

// The first-frame segment moves start to the first PTS but keeps time and
// base, so video that starts 200 ms late gets running time 0 instead of
// 200 ms: recorded here as the behaviour the decoder has.
TEST_F(VideoDecoderTest, FirstFrameSegmentShiftsLateVideoToRunningTimeZero) {
  Output out;
  Decode("t.mp4", "avdec_h264", false, 200 * GST_MSECOND, &out);
  ASSERT_FALSE(out.buffers.empty());
  EXPECT_GE(out.buffers.front(), 200 * GST_MSECOND);
  EXPECT_EQ(out.first_running_time, 0u);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
