/*
 * Drives the producer surface pool and its allocator over a real surface queue, and checks buffer
 * counts, request settings, blocking, shutdown and trace output. Once a configured pool is
 * activated, its request thread queues buffers ahead; a test acquires one, then either flushes it
 * for the consumer to release or unrefs it unflushed, which cancels the request. Both ways return
 * the slot to the allocator's cache, so requested, flushed and cached buffers add up to the total.
 * Pool tests must call Configure before activation, which also hands the allocator to the pool.
 * Allocator tests drop the pool and call the allocator directly.
 */
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "gst_producer_surface_pool.h"
#include "gst_test_env.h"
#include "mivo_testing/wait_until.h"
#include "media_dfx.h"
#include "surface_test_util.h"
#include "vulog/testing/log_capture.h"

namespace {

using element_base_testing::DelayedConsumer;
using element_base_testing::RecordingSurface;
using MIVO::sptr;
using MIVO::Media::testing::DebugLogCapture;
using MIVO::Media::testing::GLogCapture;

// A producer-surface pool over a real queue, with a consumer releasing
// flushed buffers after a delay.
class SurfacePoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MIVO::Media::testing::InitGstOnce();
    consumer_ = MIVO::IConsumerSurface::Create("test");
    // The wrapper forwards to the real producer and records each request's configuration, its
    // scaling mode and whether the watchdog guarded it, which the tests read back afterwards.
    surface_ = new RecordingSurface(consumer_->GetProducer());
    pool_ = gst_producer_surface_pool_new();
    allocator_ = gst_surface_allocator_new();
  }
  void TearDown() override {
    // The pool is null when a derived fixture has already dropped it. Otherwise it is stopped
    // before its last reference goes, and the consumer outlives it so that flushed buffers can
    // still be released meanwhile.
    if (pool_ != nullptr) {
      gst_buffer_pool_set_active(base(), FALSE);
      gst_object_unref(pool_);
    }
    releaser_.reset();
  }
  GstBufferPool* base() { return GST_BUFFER_POOL(pool_); }
  // Sets the surface, then a configuration with size and minimum 0 and the given maximum. The
  // result is that of set_config, which takes ownership of config whether it accepts it or not.
  // Call it once per test, as the surface can be set only once.
  bool Configure(const char* capsText, guint max) {
    EXPECT_TRUE(gst_producer_surface_pool_set_surface(pool_, surface_));
    GstCaps* caps = gst_caps_from_string(capsText);
    GstStructure* config = gst_buffer_pool_get_config(base());
    gst_buffer_pool_config_set_params(config, caps, 0, 0, max);
    // The pool takes over our reference to the allocator.
    gst_buffer_pool_config_set_allocator(config, GST_ALLOCATOR(allocator_), nullptr);
    gst_caps_unref(caps);
    return gst_buffer_pool_set_config(base(), config);
  }
  // The consumer runs until TearDown resets it. Until this is called nothing releases flushed
  // buffers, so a test can look at the flushed state first.
  void StartConsumer(std::chrono::microseconds delay) { releaser_ = std::make_unique<DelayedConsumer>(consumer_, delay); }
  // With dontWait an empty queue returns at once instead of blocking; the default blocks until a
  // buffer arrives or the pool is stopped or set flushing.
  GstFlowReturn Acquire(GstBuffer** buffer, bool dontWait = false) {
    GstBufferPoolAcquireParams params = {GST_FORMAT_DEFAULT, 0, 0,
                                         dontWait ? GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT
                                                  : GST_BUFFER_POOL_ACQUIRE_FLAG_NONE, {}};
    return gst_buffer_pool_acquire_buffer(base(), buffer, &params);
  }
  // What the rendering element does: mark the memory, flush its buffer.
  bool FlushAndRelease(GstBuffer* buffer) {
    // The pointer is borrowed from the buffer, so it is used only before the unref below. With
    // need_render set, freeing the memory does not cancel a buffer that now belongs to the
    // consumer.
    auto* memory = reinterpret_cast<GstSurfaceMemory*>(gst_buffer_peek_memory(buffer, 0));
    memory->need_render = 1;
    MIVO::BufferFlushConfig flush;
    gboolean ok = gst_producer_surface_pool_flush_buffer(base(), memory->buf, -1, flush);
    // Consumes the caller's reference even when the flush failed, so the caller must not touch the
    // buffer again.
    gst_buffer_unref(buffer);
    return ok == TRUE;
  }
  guint Queued() {
    // The request thread appends to this list while tests run, so its length is read under the
    // pool's lock.
    g_mutex_lock(&pool_->lock);
    guint length = g_list_length(pool_->preAllocated);
    g_mutex_unlock(&pool_->lock);
    return length;
  }
  bool WaitQueued(guint count) {
    for (int i = 0; i < 2000 && Queued() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop also ends after 2000 tries, so the count is read again to tell success from a
    // timeout.
    return Queued() >= count;
  }

  sptr<MIVO::IConsumerSurface> consumer_;
  sptr<RecordingSurface> surface_;
  GstProducerSurfacePool* pool_ = nullptr;
  // Configure passes this reference to the pool. The pointer stays usable for reading counters
  // while the pool lives, but a test that never hands it over must unref it itself.
  GstSurfaceAllocator* allocator_ = nullptr;
  std::unique_ptr<DelayedConsumer> releaser_;
};

