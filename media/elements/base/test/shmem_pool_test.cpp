/*
 * Tests a GStreamer buffer pool whose buffers are backed by shared-memory blocks, from its limits
 * up to a whole pipeline. ShMemPoolFixture ties a block pool, an allocator and a buffer pool
 * together; a test then activates the pool, acquires buffers and checks what they carry. Buffers
 * and blocks have separate lives: a buffer goes back to the buffer pool, a block to the block pool
 * once its memory is freed. The last test lets a sink element propose such a pool upstream and
 * watches for growth.
 */
#include <gst/base/gstbasesink.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gst_shmem_allocator.h"
#include "gst_shmem_pool.h"
#include "gst_test_env.h"

namespace {

using MIVO::Media::AVSharedMemoryPool;
using MIVO::Media::testing::GLogCapture;

// readlink adds no terminating zero, so the string is built from the returned length. A failure,
// as for a number that is not open, gives an empty string.
std::string FdTarget(int fd) {
  char target[256] = {};
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// Probing through readlink opens no descriptor, so the count includes none of its own. Descriptors
// numbered 4096 or higher are not counted.
size_t OpenFdCount() {
  size_t count = 0;
  for (int fd = 0; fd < 4096; ++fd) {
    if (!FdTarget(fd).empty()) ++count;
  }
  return count;
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The prefix has six characters; std::stol skips the blanks after it and stops at the unit, so
    // "VmRSS:   5120 kB" gives 5120.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// A pool with its own block pool, configured and active.
struct ShMemPoolFixture {
  // Stops at the configuration: a test has to activate the pool before it acquires. The outcome is
  // stored rather than asserted, because the first test expects a refusal.
  ShMemPoolFixture(guint size, guint min, guint max, GstCaps* caps = nullptr, gsize prefix = 0) {
    avPool = std::make_shared<AVSharedMemoryPool>("test_pool");
    allocator = gst_shmem_allocator_new();
    pool = gst_shmem_pool_new();
    EXPECT_TRUE(gst_shmem_pool_set_avshmempool(pool, avPool));
    GstStructure* config = gst_buffer_pool_get_config(GST_BUFFER_POOL(pool));
    gst_buffer_pool_config_set_params(config, caps, size, min, max);
    GstAllocationParams params;
    gst_allocation_params_init(&params);
    params.prefix = prefix;
    gst_buffer_pool_config_set_allocator(config, GST_ALLOCATOR(allocator), &params);
    // gst_buffer_pool_set_config takes ownership of the structure even when it refuses it, so
    // nothing is freed here.
    configured = gst_buffer_pool_set_config(GST_BUFFER_POOL(pool), config);
  }
  // Stops the pool while its allocator and block pool still exist; avPool is a member, so its
  // reference goes after this body has run. Tests give their buffers back first, since
  // GstBufferPool finishes stopping when none are out.
  ~ShMemPoolFixture() {
    gst_buffer_pool_set_active(GST_BUFFER_POOL(pool), FALSE);
    gst_object_unref(pool);
    gst_object_unref(allocator);
  }
  GstBufferPool* base() { return GST_BUFFER_POOL(pool); }
  GstFlowReturn Acquire(GstBuffer** buffer, bool dontWait) {
    GstBufferPoolAcquireParams params = {GST_FORMAT_DEFAULT, 0, 0,
                                         dontWait ? GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT
                                                  : GST_BUFFER_POOL_ACQUIRE_FLAG_NONE, {}};
    return gst_buffer_pool_acquire_buffer(base(), buffer, &params);
  }
  std::shared_ptr<AVSharedMemoryPool> avPool;
  GstShMemAllocator* allocator;
  GstShMemPool* pool;
  gboolean configured;
};

class ShMemPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { MIVO::Media::testing::InitGstOnce(); }
};

TEST_F(ShMemPoolTest, MaximumZeroIsTenWhileTheBaseSeesZero) {
  ShMemPoolFixture f(1024, 2, 0);
  // 0 as maximum with a positive minimum is refused first.
  EXPECT_FALSE(f.configured);
  ShMemPoolFixture g(1024, 0, 0);
  ASSERT_TRUE(g.configured);
  // The pool's own limit becomes 10 while the stored configuration keeps 0, which GstBufferPool
  // reads as no limit. The refusal of the eleventh buffer below therefore cannot come from the
  // base class.
  EXPECT_EQ(g.pool->maxBuffers, 10u);
  GstStructure* config = gst_buffer_pool_get_config(g.base());
  guint size, min, max;
  ASSERT_TRUE(gst_buffer_pool_config_get_params(config, nullptr, &size, &min, &max));
  EXPECT_EQ(min, 0u);
  EXPECT_EQ(max, 0u);
  gst_structure_free(config);
  ASSERT_TRUE(gst_buffer_pool_set_active(g.base(), TRUE));
  std::vector<GstBuffer*> held(10);
  for (auto& buffer : held) ASSERT_EQ(g.Acquire(&buffer, true), GST_FLOW_OK);
  GstBuffer* extra = nullptr;
  {
    GLogCapture log("gst_element_base");
    EXPECT_EQ(g.Acquire(&extra, true), GST_FLOW_EOS);
  }
  for (auto* buffer : held) gst_buffer_unref(buffer);
}

TEST_F(ShMemPoolTest, BuffersCarryDescriptorMetaOfTheirBlock) {
  GstCaps* caps = gst_caps_from_string("video/x-raw,format=NV12,width=64,height=48");
  ShMemPoolFixture f(100, 1, 3, caps);
  gst_caps_unref(caps);
  ASSERT_TRUE(f.configured);
  // Raw video raises the size to the frame size.
  EXPECT_EQ(f.pool->size, 64u * 48u * 3u / 2u);
  ASSERT_TRUE(gst_buffer_pool_set_active(f.base(), TRUE));
  GstBuffer* buffer = nullptr;
  ASSERT_EQ(f.Acquire(&buffer, false), GST_FLOW_OK);
  ASSERT_EQ(gst_buffer_n_memory(buffer), 1u);
  GstMemory* memory = gst_buffer_peek_memory(buffer, 0);
  EXPECT_TRUE(gst_memory_is_type(memory, "SharedMemory"));
  EXPECT_EQ(gst_buffer_get_size(buffer), 64u * 48u * 3u / 2u);
  GstVideoMeta* video = gst_buffer_get_video_meta(buffer);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->format, GST_VIDEO_FORMAT_NV12);
  GstBufferTypeMeta* meta = gst_buffer_get_buffer_type_meta(buffer);
  ASSERT_NE(meta, nullptr);
  auto* shmem = reinterpret_cast<GstShMemMemory*>(memory);
  EXPECT_EQ(meta->type, BUFFER_TYPE_FD);
  EXPECT_EQ(meta->buf, shmem->mem->GetFd());
  EXPECT_EQ(meta->bufLen, 4u);
  EXPECT_EQ(meta->offset, 0u);
  EXPECT_EQ(meta->length, static_cast<uint32_t>(shmem->mem->GetSize()));
  EXPECT_EQ(meta->totalSize, static_cast<uint32_t>(shmem->mem->GetSize()));
  EXPECT_EQ(meta->memFlag, 1u);
  EXPECT_EQ(FdTarget(static_cast<int>(meta->buf)).rfind("/memfd:", 0), 0u);
  GstMapInfo info;
  ASSERT_TRUE(gst_buffer_map(buffer, &info, GST_MAP_WRITE));
  EXPECT_EQ(info.data, shmem->mem->GetBase());
  gst_buffer_unmap(buffer, &info);
  gst_buffer_unref(buffer);
}

TEST_F(ShMemPoolTest, BindingIsOnceAndOnlyWhileStopped) {
  ShMemPoolFixture f(256, 0, 2);
  GLogCapture log("gst_element_base");
  EXPECT_FALSE(gst_shmem_pool_set_avshmempool(f.pool, std::make_shared<AVSharedMemoryPool>("second")));
  EXPECT_STREQ(f.pool->name, "test_pool");
  ASSERT_TRUE(gst_buffer_pool_set_active(f.base(), TRUE));
  GstShMemPool* fresh = gst_shmem_pool_new();
  // fresh has no block pool yet, so with the flag set by hand it is the started check that
  // refuses. The flag is cleared again because no start took place.
  fresh->started = TRUE;
  EXPECT_FALSE(gst_shmem_pool_set_avshmempool(fresh, f.avPool));
  fresh->started = FALSE;
  gst_object_unref(fresh);
  std::vector<std::string> lines = log.Take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("pool->avshmempool == nullptr"), std::string::npos);
  EXPECT_NE(lines[1].find("!pool->started"), std::string::npos);
}

