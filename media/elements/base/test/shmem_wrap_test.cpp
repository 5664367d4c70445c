/*
 * Tests wrapping ranges of an existing shared-memory block as GStreamer memory without copying.
 * The fixture fills one block with a known pattern; tests wrap parts of it, then map, copy, share
 * or send them through a pipeline and compare with the block's own bytes. A wrap keeps the block
 * alive and, when freed, lets go of it before reporting its range through the optional callback,
 * possibly on a streaming thread.
 */
#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "gst_shmem_wrap_allocator.h"
#include "gst_test_env.h"

namespace {

using MIVO::Media::AVDataSrcMemory;
using MIVO::Media::AVSharedMemory;
using MIVO::Media::testing::GLogCapture;

// Large enough for the 100 ranges of 1000 bytes in the pipeline test, which end at byte 100000 of
// 102400.
constexpr int32_t kBlockSize = 100 * 1024;

class ShMemWrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MIVO::Media::testing::InitGstOnce();
    allocator_ = gst_shmemory_wrap_allocator_new();
    block_ = AVDataSrcMemory::CreateFromLocal(kBlockSize, AVSharedMemory::FLAGS_READ_WRITE, "datasrc");
    ASSERT_NE(block_, nullptr);
    // 7 is odd, so the pattern runs through 256 different values before it repeats, and a read
    // shifted by fewer bytes than that does not match.
    for (int32_t i = 0; i < kBlockSize; ++i) block_->GetInnerBase()[i] = static_cast<uint8_t>(i * 7);
    // A later data-source read moves the write offset; wrapped ranges must
    // not follow it.
    block_->SetOffset(512);
  }
  void TearDown() override { gst_object_unref(allocator_); }
  GstAllocator* allocator_ = nullptr;
  std::shared_ptr<AVDataSrcMemory> block_;
};

struct FreedRange {
  uint32_t offset;
  uint32_t length;
  uint32_t subscript;
  long blockOwners;
};

TEST_F(ShMemWrapTest, HundredRangesThroughAPipelineCallBackOnceEach) {
  GstElement* pipeline = gst_parse_launch("appsrc name=src format=bytes ! fakesink sync=false", nullptr);
  ASSERT_NE(pipeline, nullptr);
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  // A sink reports ASYNC until its first buffer arrives, and none has been pushed yet.
  ASSERT_EQ(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_ASYNC);

  std::mutex mutex;
  std::vector<FreedRange> freed;
  long live = 0;  // wraps made and not yet called back, under mutex
  std::vector<long> expectedOwners;
  // The callbacks capture a weak pointer, because a shared one would itself count as an owner and
  // spoil the numbers compared below.
  std::weak_ptr<AVSharedMemory> weak = block_;
  for (int32_t i = 0; i < 100; ++i) {
    auto callback = [&mutex, &freed, &live, &expectedOwners, weak](uint32_t offset, uint32_t length,
                                                                     uint32_t subscript) {
      std::lock_guard<std::mutex> lock(mutex);
      freed.push_back({offset, length, subscript, weak.use_count()});
      // The test's reference and the other live wraps: this one let go
      // before its callback.
      expectedOwners.push_back(live);
      --live;
    };
    GstMemory* memory = nullptr;
    {
      // Creating the wrap and counting it form one step under the lock. Otherwise a callback in
      // between could see the new owner in use_count but not yet in live.
      std::lock_guard<std::mutex> lock(mutex);
      memory = gst_shmemory_wrap(allocator_, block_, i * 1000, 1000, i % 3, callback);
      ++live;
    }
    ASSERT_NE(memory, nullptr);
    GstBuffer* buffer = gst_buffer_new();
    gst_buffer_append_memory(buffer, memory);
    ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(src), buffer), GST_FLOW_OK);
  }
  gst_app_src_end_of_stream(GST_APP_SRC(src));
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(GST_MESSAGE_TYPE(message), GST_MESSAGE_EOS);
  gst_message_unref(message);
  gst_object_unref(bus);
  // Going to NULL stops the streaming threads and drops buffers still held, such as the sink's
  // last sample. After that, freed is complete and can be read without the mutex.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(src);
  gst_object_unref(pipeline);

  ASSERT_EQ(freed.size(), 100u);
  for (uint32_t i = 0; i < 100; ++i) {
    EXPECT_EQ(freed[i].offset, i * 1000);
    EXPECT_EQ(freed[i].length, 1000u);
    EXPECT_EQ(freed[i].subscript, i % 3);
    EXPECT_EQ(freed[i].blockOwners, expectedOwners[i]) << i;
  }
}