// One logged snapshot of the allocator's counters, where total should equal the sum of the other
// three.
struct Counters {
  int request, flush, cache, total;
};

std::vector<Counters> CounterLines(DebugLogCapture& log) {
  std::vector<Counters> result;
  for (const auto& line : log.Matching("requestBuffer ")) {
    Counters c;
    unsigned sequence;
    // The search is case sensitive, so it skips the "Buffer " inside "requestBuffer " and lands on
    // the lower-case word before the sequence number. A line that does not yield five numbers is
    // left out.
    const char* text = strstr(line.c_str(), "buffer ");
    if (text != nullptr && sscanf(text, "buffer %u requestBuffer %d flushBuffer %d cacheBuffer %d totalBuffer %d",
                                  &sequence, &c.request, &c.flush, &c.cache, &c.total) == 5) {
      result.push_back(c);
    }
  }
  return result;
}

TEST_F(SurfacePoolTest, ThousandFramesCopiedFlushedAndReleased) {
  DebugLogCapture log("prosurallocator", GST_LEVEL_DEBUG);
  ASSERT_TRUE(Configure("video/x-raw,format=NV12,width=320,height=240", 6));
  // Limits how many buffers the request thread queues ahead to 3 of the 6, which the mostQueued
  // check relies on.
  g_object_set(pool_, "cache-buffers-num", 3u, nullptr);
  ASSERT_TRUE(gst_buffer_pool_set_active(base(), TRUE));
  StartConsumer(std::chrono::microseconds(300));

  GstElement* pipeline = gst_parse_launch(
      "videotestsrc num-buffers=1000 ! video/x-raw,format=NV12,width=320,height=240 ! appsink name=sink sync=false",
      nullptr);
  ASSERT_NE(pipeline, nullptr);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  int frames = 0;
  guint mostQueued = 0;
  // The pull returns null at end of stream, which ends the loop after the last of the 1000 frames.
  while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
    mostQueued = std::max(mostQueued, Queued());
    GstBuffer* target = nullptr;
    ASSERT_EQ(Acquire(&target), GST_FLOW_OK);
    GstBufferTypeMeta* meta = gst_buffer_get_buffer_type_meta(target);
    ASSERT_NE(meta, nullptr);
    auto* memory = reinterpret_cast<GstSurfaceMemory*>(gst_buffer_peek_memory(target, 0));
    EXPECT_EQ(meta->type, BUFFER_TYPE_HANDLE);
    // The meta must describe the very buffer behind the memory: its handle as an integer, and no
    // fence.
    EXPECT_EQ(meta->buf, reinterpret_cast<intptr_t>(memory->buf->GetBufferHandle()));
    EXPECT_EQ(meta->bufLen, 8u);
    EXPECT_EQ(meta->fenceFd, -1);
    GstBuffer* frame = gst_sample_get_buffer(sample);
    GstMapInfo in;
    GstMapInfo out;
    ASSERT_TRUE(gst_buffer_map(frame, &in, GST_MAP_READ));
    ASSERT_TRUE(gst_buffer_map(target, &out, GST_MAP_WRITE));
    // The surface buffer may be padded and so differ in size from the frame; the smaller size
    // bounds the copy.
    memcpy(out.data, in.data, std::min(in.size, out.size));
    gst_buffer_unmap(target, &out);
    gst_buffer_unmap(frame, &in);
    // The frame is borrowed from the sample, so the sample can go only after the frame is
    // unmapped.
    gst_sample_unref(sample);
    ASSERT_TRUE(FlushAndRelease(target));
    frames++;
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  EXPECT_EQ(frames, 1000);
  EXPECT_LE(mostQueued, 3u);

  // Releases lag behind the flushes, so wait for the last ones before stopping the pool; otherwise
  // the count could fall short of 1000.
  for (int i = 0; i < 2000 && releaser_->Released() < 1000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(releaser_->Released(), 1000);
  EXPECT_TRUE(gst_buffer_pool_set_active(base(), FALSE));
  std::vector<Counters> lines = CounterLines(log);
  // 1000 frames, each requested, flushed and released, make 3000 counter changes; more lines than
  // that are expected, since buffers are also requested ahead.
  ASSERT_GT(lines.size(), 3000u);
  for (const auto& c : lines) {
    ASSERT_EQ(c.request + c.flush + c.cache, c.total)
        << c.request << " " << c.flush << " " << c.cache << " " << c.total;
  }
  // Every request carried the fixed request configuration.
  auto requests = surface_->Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].strideAlignment, 8);
  EXPECT_EQ(requests[0].colorGamut, 4);
  EXPECT_EQ(requests[0].format, 24);
  EXPECT_EQ(requests[0].timeout, 0);
  EXPECT_EQ(requests[0].usage, 0xBu);
  // A pool never given a scale type crops to fit.
  auto modes = surface_->Modes();
  ASSERT_FALSE(modes.empty());
  EXPECT_EQ(modes[0], MIVO::SCALING_MODE_SCALE_CROP);
}

