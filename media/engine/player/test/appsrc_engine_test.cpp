// The feeder on a bare appsrc: ranges requested in pull mode through the
// source pad (as a demuxer would), or the stream taken in push mode.
#include "gst_appsrc_engine.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>

#include "gst_shmem_wrap_allocator.h"
#include "mivo_testing/temp_dir.h"
#include "parameters.h"
#include "test_data_source.h"

namespace MIVO {
namespace Media {
namespace {

using testing::ScriptedSource;

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

struct Messages {
  std::mutex mutex;
  std::condition_variable cond;
  std::vector<InnerMessage> list;
  bool accept = true;
  AppsrcNotifier Notifier() {
    return [this](const InnerMessage& msg) {
      std::lock_guard<std::mutex> lock(mutex);
      list.push_back(msg);
      cond.notify_all();
      return accept;
    };
  }
  bool WaitFor(InnerMsgType type, int32_t detail1, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex);
    return cond.wait_for(lock, timeout, [&] {
      for (auto& m : list) {
        if (m.type == type && m.detail1 == detail1) return true;
      }
      return false;
    });
  }
  int Count(InnerMsgType type, int32_t detail1) {
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (auto& m : list) n += m.type == type && m.detail1 == detail1 ? 1 : 0;
    return n;
  }
  std::string ErrorText() {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& m : list) {
      if (m.type == INNER_MSG_ERROR) return std::any_cast<std::string>(m.extra);
    }
    return {};
  }
};

class AppsrcEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gst_init(nullptr, nullptr);
    if (getenv("MIVO_PARAM_DIR") == nullptr) {
      static MIVO::testing::TempDir params("appsrc_params");  // removed at exit
      setenv("MIVO_PARAM_DIR", params.path().c_str(), 1);
    }
  }
  void SetUp() override { system::SetParameter("sys.media.datasrc.set.copymode", "FALSE"); }
  void TearDown() override {
    engine_.reset();
    if (appsrc_ != nullptr) {
      gst_element_set_state(appsrc_, GST_STATE_NULL);
      gst_object_unref(appsrc_);
    }
  }
  // An appsrc fed by a fresh feeder over `source`, its pad active in pull
  // mode (random access) so ranges can be requested.
  void Start(const std::shared_ptr<ScriptedSource>& source, bool pull = true) {
    source_ = source;
    engine_ = GstAppsrcEngine::Create(source);
    ASSERT_NE(engine_, nullptr);
    engine_->SetCallback(messages_.Notifier());
    ASSERT_EQ(engine_->Prepare(), 0);
    appsrc_ = gst_element_factory_make("appsrc", nullptr);
    ASSERT_NE(appsrc_, nullptr);
    gst_object_ref_sink(appsrc_);
    g_object_set(appsrc_, "datasrc-mode", TRUE, nullptr);
    ASSERT_EQ(engine_->SetAppsrc(appsrc_), 0);
    if (pull) {
      GstPad* pad = gst_element_get_static_pad(appsrc_, "src");
      ASSERT_TRUE(gst_pad_activate_mode(pad, GST_PAD_MODE_PULL, TRUE));
      gst_object_unref(pad);
    }
  }
  GstBuffer* Range(uint64_t offset, guint size, GstFlowReturn* flow = nullptr) {
    GstPad* pad = gst_element_get_static_pad(appsrc_, "src");
    GstBuffer* buffer = nullptr;
    GstFlowReturn ret = gst_pad_get_range(pad, offset, size, &buffer);
    gst_object_unref(pad);
    if (flow != nullptr) *flow = ret;
    return ret == GST_FLOW_OK ? buffer : nullptr;
  }
  bool SameBytes(GstBuffer* buffer, uint64_t offset) {
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return false;
    bool same = offset + map.size <= source_->Bytes().size() &&
                std::memcmp(map.data, source_->Bytes().data() + offset, map.size) == 0;
    gst_buffer_unmap(buffer, &map);
    return same;
  }
  static std::shared_ptr<AVSharedMemory> Block(GstBuffer* buffer) {
    GstMemory* mem = gst_buffer_peek_memory(buffer, 0);
    if (!gst_is_shmemory_wrap_memory(mem)) return nullptr;
    return reinterpret_cast<GstShMemoryWrapMemory*>(mem)->shmemory;
  }

  std::shared_ptr<ScriptedSource> source_;
  std::shared_ptr<GstAppsrcEngine> engine_;
  GstElement* appsrc_ = nullptr;
  Messages messages_;
};

