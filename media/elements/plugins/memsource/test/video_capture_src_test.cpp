/*
 * Tests videocapturesrc, mostly by queueing one frame at a time on its surface and pulling the
 * buffer that comes out, and tests the small buffer queue, VideoPoolManager, on its own. The
 * pipeline tests cover plane layout, checks on size, length and timestamps, and how the time of a
 * pause is removed from the output. Errors are read from the pipeline as pairs of message and
 * debug text. Where a frame must have been dropped or copied, the producer's count of released
 * buffers is the evidence, and it is polled because releases can arrive late.
 */
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "buffer_source_test_util.h"
#include "gst_test_env.h"
#include "mivo_testing/wait_until.h"
#include "surface_test_producer.h"
#include "video_pool_manager.h"

namespace {

using buffer_source_testing::SourcePipeline;
using MIVO::testing::TestFrame;
using MIVO::testing::TestProducer;

// Nanoseconds in a millisecond; the expected output times below are divided by it to stay
// readable.
constexpr int64_t kMs = 1000000;

class VideoCaptureSrcTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MIVO::Media::testing::InitGstOnce(); }

  // Goes all the way to playing, so properties have to be passed in the description and the caps
  // are set before ready. The producer is taken at ready, before data can flow.
  void Start(const std::string& properties, const char* caps) {
    pipe_ = std::make_unique<SourcePipeline>("videocapturesrc " + properties);
    GstCaps* c = gst_caps_from_string(caps);
    g_object_set(pipe_->src, "caps", c, nullptr);
    gst_caps_unref(c);
    ASSERT_EQ(pipe_->SetState(GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    producer_ = std::make_unique<TestProducer>(pipe_->Producer());
    ASSERT_NE(pipe_->Play(), GST_STATE_CHANGE_FAILURE);
  }
  // The producer is dropped before its pipeline. Calling this by hand between cases is fine, as a
  // second call finds nothing to release.
  void TearDown() override {
    producer_.reset();
    pipe_.reset();
  }
  std::unique_ptr<SourcePipeline> pipe_;
  std::unique_ptr<TestProducer> producer_;
};

// Rows are padded to a multiple of 64: 1080 bytes become 1088, and an RGBA row of 1080 * 4 = 4320
// becomes 4352. The second plane then starts at 1088 * 1920 = 2088960, which a reader could not
// work out from the caps alone.
TEST_F(VideoCaptureSrcTest, PaddedRowsGetAVideoMetaPerFormat) {
  struct Case {
    int32_t format;
    const char* text;
    guint planes;
    std::vector<gint> strides;
    std::vector<gsize> offsets;
  } cases[] = {
      {MIVO::GRAPHIC_PIXEL_FMT_YCBCR_420_SP, "NV12", 2, {1088, 1088}, {0, 2088960}},
      {MIVO::GRAPHIC_PIXEL_FMT_YCRCB_420_SP, "NV21", 2, {1088, 1088}, {0, 2088960}},
      // The third plane starts a full stride x rows after the second.
      {MIVO::GRAPHIC_PIXEL_FMT_YCBCR_420_P, "I420", 3, {1088, 544, 544}, {0, 2088960, 2088960 + 1088 * 960}},
      {MIVO::GRAPHIC_PIXEL_FMT_RGBA_8888, "RGBA", 1, {4352}, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string caps = std::string("video/x-raw,format=") + c.text + ",width=1080,height=1920,framerate=25/1";
    Start("surface-width=1080 surface-height=1920", caps.c_str());
    TestFrame frame;
    frame.width = 1080;
    frame.height = 1920;
    frame.format = c.format;
    frame.strideAlignment = 64;
    frame.timeStamp = 0;
    ASSERT_EQ(producer_->Queue(frame), MIVO::GSERROR_OK);
    GstBuffer* buffer = pipe_->Pull();
    ASSERT_NE(buffer, nullptr);
    GstVideoMeta* meta = gst_buffer_get_video_meta(buffer);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->n_planes, c.planes);
    for (guint i = 0; i < c.planes; i++) {
      EXPECT_EQ(meta->stride[i], c.strides[i]) << i;
      EXPECT_EQ(meta->offset[i], c.offsets[i]) << i;
    }
    if (c.planes == 3) {
      // The buffer holds every plane the meta names.
      EXPECT_GE(gst_buffer_get_size(buffer), c.offsets[2] + 544u * 960);
    }
    gst_buffer_unref(buffer);
    TearDown();
  }
}

// For an encoded stream the buffer size follows the data length of each frame, and the output caps
// are rewritten: width is gone and the "frame-rate" property of 30 replaces the 25 of the caps.
TEST_F(VideoCaptureSrcTest, ElementaryStreamIsCutToItsDataSizeAndCheckedAgainstTheBuffer) {
  Start("stream-type=ES_AVC frame-rate=30", "video/x-h264,width=640,height=480,framerate=25/1");
  TestFrame frame;
  frame.h264 = true;
  frame.auSize = 1000;
  frame.timeStamp = 0;
  ASSERT_EQ(producer_->Queue(frame), MIVO::GSERROR_OK);
  GstBuffer* buffer = pipe_->Pull();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(gst_buffer_get_size(buffer), 1000u);
  gst_buffer_unref(buffer);
  GstPad* pad = gst_element_get_static_pad(pipe_->src, "src");
  GstCaps* caps = gst_pad_get_current_caps(pad);
  ASSERT_NE(caps, nullptr);
  GstStructure* s = gst_caps_get_structure(caps, 0);
  EXPECT_STREQ(gst_structure_get_name(s), "video/x-h264");
  EXPECT_FALSE(gst_structure_has_field(s, "width"));
  gint num = 0, den = 0;
  EXPECT_TRUE(gst_structure_get_fraction(s, "framerate", &num, &den));
  EXPECT_EQ(num, 30);
  gst_caps_unref(caps);
  gst_object_unref(pad);
  // A length beyond the buffer is the size error, not a read past it.
  frame.dataSize = 0x7FFFFFF0;
  // Moves the stamp forward so that the only thing wrong with this frame is its length.
  frame.timeStamp = 40 * kMs;
  ASSERT_EQ(producer_->Queue(frame), MIVO::GSERROR_OK);
  auto error = pipe_->Error(2000);
  EXPECT_EQ(error.first, "Wrong data length on input streams.");
  EXPECT_TRUE(pipe_->errorSource);
}

// Only the width differs from the configured size, so one wrong dimension is enough for the error.
TEST_F(VideoCaptureSrcTest, WrongDimensionsAreAnError) {
  Start("surface-width=640 surface-height=480", "video/x-raw,format=NV12,width=640,height=480,framerate=25/1");
  TestFrame frame;
  frame.width = 320;
  frame.height = 480;
  frame.timeStamp = 0;
  ASSERT_EQ(producer_->Queue(frame), MIVO::GSERROR_OK);
  auto error = pipe_->Error(2000);
  EXPECT_EQ(error.first, "Data width or height error on input stream.");
  // Passes when the text is found: find must not return npos. The debug text has to name both the
  // received and the configured size.
  EXPECT_EQ(error.second.find("Input data width=320, height=480. Set width=640, height=480.") == std::string::npos,
            false)
      << error.second;
  EXPECT_TRUE(pipe_->errorDomainCode.first);
  EXPECT_EQ(pipe_->errorDomainCode.second, GST_RESOURCE_ERROR_SETTINGS);
}

// The last frame before the pause is at 80 and the first after it at 1080. The gap of 1000 less
// one 40 ms interval gives 960 to cut, so 1080 becomes 120 and 1120 becomes 160.
TEST_F(VideoCaptureSrcTest, PausesAreCutOutOfTheTimestamps) {
  Start("surface-width=64 surface-height=64 frame-rate=25",
        "video/x-raw,format=NV12,width=64,height=64,framerate=25/1");
  TestFrame frame;
  frame.width = 64;
  frame.height = 64;
  std::vector<GstClockTime> out;
  // Pulls each frame before the next is queued, so the order of the results is fixed and no frame
  // is in flight when the pause begins.
  auto send = [&](int64_t ms) {
    frame.timeStamp = ms * kMs;
    ASSERT_EQ(producer_->Queue(frame), MIVO::GSERROR_OK);
    GstBuffer* buffer = pipe_->Pull();
    ASSERT_NE(buffer, nullptr) << ms;
    out.push_back(GST_BUFFER_PTS(buffer) / kMs);
    gst_buffer_unref(buffer);
  };
  send(0);
  send(40);
  send(80);
  auto paused = std::async(std::launch::async, [&] { return pipe_->SetState(GST_STATE_PAUSED); });
  ASSERT_EQ(paused.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  ASSERT_NE(paused.get(), GST_STATE_CHANGE_FAILURE);
  // Raw frames arriving while paused are dropped.
  ASSERT_TRUE(MIVO::testing::WaitUntil([&] { return producer_->Released() == 3; }));
  uint32_t released = 3;
  frame.timeStamp = 500 * kMs;
  ASSERT_EQ(producer_->Queue(frame), MIVO::GSERROR_OK);
  // A fourth release without any pull shows that the frame was dropped. Its stamp of 500 has no
  // effect on the time cut out later.
  EXPECT_TRUE(MIVO::testing::WaitUntil([&] { return producer_->Released() == released + 1; }));
  ASSERT_NE(pipe_->Play(), GST_STATE_CHANGE_FAILURE);
  // 1000 ms of pause less one frame interval (40 ms) are cut out.
  send(1080);
  send(1120);
  EXPECT_EQ(out, (std::vector<GstClockTime>{0, 40, 80, 120, 160}));
}

// Eight frames arrive during the pause, stamped 100 to 380 in steps of 40. Six are copied into the
// cache and the other two stay in the surface queue.
TEST_F(VideoCaptureSrcTest, CachedDataKeepsSixFramesOfAPauseAndStampsThemAfterThePreviousFrame) {
  Start("surface-width=64 surface-height=64 frame-rate=25",
        "video/x-raw,format=NV12,width=64,height=64,framerate=25/1");
  TestFrame frame;
  frame.width = 64;
  frame.height = 64;
  std::vector<GstClockTime> out;
  GstBufferPool* pool = nullptr;
  auto pull = [&]() {
    GstBuffer* buffer = pipe_->Pull();
    ASSERT_NE(buffer, nullptr) << out.size();
    out.push_back(GST_BUFFER_PTS(buffer) / kMs);
    // "cached-data" is a property of the pool, which is reached through the first buffer and kept
    // alive by an own reference until the end.
    if (pool == nullptr) pool = GST_BUFFER_POOL(gst_object_ref(buffer->pool));
    gst_buffer_unref(buffer);
  };
  for (int64_t ms : {0, 40, 80}) {
    frame.timeStamp = ms * kMs;
    ASSERT_EQ(producer_->Queue(frame), MIVO::GSERROR_OK);
    pull();
  }
  ASSERT_NE(pool, nullptr);
  ASSERT_TRUE(MIVO::testing::WaitUntil([&] { return producer_->Released() == 3; }));
  ASSERT_NE(pipe_->SetState(GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
  g_object_set(pool, "cached-data", TRUE, nullptr);
  const uint32_t released = 3;
  for (int i = 0; i < 8; i++) {
    frame.timeStamp = (100 + i * 40) * kMs;
    frame.fill = static_cast<uint8_t>(i);
    ASSERT_EQ(producer_->Queue(frame), MIVO::GSERROR_OK) << i;
    // Waiting after each of the first six proves that the copy alone frees the surface buffer. The
    // last two get no such wait, because they are held until playing resumes.
    if (i < 6) {
      // Copied, and the surface buffer is given back at once.
      ASSERT_TRUE(MIVO::testing::WaitUntil([&] { return producer_->Released() == released + i + 1; }));
    }
  }
  ASSERT_NE(pipe_->Play(), GST_STATE_CHANGE_FAILURE);
  for (int i = 0; i < 8; i++) pull();
  // Copies 1 ms apart after the frame at 80; then the 7th and 8th from the
  // surface, the pause (340 - 86 less one 40 ms interval) cut out.
  EXPECT_EQ(out, (std::vector<GstClockTime>{0, 40, 80, 81, 82, 83, 84, 85, 86, 126, 166}));
  gst_object_unref(pool);
}

// One pipeline runs through all cases in order, since each stamp is judged against the ones before
// it.
TEST_F(VideoCaptureSrcTest, TimestampRules) {
  Start("surface-width=64 surface-height=64", "video/x-raw,format=NV12,width=64,height=64,framerate=25/1");
  TestFrame frame;
  frame.width = 64;
  frame.height = 64;
  struct Case {
    int64_t in;
    int64_t out;
    bool error;
  } cases[] = {
      {40, 40, false},
      {40, 40, false},  // equal passes
      {20, 20, true},   // backwards: an error, and the frame still goes with its own time
      {80, 80, false},  // judged against the last good time
  };
  // After the error at 20 the reference is still 40, not 20, and 80 passes against it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    frame.timeStamp = c.in * kMs;
    ASSERT_EQ(producer_->Queue(frame), MIVO::GSERROR_OK);
    GstBuffer* buffer = pipe_->Pull();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(static_cast<int64_t>(GST_BUFFER_PTS(buffer)), c.out * kMs);
    gst_buffer_unref(buffer);
    auto error = pipe_->Error(c.error ? 1000 : 0);
    EXPECT_EQ(error.first, c.error ? "Data timestamp error on input stream." : "");
  }
  // A frame marked as the end ends the stream before any check.
  frame.timeStamp = 120 * kMs;
  // A width of 32 against the configured 64 would be an error on a normal frame. That none is
  // reported shows that the end mark is looked at first.
  frame.width = 32;
  frame.endOfStream = 1;
  ASSERT_EQ(producer_->Queue(frame), MIVO::GSERROR_OK);
  EXPECT_TRUE(pipe_->IsEos());
  EXPECT_EQ(pipe_->Error(0).first, "");
}

// The producer exists but queues nothing. The wait of 6000 is longer than the three seconds after
// which the error is due.
TEST_F(VideoCaptureSrcTest, NoInputForThreeSecondsIsReportedOnTheElement) {
  Start("surface-width=64 surface-height=64", "video/x-raw,format=NV12,width=64,height=64,framerate=25/1");
  auto error = pipe_->Error(6000);
  EXPECT_EQ(error.first, "Input stream timeout, please confirm whether the input is normal.");
  EXPECT_TRUE(pipe_->errorSource);
  EXPECT_EQ(pipe_->errorDomainCode.second, GST_RESOURCE_ERROR_NOT_FOUND);
}

// Needs no state change, as the properties are set and read on the element directly. The value 0
// lies within the enumeration but is ignored by the element, so the 1 set before it stays;
// "frame-rate" is never set and shows its default.
TEST_F(VideoCaptureSrcTest, StreamTypeKeepsOnlyKnownTypes) {
  SourcePipeline pipe("videocapturesrc");
  g_object_set(pipe.src, "stream-type", 1, nullptr);
  g_object_set(pipe.src, "stream-type", 0, nullptr);
  {
    // Out of the enumeration: refused before it reaches the element.
    MIVO::Media::testing::GLogCapture warnings("GLib-GObject");
    g_object_set(pipe.src, "stream-type", 5, nullptr);
  }
  gint type = -1;
  g_object_get(pipe.src, "stream-type", &type, nullptr);
  EXPECT_EQ(type, 1);
  guint rate = 0;
  g_object_get(pipe.src, "frame-rate", &rate, nullptr);
  EXPECT_EQ(rate, 25u);
}

// An accepted push hands the caller's reference to the manager, and a pop hands it back, so the
// popped buffer is unreffed here.
TEST(VideoPoolManagerTest, HoldsSixBuffersInOrder) {
  MIVO::Media::testing::InitGstOnce();
  MIVO::Media::VideoPoolManager manager;
  EXPECT_EQ(manager.PopBuffer(), nullptr);
  std::vector<GstBuffer*> buffers;
  for (int i = 0; i < 7; i++) buffers.push_back(gst_buffer_new());
  for (int i = 0; i < 6; i++) EXPECT_EQ(manager.PushBuffer(buffers[i]), 0);
  EXPECT_TRUE(manager.IsBufferQueFull());
  // A refused push returns a non-zero code and leaves the reference with the caller.
  EXPECT_EQ(manager.PushBuffer(buffers[6]), 0x13c0000c);
  gst_buffer_unref(buffers[6]);  // still the caller's
  GstBuffer* first = manager.PopBuffer();
  EXPECT_EQ(first, buffers[0]);
  gst_buffer_unref(first);
  EXPECT_EQ(manager.GetBufferQueSize(), 5u);
  // The destructor drops the rest.
}

}  // namespace