TEST_F(SurfacePoolTest, ShrinkingBelowTheRequestedBuffersKeepsThePoolRunning) {
  ASSERT_TRUE(Configure("video/x-raw,format=NV12,width=64,height=64", 8));
  ASSERT_TRUE(gst_buffer_pool_set_active(base(), TRUE));
  StartConsumer(std::chrono::microseconds(500));
  // All 8 buffers must be requested and queued before the shrink, otherwise the exact counts below
  // would depend on timing.
  ASSERT_TRUE(WaitQueued(8));
  g_object_set(pool_, "dynamic-buffer-num", 1u, nullptr);
  EXPECT_EQ(pool_->maxBuffers, 1u);
  EXPECT_EQ(pool_->freeBufCnt, 1);
  // With 8 requested, the cache was 0; dropping 7 from the total takes it to -7, so the sum still
  // holds: 8 + 0 - 7 = 1. The free count goes from 8 to 1 in the same way.
  EXPECT_EQ(allocator_->cacheBufferNum, -7);
  // Twenty rounds are more than the 8 buffers already queued, so the later acquires need new
  // requests, made after releases have brought the negative cache back up.
  for (int i = 0; i < 20; ++i) {
    GstBuffer* buffer = nullptr;
    ASSERT_EQ(Acquire(&buffer), GST_FLOW_OK) << i;
    ASSERT_TRUE(FlushAndRelease(buffer)) << i;
  }
  EXPECT_TRUE(pool_->started);
  EXPECT_LE(surface_->GetQueueSize(), 1u);
  // Gives the consumer time to release the flushed buffers before the stop.
  for (int i = 0; i < 2000 && releaser_->Released() < 20; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(gst_buffer_pool_set_active(base(), FALSE));
}

TEST_F(SurfacePoolTest, DynamicBufferNumNeedsEnoughFreeBuffers) {
  ASSERT_TRUE(Configure("video/x-raw,format=NV12,width=64,height=64", 8));
  ASSERT_TRUE(gst_buffer_pool_set_active(base(), TRUE));
  std::vector<GstBuffer*> held(3);
  for (auto& buffer : held) ASSERT_EQ(Acquire(&buffer), GST_FLOW_OK);
  // Free buffers are those not held by a user: 8 less the 3 acquired.
  EXPECT_EQ(pool_->freeBufCnt, 5);
  // Accepted because 5 free + 6 wanted is at least the current maximum of 8. The free count then
  // drops by the same 2 as the maximum, from 5 to 3.
  g_object_set(pool_, "dynamic-buffer-num", 6u, nullptr);
  EXPECT_EQ(pool_->freeBufCnt, 3);
  EXPECT_EQ(surface_->GetQueueSize(), 6u);
  EXPECT_EQ(allocator_->totalBufferNum, 6);
  // Two more out (freeBufCnt 1): 1 + 1 < 6 is refused.
  GstBuffer* more[2];
  for (auto& buffer : more) ASSERT_EQ(Acquire(&buffer), GST_FLOW_OK);
  {
    GLogCapture glog("gst_element_base");
    g_object_set(pool_, "dynamic-buffer-num", 1u, nullptr);
    auto lines = glog.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("spool->freeBufCnt + dynamicBuffers >= spool->maxBuffers"), std::string::npos);
  }
  // The refused change leaves the maximum as it was, so returning 3 + 2 buffers to the 1 still
  // free gives 6 below.
  EXPECT_EQ(pool_->maxBuffers, 6u);
  for (auto* buffer : held) gst_buffer_unref(buffer);
  for (auto* buffer : more) gst_buffer_unref(buffer);
  // Every buffer is back: stop succeeds.
  EXPECT_EQ(pool_->freeBufCnt, 6);
  EXPECT_TRUE(gst_buffer_pool_set_active(base(), FALSE));
}