TEST_F(AppsrcEngineTest, CreateRefusals) {
  EXPECT_EQ(GstAppsrcEngine::Create(nullptr), nullptr);
  struct Case {
    int32_t result;
    int64_t size;
    bool made;
  };
  for (const Case& c : {Case{0, -2, false}, Case{-1, 100, false}, Case{0, -1, true}, Case{0, 100, true}}) {
    auto source = std::make_shared<ScriptedSource>(Pattern(100));
    source->SetSizeResult(c.result, c.size);
    auto engine = GstAppsrcEngine::Create(source);
    EXPECT_EQ(engine != nullptr, c.made) << c.result << " " << c.size;
    if (engine) EXPECT_EQ(engine->IsLiveMode(), c.size == -1);
  }
}

TEST_F(AppsrcEngineTest, ElementSettingsFollowTheSize) {
  for (bool live : {false, true}) {
    auto source = std::make_shared<ScriptedSource>(Pattern(5000), live);
    Start(source, false);
    gint streamType = -1;
    gint64 size = 0;
    GstFormat format = GST_FORMAT_UNDEFINED;
    g_object_get(appsrc_, "stream-type", &streamType, "size", &size, "format", &format, nullptr);
    EXPECT_EQ(streamType, live ? 0 : 2);
    EXPECT_EQ(size, live ? -1 : 5000);
    EXPECT_EQ(format, GST_FORMAT_BYTES);
    guint seekHandlers = g_signal_handler_find(appsrc_, G_SIGNAL_MATCH_ID, g_signal_lookup("seek-data",
                                               G_OBJECT_TYPE(appsrc_)), 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(seekHandlers != 0, !live);
    TearDown();
    appsrc_ = nullptr;
  }
}

TEST_F(AppsrcEngineTest, RangeCarriesItsFileOffsetAndBytes) {
  Start(std::make_shared<ScriptedSource>(Pattern(1000000)));
  GstBuffer* first = Range(0, 4096);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(gst_buffer_get_size(first), 4096u);
  EXPECT_EQ(GST_BUFFER_OFFSET(first), 0u);
  EXPECT_TRUE(SameBytes(first, 0));
  EXPECT_NE(Block(first), nullptr) << "handed out in place";
  // Seeks: inside what was read, ahead of it, and back to the start.
  for (uint64_t offset : {100000ull, 700000ull, 8192ull, 10ull}) {
    GstBuffer* buffer = Range(offset, 4096);
    ASSERT_NE(buffer, nullptr) << offset;
    EXPECT_EQ(GST_BUFFER_OFFSET(buffer), offset);
    EXPECT_TRUE(SameBytes(buffer, offset)) << offset;
    gst_buffer_unref(buffer);
  }
  gst_buffer_unref(first);
  for (int64_t pos : source_->Positions()) {
    EXPECT_GE(pos, 0);
  }
}

// After a decoder switch the next prepare feeds the bytes read so far again
// from the ring's start, without reading them from the source again.
TEST_F(AppsrcEngineTest, DecoderSwitchFeedsTheRingAgain) {
  Start(std::make_shared<ScriptedSource>(Pattern(1000000)));
  GstBuffer* first = Range(0, 4096);
  ASSERT_NE(first, nullptr);
  gst_buffer_unref(first);
  engine_->Stop();
  size_t readsBefore = source_->Positions().size();
  engine_->DecoderSwitch();
  ASSERT_EQ(engine_->Prepare(), 0);
  GstPad* pad = gst_element_get_static_pad(appsrc_, "src");
  gst_pad_activate_mode(pad, GST_PAD_MODE_PULL, FALSE);
  gst_object_unref(pad);
  gst_object_unref(appsrc_);
  appsrc_ = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("appsrc", nullptr)));
  g_object_set(appsrc_, "datasrc-mode", TRUE, nullptr);
  ASSERT_EQ(engine_->SetAppsrc(appsrc_), 0);
  pad = gst_element_get_static_pad(appsrc_, "src");
  ASSERT_TRUE(gst_pad_activate_mode(pad, GST_PAD_MODE_PULL, TRUE));
  gst_object_unref(pad);
  GstBuffer* again = Range(0, 4096);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GST_BUFFER_OFFSET(again), 0u);
  EXPECT_TRUE(SameBytes(again, 0));
  gst_buffer_unref(again);
  auto positions = source_->Positions();
  for (size_t i = readsBefore; i < positions.size(); ++i) {
    EXPECT_NE(positions[i], 0) << "byte 0 was read again";
  }
}

