// "sharedmemsink" in real pipelines: buffers reach the application in
// shared-memory blocks, written there by upstream through the offered pool
// or copied once; the application owns the reference it gets, and dropping
// it returns the block.
#include <gtest/gtest.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <mutex>
#include <set>
#include <vector>

#include "gst_buffer_type_meta.h"
#include "gst_mem_sink.h"
#include "gst_shmem_allocator.h"
#include "gst_test_env.h"

namespace {

// What a test needs to know of one buffer, copied while the callback holds it, because the buffer
// may be released and its block refilled before the test looks.
struct Sample {
  bool sharedMemory = false;
  // Only compared as an address, to tell blocks apart; stays null when the memory is not shared
  // memory.
  const uint8_t* blockBase = nullptr;
  size_t dataOffset = 0;  // data start inside the block
  std::vector<uint8_t> bytes;
  bool hasTypeMeta = false;
  uint32_t metaLength = 0;
  uint32_t metaFlag = 0;
  int videoWidth = 0;
  int videoHeight = 0;
  int stride0 = 0;
};

// Takes every sample and keeps up to `hold` of them (oldest dropped first),
// so a test can pin blocks.
struct Collector {
  // Guards samples, held and eos: the callbacks fill them while the test's own thread may be
  // reading.
  std::mutex mutex;
  std::vector<Sample> samples;
  std::vector<GstBuffer*> held;
  // Set before the pipeline starts, since OnSample reads it for each buffer.
  size_t hold = 0;
  bool eos = false;

  // In the fixture this runs after TearDown has taken the pipeline down, so buffers still held
  // here outlive the pipeline.
  ~Collector()
  {
    for (GstBuffer* buffer : held) {
      gst_buffer_unref(buffer);
    }
  }
};

GstFlowReturn OnSample(GstMemSink*, GstBuffer* buffer, gpointer data)
{
  auto* collector = static_cast<Collector*>(data);
  Sample sample;
  // Peeking takes no reference. Only the first memory is examined for its kind, while the bytes
  // below come from mapping the whole buffer.
  GstMemory* first = gst_buffer_peek_memory(buffer, 0);
  sample.sharedMemory = gst_is_shmem_memory(first);
  if (sample.sharedMemory) {
    auto* shmem = reinterpret_cast<GstShMemMemory*>(first);
    sample.blockBase = shmem->mem->GetBase();
    sample.dataOffset = first->offset;
  }
  GstMapInfo map;
  if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    sample.bytes.assign(map.data, map.data + map.size);
    gst_buffer_unmap(buffer, &map);
  }
  GstBufferTypeMeta* meta = gst_buffer_get_buffer_type_meta(buffer);
  sample.hasTypeMeta = meta != nullptr;
  if (meta != nullptr) {
    sample.metaLength = meta->length;
    sample.metaFlag = meta->bufferFlag;
  }
  GstVideoMeta* video = gst_buffer_get_video_meta(buffer);
  if (video != nullptr) {
    sample.videoWidth = static_cast<int>(video->width);
    sample.videoHeight = static_cast<int>(video->height);
    sample.stride0 = video->stride[0];
  }
  // Locked only once the sample is complete, so mapping and copying the bytes do not keep the
  // test's thread waiting.
  std::lock_guard<std::mutex> lock(collector->mutex);
  collector->samples.push_back(std::move(sample));
  collector->held.push_back(buffer);  // the reference is ours
  // With hold at 1 the second buffer makes two held, so the first is released and its block can
  // return. With 0 the buffer just added goes straight away.
  while (collector->held.size() > collector->hold) {
    gst_buffer_unref(collector->held.front());
    collector->held.erase(collector->held.begin());
  }
  return GST_FLOW_OK;
}

void OnEos(GstMemSink*, gpointer data)
{
  auto* collector = static_cast<Collector*>(data);
  std::lock_guard<std::mutex> lock(collector->mutex);
  collector->eos = true;
}

class SharedMemSinkTest : public ::testing::Test {
 protected:
  void SetUp() override { MIVO::Media::testing::InitGstOnce(); }
  void TearDown() override
  {
    // Null when Build produced no pipeline or the test has already dropped it.
    if (pipeline_ != nullptr) {
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      gst_object_unref(pipeline_);
    }
  }

