// The codec object driven as the bases drive it, over the codec service
// stand-in and without an element: the port-settings event, an error event
// and the service's death while a push is blocked, seen from the element's
// threads.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codec_zoqa_test_control.h"
#include "gst_test_env.h"
#include "zoqa_codec.h"
#include "zoqa_vdec_in_buffer_mgr.h"
#include "zoqa_vdec_out_buffer_mgr.h"

namespace {

using MIVO::Media::ZoqaCodec;
using namespace std::chrono_literals;

struct Mapping {
  int fd;
  void* data;
  size_t size;
};

// A buffer over a memfd, with the shared-memory meta the managers key on.
GstBuffer* SharedBuffer(size_t size) {
  int fd = memfd_create("accel_core_test", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) return nullptr;
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  auto* mapping = new Mapping{fd, data, size};
  GstBuffer* buffer = gst_buffer_new_wrapped_full(static_cast<GstMemoryFlags>(0), data, size, 0, size, mapping,
                                                  [](gpointer p) {
                                                    auto* m = static_cast<Mapping*>(p);
                                                    munmap(m->data, m->size);
                                                    close(m->fd);
                                                    delete m;
                                                  });
  GstBufferFdConfig config = {};
  config.bufLen = sizeof(int32_t);
  config.length = static_cast<uint32_t>(size);
  config.totalSize = static_cast<uint32_t>(size);
  config.memFlag = 1;
  gst_buffer_add_buffer_fd_meta(buffer, fd, &config);
  return buffer;
}

std::vector<uint8_t> Stream() {
  std::ifstream file(std::string(MIVO_CODEC_FIXTURE_DIR) + "/size_change.h264", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

class ZoqaCodecCoreTest : public ::testing::Test {
 protected:
  static constexpr size_t kInCount = 8;
  static constexpr size_t kOutCount = 8;
  static constexpr size_t kChunk = 4096;

  void SetUp() override {
    MIVO::Media::testing::InitGstOnce();
    CodecZoqaResetControls();
    // libavcodec's own worker threads synchronise in code ThreadSanitizer
    // does not see: the core decodes on its one thread.
    CodecZoqaSetCoreThreads(1);
    codec_ = std::make_shared<ZoqaCodec>("omx.vna.video.decoder.avc");
    ASSERT_EQ(codec_->Init(), 0);
    codec_->SetZoqaInBufferMgr(std::make_shared<MIVO::Media::ZoqaVdecInBufferMgr>());
    codec_->SetZoqaOutBufferMgr(std::make_shared<MIVO::Media::ZoqaVdecOutBufferMgr>());
    for (size_t i = 0; i < kInCount; ++i) inputs_.push_back(SharedBuffer(64 << 10));
    ASSERT_EQ(codec_->UseInputBuffers(inputs_), 0);
    std::vector<GstBuffer*> outputs;
    for (size_t i = 0; i < kOutCount; ++i) outputs.push_back(SharedBuffer(4096));
    ASSERT_EQ(codec_->UseOutputBuffers(outputs), 0);  // takes our references
    ASSERT_EQ(codec_->Start(), 0);
    stream_ = Stream();
    ASSERT_FALSE(stream_.empty());
  }

  void TearDown() override {
    codec_->Flush(GST_CODEC_ALL);
    codec_->Stop();
    codec_->FreeInputBuffers();
    codec_->FreeOutputBuffers();
    codec_->Deinit();
    codec_.reset();
    for (GstBuffer* buffer : inputs_) gst_buffer_unref(buffer);
    CodecZoqaResetControls();
  }

  // Pushes the next chunk through a free input buffer.
  int32_t PushChunk(size_t index) {
    GstBuffer* buffer = inputs_[index % kInCount];
    size_t offset = (index * kChunk) % stream_.size();
    size_t length = std::min(kChunk, stream_.size() - offset);
    gst_buffer_fill(buffer, 0, stream_.data() + offset, length);
    gst_buffer_get_buffer_type_meta(buffer)->length = static_cast<uint32_t>(length);
    return codec_->PushInputBuffer(buffer);
  }

  std::shared_ptr<ZoqaCodec> codec_;
  std::vector<GstBuffer*> inputs_;
  std::vector<uint8_t> stream_;
};

// The first picture announces the output's real layout: the pull reports
// the format change, IsFormatChanged is true exactly once.
TEST_F(ZoqaCodecCoreTest, PortSettingsEventReachesThePullOnce) {
  for (size_t i = 0; i < 6; ++i) ASSERT_EQ(PushChunk(i), 0);
  auto pulled = std::async(std::launch::async, [this] {
    GstBuffer* buffer = nullptr;
    return codec_->PullOutputBuffer(&buffer);
  });
  ASSERT_EQ(pulled.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(pulled.get(), GST_CODEC_FORMAT_CHANGE);
  EXPECT_TRUE(codec_->IsFormatChanged());
  EXPECT_FALSE(codec_->IsFormatChanged());
}

// An error event fails the next pull once; the pull after it waits as usual
// and a stop releases it.
TEST_F(ZoqaCodecCoreTest, ErrorEventFailsOnePull) {
  CodecZoqaRaiseErrorEvent(OMX_ErrorUndefined);
  GstBuffer* buffer = nullptr;
  int32_t first = GST_CODEC_OK;
  for (int i = 0; i < 100 && first == GST_CODEC_OK; ++i) {
    // The event travels through the component's and the codec's threads.
    std::this_thread::sleep_for(10ms);
    auto pulled = std::async(std::launch::async, [this, &buffer] { return codec_->PullOutputBuffer(&buffer); });
    if (pulled.wait_for(50ms) == std::future_status::ready) {
      first = pulled.get();
    } else {
      codec_->Stop();
      EXPECT_EQ(pulled.get(), GST_CODEC_FLUSH);
      ASSERT_EQ(codec_->Start(), 0);
    }
  }
  EXPECT_EQ(first, GST_CODEC_ERROR);
  auto next = std::async(std::launch::async, [this, &buffer] { return codec_->PullOutputBuffer(&buffer); });
  EXPECT_EQ(next.wait_for(200ms), std::future_status::timeout);
  codec_->Stop();
  EXPECT_EQ(next.get(), GST_CODEC_FLUSH);
}

// The service dies while the streaming thread waits for a free input
// buffer: the push returns GST_CODEC_FLUSH, and from then on the codec
// fails fast, while tearing it down succeeds.
TEST_F(ZoqaCodecCoreTest, DeathReleasesABlockedPush) {
  std::atomic<size_t> pushed{0};
  std::promise<int32_t> blocked_result;
  std::thread pusher([&] {
    int32_t ret = GST_CODEC_OK;
    for (size_t i = 0; ret == GST_CODEC_OK && i < 1000; ++i) {
      ret = PushChunk(i);
      if (ret == GST_CODEC_OK) ++pushed;
    }
    blocked_result.set_value(ret);
  });
  // The component holds every input once its output waits for the new
  // settings: the pusher blocks.
  size_t seen = 0;
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(50ms);
    if (pushed.load() == seen && seen >= kInCount) break;
    seen = pushed.load();
  }
  auto result = blocked_result.get_future();
  ASSERT_EQ(result.wait_for(0ms), std::future_status::timeout) << "the pusher never blocked";
  CodecZoqaKillService();
  ASSERT_EQ(result.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(result.get(), GST_CODEC_FLUSH);
  pusher.join();
  EXPECT_EQ(codec_->Start(), GST_CODEC_ERROR);
  EXPECT_EQ(PushChunk(0), GST_CODEC_ERROR);
  GstBuffer* buffer = nullptr;
  EXPECT_EQ(codec_->PullOutputBuffer(&buffer), GST_CODEC_ERROR);
  EXPECT_EQ(codec_->Stop(), GST_CODEC_OK);
  EXPECT_EQ(codec_->FreeInputBuffers(), GST_CODEC_OK);
  EXPECT_EQ(codec_->FreeOutputBuffers(), GST_CODEC_OK);
  EXPECT_EQ(codec_->Flush(GST_CODEC_ALL), GST_CODEC_OK);
  auto start = std::chrono::steady_clock::now();
  codec_->Deinit();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// Flushing a codec that never started touches nothing.
TEST(ZoqaCodecFlushTest, FlushBeforeStartIsANoOp) {
  MIVO::Media::testing::InitGstOnce();
  CodecZoqaResetControls();
  auto codec = std::make_shared<ZoqaCodec>("omx.vna.video.decoder.hevc");
  ASSERT_EQ(codec->Init(), 0);
  codec->SetZoqaInBufferMgr(std::make_shared<MIVO::Media::ZoqaVdecInBufferMgr>());
  codec->SetZoqaOutBufferMgr(std::make_shared<MIVO::Media::ZoqaVdecOutBufferMgr>());
  CodecZoqaSetCommandFault(OMX_CommandFlush, OMX_ErrorUndefined, false);  // would fail if sent
  EXPECT_EQ(codec->Flush(GST_CODEC_ALL), GST_CODEC_OK);
  EXPECT_EQ(codec->Flush(GST_CODEC_OUTPUT), GST_CODEC_OK);
  EXPECT_EQ(codec->Stop(), GST_CODEC_OK);  // in Loaded: no command
  codec->Deinit();
  CodecZoqaResetControls();
}

}  // namespace
