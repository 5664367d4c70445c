// Producers requesting, flushing and freeing surface memories while the
// consumer releases on the surface's thread: the counters stay consistent
// and no buffer is lost.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "gst_surface_allocator.h"
#include "gst_test_env.h"
#include "surface_test_util.h"

namespace {

TEST(SurfaceAllocatorStress, CountersSurviveConcurrentRequestsFlushesAndReleases) {
  // The surface and its queue size are set before a thread starts, so the four producers contend
  // for the same six buffers from their first request.
  MIVO::Media::testing::InitGstOnce();
  MIVO::sptr<MIVO::IConsumerSurface> consumer = MIVO::IConsumerSurface::Create("stress");
  GstSurfaceAllocator* allocator = gst_surface_allocator_new();
  ASSERT_TRUE(gst_surface_allocator_set_surface(allocator, consumer->GetProducer()));
  ASSERT_TRUE(gst_surface_allocator_set_queue_size(allocator, 6));
  {
    // The consumer lives in this inner scope, so it is destroyed before the final counters are
    // read.
    element_base_testing::DelayedConsumer releaser(consumer, std::chrono::microseconds(50));
    std::vector<std::thread> producers;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
      producers.emplace_back([&, t] {
        for (int i = 0; i < 250; ++i) {
          // The FALSE asks for a waiting request, so a producer that finds no free buffer waits
          // for one; a null memory counts as a failure.
          GstSurfaceAllocParam param = {32, 32, 24, 0, 0xB, FALSE, VIDEO_SCALE_TYPE_FIT_CROP};
          GstSurfaceMemory* memory = gst_surface_allocator_alloc(allocator, param);
          if (memory == nullptr) {
            failures++;
            continue;
          }
          // Three of four memories are flushed; the rest are freed unflushed, which cancels them.
          // Thread 1 skips the flush at i = 3, 7, 11, so cancels and flushes overlap across
          // threads.
          if ((i + t) % 4 != 0) {
            MIVO::BufferFlushConfig flush;
            if (gst_surface_allocator_flush_buffer(allocator, memory->buf, -1, flush)) memory->need_render = 1;
          }
          gst_memory_unref(GST_MEMORY_CAST(memory));
        }
      });
    }
    for (auto& producer : producers) producer.join();
    EXPECT_EQ(failures.load(), 0);
    // Flushed buffers come back only when the consumer releases them, so poll up to 5000 times,
    // dropping the lock before each sleep.
    for (int i = 0; i < 5000; ++i) {
      {
        std::lock_guard<std::mutex> lock(allocator->lock);
        if (allocator->flushBufferNum == 0) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  {
    std::lock_guard<std::mutex> lock(allocator->lock);
    // At rest nothing is requested or flushed, so the cached count must equal the queue size
    // again: 0 + 0 + 6 = 6.
    EXPECT_EQ(allocator->requestBufferNum, 0);
    EXPECT_EQ(allocator->flushBufferNum, 0);
    EXPECT_EQ(allocator->cacheBufferNum, 6);
    EXPECT_EQ(allocator->totalBufferNum, 6);
  }
  gst_object_unref(allocator);
}

}  // namespace