TEST_F(ShMemPoolTest, PrefixNotAMultipleOfFourFailsEveryAllocation) {
  // With an alignment of 4, a prefix of 2 fails the mask test, 2 & 3 = 2, while the 16 used by
  // ShMemMemoryTest passes, 16 & 3 = 0. The configuration accepts it, and a minimum of 0 asks for
  // no buffers up front, so the failure first shows in Acquire.
  ShMemPoolFixture f(256, 0, 2, nullptr, 2);
  ASSERT_TRUE(f.configured);
  ASSERT_TRUE(gst_buffer_pool_set_active(f.base(), TRUE));
  GLogCapture log("gst_element_base");
  GstBuffer* buffer = nullptr;
  EXPECT_EQ(f.Acquire(&buffer, true), GST_FLOW_EOS);
  std::vector<std::string> lines = log.Take();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("(params->prefix & (ALIGN_BYTES - 1)) == 0"), std::string::npos);
}

// A block given back to the block pool (not a buffer to the buffer pool)
// wakes a blocked acquirer through the notifier.
TEST_F(ShMemPoolTest, BlockingAcquireWokenByAReturnedBlock) {
  // The two acquires use up the maximum of 2. After that, second holds one block and kept the
  // other, so the waiter finds none to take although the first buffer no longer exists.
  ShMemPoolFixture f(512, 0, 2);
  ASSERT_TRUE(gst_buffer_pool_set_active(f.base(), TRUE));
  GstBuffer* first = nullptr;
  GstBuffer* second = nullptr;
  ASSERT_EQ(f.Acquire(&first, true), GST_FLOW_OK);
  ASSERT_EQ(f.Acquire(&second, true), GST_FLOW_OK);
  // Keep the memory of the first buffer beyond the buffer itself.
  GstMemory* kept = gst_buffer_get_memory(first, 0);
  gst_buffer_remove_all_memory(first);
  gst_buffer_unref(first);  // memory changed: the base frees it, the block stays out
  GLogCapture log("gst_element_base");
  std::atomic<bool> woke{false};
  GstBuffer* waited = nullptr;
  std::thread waiter([&] {
    EXPECT_EQ(f.Acquire(&waited, false), GST_FLOW_OK);
    woke = true;
  });
  // Gives the waiter time to block; woke still being false shows that freeing the buffer alone did
  // not release its block.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(woke.load());
  gst_memory_unref(kept);
  waiter.join();
  EXPECT_TRUE(woke.load());
  gst_buffer_unref(waited);
  gst_buffer_unref(second);
  EXPECT_TRUE(gst_buffer_pool_set_active(f.base(), FALSE));
  EXPECT_EQ(f.pool->curBuffers.load(), 0);
}

