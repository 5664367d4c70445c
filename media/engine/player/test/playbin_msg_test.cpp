// Delivery of play-bin messages: order, one at a time, on "PlaybinCtrl",
// the watchdog, the end-of-stream step and errors that never wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_errors.h"
#include "mivo_testing/thread_names.h"
#include "mivo_testing/wait_until.h"
#include "playbin_msg.h"
#include "watchdog.h"

namespace MIVO {
namespace Media {
namespace {

using MIVO::testing::WaitUntil;
using std::chrono::milliseconds;

// Leaves subType and extra at their defaults; a test that needs them sets them on the returned
// copy.
PlayBinMessage Msg(int32_t type, int32_t code = 0) {
  PlayBinMessage msg;
  msg.type = type;
  msg.code = code;
  return msg;
}

// The numbers are written out as literals, so moving or inserting an enumerator fails here even
// when the rest of the code still compiles.
TEST(PlayBinMsgTest, ValuesOfTheRecord) {
  EXPECT_EQ(PlayBinMsgType::Error, 0);
  EXPECT_EQ(PlayBinMsgType::PositionUpdate, 6);
  EXPECT_EQ(PlayBinMsgType::AudioSink, 8);
  EXPECT_EQ(PlayBinMsgType::AsyncDone, 10);
  EXPECT_EQ(PlayBinMsgSubType::BufferingTime, 6);
  EXPECT_EQ(PlayBinMsgSubType::IsLiveStream, 12);
  EXPECT_EQ(PlayBinMsgSubType::SetDecryptConfigDone, 23);
  EXPECT_EQ(PlayBinMsgAudioSubType::DeviceChange, 2);
  EXPECT_EQ(PLAYBIN_STATE_PLAYBACK_COMPLETE, 8);
  // A fresh record has type 0, which is also PlayBinMsgType::Error, so a message whose type is
  // never set reads as an error with code 0.
  PlayBinMessage fresh;
  EXPECT_EQ(fresh.type, 0);
  EXPECT_EQ(fresh.subType, 0);
  EXPECT_EQ(fresh.code, 0);
  EXPECT_FALSE(fresh.extra.has_value());
}

// Eight threads report 10000 numbered messages each, and the notifier checks all 80000 as they
// come in. Order is promised per thread only; the threads may interleave freely.
TEST(PlayBinMsgTest, EachThreadsMessagesInOrderNeverTwoAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 10000;
  // next[t] is the number expected next from thread t. It stands before the reporter, as do the
  // counters, so the data the notifier refers to outlives the reporter.
  std::vector<int> next(kThreads, 0);
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  std::atomic<bool> outOfOrder{false};
  std::atomic<int> delivered{0};
  std::atomic<bool> wrongThread{false};
  PlayBinMsgReporter reporter;
  ASSERT_EQ(reporter.Start(), 0);
  reporter.SetNotifier([&](const PlayBinMessage& msg) {
    // fetch_add returns the old value, so anything but 0 means another call is between this line
    // and the fetch_sub below.
    if (inside.fetch_add(1) != 0) {
      overlap = true;
    }
    // Plain vector: a second notifier call at once would show as a race.
    auto payload = std::any_cast<std::pair<int, int>>(msg.extra);
    // With next[3] at 4, the payload (3, 5) counts as out of order; next[3] then becomes 6, so one
    // gap is not reported again for each later message.
    if (next[payload.first] != payload.second) {
      outOfOrder = true;
    }
    next[payload.first] = payload.second + 1;
    // delivered is still 0 only during the first delivery, so the thread name is not looked up for
    // the other messages.
    if (delivered.load() == 0 && MIVO::testing::CurrentThreadName() != "PlaybinCtrl") {
      wrongThread = true;
    }
    inside.fetch_sub(1);
    // Counted last: once the test thread sees the full total, the last call has already set its
    // flags.
    delivered++;
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        PlayBinMessage msg = Msg(PlayBinMsgType::SubType);
        msg.subType = PlayBinMsgSubType::BufferingPercent;
        // make_pair drops the const of the captured t and stores a std::pair<int, int>, the exact
        // type the any_cast in the notifier needs; another pair type would throw there.
        msg.extra = std::make_pair(t, i);
        EXPECT_EQ(reporter.ReportMessage(msg), MSERR_OK);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  // Joined threads only mean that each report has returned. Delivery happens on another thread and
  // may still be going on, hence the wait.
  ASSERT_TRUE(WaitUntil([&] { return delivered.load() == kThreads * kPerThread; }, milliseconds(60000)));
  EXPECT_FALSE(overlap);
  EXPECT_FALSE(outOfOrder);
  EXPECT_FALSE(wrongThread);
}

TEST(PlayBinMsgTest, ErrorTextTravelsAndWithoutNotifierOnlyTheFlag) {
  PlayBinMsgReporter reporter;
  ASSERT_EQ(reporter.Start(), 0);
  // No notifier: dropped, but the flag is set.
  reporter.ReportMessage(Msg(PlayBinMsgType::Error, MSERR_INVALID_STATE));
  EXPECT_TRUE(reporter.ErrorHappened());
  reporter.ClearError();

  std::promise<PlayBinMessage> got;
  // The first message to arrive settles the promise, so if the earlier error had been kept for
  // this notifier, the code checked below would be the wrong one.
  reporter.SetNotifier([&](const PlayBinMessage& msg) { got.set_value(msg); });
  PlayBinMessage error = Msg(PlayBinMsgType::Error, MSERR_SOURCE_OPEN_FAILED);
  error.subType = 1;
  error.extra = std::string("Resource not found.");
  reporter.ReportMessage(error);
  auto future = got.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  PlayBinMessage delivered = future.get();
  EXPECT_EQ(delivered.code, MSERR_SOURCE_OPEN_FAILED);
  EXPECT_EQ(std::any_cast<std::string>(delivered.extra), "Resource not found.");
  // got was declared after the reporter and is destroyed before it, so the notifier that refers to
  // it has to go first.
  reporter.SetNotifier(nullptr);
}

TEST(PlayBinMsgTest, EosStepRunsAfterTheMessageWasQueued) {
  std::mutex mutex;
  std::condition_variable cond;
  bool delivered = false;
  bool deliveredBeforeStepEnded = false;
  PlayBinMsgReporter reporter({nullptr, [&] {
                                 // The message is on the queue already: it arrives while this step waits.
                                 std::unique_lock<std::mutex> lock(mutex);
                                 // The wait gives up the mutex, which lets the notifier set
                                 // delivered. If the step ran before the message was queued, the
                                 // five seconds would pass and this would become false.
                                 deliveredBeforeStepEnded =
                                     cond.wait_for(lock, std::chrono::seconds(5), [&] { return delivered; });
                               }});
  ASSERT_EQ(reporter.Start(), 0);
  reporter.SetNotifier([&](const PlayBinMessage& msg) {
    if (msg.type == PlayBinMsgType::Eos) {
      std::lock_guard<std::mutex> lock(mutex);
      delivered = true;
      cond.notify_all();
    }
  });
  reporter.ReportMessage(Msg(PlayBinMsgType::Eos, 0));
  // Read without lock or wait, which relies on the step having ended by the time ReportMessage
  // returns.
  EXPECT_TRUE(deliveredBeforeStepEnded);
}

TEST(PlayBinMsgTest, ErrorNeverWaitsForTheCommandLockAndWakesItsWaiters) {
  std::mutex commandMutex;  // the owner's command lock
  std::condition_variable preparingCond;
  PlayBinMsgReporter reporter({[&] { preparingCond.notify_all(); }, nullptr});
  ASSERT_EQ(reporter.Start(), 0);

  // A command waits for "prepared" under the command lock, as the
  // controller does; the error report must end the wait.
  std::atomic<bool> waiterDone{false};
  // Nothing ever sets this, so the wait can end only through the error, and WaitUnlessError must
  // then return false.
  bool prepared = false;
  std::thread waiter([&] {
    std::unique_lock<std::mutex> lock(commandMutex);
    bool done = reporter.WaitUnlessError(lock, preparingCond, [&] { return prepared; });
    EXPECT_FALSE(done);
    waiterDone = true;
  });
  // Gives the waiter time to enter its wait and so release commandMutex, which the holder takes
  // next.
  std::this_thread::sleep_for(milliseconds(50));

  // Another command holds the command lock across something that waits for
  // the reporting thread.
  std::promise<void> reported;
  std::thread holder([&] {
    std::lock_guard<std::mutex> lock(commandMutex);
    // The limit turns a deadlock into a failure: a report that needed commandMutex would be stuck
    // for up to five seconds and miss the 500 ms bound below.
    reported.get_future().wait_for(std::chrono::seconds(5));
  });
  std::this_thread::sleep_for(milliseconds(50));
  auto start = std::chrono::steady_clock::now();
  reporter.ReportMessage(Msg(PlayBinMsgType::Error, MSERR_STREAM_FAILED));
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(500));
  // Lets the holder drop commandMutex. The woken waiter must take that lock again before its wait
  // can return, so it finishes only after this.
  reported.set_value();
  holder.join();
  EXPECT_TRUE(WaitUntil([&] { return waiterDone.load(); }, milliseconds(2000)));
  waiter.join();
  EXPECT_TRUE(reporter.ErrorHappened());
}

TEST(PlayBinMsgTest, SlowNotifierTripsTheWatchdog) {
  auto named = [] {
    auto timedOut = PlayerGavrik::GetInstance().TimedOut();
    // Counts entries rather than looking for one, so a further timeout under the same name shows
    // as one more.
    return std::count(timedOut.begin(), timedOut.end(), "PlayBinCtrlerBase::ReportMessage");
  };
  // The watchdog is one instance for the whole process and may already list timeouts from other
  // tests, so only the difference counts.
  auto before = named();
  std::atomic<bool> returned{false};
  PlayBinMsgReporter reporter;
  ASSERT_EQ(reporter.Start(), 0);
  reporter.SetNotifier([&](const PlayBinMessage&) {
    std::this_thread::sleep_for(std::chrono::seconds(11));
    returned = true;
  });
  auto start = std::chrono::steady_clock::now();
  reporter.ReportMessage(Msg(PlayBinMsgType::StateChange, PLAYBIN_STATE_PLAYING));
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(500));  // never waits
  ASSERT_TRUE(WaitUntil([&] { return returned.load(); }, milliseconds(15000)));
  EXPECT_EQ(named(), before + 1);
  // A quick one does not.
  reporter.SetNotifier([](const PlayBinMessage&) {});
  reporter.ReportMessage(Msg(PlayBinMsgType::StateChange, PLAYBIN_STATE_PAUSED));
  reporter.Stop();
  EXPECT_EQ(named(), before + 1);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