TEST_F(SurfacePoolTest, RgbaVideoMetaCarriesTheSurfaceStride) {
  ASSERT_TRUE(Configure("video/x-raw,format=RGBA,width=33,height=16", 2));
  // Both properties are set before activation because the request thread starts then, and its
  // first request must already carry them.
  g_object_set(pool_, "is-hardware-decoder", TRUE, "video-scale-type", 0u, nullptr);
  ASSERT_TRUE(gst_buffer_pool_set_active(base(), TRUE));
  GstBuffer* buffer = nullptr;
  ASSERT_EQ(Acquire(&buffer), GST_FLOW_OK);
  auto* memory = reinterpret_cast<GstSurfaceMemory*>(gst_buffer_peek_memory(buffer, 0));
  GstVideoMeta* video = gst_buffer_get_video_meta(buffer);
  ASSERT_NE(video, nullptr);
  // 33 pixels of 4 bytes make 132, rounded up to the 8-byte stride alignment: 136. The video meta
  // has to carry this value, as a stride computed from the width alone would skew each row.
  EXPECT_EQ(memory->buf->GetBufferHandle()->stride, 136);
  EXPECT_EQ(video->stride[0], 136);
  EXPECT_EQ(video->format, GST_VIDEO_FORMAT_RGBA);
  gst_buffer_unref(buffer);
  auto requests = surface_->Requests();
  ASSERT_FALSE(requests.empty());
  // Compared with the NV12 test, the caps change the requested format and the hardware decoder
  // property changes the usage from 0xB to 0x8600.
  EXPECT_EQ(requests[0].format, 12);
  EXPECT_EQ(requests[0].usage, 0x8600u);
  auto modes = surface_->Modes();
  ASSERT_FALSE(modes.empty());
  EXPECT_EQ(modes[0], MIVO::SCALING_MODE_SCALE_TO_WINDOW);
}

TEST_F(SurfacePoolTest, FormatsOutsideTheMappingAreRefused) {
  EXPECT_TRUE(gst_producer_surface_pool_set_surface(pool_, surface_));
  GLogCapture glog("gst_element_base");
  GstCaps* caps = gst_caps_from_string("video/x-raw,format=YUY2,width=64,height=64");
  GstStructure* config = gst_buffer_pool_get_config(base());
  gst_buffer_pool_config_set_params(config, caps, 0, 0, 4);
  gst_buffer_pool_config_set_allocator(config, GST_ALLOCATOR(allocator_), nullptr);
  gst_caps_unref(caps);
  // YUY2 has no entry in the format mapping, so the configuration is refused with a single warning
  // and the pool's format keeps its initial value.
  EXPECT_FALSE(gst_buffer_pool_set_config(base(), config));
  auto lines = glog.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("FORMAT_MAPPING.count(GST_VIDEO_INFO_FORMAT(info)) != 0"), std::string::npos);
  EXPECT_EQ(pool_->format, 2147483647);
  gst_object_unref(allocator_);  // not handed over
  // The surface is set once.
  EXPECT_FALSE(gst_producer_surface_pool_set_surface(pool_, surface_));
}

// The callback owns the buffer it is given, so it unrefs it before reporting the error. The
// counter shows how often the request thread got this far.
GstFlowReturn FailingNewBuffer(GstBuffer* buffer, gpointer userdata) {
  gst_buffer_unref(buffer);
  (*static_cast<int*>(userdata))++;
  return GST_FLOW_ERROR;
}
// Adds 100 rather than 1 so that one integer tells both callbacks apart: 101 means one new buffer
// and one destroy.
void CountDestroy(gpointer userdata) { (*static_cast<int*>(userdata)) += 100; }