TEST_F(ShMemPoolTest, EightThreadsAcquireAndReleaseWhileBlocksReturn) {
  // Eight threads compete for at most 6 buffers, so a thread may have to wait for another's
  // release. A lost wake-up would show as a hang in join, not as a failed check.
  ShMemPoolFixture f(4096, 2, 6);
  ASSERT_TRUE(gst_buffer_pool_set_active(f.base(), TRUE));
  std::atomic<int> acquired{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        GstBuffer* buffer = nullptr;
        if (f.Acquire(&buffer, false) != GST_FLOW_OK) {
          ADD_FAILURE() << "acquire failed";
          return;
        }
        acquired++;
        // Each thread takes this path in 100 of its 300 rounds, staggered by t: thread 0 at i = 0,
        // 3, 6, thread 1 at i = 2, 5, 8. Both kinds of return can thus overlap.
        if ((i + t) % 3 == 0) {
          // Drop the buffer through a kept memory: the block returns later.
          GstMemory* memory = gst_buffer_get_memory(buffer, 0);
          gst_buffer_remove_all_memory(buffer);
          gst_buffer_unref(buffer);
          std::this_thread::yield();
          gst_memory_unref(memory);
        } else {
          gst_buffer_unref(buffer);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(acquired.load(), 8 * 300);
  EXPECT_TRUE(gst_buffer_pool_set_active(f.base(), FALSE));
  EXPECT_EQ(f.pool->curBuffers.load(), 0);
}

struct MemoryCase {
  const char* name;
  gssize offset;
  gssize size;
  bool ok;
};

class ShMemMemoryTest : public ShMemPoolTest {
 protected:
  void SetUp() override {
    ShMemPoolTest::SetUp();
    // The prefix of 16 makes offsets counted from the memory differ from those counted from the
    // block, which the bounds tests depend on.
    fixture_ = std::make_unique<ShMemPoolFixture>(256, 0, 1, nullptr, 16);
    ASSERT_TRUE(gst_buffer_pool_set_active(fixture_->base(), TRUE));
    ASSERT_EQ(fixture_->Acquire(&buffer_, true), GST_FLOW_OK);
    // memory_ and block_ are borrowed from buffer_ and hold no reference of their own; they are
    // valid until TearDown unrefs it.
    memory_ = gst_buffer_peek_memory(buffer_, 0);
    block_ = reinterpret_cast<GstShMemMemory*>(memory_)->mem->GetBase();
    // Each byte holds the low eight bits of its block index, so a value tells where it was read:
    // byte 26 is 26, byte 256 is 0 again.
    for (int i = 0; i < 272; ++i) block_[i] = static_cast<uint8_t>(i);
  }
  void TearDown() override {
    gst_buffer_unref(buffer_);
    fixture_.reset();
  }
  std::unique_ptr<ShMemPoolFixture> fixture_;
  GstBuffer* buffer_ = nullptr;
  GstMemory* memory_ = nullptr;
  uint8_t* block_ = nullptr;
};

TEST_F(ShMemMemoryTest, ShareBounds) {
  // The memory is 256 bytes at offset 16 of a 272-byte block.
  ASSERT_EQ(memory_->offset, 16u);
  ASSERT_EQ(memory_->size, 256u);
  // Share is bounded by the memory, not the block: -1 is refused although the block has bytes
  // there, and 10 + 247 = 257 is past 256. An empty range at 255 passes, but offset 256 does not,
  // even with size -1.
  const MemoryCase cases[] = {
      {"rest", 10, -1, true},        {"inside", 0, 256, true},   {"empty", 255, 0, true},
      {"past end", 10, 247, false},  {"offset at size", 256, -1, false},
      {"negative offset", -1, 4, false}, {"negative size", 0, -2, false},
  };
  for (const auto& c : cases) {
    GLogCapture log("gst_element_base");
    GstMemory* sub = gst_memory_share(memory_, c.offset, c.size);
    EXPECT_EQ(sub != nullptr, c.ok) << c.name;
    EXPECT_EQ(log.Take().empty(), c.ok) << c.name;
    if (sub == nullptr) continue;
    EXPECT_TRUE(GST_MEMORY_IS_READONLY(sub)) << c.name;
    EXPECT_EQ(sub->parent, memory_) << c.name;
    EXPECT_EQ(sub->size, c.size == -1 ? 256u - c.offset : static_cast<gsize>(c.size)) << c.name;
    GstMapInfo info;
    ASSERT_TRUE(gst_memory_map(sub, &info, GST_MAP_READ));
    if (info.size > 0) EXPECT_EQ(info.data[0], static_cast<uint8_t>(16 + c.offset)) << c.name;
    gst_memory_unmap(sub, &info);
    gst_memory_unref(sub);
  }
}

TEST_F(ShMemMemoryTest, ShareOfShareRecordsTheRootAndAddsOffsets) {
  GstMemory* sub = gst_memory_share(memory_, 8, 100);
  ASSERT_NE(sub, nullptr);
  GstMemory* subsub = gst_memory_share(sub, 4, -1);
  ASSERT_NE(subsub, nullptr);
  // Shares do not nest: the parent is the root memory, and the offset counts from the start of the
  // block, here 28.
  EXPECT_EQ(subsub->parent, memory_);
  EXPECT_EQ(subsub->offset, 16u + 8u + 4u);
  EXPECT_EQ(subsub->size, 96u);
  gsize offset = 0;
  // sub covers block bytes 24 to 123. subsub starts inside it at 28, so the two do not join; tail
  // starts right behind it at 16 + 108 = 124, so they do. The offset reported is sub's within the
  // parent, 24 - 16 = 8.
  EXPECT_TRUE(gst_memory_is_span(sub, subsub, &offset) == FALSE);
  GstMemory* tail = gst_memory_share(memory_, 108, 20);
  ASSERT_NE(tail, nullptr);
  EXPECT_TRUE(gst_memory_is_span(sub, tail, &offset));
  EXPECT_EQ(offset, 8u);
  gst_memory_unref(tail);
  gst_memory_unref(subsub);
  gst_memory_unref(sub);
}

TEST_F(ShMemMemoryTest, CopyBounds) {
  // Copy is bounded by the block instead: offset -16 reaches its first byte and -17 falls before
  // it; 16 + 256 = 272 just fits, 16 + 8 + 256 = 280 does not. G_MAXINT32 plus 16 exceeds 32 bits,
  // so the check must not wrap around. Size 0 is refused here, though share allows it.
  const MemoryCase cases[] = {
      {"whole", 0, -1, true},          {"rest from 200", 200, -1, true}, {"inside", 4, 8, true},
      {"up to block end", 0, 256, true}, {"before memory, inside block", -16, 16, true},
      {"past block", 8, 256, false},   {"zero size", 0, 0, false},      {"before block", -17, 4, false},
      {"huge offset", G_MAXINT32, 1, false},
  };
  for (const auto& c : cases) {
    GLogCapture log("gst_element_base");
    GstMemory* copy = gst_memory_copy(memory_, c.offset, c.size);
    EXPECT_EQ(copy != nullptr, c.ok) << c.name;
    if (copy == nullptr) continue;
    EXPECT_EQ(copy->allocator, gst_allocator_find(GST_ALLOCATOR_SYSMEM)) << c.name;
    gst_object_unref(copy->allocator);  // the find's reference
    gsize expected = c.size == -1 ? 256u - c.offset : static_cast<gsize>(c.size);
    GstMapInfo info;
    ASSERT_TRUE(gst_memory_map(copy, &info, GST_MAP_READ));
    ASSERT_EQ(info.size, expected) << c.name;
    EXPECT_EQ(0, memcmp(info.data, block_ + 16 + c.offset, expected)) << c.name;
    gst_memory_unmap(copy, &info);
    gst_memory_unref(copy);
  }
}

// The test sink proposes a shared-memory pool and checks every buffer.
struct ShmemSinkState {
  std::set<int> poolFds;
  int buffers = 0;
  int bad = 0;
  size_t fdsAt100 = 0;
  long rssAt100 = 0;
  std::shared_ptr<AVSharedMemoryPool> avPool;
};

// Casting between the element and GstBaseSink relies on parent being the first member. state is
// borrowed from the test.
struct TestShmemSink {
  GstBaseSink parent;
  ShmemSinkState* state;
};
struct TestShmemSinkClass {
  GstBaseSinkClass parent;
};
// The macro declares the init and class_init functions, so they can be defined further down, and
// generates test_shmem_sink_get_type.
G_DEFINE_TYPE(TestShmemSink, test_shmem_sink, GST_TYPE_BASE_SINK)

gboolean test_shmem_sink_propose_allocation(GstBaseSink* sink, GstQuery* query) {
  // Answers upstream's allocation query with a pool that is configured but not yet active. Without
  // caps, or with caps that are not raw video, there is no frame size to configure, so the query
  // is declined.
  auto* self = reinterpret_cast<TestShmemSink*>(sink);
  GstCaps* caps = nullptr;
  gst_query_parse_allocation(query, &caps, nullptr);
  GstVideoInfo info;
  if (caps == nullptr || !gst_video_info_from_caps(&info, caps)) return FALSE;
  GstShMemAllocator* allocator = gst_shmem_allocator_new();
  GstShMemPool* pool = gst_shmem_pool_new();
  self->state->avPool = std::make_shared<AVSharedMemoryPool>("sink_pool");
  gst_shmem_pool_set_avshmempool(pool, self->state->avPool);
  GstAllocationParams params;
  gst_allocation_params_init(&params);
  GstStructure* config = gst_buffer_pool_get_config(GST_BUFFER_POOL(pool));
  gst_buffer_pool_config_set_params(config, caps, GST_VIDEO_INFO_SIZE(&info), 4, 8);
  gst_buffer_pool_config_set_allocator(config, GST_ALLOCATOR(allocator), &params);
  gst_buffer_pool_set_config(GST_BUFFER_POOL(pool), config);
  gst_query_add_allocation_pool(query, GST_BUFFER_POOL(pool), GST_VIDEO_INFO_SIZE(&info), 4, 8);
  gst_query_add_allocation_param(query, GST_ALLOCATOR(allocator), &params);
  gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
  gst_query_add_allocation_meta(query, gst_buffer_type_meta_api_get_type(), nullptr);
  // The query holds its own references to both objects.
  gst_object_unref(pool);
  gst_object_unref(allocator);
  return TRUE;
}

GstFlowReturn test_shmem_sink_render(GstBaseSink* sink, GstBuffer* buffer) {
  ShmemSinkState* state = reinterpret_cast<TestShmemSink*>(sink)->state;
  state->buffers++;
  GstBufferTypeMeta* meta = gst_buffer_get_buffer_type_meta(buffer);
  // The order matters: memories are counted before the first is looked at, and the cast and the
  // reads through meta below run after all of these checks have passed.
  bool ok = gst_buffer_n_memory(buffer) == 1 && gst_memory_is_type(gst_buffer_peek_memory(buffer, 0), "SharedMemory") &&
            gst_buffer_get_video_meta(buffer) != nullptr && meta != nullptr && meta->type == BUFFER_TYPE_FD;
  if (ok) {
    auto* shmem = reinterpret_cast<GstShMemMemory*>(gst_buffer_peek_memory(buffer, 0));
    ok = meta->buf == shmem->mem->GetFd() && meta->length == static_cast<uint32_t>(shmem->mem->GetSize()) &&
         meta->totalSize == meta->length && meta->offset == 0;
    int fd = static_cast<int>(meta->buf);
    // insert reports true for a number not seen before, so the link is read once per descriptor
    // number, not once per buffer.
    if (state->poolFds.insert(fd).second) {
      ok = ok && FdTarget(fd).rfind("/memfd:", 0) == 0;
    }
  }
  state->bad += ok ? 0 : 1;
  // The baseline waits for 100 buffers so that start-up allocations do not count as growth.
  if (state->buffers == 100) {
    state->fdsAt100 = OpenFdCount();
    state->rssAt100 = ResidentKiB();
  }
  return GST_FLOW_OK;
}

void test_shmem_sink_class_init(TestShmemSinkClass* klass) {
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  static GstStaticPadTemplate sinkTemplate =
      GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));
  gst_element_class_add_static_pad_template(element, &sinkTemplate);
  gst_element_class_set_static_metadata(element, "test shmem sink", "Sink/Video", "test", "mivo");
  GST_BASE_SINK_CLASS(klass)->propose_allocation = test_shmem_sink_propose_allocation;
  GST_BASE_SINK_CLASS(klass)->render = test_shmem_sink_render;
}
void test_shmem_sink_init(TestShmemSink* sink) {
  sink->state = nullptr;
  // Frames are rendered as they arrive, without waiting for the clock. At 30 frames a second,
  // 10000 would take about 333 seconds, longer than the 240 the test waits.
  gst_base_sink_set_sync(GST_BASE_SINK(sink), FALSE);
}