TEST_F(ShMemWrapTest, MapIsStoredBasePlusOffsetAndSubBufferIsSystemMemory) {
  GstMemory* memory = gst_shmemory_wrap(allocator_, block_, 4096, 2048, 0, nullptr);
  ASSERT_NE(memory, nullptr);
  EXPECT_TRUE(gst_memory_is_type(memory, "ShmemWrapMemory"));
  GstMapInfo info;
  ASSERT_TRUE(gst_memory_map(memory, &info, GST_MAP_READ));
  EXPECT_EQ(info.data, block_->GetInnerBase() + 4096);
  EXPECT_EQ(info.size, 2048u);
  gst_memory_unmap(memory, &info);

  GstBuffer* buffer = gst_buffer_new();
  gst_buffer_append_memory(buffer, memory);
  // The wrap cannot be shared, so taking a region copies it into system memory. Byte 100 of the
  // wrap is block byte 4096 + 100 = 4196.
  GstBuffer* sub = gst_buffer_copy_region(buffer, GST_BUFFER_COPY_ALL, 100, 50);
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(gst_buffer_n_memory(sub), 1u);
  GstMemory* subMemory = gst_buffer_peek_memory(sub, 0);
  EXPECT_TRUE(gst_memory_is_type(subMemory, GST_ALLOCATOR_SYSMEM));
  ASSERT_TRUE(gst_buffer_map(sub, &info, GST_MAP_READ));
  EXPECT_EQ(0, memcmp(info.data, block_->GetInnerBase() + 4196, 50));
  gst_buffer_unmap(sub, &info);
  gst_buffer_unref(sub);
  gst_buffer_unref(buffer);  // no callback: frees silently
}

struct RangeCase {
  const char* name;
  gssize offset;
  gssize size;
  bool ok;
};

TEST_F(ShMemWrapTest, CopyAndShareBounds) {
  GstMemory* memory = gst_shmemory_wrap(allocator_, block_, 1000, 256, 5, nullptr);
  ASSERT_NE(memory, nullptr);
  // Copies are bounded by the wrap, not the block: offset -1 is refused although block byte 999
  // exists, and 200 + 57 = 257 is past 256.
  const RangeCase copies[] = {
      {"whole", 0, -1, true}, {"rest", 200, -1, true}, {"inside", 10, 20, true},
      {"offset at length", 256, -1, false}, {"past length", 200, 57, false},
      {"zero size", 0, 0, false}, {"negative offset", -1, 4, false},
  };
  for (const auto& c : copies) {
    GLogCapture log("gst_element_base");
    GstMemory* copy = gst_memory_copy(memory, c.offset, c.size);
    EXPECT_EQ(copy != nullptr, c.ok) << c.name;
    if (copy == nullptr) continue;
    gsize expected = c.size == -1 ? 256u - c.offset : static_cast<gsize>(c.size);
    GstMapInfo info;
    ASSERT_TRUE(gst_memory_map(copy, &info, GST_MAP_READ));
    ASSERT_EQ(info.size, expected) << c.name;
    EXPECT_EQ(0, memcmp(info.data, block_->GetInnerBase() + 1000 + c.offset, expected)) << c.name;
    gst_memory_unmap(copy, &info);
    gst_memory_unref(copy);
  }
  // Shares are reachable only by direct calls (the memory is not shareable).
  GstAllocator* owner = memory->allocator;
  const RangeCase shares[] = {
      {"rest", 16, -1, true}, {"inside", 0, 256, true},
      {"past end", 16, 241, false}, {"offset at size", 256, 1, false},
  };
  for (const auto& c : shares) {
    GLogCapture log("gst_element_base");
    // gst_memory_share refuses memory marked as not shareable, so the allocator's function is
    // called directly to reach its bounds checks.
    GstMemory* sub = owner->mem_share(memory, c.offset, c.size);
    EXPECT_EQ(sub != nullptr, c.ok) << c.name;
    EXPECT_EQ(log.Take().empty(), c.ok) << c.name;
    if (sub == nullptr) continue;
    auto* wrap = reinterpret_cast<GstShMemoryWrapMemory*>(sub);
    EXPECT_EQ(wrap->offset, 1000 + c.offset) << c.name;
    // The parent was wrapped with subscript 5. A share carries neither that nor a callback, so
    // freeing it reports no range.
    EXPECT_EQ(wrap->subscript, 0) << c.name;
    EXPECT_FALSE(static_cast<bool>(wrap->freeMemory)) << c.name;
    EXPECT_EQ(sub->parent, memory) << c.name;
    GstMapInfo info;
    ASSERT_TRUE(gst_memory_map(sub, &info, GST_MAP_READ));
    EXPECT_EQ(info.data, block_->GetInnerBase() + 1000 + c.offset) << c.name;
    gst_memory_unmap(sub, &info);
    gst_memory_unref(sub);
  }
  gst_memory_unref(memory);
}

TEST_F(ShMemWrapTest, BadArgumentsWarnAndReturnNull) {
  GLogCapture log("gst_element_base");
  EXPECT_EQ(gst_shmemory_wrap(nullptr, block_, 0, 10, 0, nullptr), nullptr);
  EXPECT_EQ(gst_shmemory_wrap(allocator_, nullptr, 0, 10, 0, nullptr), nullptr);
  std::vector<std::string> lines = log.Take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("allocator != nullptr"), std::string::npos);
  EXPECT_NE(lines[1].find("shmem != nullptr"), std::string::npos);
  // The allocator makes no memory of its own.
  EXPECT_EQ(gst_allocator_alloc(allocator_, 16, nullptr), nullptr);
}

}  // namespace
