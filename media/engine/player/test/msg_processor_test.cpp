// The message processor on a bus of its own: start-up, filters, ticks,
// flushing and the resets.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gst_msg_processor.h"
#include "gst_test_env.h"
#include "media_errors.h"
#include "mivo_testing/thread_names.h"
#include "mivo_testing/wait_until.h"

namespace MIVO {
namespace Media {
namespace {

using MIVO::testing::WaitUntil;
using std::chrono::milliseconds;

// What the notifier saw, and on which thread.
class Recorder {
 public:
  // The returned function keeps a pointer to this recorder, so the recorder must outlive the
  // processor that calls it. Here it is a fixture member and the processors are locals of the test
  // bodies, which are destroyed first.
  InnerMsgNotifier Notifier() {
    return [this](const InnerMessage& msg) {
      // The message thread appends while the test thread polls the counts, hence the lock here and
      // in the readers.
      std::lock_guard<std::mutex> lock(mutex_);
      types_.push_back(msg.type);
      threads_.push_back(MIVO::testing::CurrentThreadName());
    };
  }
  size_t Count(InnerMsgType type) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (auto t : types_) {
      n += t == type ? 1 : 0;
    }
    return n;
  }
  std::vector<std::string> Threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy made under the lock, so the caller can loop over it while further messages
    // arrive.
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::vector<InnerMsgType> types_;
  std::vector<std::string> threads_;
};

class MsgProcessorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::InitGstOnce(); }
  void SetUp() override {
    // The bus is not attached to the pipeline, so it carries just what a test posts. Pipeline and
    // child serve as message sources and are not run.
    bus_ = gst_bus_new();
    pipeline_ = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("pipe0")));
    child_ = gst_element_factory_make("identity", "child0");
    gst_bin_add(GST_BIN(pipeline_), child_);
  }
  void TearDown() override {
    gst_object_unref(pipeline_);
    gst_object_unref(bus_);
  }
  // gst_bus_post takes over the message, so nothing is released after it.
  void PostEos(GstElement* from) { gst_bus_post(bus_, gst_message_new_eos(GST_OBJECT(from))); }
  void PostError(GstElement* from) {
    GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "read");
    gst_bus_post(bus_, gst_message_new_error(GST_OBJECT(from), error, "debug"));
    g_error_free(error);
  }

  GstBus* bus_ = nullptr;
  GstElement* pipeline_ = nullptr;
  GstElement* child_ = nullptr;
  Recorder recorder_;
};

size_t ThreadsNamed(const char* name) {
  size_t n = 0;
  for (const auto& thread : MIVO::testing::ThreadNames()) {
    n += thread == name ? 1 : 0;
  }
  return n;
}

TEST_F(MsgProcessorTest, EmptyNotifierStartsNothing) {
  // Compared with a count taken beforehand instead of with 0, so a thread of the same name from
  // elsewhere does not disturb the check.
  size_t before = ThreadsNamed("msg_loop_guard");
  GstMsgProcessor processor(*bus_, InnerMsgNotifier());
  EXPECT_EQ(processor.Init(), MSERR_INVALID_VAL);
  EXPECT_EQ(ThreadsNamed("msg_loop_guard"), before);
}

TEST_F(MsgProcessorTest, MessageRightAfterInitIsDeliveredOnTheMessageThread) {
  GstMsgProcessor processor(*bus_, recorder_.Notifier());  // default converter
  ASSERT_EQ(processor.Init(), MSERR_OK);
  // An EOS passes only from a source that has been named, so the filter has to be in place before
  // the post.
  processor.AddMsgFilter("pipe0");
  PostEos(pipeline_);
  ASSERT_TRUE(WaitUntil([&] { return recorder_.Count(INNER_MSG_EOS) == 1; }));
  for (const auto& thread : recorder_.Threads()) {
    EXPECT_EQ(thread, "msg_loop_guard");
  }
}