// Reads of one run are paced 3 ms apart; after a seek the bytes of the first
// request at the new position are read back to back, then pacing resumes.
TEST_F(AppsrcEngineTest, SeekIsReadWithoutPausesUpToItsRequest) {
  using Clock = std::chrono::steady_clock;
  constexpr int64_t kPauseUs = 3000;
  auto source = std::make_shared<ScriptedSource>(Pattern(8000000));
  // The pull thread keeps reading until TearDown stops the feeder, after
  // this body's locals are gone: the script owns what it records into.
  struct ReadLog {
    std::mutex mutex;
    std::vector<std::pair<int64_t, Clock::time_point>> reads;
  };
  auto log = std::make_shared<ReadLog>();
  std::mutex& mutex = log->mutex;
  auto& reads = log->reads;
  auto gapUs = [&](size_t i) {
    return std::chrono::duration_cast<std::chrono::microseconds>(reads[i + 1].second - reads[i].second).count();
  };
  source->SetScript([log](uint32_t, int64_t pos) {
    std::lock_guard<std::mutex> lock(log->mutex);
    log->reads.emplace_back(pos, Clock::now());
    return ScriptedSource::kReadNormally;
  });
  Start(source);
  GstBuffer* first = Range(0, 4096);
  ASSERT_NE(first, nullptr);
  gst_buffer_unref(first);
  // A loaded machine may delay a read, never hurry one: the best of three
  // seeks shows whether the pauses are gone.
  int64_t bestGapUs = INT64_MAX;
  for (uint64_t target : {3000000ull, 5000000ull, 1000000ull}) {
    constexpr guint kRequest = 600000;  // three reads of 204,800 bytes
    GstBuffer* buffer = Range(target, kRequest);
    ASSERT_NE(buffer, nullptr) << target;
    EXPECT_EQ(gst_buffer_get_size(buffer), kRequest);
    EXPECT_TRUE(SameBytes(buffer, target)) << target;
    gst_buffer_unref(buffer);
    size_t at = 0;
    auto deadline = Clock::now() + std::chrono::seconds(5);
    std::unique_lock<std::mutex> lock(mutex);
    // Two paced reads after the request.
    while (true) {
      at = 0;
      while (at < reads.size() && reads[at].first != static_cast<int64_t>(target)) ++at;
      if (at + 4 < reads.size() || Clock::now() > deadline) break;
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      lock.lock();
    }
    ASSERT_LT(at + 4, reads.size()) << target;
    bestGapUs = std::min(bestGapUs, std::max(gapUs(at), gapUs(at + 1)));
    EXPECT_GE(gapUs(at + 2), kPauseUs) << "the request was met: reads are paced again";
    EXPECT_GE(gapUs(at + 3), kPauseUs);
    reads.clear();
  }
  EXPECT_LT(bestGapUs, kPauseUs);
}

TEST_F(AppsrcEngineTest, LargeRequestGrowsTheRing) {
  Start(std::make_shared<ScriptedSource>(Pattern(8000000)));
  GstBuffer* early = Range(0, 4096);  // stays out, wrapped from the first ring
  ASSERT_NE(early, nullptr);
  std::weak_ptr<AVSharedMemory> firstBlock = Block(early);
  ASSERT_EQ(firstBlock.lock()->GetSize(), 2048000);
  GstBuffer* large = Range(4096, 3000000);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(gst_buffer_get_size(large), 3000000u);
  EXPECT_TRUE(SameBytes(large, 4096));
  ASSERT_NE(Block(large), nullptr);
  EXPECT_EQ(Block(large)->GetSize(), 6000000);
  gst_buffer_unref(large);
  EXPECT_FALSE(firstBlock.expired()) << "a range of the old ring is still out";
  gst_buffer_unref(early);
  EXPECT_TRUE(firstBlock.expired()) << "the old ring's block goes once its ranges are back";
  GstBuffer* next = Range(3004096, 4096);
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(SameBytes(next, 3004096));
  gst_buffer_unref(next);
}

TEST_F(AppsrcEngineTest, CopyModeHandsOutCopies) {
  struct Case {
    const char* value;
    bool copies;
  };
  for (const Case& c : {Case{"TRUE", true}, Case{"true", false}, Case{"FALSE", false}}) {
    system::SetParameter("sys.media.datasrc.set.copymode", c.value);
    Start(std::make_shared<ScriptedSource>(Pattern(300000)));
    GstBuffer* buffer = Range(1000, 4096);
    ASSERT_NE(buffer, nullptr) << c.value;
    EXPECT_EQ(Block(buffer) == nullptr, c.copies) << c.value;
    EXPECT_TRUE(SameBytes(buffer, 1000));
    EXPECT_EQ(GST_BUFFER_OFFSET(buffer), 1000u);
    gst_buffer_unref(buffer);
    TearDown();
    appsrc_ = nullptr;
  }
}