TEST_F(SurfacePoolTest, CallbackReturningErrorStopsTheRequestThread) {
  ASSERT_TRUE(Configure("video/x-raw,format=NV12,width=64,height=64", 4));
  int calls = 0;
  ASSERT_TRUE(gst_producer_surface_pool_set_callback(base(), FailingNewBuffer, &calls, CountDestroy));
  DebugLogCapture log("surfacepool", GST_LEVEL_ERROR);
  ASSERT_TRUE(gst_buffer_pool_set_active(base(), TRUE));
  // The request thread clears started on its own after the failed callback, so wait for that
  // before acquiring.
  for (int i = 0; i < 2000 && pool_->started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  GstBuffer* buffer = nullptr;
  // On a pool that is no longer started, even a blocking acquire returns an error at once and logs
  // it once.
  EXPECT_EQ(Acquire(&buffer), GST_FLOW_ERROR);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(log.Matching("surface pool is not started").size(), 1u);
  // Stopping must still succeed after the thread has ended by itself, and it runs the destroy
  // callback while calls is still in scope.
  EXPECT_TRUE(gst_buffer_pool_set_active(base(), FALSE));
  EXPECT_EQ(calls, 101);  // onDestroy ran at stop
}

TEST_F(SurfacePoolTest, DontWaitOnAnEmptyQueueIsEos) {
  ASSERT_TRUE(Configure("video/x-raw,format=NV12,width=64,height=64", 1));
  ASSERT_TRUE(gst_buffer_pool_set_active(base(), TRUE));
  GstBuffer* first = nullptr;
  // Holding the only buffer keeps the queue empty, so both later acquires have nothing to take.
  ASSERT_EQ(Acquire(&first), GST_FLOW_OK);
  GstBuffer* second = nullptr;
  EXPECT_EQ(Acquire(&second, true), GST_FLOW_EOS);
  // A blocking acquire is released by flushing.
  std::thread flusher([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gst_buffer_pool_set_flushing(base(), TRUE);
  });
  EXPECT_EQ(Acquire(&second), GST_FLOW_FLUSHING);
  flusher.join();
  // Flushing is switched off again before the held buffer goes back and TearDown stops the pool.
  gst_buffer_pool_set_flushing(base(), FALSE);
  gst_buffer_unref(first);
}

// Stop releases a request blocked on a full queue: a stop, not a failure,
// so no warning.
TEST_F(SurfacePoolTest, StopReleasesABlockedRequestQuietly) {
  ASSERT_TRUE(Configure("video/x-raw,format=NV12,width=64,height=64", 1));
  // Asking for 2 queued buffers with a maximum of 1 makes the request thread try for a second one
  // that the full queue cannot give.
  g_object_set(pool_, "cache-buffers-num", 2u, nullptr);
  ASSERT_TRUE(gst_buffer_pool_set_active(base(), TRUE));
  ASSERT_TRUE(WaitQueued(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the second request waits
  // Capture starts only now, so it holds just what the stop itself logs.
  GLogCapture glog("gst_element_base");
  EXPECT_TRUE(gst_buffer_pool_set_active(base(), FALSE));
  EXPECT_EQ(glog.Take(), std::vector<std::string>{});
}

TEST_F(SurfacePoolTest, RequestLoopReportsItsCallsPerSecond) {
  MIVO::testing::LogCapture capture;
  ASSERT_TRUE(Configure("video/x-raw,format=NV12,width=64,height=64", 4));
  g_object_set(pool_, "cache-buffers-num", 1u, nullptr);
  const std::string expected =
      "event PLAYER_STATISTICS type 2 module PLAYER: "
      "The gst_producer_surface_pool_request_loop function is called in a second: ";
  // Taken before activation, so the measured time covers the whole first window and can be
  // compared with one second.
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(gst_buffer_pool_set_active(base(), TRUE));
  // The trace lines may crowd a record out of the capture's socket under
  // load: keep the loop going over a few windows until one arrives.
  std::string event;
  while (event.empty() && std::chrono::steady_clock::now() - started < std::chrono::seconds(5)) {
    GstBuffer* buffer = nullptr;
    ASSERT_EQ(Acquire(&buffer), GST_FLOW_OK);
    gst_buffer_unref(buffer);  // cancelled: the request thread goes round again
    for (const auto& record : capture.Take()) {
      if (event.empty() && record.message.find(expected) != std::string::npos) event = record.message;
    }
  }
  auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(event.empty());
  // Not before a second has passed, and it counts the calls of its window.
  EXPECT_GE(elapsed, std::chrono::seconds(1));
  // The text after the fixed message is the count; stoi reads its leading digits.
  EXPECT_GT(std::stoi(event.substr(event.find(expected) + expected.size())), 1);
}

// A sink keeping its last sample (the base sink's default) is asked to
// drain, as a decoder does before it changes its output pool: it swaps the
// kept surface buffer for a copy of its own, and the surface buffer goes
// back to the pool.
TEST_F(SurfacePoolTest, DrainedSinkKeepsACopyOfItsLastSurfaceBuffer) {
  ASSERT_TRUE(Configure("video/x-raw,format=NV12,width=64,height=64", 2));
  ASSERT_TRUE(gst_buffer_pool_set_active(base(), TRUE));
  GstElement* pipeline = gst_parse_launch(
      "appsrc name=src caps=video/x-raw,format=NV12,width=64,height=64 format=time ! fakesink name=sink sync=false",
      nullptr);
  ASSERT_NE(pipeline, nullptr);
  struct Stopped {
    GstElement* pipeline;
    GstElement* src;
    GstElement* sink;
    // Runs on each way out of the test, including a failed ASSERT, before the fixture's TearDown.
    // The pipeline goes to NULL first, which makes the sink let go of its sample while the pool
    // still exists.
    ~Stopped() {
      gst_element_set_state(pipeline, GST_STATE_NULL);
      gst_object_unref(src);
      gst_object_unref(sink);
      gst_object_unref(pipeline);
    }
  } guard{pipeline, gst_bin_get_by_name(GST_BIN(pipeline), "src"), gst_bin_get_by_name(GST_BIN(pipeline), "sink")};
  GstElement* src = guard.src;
  GstElement* sink = guard.sink;
  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);

  GstBuffer* buffer = nullptr;
  ASSERT_EQ(Acquire(&buffer), GST_FLOW_OK);
  GstMapInfo map;
  ASSERT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_WRITE));
  // A pattern that wraps at 256 (byte 37 holds 259 - 256 = 3) makes a blank or shifted copy show
  // up in the comparison below.
  for (gsize i = 0; i < map.size; ++i) map.data[i] = static_cast<guint8>(i * 7);
  gsize size = map.size;
  gst_buffer_unmap(buffer, &map);
  GST_BUFFER_PTS(buffer) = 0;
  // The push takes ownership of the buffer, so the test keeps no reference that would hold it out
  // of the pool.
  ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(src), buffer), GST_FLOW_OK);
  GstSample* kept = nullptr;
  for (int i = 0; i < 2000; ++i) {
    // Each get returns a new reference or null. The sample turns up only once the streaming thread
    // has rendered the buffer, hence the polling.
    g_object_get(sink, "last-sample", &kept, nullptr);
    if (kept != nullptr) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(gst_is_surface_memory(gst_buffer_peek_memory(gst_sample_get_buffer(kept), 0)));
  // Drop this reference before the drain; while held, it would keep the surface buffer from
  // returning to the pool.
  gst_sample_unref(kept);
  EXPECT_EQ(pool_->freeBufCnt, 1);

  GLogCapture core("GStreamer");
  GstPad* pad = gst_element_get_static_pad(src, "src");
  GstQuery* drain = gst_query_new_drain();
  // The query goes from the source's pad to its peer, the sink, without passing through the source
  // itself. The capture around it checks that the swap logs no GStreamer warnings.
  EXPECT_TRUE(gst_pad_peer_query(pad, drain));
  gst_query_unref(drain);
  gst_object_unref(pad);
  EXPECT_EQ(core.Take(), std::vector<std::string>{});

  g_object_get(sink, "last-sample", &kept, nullptr);
  ASSERT_NE(kept, nullptr);
  GstMemory* copy = gst_buffer_peek_memory(gst_sample_get_buffer(kept), 0);
  EXPECT_FALSE(gst_is_surface_memory(copy));
  // The copy must match the original in size as well as content, since the byte check below covers
  // only the mapped size.
  ASSERT_TRUE(gst_memory_map(copy, &map, GST_MAP_READ));
  ASSERT_EQ(map.size, size);
  bool same = true;
  for (gsize i = 0; i < map.size; ++i) same = same && map.data[i] == static_cast<guint8>(i * 7);
  EXPECT_TRUE(same);
  gst_memory_unmap(copy, &map);
  gst_sample_unref(kept);
  // The surface buffer is back: every buffer of the pool is free again.
  EXPECT_EQ(pool_->freeBufCnt, 2);
}