TEST_F(MsgProcessorTest, FiltersPassNamedSourcesErrorsAndTheMultiqueueCount) {
  GstMsgProcessor processor(*bus_, recorder_.Notifier());
  ASSERT_EQ(processor.Init(), MSERR_OK);
  PostEos(pipeline_);
  PostError(child_);
  gst_bus_post(bus_, gst_message_new_mq_num_use_buffering(GST_OBJECT(child_), 2));
  // The multiqueue count was posted last and a bus keeps its order. Once it arrives, the EOS and
  // the error before it have been dealt with, and the zero for EOS below means refused, not late.
  ASSERT_TRUE(WaitUntil([&] { return recorder_.Count(INNER_MSG_USED_MQ_NUM) == 1; }));
  EXPECT_EQ(recorder_.Count(INNER_MSG_ERROR), 1u);
  EXPECT_EQ(recorder_.Count(INNER_MSG_EOS), 0u);

  processor.AddMsgFilter("pipe0");
  // Naming a source twice must not deliver its messages twice; the exact counts of 1 below would
  // show it.
  processor.AddMsgFilter("pipe0");
  gst_bus_post(bus_, gst_message_new_state_changed(GST_OBJECT(pipeline_), GST_STATE_NULL, GST_STATE_READY,
                                                   GST_STATE_VOID_PENDING));
  gst_bus_post(bus_, gst_message_new_state_changed(GST_OBJECT(child_), GST_STATE_NULL, GST_STATE_READY,
                                                   GST_STATE_VOID_PENDING));
  PostEos(pipeline_);
  ASSERT_TRUE(WaitUntil([&] { return recorder_.Count(INNER_MSG_EOS) == 1; }));
  // The child's change came before the EOS and was not passed.
  EXPECT_EQ(recorder_.Count(INNER_MSG_STATE_CHANGED), 1u);
  // A failed conversion is dropped.
  gst_bus_post(bus_, gst_message_new_video_rotation(GST_OBJECT(pipeline_), "270"));
  PostEos(pipeline_);
  ASSERT_TRUE(WaitUntil([&] { return recorder_.Count(INNER_MSG_EOS) == 2; }));
  EXPECT_EQ(recorder_.Count(INNER_MSG_VIDEO_ROTATION), 0u);
}

// The default conversion, noting on which thread each element's state
// change was converted.
class ThreadNotingConverter : public IGstMsgConverter {
 public:
  // Called from the posting thread as well as from the message thread, and const by its interface,
  // which is why the mutex and the list are mutable.
  int32_t ConvertToInnerMsg(GstMessage& msg, InnerMessage& inner) const override {
    if (GST_MESSAGE_TYPE(&msg) == GST_MESSAGE_STATE_CHANGED) {
      std::lock_guard<std::mutex> lock(mutex_);
      threads_.emplace_back(GST_OBJECT_NAME(GST_MESSAGE_SRC(&msg)), MIVO::testing::CurrentThreadName());
    }
    // The lock ended with the block above, so the actual conversion runs without it.
    return default_.ConvertToInnerMsg(msg, inner);
  }
  std::vector<std::pair<std::string, std::string>> Threads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  GstMsgConverterDefault default_;
  mutable std::mutex mutex_;
  mutable std::vector<std::pair<std::string, std::string>> threads_;
};