TEST_F(ShMemPoolTest, VideoTestSrcFillsSharedMemoryWithoutGrowing) {
  static gsize registered = 0;
  if (g_once_init_enter(&registered)) {
    gst_element_register(nullptr, "testshmemsink", GST_RANK_NONE, test_shmem_sink_get_type());
    g_once_init_leave(&registered, 1);
  }
  ShmemSinkState state;
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(
      "videotestsrc num-buffers=10000 ! video/x-raw,format=NV12,width=640,height=480 ! testshmemsink name=sink",
      &error);
  ASSERT_NE(pipeline, nullptr) << (error != nullptr ? error->message : "");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  // Must be set before PLAYING: init leaves it null, and propose_allocation and render use it
  // without a check.
  reinterpret_cast<TestShmemSink*>(sink)->state = &state;
  gst_object_unref(sink);
  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 240 * GST_SECOND,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(GST_MESSAGE_TYPE(message), GST_MESSAGE_EOS);
  // Measured before the change to NULL, while the pool is still in place as it was at buffer 100.
  size_t fdsAtEnd = OpenFdCount();
  long rssAtEnd = ResidentKiB();
  gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);

  EXPECT_EQ(state.buffers, 10000);
  EXPECT_EQ(state.bad, 0);
  EXPECT_GE(state.poolFds.size(), 1u);
  EXPECT_LE(state.poolFds.size(), 8u);
  EXPECT_EQ(fdsAtEnd, state.fdsAt100);
  // One frame is 640 * 480 * 3 / 2 = 460800 bytes, or 450 KiB, so five leaked frames would already
  // exceed the 2048 KiB allowed.
  EXPECT_LE(rssAtEnd - state.rssAt100, 2048);
}

}  // namespace