// Reuses the surface and consumer of the pool fixture but tests the allocator alone. As the
// allocator is never handed to a pool, this class owns its reference and releases it in TearDown.
class SurfaceAllocatorTest : public SurfacePoolTest {
 protected:
  void SetUp() override {
    SurfacePoolTest::SetUp();
    gst_object_unref(pool_);
    // Null tells the base TearDown that there is no pool left to stop or unref.
    pool_ = nullptr;
  }
  void TearDown() override {
    gst_object_unref(allocator_);
    SurfacePoolTest::TearDown();
  }
  GstSurfaceAllocParam Param(gboolean dontWait, int scaleType) {
    // The cast lets a test pass a scale type with no known meaning, such as 7.
    return {64, 64, 24, 0, 0xB, dontWait, static_cast<VideoScaleType>(scaleType)};
  }
  // What a rendering element does with one allocated memory: flush its
  // buffer, mark it rendered, free it.
  void AllocFlushAndFree() {
    // Needs a surface and a queue size set beforehand. An ASSERT failing here leaves only this
    // helper, not the calling test.
    GstSurfaceMemory* memory = gst_surface_allocator_alloc(allocator_, Param(TRUE, 1));
    ASSERT_NE(memory, nullptr);
    MIVO::BufferFlushConfig flush;
    ASSERT_TRUE(gst_surface_allocator_flush_buffer(allocator_, memory->buf, -1, flush));
    memory->need_render = 1;
    gst_memory_unref(GST_MEMORY_CAST(memory));
  }
};