// A pipeline's state change posts one for each element: those not passed on
// are converted and dropped as they are posted, without waking the message
// thread; the bus keeps them again once the processor is gone.
TEST_F(MsgProcessorTest, UnfilteredStateChangesAreDroppedWhereTheyArePosted) {
  // Shared with the processor, so its notes can still be read after the processor is destroyed.
  auto converter = std::make_shared<ThreadNotingConverter>();
  const std::string poster = MIVO::testing::CurrentThreadName();
  auto postStateChange = [this](GstElement* from) {
    gst_bus_post(bus_, gst_message_new_state_changed(GST_OBJECT(from), GST_STATE_NULL, GST_STATE_READY,
                                                     GST_STATE_VOID_PENDING));
  };
  {
    GstMsgProcessor processor(*bus_, recorder_.Notifier(), converter);
    ASSERT_EQ(processor.Init(), MSERR_OK);
    processor.AddMsgFilter("pipe0");
    postStateChange(child_);
    postStateChange(pipeline_);
    PostEos(pipeline_);
    ASSERT_TRUE(WaitUntil([&] { return recorder_.Count(INNER_MSG_EOS) == 1; }));
    EXPECT_EQ(recorder_.Count(INNER_MSG_STATE_CHANGED), 1u);
    using Seen = std::pair<std::string, std::string>;
    // The child's change is converted by the poster inside gst_bus_post and goes no further. The
    // pipeline's is left on the bus and converted by the loop. The order is fixed because the
    // first is finished before the second is posted.
    EXPECT_EQ(converter->Threads(), (std::vector<Seen>{{"child0", poster}, {"pipe0", "msg_loop_guard"}}));

    // A source named later passes from then on.
    processor.AddMsgFilter("child0");
    postStateChange(child_);
    ASSERT_TRUE(WaitUntil([&] { return recorder_.Count(INNER_MSG_STATE_CHANGED) == 2; }));
    EXPECT_EQ(converter->Threads().back(), (Seen{"child0", "msg_loop_guard"}));
  }
  // With the processor gone the message stays queued and nobody converts it, so the converter's
  // notes remain at three: child, pipeline, and the child again after it was named.
  postStateChange(child_);
  EXPECT_TRUE(gst_bus_have_pending(bus_));
  EXPECT_EQ(converter->Threads().size(), 3u);
}

// Messages the default converter makes nothing of (a pipeline's new clock,
// latency, stream status, ...) are freed where they are posted, so they wake
// no message thread; with another converter they still reach the loop.
TEST_F(MsgProcessorTest, MessagesTheDefaultConverterIgnoresAreFreedWhereTheyArePosted) {
  struct Freed {
    std::mutex mutex;
    std::vector<std::string> threads;
  } freed;
  // GStreamer takes a plain function pointer, so the lambda captures nothing and gets its record
  // through the data argument.
  auto onFree = [](gpointer data, GstMiniObject*) {
    auto* record = static_cast<Freed*>(data);
    std::lock_guard<std::mutex> lock(record->mutex);
    record->threads.push_back(MIVO::testing::CurrentThreadName());
  };
  auto postIgnored = [&] {
    GstMessage* messages[] = {
        gst_message_new_new_clock(GST_OBJECT(pipeline_), nullptr),
        gst_message_new_latency(GST_OBJECT(pipeline_)),
        gst_message_new_stream_status(GST_OBJECT(child_), GST_STREAM_STATUS_TYPE_ENTER, child_),
        gst_message_new_async_start(GST_OBJECT(pipeline_)),
    };
    for (GstMessage* message : messages) {
      // The weak reference must be set before posting, since the post gives the message away and
      // it may be freed before the call returns. The callback runs on the thread that drops the
      // last reference, which is what the test wants to know.
      gst_mini_object_weak_ref(GST_MINI_OBJECT(message), onFree, &freed);
      gst_bus_post(bus_, message);
    }
  };
  auto freedOn = [&] {
    std::lock_guard<std::mutex> lock(freed.mutex);
    return freed.threads;
  };
  const std::string poster = MIVO::testing::CurrentThreadName();
  {
    GstMsgProcessor processor(*bus_, recorder_.Notifier());
    ASSERT_EQ(processor.Init(), MSERR_OK);
    processor.AddMsgFilter("pipe0");
    postIgnored();
    // No waiting is needed: the messages are freed within gst_bus_post, so all four notes exist
    // when postIgnored returns.
    EXPECT_EQ(freedOn(), std::vector<std::string>(4, poster));
    // What is converted still arrives.
    PostEos(pipeline_);
    ASSERT_TRUE(WaitUntil([&] { return recorder_.Count(INNER_MSG_EOS) == 1; }));
  }
  {
    // The processor cannot know what another converter makes of these types, so it may not discard
    // them early.
    GstMsgProcessor processor(*bus_, recorder_.Notifier(), std::make_shared<ThreadNotingConverter>());
    ASSERT_EQ(processor.Init(), MSERR_OK);
    postIgnored();
    // The notes add up over both blocks: four from the first and four more from this one. The
    // comparison below skips the first four.
    ASSERT_TRUE(WaitUntil([&] { return freedOn().size() == 8; }));
    auto threads = freedOn();
    EXPECT_EQ(std::vector<std::string>(threads.begin() + 4, threads.end()),
              std::vector<std::string>(4, "msg_loop_guard"));
  }
}