  // Runs `description` (ending in a sharedmemsink named "sink") to the end.
  GstElement* Build(const char* description)
  {
    // Only parses the text and installs the callbacks; nothing flows until the state changes. The
    // parser can return a pipeline and still report an error, so the two are checked separately.
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description, &error);
    EXPECT_EQ(error, nullptr) << (error != nullptr ? error->message : "");
    if (error != nullptr) {
      g_error_free(error);
    }
    GstElement* sink = pipeline_ != nullptr ? gst_bin_get_by_name(GST_BIN(pipeline_), "sink") : nullptr;
    if (sink != nullptr) {
      GstMemSinkCallbacks callbacks = {OnEos, nullptr, OnSample};
      gst_mem_sink_set_callback(GST_MEM_SINK(sink), &callbacks, &collector_, nullptr);
      gst_object_unref(sink);  // the pipeline keeps it
    }
    // Borrowed: good only as long as pipeline_ is, and null when no element is named "sink".
    return sink;
  }

  GstMessageType RunToEnd()
  {
    // Harmless when the test has already asked for PLAYING, as the appsrc tests do. The bus queues
    // its messages, so an end of stream posted before the wait below is still found.
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      return GST_MESSAGE_ERROR;
    }
    GstBus* bus = gst_element_get_bus(pipeline_);
    GstMessage* done = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND,
                                                  static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    // A time-out gives GST_MESSAGE_UNKNOWN, which fails the caller's comparison with EOS instead
    // of hanging the test. The type is read before the message is dropped.
    GstMessageType type = done != nullptr ? GST_MESSAGE_TYPE(done) : GST_MESSAGE_UNKNOWN;
    if (done != nullptr) {
      gst_message_unref(done);
    }
    return type;
  }

  guint64 Copied()
  {
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
    // g_object_get writes through a bare pointer, so this variable must have the property's own
    // width.
    guint64 copied = 0;
    g_object_get(sink, "copied-buffers", &copied, nullptr);
    gst_object_unref(sink);
    return copied;
  }

  GstElement* pipeline_ = nullptr;
  Collector collector_;
};

TEST_F(SharedMemSinkTest, UpstreamWritesIntoOfferedBlocksWithoutCopies)
{
  ASSERT_NE(Build("videotestsrc num-buffers=12 pattern=ball ! video/x-raw,format=I420,width=64,height=48 ! "
                  "sharedmemsink name=sink sync=false caps=video/x-raw"),
            nullptr);
  ASSERT_EQ(RunToEnd(), GST_MESSAGE_EOS);
  EXPECT_EQ(Copied(), 0u);
  std::lock_guard<std::mutex> lock(collector_.mutex);
  ASSERT_EQ(collector_.samples.size(), 12u);
  EXPECT_TRUE(collector_.eos);
  std::set<const uint8_t*> blocks;
  for (const Sample& sample : collector_.samples) {
    EXPECT_TRUE(sample.sharedMemory);
    // I420 is a full luma plane and two quarter-size chroma planes: 3072 + 768 + 768 = 4608 bytes.
    EXPECT_EQ(sample.bytes.size(), 64u * 48u * 3u / 2u);
    EXPECT_TRUE(sample.hasTypeMeta);
    EXPECT_EQ(sample.metaLength, sample.bytes.size());
    EXPECT_EQ(sample.metaFlag, 0u);  // raw frames carry no flag
    EXPECT_EQ(sample.videoWidth, 64);
    EXPECT_EQ(sample.videoHeight, 48);
    EXPECT_EQ(sample.stride0, 64);
    blocks.insert(sample.blockBase);
  }
  // Released samples gave their blocks back: the pool went round.
  EXPECT_LT(blocks.size(), 12u);
}

TEST_F(SharedMemSinkTest, SystemMemoryIsCopiedOnceBehindThePrefixAndKeepsFlags)
{
  GstElement* sink = Build("appsrc name=src format=time caps=application/x-test ! "
                           "sharedmemsink name=sink sync=false caps=application/x-test mem-size=256 "
                           "mem-prefix-size=30");
  ASSERT_NE(sink, nullptr);
  guint prefix = 0;
  g_object_get(sink, "mem-prefix-size", &prefix, nullptr);
  EXPECT_EQ(prefix, 32u);  // whole words
  GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline_), "src");
  // Nothing has been pushed yet, so the sink cannot preroll and the state change stays pending.
  ASSERT_EQ(gst_element_set_state(pipeline_, GST_STATE_PLAYING), GST_STATE_CHANGE_ASYNC);
  // More buffers than blocks: the application releases, the blocks return.
  for (int i = 0; i < 25; i++) {
    // Sizes run from 100 to 124 bytes and each buffer is filled with its own index, so a swapped,
    // cut or stale block fails the comparison. Even the largest, behind a 32-byte prefix, takes
    // 156 of the 256 bytes.
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 100 + i, nullptr);
    gst_buffer_memset(buffer, 0, static_cast<guint8>(i), 100 + i);
    GST_BUFFER_PTS(buffer) = i * GST_MSECOND;
    // Buffer 0 is a header, 1 has no flag, 2 is a delta unit, 3 has none again: the meta flags
    // expected below are then 8, 2, 0, 2.
    if (i == 0) {
      GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_HEADER);
    } else if (i % 2 == 0) {
      GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    }
    // The push takes over the reference, so the loop does not unref the buffer.
    ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(source), buffer), GST_FLOW_OK);
  }
  gst_app_src_end_of_stream(GST_APP_SRC(source));
  gst_object_unref(source);
  ASSERT_EQ(RunToEnd(), GST_MESSAGE_EOS);
  EXPECT_EQ(Copied(), 25u);
  std::lock_guard<std::mutex> lock(collector_.mutex);
  ASSERT_EQ(collector_.samples.size(), 25u);
  for (int i = 0; i < 25; i++) {
    const Sample& sample = collector_.samples[i];
    ASSERT_TRUE(sample.sharedMemory) << i;
    EXPECT_EQ(sample.dataOffset, 32u) << i;
    EXPECT_EQ(sample.bytes, std::vector<uint8_t>(100 + i, static_cast<uint8_t>(i))) << i;
    EXPECT_EQ(sample.metaLength, static_cast<uint32_t>(100 + i)) << i;
    uint32_t expectedFlag = i == 0 ? 8u : (i % 2 == 0 ? 0u : 2u);  // codec data, delta, sync
    EXPECT_EQ(sample.metaFlag, expectedFlag) << i;
  }
}