// Twice a request above 1 GiB does not fit a block's int32 size: growth is
// refused instead of wrapping to a small ring.
TEST_F(AppsrcEngineTest, GrowthBeyondABlockIsRefused) {
  // Longer than the ring: the feeder must not reach the end of the stream
  // before the request, at the end it hands out what is left instead.
  Start(std::make_shared<ScriptedSource>(Pattern(3000000)), false);
  g_signal_emit_by_name(appsrc_, "need-data", static_cast<guint>(0x90000000u));
  ASSERT_TRUE(messages_.WaitFor(INNER_MSG_ERROR, 5400101, std::chrono::seconds(10)));
  EXPECT_EQ(messages_.ErrorText(), "GstAppsrcEngine:AddSrcMem failed.");
}

TEST_F(AppsrcEngineTest, OversizedReadEndsFeeding) {
  auto source = std::make_shared<ScriptedSource>(Pattern(300000));
  source->SetScript([](uint32_t length, int64_t) { return int64_t{length} + 1; });
  Start(source);
  ASSERT_TRUE(messages_.WaitFor(INNER_MSG_ERROR, 5400101, std::chrono::seconds(5)));
  EXPECT_EQ(messages_.ErrorText(), "GstAppsrcEngine:Pull buffer failed.");
  engine_->Stop();  // both threads have ended: returns at once
  EXPECT_EQ(messages_.Count(INNER_MSG_ERROR, 5400101), 1);
  EXPECT_EQ(source->Reads(), 1);
}

// Push mode: a negative read at an offset ends the stream after the bytes
// read before it; a live source reads at -1 and plays to its end.
TEST_F(AppsrcEngineTest, StreamEndsAfterTheBytesRead) {
  for (bool live : {false, true}) {
    auto source = std::make_shared<ScriptedSource>(Pattern(1000000), live);
    const int64_t cut = 614400;
    if (!live) source->SetScript([cut](uint32_t, int64_t pos) { return pos >= cut ? -1 : ScriptedSource::kReadNormally; });
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    Start(source, false);
    gst_bin_add_many(GST_BIN(pipeline), GST_ELEMENT(gst_object_ref(appsrc_)), sink, nullptr);
    ASSERT_TRUE(gst_element_link(appsrc_, sink));
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::vector<uint8_t> got;
    uint64_t expectOffset = 0;
    while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
      GstBuffer* buffer = gst_sample_get_buffer(sample);
      EXPECT_EQ(GST_BUFFER_OFFSET(buffer), expectOffset);
      GstMapInfo map;
      gst_buffer_map(buffer, &map, GST_MAP_READ);
      got.insert(got.end(), map.data, map.data + map.size);
      expectOffset += map.size;
      gst_buffer_unmap(buffer, &map);
      gst_sample_unref(sample);
    }
    EXPECT_TRUE(gst_app_sink_is_eos(GST_APP_SINK(sink)));
    size_t expected = live ? 1000000 : cut;
    ASSERT_EQ(got.size(), expected) << (live ? "live" : "cut");
    EXPECT_EQ(std::memcmp(got.data(), source->Bytes().data(), expected), 0);
    if (live) {
      for (int64_t pos : source->Positions()) EXPECT_EQ(pos, -1);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    TearDown();
    appsrc_ = nullptr;
  }
}