TEST_F(MsgProcessorTest, TicksKeepTheirIntervalAndStopWhenRemoved) {
  GstMsgProcessor processor(*bus_, recorder_.Notifier());
  ASSERT_EQ(processor.Init(), MSERR_OK);
  auto start = std::chrono::steady_clock::now();
  processor.AddTickSource(INNER_MSG_POSITION_UPDATE, 100);
  processor.AddTickSource(INNER_MSG_POSITION_UPDATE, 50);  // no change
  // Fifty ticks at 100 ms take about 5000 ms, so the default wait is replaced by a longer one. Had
  // the second call changed the interval to 50 ms, they would take about 2500 ms and break the
  // lower bound of 4500.
  ASSERT_TRUE(WaitUntil([&] { return recorder_.Count(INNER_MSG_POSITION_UPDATE) >= 50; }, milliseconds(10000)));
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, milliseconds(4500));
  EXPECT_LE(elapsed, milliseconds(6000));

  processor.RemoveTickSourceByType(INNER_MSG_POSITION_UPDATE);
  processor.RemoveTickSourceByType(INNER_MSG_BUFFERING);  // absent: nothing
  size_t after = recorder_.Count(INNER_MSG_POSITION_UPDATE);
  // Long enough for three more ticks at 100 ms, so a source that was still active would exceed the
  // allowance of one.
  std::this_thread::sleep_for(milliseconds(350));
  EXPECT_LE(recorder_.Count(INNER_MSG_POSITION_UPDATE), after + 1);  // one may have been dispatching

  // Removing the last source leaves the loop running, and a new one can be added without another
  // Init.
  processor.AddTickSource(INNER_MSG_BUFFERING, 20);
  ASSERT_TRUE(WaitUntil([&] { return recorder_.Count(INNER_MSG_BUFFERING) >= 3; }));
  processor.RemoveTickSourceAll();
}

TEST_F(MsgProcessorTest, NothingPassesAfterFlushBegin) {
  GstMsgProcessor processor(*bus_, recorder_.Notifier());
  ASSERT_EQ(processor.Init(), MSERR_OK);
  processor.FlushBegin();
  PostError(child_);
  PostError(pipeline_);
  // There is no event to wait for when nothing should arrive, so the test allows time in which a
  // message could have come through. Errors need no filter, so the zero is due to the flush.
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(recorder_.Count(INNER_MSG_ERROR), 0u);
  processor.Reset();
}

TEST_F(MsgProcessorTest, ResetIsHarmlessBeforeInitAndTwice) {
  {
    GstMsgProcessor processor(*bus_, recorder_.Notifier());
    // No loop or thread exists yet at this point, and the destructor runs right after on the same
    // state.
    processor.Reset();
  }
  GstMsgProcessor processor(*bus_, recorder_.Notifier());
  ASSERT_EQ(processor.Init(), MSERR_OK);
  processor.AddTickSource(INNER_MSG_POSITION_UPDATE, 10);
  processor.Reset();
  processor.Reset();
  // Taken once Reset has returned: from here on the count must not move, although the tick source
  // was not removed first.
  size_t ticks = recorder_.Count(INNER_MSG_POSITION_UPDATE);
  PostError(child_);
  processor.AddTickSource(INNER_MSG_BUFFERING, 10);  // no loop: refused
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(recorder_.Count(INNER_MSG_ERROR), 0u);
  EXPECT_EQ(recorder_.Count(INNER_MSG_POSITION_UPDATE), ticks);
  EXPECT_EQ(recorder_.Count(INNER_MSG_BUFFERING), 0u);
}

