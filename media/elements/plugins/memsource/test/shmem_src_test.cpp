/*
 * Runs the "shmemsrc" element in a real pipeline and plays the codec engine against it. An
 * announced buffer is pulled in the element's callback, waits in a queue shared under a mutex, is
 * filled and pushed by the test thread, and comes out at the sink, where the test pulls it again.
 * The cases cover order and end of stream, flushing, the choice of buffer pool, and a pull with
 * nothing announced.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "buffer_source_test_util.h"
#include "gst_mem_src.h"
#include "gst_test_env.h"
#include "mivo_testing/wait_until.h"

namespace {

using buffer_source_testing::SourcePipeline;

// The buffers carry plain fill bytes, not H.264; that is enough because the sink used here does
// not parse them.
constexpr const char* kCaps = "video/x-h264,stream-format=byte-stream,alignment=au";

// The codec engine's side: each announced buffer is pulled at once and kept
// until the test fills and pushes it.
class Engine {
 public:
  explicit Engine(GstElement* src) : src_(GST_MEM_SRC(src)) {
    // The element keeps a raw pointer to this object, so the pipeline must have stopped before the
    // engine is destroyed.
    gst_mem_src_set_callback(src_, &Engine::Available, this, nullptr);
  }
  ~Engine() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Buffers still queued here were pulled but never pushed, so their references are dropped
    // here.
    for (GstBuffer* buffer : empty_) gst_buffer_unref(buffer);
  }
  // Fills the oldest pulled buffer with `fill` and `pts`, pushes it back.
  bool Push(uint8_t fill, GstClockTime pts) {
    GstBuffer* buffer = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!cond_.wait_for(lock, std::chrono::seconds(10), [this] { return !empty_.empty(); })) return false;
      buffer = empty_.front();
      // Once popped, the buffer is out of the destructor's reach; after the push this class does
      // not touch it again.
      empty_.pop_front();
    }
    GstMapInfo info;
    if (!gst_buffer_map(buffer, &info, GST_MAP_WRITE)) return false;
    std::memset(info.data, fill, info.size);
    gst_buffer_unmap(buffer, &info);
    GST_BUFFER_PTS(buffer) = pts;
    return gst_mem_src_push_buffer(src_, buffer) == GST_FLOW_OK;
  }
  int Announced() {
    std::lock_guard<std::mutex> lock(mutex_);
    return announced_;
  }
  GstBuffer* Peek() {
    std::lock_guard<std::mutex> lock(mutex_);
    return empty_.empty() ? nullptr : empty_.front();
  }

 private:
  static GstFlowReturn Available(GstMemSrc* memsrc, gpointer data) {
    auto self = static_cast<Engine*>(data);
    // The pull happens before the lock is taken, so the element is not called while mutex_ is
    // held.
    GstBuffer* buffer = gst_mem_src_pull_buffer(memsrc);
    std::lock_guard<std::mutex> lock(self->mutex_);
    // Counted even when the pull gives null: the count is of callbacks, not of buffers received.
    self->announced_++;
    if (buffer != nullptr) self->empty_.push_back(buffer);
    self->cond_.notify_all();
    return GST_FLOW_OK;
  }
  GstMemSrc* src_;
  std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<GstBuffer*> empty_;
  int announced_ = 0;
};

class ShmemSrcTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MIVO::Media::testing::InitGstOnce(); }
  void Start(guint bufferNum, const std::string& sink = "") {
    pipe_ = sink.empty() ? std::make_unique<SourcePipeline>("shmemsrc")
                         : std::make_unique<SourcePipeline>("shmemsrc", sink);
    GstCaps* caps = gst_caps_from_string(kCaps);
    g_object_set(pipe_->src, "caps", caps, "buffer-num", bufferNum, "buffer-size", 4096u, nullptr);
    gst_caps_unref(caps);
    engine_ = std::make_unique<Engine>(pipe_->src);
    ASSERT_NE(pipe_->Play(), GST_STATE_CHANGE_FAILURE);
  }
  // The order matters: the NULL state ends streaming first, then the engine goes, and the pipeline
  // last because the engine holds an unowned pointer to its source. The null check lets a test
  // call this itself before the fixture does.
  void TearDown() override {
    if (pipe_ != nullptr) pipe_->SetState(GST_STATE_NULL);
    engine_.reset();
    pipe_.reset();
  }
  std::unique_ptr<SourcePipeline> pipe_;
  std::unique_ptr<Engine> engine_;
};

TEST_F(ShmemSrcTest, PushedBuffersLeaveInOrderThenTheStreamEnds) {
  Start(0);
  ASSERT_TRUE(engine_->Push(1, 0));
  ASSERT_TRUE(engine_->Push(2, 40 * GST_MSECOND));
  EXPECT_TRUE(gst_element_send_event(pipe_->src, gst_event_new_eos()));
  for (uint8_t fill : {1, 2}) {
    GstBuffer* buffer = pipe_->Pull();
    ASSERT_NE(buffer, nullptr) << int(fill);
    GstMapInfo info;
    ASSERT_TRUE(gst_buffer_map(buffer, &info, GST_MAP_READ));
    EXPECT_EQ(info.size, 4096u);
    EXPECT_EQ(info.data[0], fill);
    gst_buffer_unmap(buffer, &info);
    // "buffer-num" 0 gives the element's own pool of 8.
    GstStructure* config = gst_buffer_pool_get_config(buffer->pool);
    guint min = 0, max = 0;
    ASSERT_TRUE(gst_buffer_pool_config_get_params(config, nullptr, nullptr, &min, &max));
    EXPECT_EQ(max, 8u);
    gst_structure_free(config);
    EXPECT_NE(gst_buffer_get_buffer_type_meta(buffer), nullptr);
    gst_buffer_unref(buffer);
  }
  EXPECT_TRUE(pipe_->IsEos());
  // At most one unpulled buffer is announced at a time, and none after the end.
  int announced = engine_->Announced();
  // Each of the two pushes used up one announced buffer, so the count cannot be lower than 2.
  EXPECT_GE(announced, 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(engine_->Announced(), announced);
}

TEST_F(ShmemSrcTest, FlushWhilePlayingDropsTheQueueAndAnnouncesAgain) {
  // A sink that holds the streaming thread on a buffer due in ten seconds.
  Start(4, "fakesink name=sink sync=true async=false enable-last-sample=false signal-handoffs=true");
  ASSERT_TRUE(engine_->Push(1, 10 * GST_SECOND));
  ASSERT_TRUE(engine_->Push(2, 11 * GST_SECOND));
  ASSERT_TRUE(engine_->Push(3, 12 * GST_SECOND));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Taken after the pause, when announcements have settled, so a higher count later comes from the
  // flush and not from the earlier pushes.
  int before = engine_->Announced();
  EXPECT_TRUE(gst_element_send_event(pipe_->src, gst_event_new_flush_start()));
  EXPECT_TRUE(gst_element_send_event(pipe_->src, gst_event_new_flush_stop(TRUE)));
  EXPECT_TRUE(MIVO::testing::WaitUntil([&] { return engine_->Announced() > before; }));
  // The first buffer after the flush is the next one pushed, not a queued one.
  ASSERT_TRUE(engine_->Push(4, 0));
  GstBuffer* buffer = pipe_->Pull(3000);
  ASSERT_NE(buffer, nullptr);
  GstMapInfo info;
  ASSERT_TRUE(gst_buffer_map(buffer, &info, GST_MAP_READ));
  EXPECT_EQ(info.data[0], 4);
  gst_buffer_unmap(buffer, &info);
  gst_buffer_unref(buffer);
}

TEST_F(ShmemSrcTest, DownstreamPoolIsKeptOnlyWithTheBufferTypeMeta) {
  for (bool typeMeta : {true, false}) {
    SCOPED_TRACE(typeMeta);
    GstBufferPool* offered = gst_buffer_pool_new();
    GstStructure* config = gst_buffer_pool_get_config(offered);
    gst_buffer_pool_config_set_params(config, nullptr, 4096, 2, 2);
    ASSERT_TRUE(gst_buffer_pool_set_config(offered, config));
    // The pad probe keeps this local's address, so the pipeline has to be gone before the round
    // ends.
    buffer_source_testing::PoolProposal proposal{offered, typeMeta};
    pipe_ = std::make_unique<SourcePipeline>("shmemsrc");
    // The probe goes in before the pipeline plays, so that it is there to answer the source's
    // allocation query.
    buffer_source_testing::ProposePool(pipe_->sink, &proposal);
    GstCaps* caps = gst_caps_from_string(kCaps);
    g_object_set(pipe_->src, "caps", caps, "buffer-num", 4u, "buffer-size", 4096u, nullptr);
    gst_caps_unref(caps);
    engine_ = std::make_unique<Engine>(pipe_->src);
    ASSERT_NE(pipe_->Play(), GST_STATE_CHANGE_FAILURE);
    ASSERT_TRUE(engine_->Push(1, 0));
    GstBuffer* buffer = pipe_->Pull();
    ASSERT_NE(buffer, nullptr);
    // With the meta the buffer must come from the offered pool; without it, from a different one.
    EXPECT_EQ(buffer->pool == offered, typeMeta);
    if (!typeMeta) EXPECT_TRUE(g_str_has_prefix(G_OBJECT_TYPE_NAME(buffer->pool), "GstShMemPool"));
    gst_buffer_unref(buffer);
    // Called by hand to stop and free the pipeline while the proposal and the offered pool still
    // exist.
    TearDown();
    gst_object_unref(offered);
  }
}

TEST_F(ShmemSrcTest, PullWithoutAnnouncedBufferGivesNone) {
  // This pipeline is never started and has no callback set, so nothing was announced; the pull
  // must return null rather than wait.
  SourcePipeline pipe("shmemsrc");
  EXPECT_EQ(gst_mem_src_pull_buffer(GST_MEM_SRC(pipe.src)), nullptr);
}

}  // namespace