TEST_F(SurfaceAllocatorTest, ScaleTypesMapToScalingModes) {
  ASSERT_TRUE(gst_surface_allocator_set_surface(allocator_, surface_));
  ASSERT_TRUE(gst_surface_allocator_set_queue_size(allocator_, 4));
  const struct {
    int scaleType;
    MIVO::ScalingMode mode;
  } cases[] = {{0, MIVO::SCALING_MODE_SCALE_TO_WINDOW}, {1, MIVO::SCALING_MODE_SCALE_CROP},
               {7, MIVO::SCALING_MODE_SCALE_TO_WINDOW}};
  for (const auto& c : cases) {
    GstSurfaceMemory* memory = gst_surface_allocator_alloc(allocator_, Param(TRUE, c.scaleType));
    ASSERT_NE(memory, nullptr);
    MIVO::ScalingMode mode;
    // The mode is stored per buffer, so it is looked up by sequence number while the memory is
    // still held.
    ASSERT_EQ(surface_->GetScalingMode(memory->buf->GetSeqNum(), mode), MIVO::GSERROR_OK);
    EXPECT_EQ(mode, c.mode) << c.scaleType;
    EXPECT_EQ(memory->fence, -1);
    // A surface memory cannot be shared.
    EXPECT_EQ(gst_memory_share(GST_MEMORY_CAST(memory), 0, -1), nullptr);
    // Freed unflushed, so the request is cancelled and the slot returns to the cache; after three
    // rounds it is back at 4.
    gst_memory_unref(GST_MEMORY_CAST(memory));
  }
  EXPECT_EQ(allocator_->cacheBufferNum, 4);
  EXPECT_EQ(allocator_->requestBufferNum, 0);
  // Don't-wait with a working listener: timeout 0 under the watchdog; a
  // waiting request has the long timeout and no watchdog.
  GstSurfaceMemory* waited = gst_surface_allocator_alloc(allocator_, Param(FALSE, 1));
  ASSERT_NE(waited, nullptr);
  gst_memory_unref(GST_MEMORY_CAST(waited));
  auto requests = surface_->Requests();
  auto guarded = surface_->Guarded();
  // Three requests from the loop and the waiting one: index 0 is a don't-wait request and index 3
  // the waiting one.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].timeout, 0);
  EXPECT_TRUE(guarded[0]);
  EXPECT_EQ(requests[3].timeout, 2147483647);
  EXPECT_FALSE(guarded[3]);
  for (const auto& name : MIVO::Media::PlayerGavrik::GetInstance().Armed()) {
    // rfind from position 0 is a prefix test; a watchdog entry with this prefix would mean a
    // finished request was never disarmed.
    EXPECT_NE(name.rfind("surface::", 0), 0u) << name << " left armed";
  }
}

TEST_F(SurfaceAllocatorTest, QueueSizeEightToSixWithThreeRequested) {
  ASSERT_TRUE(gst_surface_allocator_set_surface(allocator_, surface_));
  ASSERT_TRUE(gst_surface_allocator_set_queue_size(allocator_, 8));
  std::vector<GstSurfaceMemory*> held;
  for (int i = 0; i < 3; ++i) held.push_back(gst_surface_allocator_alloc(allocator_, Param(TRUE, 1)));
  for (auto* memory : held) ASSERT_NE(memory, nullptr);
  EXPECT_EQ(allocator_->cacheBufferNum, 5);
  ASSERT_TRUE(gst_surface_allocator_set_queue_size(allocator_, 6));
  // The 2 buffers taken off the total come out of the cache, 5 - 2 = 3, and the 3 held ones stay
  // requested: 3 + 3 = 6.
  EXPECT_EQ(allocator_->cacheBufferNum, 3);
  EXPECT_EQ(allocator_->totalBufferNum, 6);
  for (auto* memory : held) gst_memory_unref(GST_MEMORY_CAST(memory));
  EXPECT_EQ(allocator_->cacheBufferNum, 6);
}

TEST_F(SurfaceAllocatorTest, AFailingListenerRequestsWithTheLongTimeout) {
  surface_->failRegister = true;
  // A listener that cannot be registered does not fail the call; it only clears listenerOk, which
  // turns even a don't-wait request into one with the long timeout and no watchdog.
  EXPECT_TRUE(gst_surface_allocator_set_surface(allocator_, surface_));
  EXPECT_FALSE(allocator_->listenerOk);
  ASSERT_TRUE(gst_surface_allocator_set_queue_size(allocator_, 2));
  GstSurfaceMemory* memory = gst_surface_allocator_alloc(allocator_, Param(TRUE, 1));
  ASSERT_NE(memory, nullptr);
  auto requests = surface_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].timeout, 2147483647);
  EXPECT_FALSE(surface_->Guarded()[0]);
  gst_memory_unref(GST_MEMORY_CAST(memory));
}