// The directory iterator opens a descriptor itself and so counts one too many, but it does so in
// each call, which leaves comparisons correct.
size_t OpenDescriptors() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    count++;
  }
  return count;
}

// Each loop's context has a wake-up descriptor. A reset while the loop
// handles a message ends the loop before its quit source runs; that source
// held the loop, so loop, context and descriptor stayed for ever.
TEST_F(MsgProcessorTest, ResetDuringAMessageLeavesNoDescriptorBehind) {
  auto runOne = [this] {
    // Declared before the processor so that it is destroyed after it, as the notifier writes to it
    // from the message thread.
    std::atomic<bool> handling{false};
    GstMsgProcessor processor(*bus_, [&](const InnerMessage&) {
      handling = true;
      // Keeps the notifier busy so that the Reset below falls into the middle of the message.
      std::this_thread::sleep_for(milliseconds(20));
    });
    ASSERT_EQ(processor.Init(), MSERR_OK);
    PostError(child_);
    ASSERT_TRUE(WaitUntil([&] { return handling.load(); }));
    processor.Reset();
  };
  // The first run opens whatever the libraries open once and keep. With the baseline taken after
  // it, one descriptor left per run would show as ten extra.
  runOne();
  size_t before = OpenDescriptors();
  for (int i = 0; i < 10; ++i) {
    runOne();
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(MsgProcessorTest, ResetInsideTheNotifier) {
  std::atomic<int> calls{0};
  // The notifier reaches the processor through this pointer, so the pointer comes first and is
  // filled before Init starts the thread that uses it.
  std::unique_ptr<GstMsgProcessor> processor;
  processor = std::make_unique<GstMsgProcessor>(*bus_, [&](const InnerMessage&) {
    calls++;
    // This runs on the message thread itself, where waiting for that thread to end would never
    // return. Reset can therefore just ask the loop to quit here.
    processor->Reset();
  });
  ASSERT_EQ(processor->Init(), MSERR_OK);
  PostError(child_);
  // A second message is queued on purpose: it must stay undelivered after the reset during the
  // first.
  PostError(child_);
  ASSERT_TRUE(WaitUntil([&] { return calls.load() >= 1; }));
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(calls.load(), 1);  // the loop quit after the first
  // Called again from outside the message thread, before the processor is destroyed, to show that
  // a reset from within does not hinder a later one.
  processor->Reset();
  processor.reset();
}

TEST_F(MsgProcessorTest, FiltersAndTicksFromSeveralThreads) {
  GstMsgProcessor processor(*bus_, recorder_.Notifier());
  ASSERT_EQ(processor.Init(), MSERR_OK);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the threads run; the processor is
    // shared by reference.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Twenty names are repeated by four threads, so first additions and duplicates of a name
        // collide.
        processor.AddMsgFilter("filter" + std::to_string(i % 20));
        // Each thread has a type of its own, 100 to 103, but RemoveTickSourceAll below also hits
        // the sources of the others. Adding and removing must cope with a source that has already
        // gone.
        processor.AddTickSource(100 + t, 1);
        if (i % 3 == 0) {
          processor.RemoveTickSourceByType(100 + t);
        }
        if (i % 50 == 0) {
          processor.RemoveTickSourceAll();
        }
      }
    });
  }
  for (int i = 0; i < 100; ++i) {
    PostError(child_);
  }
  for (auto& thread : threads) {
    thread.join();
  }
  // Errors pass whatever the filters are at that moment, so exactly 100 must arrive: none lost and
  // none doubled by the changes going on around them.
  ASSERT_TRUE(WaitUntil([&] { return recorder_.Count(INNER_MSG_ERROR) == 100; }));
  processor.Reset();
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
