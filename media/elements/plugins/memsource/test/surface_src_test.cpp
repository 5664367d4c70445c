/*
 * Runs surfacesrc inside a real pipeline: a test producer queues frames on the element's surface,
 * the element's pool turns them into buffers, and the tests pull those and check times, bytes,
 * metas and logs. A pulled buffer keeps its surface buffer out until it is unreffed, after which
 * the producer's released count goes up on another thread, so the tests poll for that count. Most
 * tests go through the fixture's two steps, ready and then playing, with properties set in
 * between. Pool properties such as "pause-data" are reached through the pool pointer of a first
 * pulled buffer, which is why several tests start with one throwaway frame.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "buffer_source_test_util.h"
#include "gst_test_env.h"
#include "mivo_testing/wait_until.h"
#include "parameters.h"
#include "surface_test_producer.h"

namespace {

using buffer_source_testing::SourcePipeline;
using buffer_source_testing::TypeMeta;
using MIVO::Media::testing::DebugLogCapture;
using MIVO::testing::FenceMode;
using MIVO::testing::TestFrame;
using MIVO::testing::TestProducer;

// The size is relied on further down: a 640x480 NV12 frame takes 640 * 480 * 3 / 2 = 460800 bytes.
constexpr const char* kCaps = "video/x-raw,format=NV12,width=640,height=480,framerate=30/1";
// Nanoseconds in a millisecond, since GStreamer times are in nanoseconds: 40 * kMs is 40000000.
constexpr int64_t kMs = 1000000;

// A consumer surface that refuses to unregister its listener: the
// notifications keep coming after the pool that registered is gone.
class StickyListenerSurface : public MIVO::IConsumerSurface {
 public:
  explicit StickyListenerSurface(MIVO::sptr<MIVO::IConsumerSurface> inner) : inner_(inner) {}
  MIVO::GSError RequestBuffer(MIVO::sptr<MIVO::SurfaceBuffer>& b, int32_t& f, MIVO::BufferRequestConfig& c) override {
    return inner_->RequestBuffer(b, f, c);
  }
  MIVO::GSError CancelBuffer(MIVO::sptr<MIVO::SurfaceBuffer>& b) override { return inner_->CancelBuffer(b); }
  MIVO::GSError FlushBuffer(MIVO::sptr<MIVO::SurfaceBuffer>& b, int32_t f, MIVO::BufferFlushConfig& c) override {
    return inner_->FlushBuffer(b, f, c);
  }
  MIVO::GSError SetQueueSize(uint32_t size) override { return inner_->SetQueueSize(size); }
  uint32_t GetQueueSize() override { return inner_->GetQueueSize(); }
  MIVO::GSError CleanCache() override { return inner_->CleanCache(); }
  MIVO::GSError SetScalingMode(uint32_t s, MIVO::ScalingMode m) override { return inner_->SetScalingMode(s, m); }
  MIVO::GSError GetScalingMode(uint32_t s, MIVO::ScalingMode& m) override { return inner_->GetScalingMode(s, m); }
  MIVO::GSError RegisterReleaseListener(MIVO::OnReleaseFunc f) override { return inner_->RegisterReleaseListener(f); }
  MIVO::GSError UnRegisterReleaseListener() override { return inner_->UnRegisterReleaseListener(); }
  uint64_t GetUniqueId() const override { return inner_->GetUniqueId(); }
  const std::string& GetName() const override { return inner_->GetName(); }
  MIVO::GSError AcquireBuffer(MIVO::sptr<MIVO::SurfaceBuffer>& b, MIVO::sptr<MIVO::SyncFence>& f, int64_t& t,
                              MIVO::Rect& d) override {
    return inner_->AcquireBuffer(b, f, t, d);
  }
  MIVO::GSError AcquireBuffer(MIVO::sptr<MIVO::SurfaceBuffer>& b, int32_t& f, int64_t& t, MIVO::Rect& d) override {
    return inner_->AcquireBuffer(b, f, t, d);
  }
  MIVO::GSError ReleaseBuffer(MIVO::sptr<MIVO::SurfaceBuffer>& b, int32_t f) override {
    return inner_->ReleaseBuffer(b, f);
  }
  // The listener is registered on the wrapped surface itself, so frames queued through that
  // surface's own producer reach it without passing through this class.
  MIVO::GSError RegisterConsumerListener(MIVO::sptr<MIVO::IBufferConsumerListener>& l) override {
    return inner_->RegisterConsumerListener(l);
  }
  // Fails without telling the wrapped surface, which therefore keeps the listener registered and
  // goes on calling it.
  MIVO::GSError UnregisterConsumerListener() override { return MIVO::GSERROR_INTERNAL; }
  MIVO::sptr<MIVO::Surface> GetProducer() override { return inner_->GetProducer(); }
  MIVO::GSError SetUserData(const std::string& k, const std::string& v) override { return inner_->SetUserData(k, v); }
  std::string GetUserData(const std::string& k) override { return inner_->GetUserData(k); }
  MIVO::GSError SetDefaultWidthAndHeight(int32_t w, int32_t h) override {
    return inner_->SetDefaultWidthAndHeight(w, h);
  }
  int32_t GetDefaultWidth() override { return inner_->GetDefaultWidth(); }
  int32_t GetDefaultHeight() override { return inner_->GetDefaultHeight(); }

 private:
  MIVO::sptr<MIVO::IConsumerSurface> inner_;
};

// Holds one pipeline and one producer per test. Tests that need a different setup order build
// their own and leave these empty or fill them by hand.
class SurfaceSrcTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MIVO::Media::testing::InitGstOnce(); }

  // surfacesrc with the test caps, at ready, with a producer on its surface.
  void Start(const std::string& properties = "") {
    pipe_ = std::make_unique<SourcePipeline>(std::string("surfacesrc caps=\"") + kCaps + "\" " + properties);
    ASSERT_EQ(pipe_->SetState(GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    // The producer comes from the pipeline's surface, so it is made only once the change to ready
    // has succeeded.
    producer_ = std::make_unique<TestProducer>(pipe_->Producer());
  }
  // Kept apart from Start so that a test can set properties while the element is at ready, before
  // any frame moves.
  void Play() { ASSERT_NE(pipe_->Play(), GST_STATE_CHANGE_FAILURE); }

  // The stamp goes into the frame's extra data, not its flush timestamp. The fill byte is what
  // tests read back from a mapped buffer to tell frames apart.
  static TestFrame Frame(int64_t timestampNs, uint8_t fill = 0) {
    TestFrame frame;
    frame.timeStamp = timestampNs;
    frame.fill = fill;
    return frame;
  }

  // Lets go of the producer before the pipeline it was taken from. Some tests call this themselves
  // in mid-test; the later call by gtest then finds empty pointers and does nothing.
  void TearDown() override {
    producer_.reset();
    pipe_.reset();
  }

  std::unique_ptr<SourcePipeline> pipe_;
  std::unique_ptr<TestProducer> producer_;
};

// Looks only at the registry, so it needs GStreamer initialised but no pipeline, and does not use
// the fixture.
TEST(BufferSourcePluginTest, RegistersTheThreeSourcesAtPrimaryRank) {
  MIVO::Media::testing::InitGstOnce();
  GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), "_buffer_source");
  ASSERT_NE(plugin, nullptr);
  EXPECT_STREQ(gst_plugin_get_description(plugin), "GStreamer Codec Source");
  EXPECT_STREQ(gst_plugin_get_version(plugin), "1.20.3");
  EXPECT_STREQ(gst_plugin_get_release_date_string(plugin), "2022-06-15");
  GList* features = gst_registry_get_feature_list_by_plugin(gst_registry_get(), "_buffer_source");
  std::vector<std::string> names;
  for (GList* item = features; item != nullptr; item = item->next) {
    auto feature = GST_PLUGIN_FEATURE(item->data);
    names.push_back(gst_plugin_feature_get_name(feature));
    // 256 is GST_RANK_PRIMARY. The name is collected first so that a failure can print it.
    EXPECT_EQ(gst_plugin_feature_get_rank(feature), 256u) << names.back();
  }
  gst_plugin_feature_list_free(features);
  gst_object_unref(plugin);
  // Sorted so that the comparison does not depend on the order in which the registry lists the
  // features.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"shmemsrc", "surfacesrc", "videocapturesrc"}));
}

// Frame i is expected at 5 ms plus i whole intervals of 1000000000 / 30 = 33333333 ns, so frame 2
// comes at 5000000 + 66666666 = 71666666 ns.
TEST_F(SurfaceSrcTest, FramesFlowWithoutCopyTimedByTheirExtraDataThenEndOfStream) {
  // Capturing starts before the pipeline exists, so a copy logged for even the first frame would
  // be caught by the check at the end.
  DebugLogCapture copies("surfaceallocator", GST_LEVEL_LOG);
  Start();
  Play();
  constexpr int kFrames = 120;
  TestFrame frame;
  producer_->Start(frame, 30, kFrames, 5 * kMs);
  std::vector<GstClockTime> times;
  while (times.size() < kFrames) {
    GstBuffer* buffer = pipe_->Pull(3000);
    ASSERT_NE(buffer, nullptr) << "after " << times.size();
    times.push_back(GST_BUFFER_PTS(buffer));
    GstMemory* mem = gst_buffer_peek_memory(buffer, 0);
    EXPECT_TRUE(gst_memory_is_type(mem, "ConsumerSurfaceMemory"));
    GstBufferTypeMeta* meta = TypeMeta(buffer);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->type, BUFFER_TYPE_HANDLE);
    EXPECT_EQ(meta->bufLen, 56u);
    EXPECT_EQ(meta->width, 640);
    EXPECT_EQ(meta->height, 480);
    EXPECT_EQ(meta->pixelFormat, MIVO::GRAPHIC_PIXEL_FMT_YCBCR_420_SP);
    EXPECT_EQ(meta->length, 640u * 480 * 3 / 2);
    GstMapInfo info;
    ASSERT_TRUE(gst_buffer_map(buffer, &info, GST_MAP_READ));
    // The time was already pushed, so the first frame is compared with 0, the second with 1, and
    // so on. With 120 frames the byte does not wrap.
    EXPECT_EQ(info.data[0], static_cast<uint8_t>(times.size() - 1));
    gst_buffer_unmap(buffer, &info);
    gst_buffer_unref(buffer);
  }
  // Joined after the pull loop: 120 frames have to pass through a queue of four, so the producer
  // depends on pulled buffers coming back.
  producer_->Join();
  for (size_t i = 0; i < times.size(); i++) {
    EXPECT_EQ(times[i], static_cast<GstClockTime>(5 * kMs + static_cast<int64_t>(i) * (1000000000LL / 30)));
  }
  // Set only after the last frame was pulled, so nothing is queued and the end of stream has to
  // come without another frame to carry it.
  g_object_set(pipe_->src, "notify-eos", TRUE, nullptr);
  EXPECT_TRUE(pipe_->IsEos());
  EXPECT_EQ(pipe_->Pull(100), nullptr);
  // Proves the "without copy" part: the allocator logged no copy for any of the frames.
  EXPECT_TRUE(copies.Matching("copy memory").empty());
  EXPECT_TRUE(MIVO::testing::WaitUntil([&] { return producer_->Released() == kFrames; }));
}

TEST_F(SurfaceSrcTest, NotifyEosComesAfterTheQueuedFramesExactlyOnce) {
  Start();
  Play();
  // Held back by "pause-data" so that three frames wait in the surface.
  ASSERT_EQ(producer_->Queue(Frame(0)), MIVO::GSERROR_OK);
  GstBuffer* first = pipe_->Pull();
  ASSERT_NE(first, nullptr);
  // Takes an own reference before the buffer is unreffed, because the pool is still used to switch
  // "pause-data" and is released only at the end.
  GstBufferPool* pool = GST_BUFFER_POOL(gst_object_ref(first->pool));
  gst_buffer_unref(first);
  g_object_set(pool, "pause-data", TRUE, nullptr);
  for (int i = 1; i <= 3; i++) ASSERT_EQ(producer_->Queue(Frame(i * 40 * kMs, i)), MIVO::GSERROR_OK);
  // The end is requested while three frames are still held, so an implementation that ended at
  // once would lose them. Letting the data go afterwards must give 40, 80 and 120 ms first, and
  // only then the end.
  g_object_set(pipe_->src, "notify-eos", TRUE, nullptr);
  g_object_set(pool, "pause-data", FALSE, nullptr);
  for (int i = 1; i <= 3; i++) {
    GstBuffer* buffer = pipe_->Pull();
    ASSERT_NE(buffer, nullptr) << i;
    EXPECT_EQ(GST_BUFFER_PTS(buffer), static_cast<GstClockTime>(i * 40 * kMs));
    gst_buffer_unref(buffer);
  }
  EXPECT_TRUE(pipe_->IsEos());
  EXPECT_EQ(pipe_->Pull(200), nullptr);
  gst_object_unref(pool);
}

// Sends one frame without extra data and one with it through the same running pipeline.
TEST_F(SurfaceSrcTest, ExtraDataIsReadWhenPresent) {
  Start();
  Play();
  // Without extra data: the acquire time, no length, no end mark.
  TestFrame bare = Frame(0);
  // With the extra data off, the stamp 0 given to Frame must not show up; the expected 7 ms can
  // come only from the flush timestamp.
  bare.extraData = false;
  bare.flushTimestamp = 7 * kMs;
  ASSERT_EQ(producer_->Queue(bare), MIVO::GSERROR_OK);
  GstBuffer* buffer = pipe_->Pull();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(GST_BUFFER_PTS(buffer), static_cast<GstClockTime>(7 * kMs));
  EXPECT_EQ(TypeMeta(buffer)->length, 0u);
  EXPECT_EQ(TypeMeta(buffer)->bufferFlag, 0u);
  gst_buffer_unref(buffer);
  // "timeStamp" wins over the acquire time; an "endOfStream" mark ends the
  // stream at that frame.
  TestFrame last = Frame(5 * kMs);
  last.flushTimestamp = 99 * kMs;
  last.endOfStream = 1;
  ASSERT_EQ(producer_->Queue(last), MIVO::GSERROR_OK);
  EXPECT_TRUE(pipe_->IsEos());
  // The marked frame gives an end of stream and no buffer to pull.
  EXPECT_EQ(pipe_->Pull(100), nullptr);
}

// Builds the pipeline by hand instead of calling Start, because the sink has to be given its pool
// proposal before the element leaves its initial state.
TEST_F(SurfaceSrcTest, ItsOwnPoolIsUsedWhateverDownstreamOffers) {
  GstBufferPool* offered = gst_buffer_pool_new();
  buffer_source_testing::PoolProposal proposal{offered, true};
  pipe_ = std::make_unique<SourcePipeline>(std::string("surfacesrc caps=\"") + kCaps + "\"");
  buffer_source_testing::ProposePool(pipe_->sink, &proposal);
  ASSERT_EQ(pipe_->SetState(GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
  producer_ = std::make_unique<TestProducer>(pipe_->Producer());
  Play();
  ASSERT_EQ(producer_->Queue(Frame(0)), MIVO::GSERROR_OK);
  GstBuffer* buffer = pipe_->Pull();
  ASSERT_NE(buffer, nullptr);
  // The type name tells the element's pool from the plain GstBufferPool that was offered.
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(buffer->pool), "GstConsumerSurfacePool");
  GstStructure* config = gst_buffer_pool_get_config(buffer->pool);
  guint min = 0, max = 0;
  ASSERT_TRUE(gst_buffer_pool_config_get_params(config, nullptr, nullptr, &min, &max));
  EXPECT_EQ(min, 4u);  // the surface's queue size
  EXPECT_EQ(max, 4u);
  gst_structure_free(config);
  gst_buffer_unref(buffer);
  // The pipeline goes first, while the offered pool and the proposal on this stack frame, whose
  // address the sink was given, still exist.
  TearDown();
  gst_object_unref(offered);
}

// Hands the element a surface made by the test and reads back what the element wrote on it. With
// no caps the size falls back to 1920x1080.
TEST_F(SurfaceSrcTest, SurfaceIsSizedFromTheCapsOrDefaults) {
  struct Case {
    const char* caps;
    const char* width;
    const char* height;
  } cases[] = {
      {"video/x-raw,format=NV12,width=640,height=480,framerate=30/1", "640", "480"},
      {nullptr, "1920", "1080"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    MIVO::sptr<MIVO::IConsumerSurface> consumer = MIVO::IConsumerSurface::Create("own");
    SourcePipeline pipe("surfacesrc");
    if (c.caps != nullptr) {
      GstCaps* caps = gst_caps_from_string(c.caps);
      g_object_set(pipe.src, "caps", caps, nullptr);
      gst_caps_unref(caps);
    }
    g_object_set(pipe.src, "surface", consumer.GetRefPtr(), nullptr);
    {
      // A second surface is refused; the first stays.
      MIVO::sptr<MIVO::IConsumerSurface> other = MIVO::IConsumerSurface::Create("other");
      // The second surface leaves scope right after the attempt. The comparison of unique ids
      // below shows that the element still works on the first one.
      g_object_set(pipe.src, "surface", other.GetRefPtr(), nullptr);
    }
    ASSERT_NE(pipe.SetState(GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    EXPECT_EQ(consumer->GetUserData("video_width"), c.width);
    EXPECT_EQ(consumer->GetUserData("video_height"), c.height);
    // The same value is expected in both cases, so it does not follow from the width and height.
    EXPECT_EQ(consumer->GetUserData("surface_size"), "1048576");
    EXPECT_EQ(std::to_string(consumer->GetDefaultWidth()), c.width);
    EXPECT_EQ(consumer->GetQueueSize(), 4u);
    EXPECT_EQ(pipe.Producer()->GetUniqueId(), consumer->GetUniqueId());
  }
}

// Each kept frame becomes the base for the next decision: a frame passes once it is at least
// 33333333 - 3000000 = 30333333 ns after the last kept one, not after the last one seen.
TEST_F(SurfaceSrcTest, PacingKeepsFramesAtTheMaximumRate) {
  // max-framerate 30: an interval of 33333333 ns less 3 ms of slack.
  struct Case {
    const char* name;
    std::vector<int64_t> stamps;
    std::vector<int64_t> kept;
    // The log line that must appear, so that a frame dropped for the wrong reason does not pass
    // unnoticed.
    const char* message;
  } cases[] = {
      {"every 10 ms", {0, 10, 20, 30, 40, 50, 60, 70, 80}, {0, 40, 80}, "Drop this frame to make sure maximum frame rate"},
      {"equal stamps", {0, 40, 40, 80}, {0, 40, 80}, "Invalid timestamp: not increased"},
      {"slack", {0, 30, 31, 61, 62}, {0, 31, 62}, "Drop this frame to make sure maximum frame rate"},
  };
  // For "every 10 ms", 10, 20 and 30 are too close to 0 and 40 passes; then 50, 60 and 70 are too
  // close to 40 and 80 passes. For "slack", 30 ms is just short of 30.33 ms and 31 is enough; 61
  // is 30 ms after 31 and dropped, while 62 is kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DebugLogCapture log("surfacepool", GST_LEVEL_INFO);
    Start("max-framerate=30");
    g_object_set(pipe_->src, "max-framerate", 30u, nullptr);
    Play();
    std::vector<int64_t> kept;
    for (int64_t stamp : c.stamps) {
      ASSERT_EQ(producer_->Queue(Frame(stamp * kMs)), MIVO::GSERROR_OK);
      // Each frame is judged before the next is queued.
      ASSERT_TRUE(MIVO::testing::WaitUntil([&] {
        return producer_->Released() == producer_->Queued() || [&] {
          GstBuffer* buffer = pipe_->Pull(20);
          if (buffer != nullptr) {
            kept.push_back(static_cast<int64_t>(GST_BUFFER_PTS(buffer)) / kMs);
            gst_buffer_unref(buffer);
          }
          return false;
        }();
      }));
    }
    EXPECT_EQ(kept, c.kept);
    EXPECT_FALSE(log.Matching(c.message).empty());
    // Each case gets a new pipeline, so the last kept stamp of one case cannot influence the next.
    TearDown();
  }
}

// Covers stamps so large that adding the frame interval to them no longer fits in 64 bits.
TEST_F(SurfaceSrcTest, PacingDropsAStampThatWouldOverflow) {
  DebugLogCapture log("surfacepool", GST_LEVEL_WARNING);
  Start();
  g_object_set(pipe_->src, "max-framerate", 30u, nullptr);
  Play();
  // As unsigned values these are the two largest stamps.
  ASSERT_EQ(producer_->Queue(Frame(-2)), MIVO::GSERROR_OK);
  GstBuffer* first = pipe_->Pull();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GST_BUFFER_PTS(first), 0u);  // negative: time 0
  gst_buffer_unref(first);
  // As an unsigned value -1 is one more than -2, so it is not a stamp that fails to increase. The
  // interval added to 18446744073709551614 would wrap to a small number and let the frame through;
  // "too big" must be logged instead.
  ASSERT_EQ(producer_->Queue(Frame(-1)), MIVO::GSERROR_OK);
  EXPECT_EQ(pipe_->Pull(300), nullptr);
  EXPECT_FALSE(log.Matching("Invalid timestamp: too big").empty());
  EXPECT_FALSE(log.Matching("Invalid timestamp: < 0").empty());
}

// Queues two frames, then nothing, and counts what the pool hands out by itself. The fill bytes 1
// and 2 show which frame is being repeated.
TEST_F(SurfaceSrcTest, RepeatHandsOutTheLastFrameWhileInputStalls) {
  Start();
  g_object_set(pipe_->src, "repeat", 100u, nullptr);
  Play();
  // The first frame after start is never cached; the second is.
  ASSERT_EQ(producer_->Queue(Frame(0, 1)), MIVO::GSERROR_OK);
  ASSERT_EQ(producer_->Queue(Frame(33 * kMs, 2)), MIVO::GSERROR_OK);
  std::vector<GstClockTime> times;
  auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1050)) {
    GstBuffer* buffer = pipe_->Pull(300);
    if (buffer == nullptr) break;
    times.push_back(GST_BUFFER_PTS(buffer));
    GstMapInfo info;
    ASSERT_TRUE(gst_buffer_map(buffer, &info, GST_MAP_READ));
    // The size was already increased, so only the first buffer may hold 1; the second frame and
    // all its repeats hold 2.
    EXPECT_EQ(info.data[0], times.size() == 1 ? 1 : 2);
    gst_buffer_unmap(buffer, &info);
    gst_buffer_unref(buffer);
  }
  // The two real frames plus about ten repeats fit in 1050 ms at one per 100 ms; 8 to 11 leaves
  // room for scheduling.
  ASSERT_GE(times.size(), 2u + 8u);
  EXPECT_LE(times.size(), 2u + 11u);
  // Starts at the first repeat, which is stamped from the frame before it: 33 + 100 = 133 ms, then
  // 233 ms, and so on.
  for (size_t i = 2; i < times.size(); i++) {
    EXPECT_EQ(times[i], times[i - 1] + 100 * kMs) << i;
  }
  // 0 stops the repeats at once.
  g_object_set(pipe_->src, "repeat", 0u, nullptr);
  GstBuffer* late = pipe_->Pull(400);
  EXPECT_EQ(late, nullptr);
  if (late != nullptr) gst_buffer_unref(late);
}

TEST_F(SurfaceSrcTest, SuspendReleasesArrivingFramesUnseen) {
  Start();
  Play();
  g_object_set(pipe_->src, "suspend", TRUE, nullptr);
  // Five frames are more than the four the queue holds, so this loop gets through only because
  // suspended frames are released as they arrive.
  for (int i = 0; i < 5; i++) ASSERT_EQ(producer_->Queue(Frame(i * 33 * kMs)), MIVO::GSERROR_OK);
  // Waiting for all five matters before "suspend" is cleared: a frame still in the queue at that
  // moment could otherwise be delivered and spoil the check for 200 ms.
  EXPECT_TRUE(MIVO::testing::WaitUntil([&] { return producer_->Released() == 5; }));
  EXPECT_EQ(pipe_->Pull(200), nullptr);
  g_object_set(pipe_->src, "suspend", FALSE, nullptr);
  ASSERT_EQ(producer_->Queue(Frame(200 * kMs)), MIVO::GSERROR_OK);
  GstBuffer* buffer = pipe_->Pull();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(GST_BUFFER_PTS(buffer), static_cast<GstClockTime>(200 * kMs));
  gst_buffer_unref(buffer);
}

// Holds frames twice: first to see them come out in order after the pause, then to stop the
// pipeline while frames are still held.
TEST_F(SurfaceSrcTest, PauseDataHoldsInputAndAFlushWhilePausedNeitherHangsNorLosesBuffers) {
  Start();
  Play();
  ASSERT_EQ(producer_->Queue(Frame(0)), MIVO::GSERROR_OK);
  GstBuffer* first = pipe_->Pull();
  ASSERT_NE(first, nullptr);
  GstBufferPool* pool = first->pool;
  ASSERT_NE(pool, nullptr);
  gst_object_ref(pool);
  gst_buffer_unref(first);
  g_object_set(pool, "pause-data", TRUE, nullptr);
  for (int i = 1; i <= 2; i++) ASSERT_EQ(producer_->Queue(Frame(i * 40 * kMs)), MIVO::GSERROR_OK);
  // Nothing may come out while the data is held, although two frames are waiting.
  EXPECT_EQ(pipe_->Pull(300), nullptr);
  g_object_set(pool, "pause-data", FALSE, nullptr);
  for (int i = 1; i <= 2; i++) {
    GstBuffer* buffer = pipe_->Pull();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(GST_BUFFER_PTS(buffer), static_cast<GstClockTime>(i * 40 * kMs));
    gst_buffer_unref(buffer);
  }
  // Held again, with five frames queued: a flush releases all five.
  g_object_set(pool, "pause-data", TRUE, nullptr);
  // Frames 3 and 4 fit in the queue of four. The limit is then raised to 8, so that 5, 6 and 7 can
  // join them while nothing is being consumed.
  for (int i = 3; i < 8; i++) {
    ASSERT_EQ(producer_->Queue(Frame(i * 40 * kMs), 2000), MIVO::GSERROR_OK) << i;
    if (i == 4) {
      // The surface queue holds 4: make room by raising it.
      ASSERT_EQ(pipe_->Producer()->SetQueueSize(8), MIVO::GSERROR_OK);
    }
  }
  // The three frames handed out earlier are back (releases arrive on the
  // surface's thread); the five held ones are not.
  ASSERT_TRUE(MIVO::testing::WaitUntil([&] { return producer_->Released() == 3; }));
  const uint32_t released = 3;
  // The state change runs on another thread so that the wait for it can be limited to five
  // seconds.
  auto stopped = std::async(std::launch::async, [&] { return pipe_->SetState(GST_STATE_READY); });
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "stop blocked while paused";
  EXPECT_EQ(stopped.get(), GST_STATE_CHANGE_SUCCESS);
  // Three earlier releases plus the five held frames make eight, so no buffer is left behind by
  // the stop.
  EXPECT_TRUE(MIVO::testing::WaitUntil([&] { return producer_->Released() == released + 5; }));
  gst_object_unref(pool);
}

TEST_F(SurfaceSrcTest, ReleaseFenceOfTheMetaGoesBackToTheProducer) {
  Start();
  Play();
  ASSERT_EQ(producer_->Queue(Frame(0)), MIVO::GSERROR_OK);
  GstBuffer* buffer = pipe_->Pull();
  ASSERT_NE(buffer, nullptr);
  int32_t fence = MIVO::SyncFence::CreateFenceFd();
  ASSERT_GE(fence, 0);
  // The fence has to be in the meta before the unref, since the unref is what sends the surface
  // buffer back. The descriptor goes along with it and is not closed here.
  TypeMeta(buffer)->fenceFd = fence;
  gst_buffer_unref(buffer);
  // Without this wait the second frame could be requested before the first buffer is back, and
  // would then get another buffer without the fence.
  ASSERT_TRUE(MIVO::testing::WaitUntil([&] { return producer_->Released() == 1; }));
  // The producer's next request of that buffer carries the fence.
  ASSERT_EQ(producer_->Queue(Frame(33 * kMs)), MIVO::GSERROR_OK);
  std::vector<int32_t> fences = producer_->ReleaseFences();
  ASSERT_EQ(fences.size(), 1u);
  // Compares the descriptor number itself, so a duplicate of the fence would not pass.
  EXPECT_EQ(fences[0], fence);
}

// The clock is read before the frame is queued, and the lower limit of 250 ms leaves 50 ms of
// tolerance under the 300 ms of the fence.
TEST_F(SurfaceSrcTest, AcquireWaitsForALateFence) {
  Start();
  Play();
  TestFrame frame = Frame(0);
  frame.fence = FenceMode::kLate;
  frame.lateMs = 300;
  auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(producer_->Queue(frame), MIVO::GSERROR_OK);
  GstBuffer* buffer = pipe_->Pull();
  ASSERT_NE(buffer, nullptr);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(250));
  gst_buffer_unref(buffer);
}

// The frame is still delivered after the wait is given up. The limits place that moment at roughly
// three seconds, and the pull is allowed 6000 so that it does not run out first.
TEST_F(SurfaceSrcTest, AcquireGivesUpWaitingOnAFenceThatNeverSignals) {
  Start();
  Play();
  TestFrame frame = Frame(0, 3);
  frame.fence = FenceMode::kNever;
  auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(producer_->Queue(frame), MIVO::GSERROR_OK);
  GstBuffer* buffer = pipe_->Pull(6000);
  ASSERT_NE(buffer, nullptr);
  auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_GE(waited, std::chrono::milliseconds(2900));
  EXPECT_LT(waited, std::chrono::milliseconds(5000));
  gst_buffer_unref(buffer);
}

// Keeps the real surface in its own variable, because the test goes on queueing and acquiring on
// it after the pipeline has been destroyed.
TEST_F(SurfaceSrcTest, NotificationsAfterThePoolIsGoneReachNothing) {
  MIVO::sptr<MIVO::IConsumerSurface> inner = MIVO::IConsumerSurface::Create("sticky");
  MIVO::sptr<MIVO::IConsumerSurface> sticky = new StickyListenerSurface(inner);
  DebugLogCapture log("surfacepool", GST_LEVEL_WARNING);
  {
    SourcePipeline pipe(std::string("surfacesrc caps=\"") + kCaps + "\"");
    g_object_set(pipe.src, "surface", sticky.GetRefPtr(), nullptr);
    ASSERT_NE(pipe.SetState(GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
  }
  // The element and its pool are gone; the surface still calls the listener.
  EXPECT_FALSE(log.Matching("deregister consumer listener fail").empty());
  TestProducer producer(inner->GetProducer());
  for (int i = 0; i < 3; i++) ASSERT_EQ(producer.Queue(Frame(i * kMs)), MIVO::GSERROR_OK);
  // A notification that reached a freed pool would crash (or fail under ASan)
  // here; the listener finds no pool and leaves the buffers queued.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  MIVO::sptr<MIVO::SurfaceBuffer> buffer;
  int32_t fence = -1;
  int64_t timestamp = 0;
  MIVO::Rect damage;
  // Acquiring succeeds only if a frame is still queued, which shows that the late notifications
  // consumed none of them all.
  EXPECT_EQ(inner->AcquireBuffer(buffer, fence, timestamp, damage), MIVO::GSERROR_OK);
  EXPECT_EQ(inner->ReleaseBuffer(buffer, fence), MIVO::GSERROR_OK);
}

// Calls the allocator's copy directly with ranges on both sides of the allowed limits.
TEST_F(SurfaceSrcTest, AllocatorCopyStaysInsideTheSurfaceBuffer) {
  Start();
  Play();
  ASSERT_EQ(producer_->Queue(Frame(0, 9)), MIVO::GSERROR_OK);
  GstBuffer* buffer = pipe_->Pull();
  ASSERT_NE(buffer, nullptr);
  // Borrowed from the buffer, which therefore stays referenced until all cases are done.
  GstMemory* mem = gst_buffer_peek_memory(buffer, 0);
  const gssize size = static_cast<gssize>(mem->size);
  // A size of -1 means "up to the end", so from size - 10 it gives 10 bytes. Refused are ranges
  // that pass the end by even one byte, a negative offset, an empty range and an offset far
  // outside.
  struct Case {
    gssize offset;
    gssize size;
    gssize expected;  // -1: refused
  } cases[] = {
      {0, -1, size}, {0, size, size}, {size - 10, 10, 10}, {size - 10, -1, 10},
      {0, size + 1, -1}, {size - 10, 11, -1}, {-1, 10, -1}, {0, 0, -1}, {G_MAXINT32, 1, -1},
  };
  MIVO::Media::testing::GLogCapture criticals("gst_buffer_source");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.size));
    GstMemory* copy = gst_memory_copy(mem, c.offset, c.size);
    if (c.expected < 0) {
      EXPECT_EQ(copy, nullptr);
      continue;
    }
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<gssize>(copy->size), c.expected);
    GstMapInfo info;
    ASSERT_TRUE(gst_memory_map(copy, &info, GST_MAP_READ));
    EXPECT_EQ(info.data[0], 9);
    // The last byte is checked as well as the first, so a copy that stops short of its range is
    // noticed.
    EXPECT_EQ(info.data[info.size - 1], 9);
    gst_memory_unmap(copy, &info);
    gst_memory_unref(copy);
  }
  gst_buffer_unref(buffer);
}

// The element is only at ready here, so no buffer has been allocated when the flush events arrive;
// both must still be reported as handled.
TEST_F(SurfaceSrcTest, FlushBeforeAnyAllocationIsSwallowed) {
  Start();
  EXPECT_TRUE(gst_element_send_event(pipe_->src, gst_event_new_flush_start()));
  EXPECT_TRUE(gst_element_send_event(pipe_->src, gst_event_new_flush_stop(TRUE)));
  // Properties before ready are lost with a critical.
  SourcePipeline fresh("surfacesrc");
  MIVO::Media::testing::GLogCapture criticals("gst_buffer_source");
  g_object_set(fresh.src, "repeat", 100u, nullptr);
  std::vector<std::string> lines = criticals.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("src->pool != nullptr"), std::string::npos);
}

// Turns on dumping through a parameter kept in a temporary directory and compares the size of each
// dump file with that of the buffer.
TEST_F(SurfaceSrcTest, InputDumpIsBoundedByTheBuffer) {
  // mkdtemp writes the final name over the X characters, so these have to be writable arrays.
  char params[] = "/tmp/surfacesrc-params-XXXXXX";
  char dumps[] = "/tmp/surfacesrc-dumps-XXXXXX";
  ASSERT_NE(mkdtemp(params), nullptr);
  ASSERT_NE(mkdtemp(dumps), nullptr);
  // Its destructor also runs when an ASSERT returns early, so neither the environment variables
  // nor the directories leak into later tests.
  struct Cleanup {
    std::string dirs;
    ~Cleanup() {
      unsetenv("MIVO_PARAM_DIR");
      unsetenv("MIVO_MEDIA_DUMP_DIR");
      (void)std::system(("rm -rf " + dirs).c_str());
    }
  } cleanup{std::string(params) + " " + dumps};
  setenv("MIVO_PARAM_DIR", params, 1);
  setenv("MIVO_MEDIA_DUMP_DIR", dumps, 1);
  // Set after the parameter directory is redirected and before the element is created.
  ASSERT_TRUE(MIVO::system::SetParameter("sys.media.dump.surfacesrc.enable", "true"));
  Start();
  Play();
  // A producer claiming far more data than the buffer holds.
  TestFrame frame = Frame(0, 7);
  // Claims 2147483647 bytes for a 64x64 frame, so a dump that believed the claim would read far
  // past the buffer.
  frame.dataSize = 0x7FFFFFFF;
  frame.width = 64;
  frame.height = 64;
  ASSERT_EQ(producer_->Queue(frame), MIVO::GSERROR_OK);
  GstBuffer* buffer = pipe_->Pull();
  ASSERT_NE(buffer, nullptr);
  gsize size = gst_buffer_get_size(buffer);
  gst_buffer_unref(buffer);
  // The pipeline is gone before the files are measured, so nothing is still writing to them.
  TearDown();
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dumps)) {
    files.push_back(entry.path().filename().string());
    EXPECT_LE(std::filesystem::file_size(entry.path()), size) << files.back();
  }
  EXPECT_EQ(files.size(), 2u);  // the pool's "surface_in<N>.es_yuv" and the element's "surface-in-<N>.yuv"
}

}  // namespace