TEST_F(SurfaceAllocatorTest, BlockedAllocationReleasedByFreeAndByCleanCache) {
  ASSERT_TRUE(gst_surface_allocator_set_surface(allocator_, surface_));
  ASSERT_TRUE(gst_surface_allocator_set_queue_size(allocator_, 1));
  GstSurfaceMemory* first = gst_surface_allocator_alloc(allocator_, Param(TRUE, 1));
  ASSERT_NE(first, nullptr);
  std::atomic<bool> done{false};
  GstSurfaceMemory* second = nullptr;
  std::thread waiter([&] {
    // Don't-wait sets only the timeout of the surface request. The allocator itself still blocks
    // here while the queue's single slot is taken.
    second = gst_surface_allocator_alloc(allocator_, Param(TRUE, 1));
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  gst_memory_unref(GST_MEMORY_CAST(first));  // unflushed: cancelled, wakes the waiter
  waiter.join();
  ASSERT_NE(second, nullptr);

  done = false;
  // Starts as a non-null marker, so a null afterwards proves that the allocation returned null
  // rather than never storing a result.
  GstSurfaceMemory* third = reinterpret_cast<GstSurfaceMemory*>(1);
  std::thread cleaned([&] {
    third = gst_surface_allocator_alloc(allocator_, Param(TRUE, 1));
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  // Wakes the waiter without freeing a slot: second still holds the only one, so the blocked call
  // gives up and returns null.
  gst_surface_allocator_clean_cache(allocator_);
  cleaned.join();
  EXPECT_EQ(third, nullptr);
  gst_memory_unref(GST_MEMORY_CAST(second));
}

TEST_F(SurfaceAllocatorTest, FlushedMemoryIsNotCancelledOnFree) {
  ASSERT_TRUE(gst_surface_allocator_set_surface(allocator_, surface_));
  ASSERT_TRUE(gst_surface_allocator_set_queue_size(allocator_, 2));
  AllocFlushAndFree();
  // No consumer runs yet, so the state stands still: the buffer moved from requested to flushed,
  // and freeing its memory did not put it back in the cache.
  EXPECT_EQ(allocator_->requestBufferNum, 0);
  EXPECT_EQ(allocator_->flushBufferNum, 1);
  EXPECT_EQ(allocator_->cacheBufferNum, 1);
  // The consumer's release comes back through the listener.
  StartConsumer(std::chrono::microseconds(0));
  for (int i = 0; i < 2000 && allocator_->flushBufferNum != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The loop polls a single counter; both are then read together under the lock that guards them.
  std::lock_guard<std::mutex> lock(allocator_->lock);
  EXPECT_EQ(allocator_->flushBufferNum, 0);
  EXPECT_EQ(allocator_->cacheBufferNum, 2);
}

// The media trace tag switched on for a test, its marks read from a file.
class MediaTraceFile {
 public:
  // The process id in the name keeps parallel test runs apart, and a leftover file is removed
  // before tracing is switched on.
  MediaTraceFile() : path_(std::string(::testing::TempDir()) + "surface_trace_" + std::to_string(getpid())) {
    std::remove(path_.c_str());
    setenv("VUTRACE_OUTPUT", path_.c_str(), 1);
    setenv("VUTRACE_TAGS", std::to_string(MIVO::Media::MediaTrace::kMediaTraceTag).c_str(), 1);
  }
  // Tracing is switched off before the file is removed, so later calls do not write it again.
  ~MediaTraceFile() {
    unsetenv("VUTRACE_TAGS");
    unsetenv("VUTRACE_OUTPUT");
    std::remove(path_.c_str());
  }
  // Marks without the process id ("B|Surface::Map", "C|cacheBufferNum|3").
  std::vector<std::string> Marks() {
    std::vector<std::string> marks;
    std::ifstream in(path_);
    std::string pid = "|" + std::to_string(getpid());
    for (std::string line; std::getline(in, line);) {
      size_t at = line.find(pid);
      // Erases the separator with the id, so for process 1234 "B|1234|Surface::Map" becomes
      // "B|Surface::Map" and "E|1234" becomes "E".
      if (at != std::string::npos) line.erase(at, pid.size());
      marks.push_back(line);
    }
    return marks;
  }

 private:
  std::string path_;
};

TEST_F(SurfaceAllocatorTest, SurfaceCallsWriteTheirSpansAndCountersWhileTracing) {
  ASSERT_TRUE(gst_surface_allocator_set_surface(allocator_, surface_));
  ASSERT_TRUE(gst_surface_allocator_set_queue_size(allocator_, 2));
  GstSurfaceMemory* untraced = gst_surface_allocator_alloc(allocator_, Param(TRUE, 1));
  ASSERT_NE(untraced, nullptr);
  gst_memory_unref(GST_MEMORY_CAST(untraced));

  MediaTraceFile trace;
  EXPECT_TRUE(trace.Marks().empty());  // nothing while the tag was off
  AllocFlushAndFree();
  // Started only after the flush, so the release's two counter marks cannot mix with those of the
  // allocation.
  StartConsumer(std::chrono::microseconds(0));
  // Spans nest: mapping and scaling open and close inside RequestBuffer, whose own end is the
  // second of the two adjacent "E" marks. With a queue of 2, the cache goes to 1 on request and
  // back to 2 on release.
  const std::vector<std::string> expected = {
      "B|Surface::RequestBuffer", "C|requestBufferNum|1", "C|cacheBufferNum|1", "B|Surface::Map", "E",
      "B|Surface::SetScalingMode", "E", "E", "B|Surface::FlushBuffer", "E", "C|requestBufferNum|0",
      "C|flushBufferNum|1", "C|flushBufferNum|0", "C|cacheBufferNum|2"};
  // The release's marks come from the surface thread.
  MIVO::testing::WaitUntil([&] { return trace.Marks().size() >= expected.size(); }, std::chrono::seconds(5));
  EXPECT_EQ(trace.Marks(), expected);
}

}  // namespace