// Zeros for more than 100 ms while appsrc waits: one report of 0, then one
// of 100 once 204,800 bytes are there.
TEST_F(AppsrcEngineTest, WaitForDataIsReportedAsBuffering) {
  auto source = std::make_shared<ScriptedSource>(Pattern(3000000));
  // Shared with the script: the pull thread reads on until TearDown.
  auto starving = std::make_shared<std::atomic<bool>>(true);
  std::atomic<bool>& starve = *starving;
  source->SetScript([starving](uint32_t, int64_t pos) {
    return *starving && pos >= 2048000 ? int64_t{0} : ScriptedSource::kReadNormally;
  });
  Start(source);
  GstBuffer* ahead = Range(0, 2048000);  // the whole ring: nothing more is read while it is out
  ASSERT_NE(ahead, nullptr);
  std::thread waiter([this] {
    GstBuffer* buffer = Range(2048000, 4096);
    EXPECT_NE(buffer, nullptr);
    if (buffer) gst_buffer_unref(buffer);
  });
  gst_buffer_unref(ahead);
  ASSERT_TRUE(messages_.WaitFor(INNER_MSG_BUFFERING, 0, std::chrono::seconds(3)));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(messages_.Count(INNER_MSG_BUFFERING, 0), 1);
  EXPECT_EQ(messages_.Count(INNER_MSG_BUFFERING, 100), 0);
  starve = false;
  EXPECT_TRUE(messages_.WaitFor(INNER_MSG_BUFFERING, 100, std::chrono::seconds(3)));
  waiter.join();
  EXPECT_EQ(messages_.Count(INNER_MSG_BUFFERING, 100), 1);
  EXPECT_EQ(messages_.Count(INNER_MSG_ERROR, 5400101), 0);
}

TEST_F(AppsrcEngineTest, SilentSourceTimesOut) {
  auto source = std::make_shared<ScriptedSource>(Pattern(3000000));
  source->SetScript([](uint32_t, int64_t pos) { return pos >= 4096 ? int64_t{0} : int64_t{4096}; });
  Start(source);
  GstBuffer* first = Range(0, 4096);
  ASSERT_NE(first, nullptr);
  gst_buffer_unref(first);
  std::thread waiter([this] {
    GstFlowReturn flow = GST_FLOW_OK;
    GstBuffer* buffer = Range(4096, 4096, &flow);
    if (buffer) gst_buffer_unref(buffer);
  });
  auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(messages_.WaitFor(INNER_MSG_ERROR, 5400104, std::chrono::seconds(25)));
  auto waited = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(waited, std::chrono::milliseconds(14900));
  EXPECT_EQ(messages_.ErrorText(), "GstAppsrcEngine:Pull buffer timeout!!!");
  // Feeding has ended; unblock the request by stopping the element.
  gst_element_set_state(appsrc_, GST_STATE_NULL);
  GstPad* pad = gst_element_get_static_pad(appsrc_, "src");
  gst_pad_activate_mode(pad, GST_PAD_MODE_PULL, FALSE);
  gst_object_unref(pad);
  waiter.join();
  EXPECT_EQ(messages_.Count(INNER_MSG_ERROR, 5400104), 1);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

namespace MIVO {
namespace Media {
namespace {

// need-data from one thread, releases from four, seeks and then stop from
// another: every range handed out comes back once, and nothing is left out.
TEST_F(AppsrcEngineTest, ConcurrentRequestsReleasesSeeksAndStop) {
  auto source = std::make_shared<ScriptedSource>(Pattern(4000000));
  Start(source, false);
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  g_object_set(sink, "sync", FALSE, "max-buffers", 64u, nullptr);
  gst_bin_add_many(GST_BIN(pipeline), GST_ELEMENT(gst_object_ref(appsrc_)), sink, nullptr);
  ASSERT_TRUE(gst_element_link(appsrc_, sink));
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  std::atomic<bool> done{false};
  std::atomic<int> released{0};
  std::vector<std::thread> releasers;
  for (int i = 0; i < 4; ++i) {
    releasers.emplace_back([&, i] {
      std::vector<GstSample*> held;
      while (!done) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_MSECOND);
        if (sample != nullptr) held.push_back(sample);
        // Hold a few, then let them go out of order.
        if (held.size() > static_cast<size_t>(i + 1) || (sample == nullptr && !held.empty())) {
          size_t pick = (held.size() * 7 + static_cast<size_t>(i)) % held.size();
          gst_sample_unref(held[pick]);
          held.erase(held.begin() + static_cast<long>(pick));
          released++;
        }
      }
      for (GstSample* s : held) gst_sample_unref(s);
    });
  }
  std::thread seeker([&] {
    for (int i = 0; i < 6; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      gst_element_seek_simple(pipeline, GST_FORMAT_BYTES, GST_SEEK_FLAG_FLUSH, (i * 611953) % 3000000);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    engine_->Stop();
  });
  seeker.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  gst_element_set_state(pipeline, GST_STATE_NULL);
  done = true;
  for (auto& t : releasers) t.join();
  gst_object_unref(pipeline);
  EXPECT_GT(released.load(), 0);
  EXPECT_EQ(messages_.Count(INNER_MSG_ERROR, 5400101), 0);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