TEST_F(SharedMemSinkTest, RawFramesInSystemMemoryAreCopiedWithAVideoMeta)
{
  GstElement* sink = Build("appsrc name=src format=time caps=video/x-raw,format=I420,width=16,height=8 ! "
                           "sharedmemsink name=sink sync=false caps=video/x-raw");
  ASSERT_NE(sink, nullptr);
  GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline_), "src");
  ASSERT_NE(gst_element_set_state(pipeline_, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  for (int i = 0; i < 3; i++) {
    // Plain memory without a video meta: the 16x8 size and the stride of 16 checked below have to
    // come from the caps. One frame is 128 * 3 / 2 = 192 bytes.
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 16 * 8 * 3 / 2, nullptr);
    gst_buffer_memset(buffer, 0, static_cast<guint8>(i + 1), 16 * 8 * 3 / 2);
    ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(source), buffer), GST_FLOW_OK);
  }
  gst_app_src_end_of_stream(GST_APP_SRC(source));
  gst_object_unref(source);
  ASSERT_EQ(RunToEnd(), GST_MESSAGE_EOS);
  EXPECT_EQ(Copied(), 3u);
  std::lock_guard<std::mutex> lock(collector_.mutex);
  ASSERT_EQ(collector_.samples.size(), 3u);
  for (const Sample& sample : collector_.samples) {
    EXPECT_TRUE(sample.sharedMemory);
    EXPECT_EQ(sample.bytes.size(), 192u);
    EXPECT_EQ(sample.videoWidth, 16);
    EXPECT_EQ(sample.videoHeight, 8);
    EXPECT_EQ(sample.stride0, 16);
  }
}

TEST_F(SharedMemSinkTest, HeldBlocksStallTheStreamUntilReleasedAndStopUnblocks)
{
  collector_.hold = 100;  // keep everything: the copy pool runs dry
  GstElement* sink = Build("audiotestsrc num-buffers=40 samplesperbuffer=64 ! audio/x-raw,format=S16LE,channels=1 ! "
                           "sharedmemsink name=sink sync=false caps=audio/x-raw");
  ASSERT_NE(sink, nullptr);
  ASSERT_NE(gst_element_set_state(pipeline_, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  size_t seen = 0;
  // About one second of polling. The lock is dropped at the end of each turn, so the callback can
  // add samples during the sleep, and the last count read is the one checked.
  for (int i = 0; i < 100; i++) {
    g_usleep(10000);
    std::lock_guard<std::mutex> lock(collector_.mutex);
    seen = collector_.samples.size();
  }
  EXPECT_GT(seen, 0u);
  // Fewer than 40 shows that the stream waited for a block instead of finishing with every sample
  // still held.
  EXPECT_LT(seen, 40u);
  // Going down while the render waits for a block must not hang.
  gst_element_set_state(pipeline_, GST_STATE_NULL);
}

TEST_F(SharedMemSinkTest, AppOwnsItsReferenceBeyondTheSinksLife)
{
  // Of the three buffers only the last stays held, which is why it is compared with samples.back()
  // below.
  collector_.hold = 1;
  ASSERT_NE(Build("audiotestsrc num-buffers=3 ! audio/x-raw,format=S16LE,channels=1 ! "
                  "sharedmemsink name=sink sync=false caps=audio/x-raw"),
            nullptr);
  ASSERT_EQ(RunToEnd(), GST_MESSAGE_EOS);
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_object_unref(pipeline_);
  // Keeps TearDown from stopping and unreferencing the pipeline a second time.
  pipeline_ = nullptr;
  std::lock_guard<std::mutex> lock(collector_.mutex);
  ASSERT_EQ(collector_.held.size(), 1u);
  GstMapInfo map;
  ASSERT_TRUE(gst_buffer_map(collector_.held[0], &map, GST_MAP_READ));
  EXPECT_EQ(std::vector<uint8_t>(map.data, map.data + map.size), collector_.samples.back().bytes);
  gst_buffer_unmap(collector_.held[0], &map);
}

}  // namespace
