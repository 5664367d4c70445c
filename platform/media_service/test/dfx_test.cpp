/*
 * Tests the diagnostic helpers: the in-memory log dump, event logging, trace marks, the watchdog
 * and the named timers. The dump and the timers are process-wide singletons, so the tests clear
 * the dump around its use and give each timer a name of its own. Watchdog and timer tests run
 * against the real clock: they poll with WaitUntil for what must happen and sleep for several
 * timeouts to show what must not.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "media_dfx.h"
#include "mivo_testing/wait_until.h"
#include "vulog/testing/log_capture.h"
#include "watchdog.h"

namespace MIVO {
namespace Media {
namespace {

using namespace std::chrono_literals;

using MIVO::testing::WaitUntil;

TEST(DfxLogDumpTest, KeepsFormattedLinesUpToItsCapacity) {
  DfxLogDump& dump = DfxLogDump::GetInstance();
  // The dump is shared by the whole process; lines left by earlier code would upset the exact
  // counts below.
  dump.Clear();
  constexpr VuviewDFX::VuLogLabel label = {3, 0xD002B00, "Player"};
  dump.SaveLog("LOGI", label, "state %d name %s", 4, "playing");
  auto lines = dump.GetLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("LOGI Player: state 4 name playing"), std::string::npos) << lines[0];
  // With the line saved above, six more lines are written than fit. The last index is kCapacity +
  // 4, and finding it at the back shows that the newest lines are the ones kept.
  for (size_t i = 0; i < DfxLogDump::kCapacity + 5; ++i) {
    dump.SaveLog("LOGD", label, "line %zu", i);
  }
  lines = dump.GetLines();
  ASSERT_EQ(lines.size(), DfxLogDump::kCapacity);
  EXPECT_NE(lines.back().find("line " + std::to_string(DfxLogDump::kCapacity + 4)), std::string::npos);
  dump.Clear();
}

TEST(MediaEventTest, EventsAreLogged) {
  MIVO::testing::LogCapture capture;
  MediaEvent event;
  ASSERT_TRUE(event.CreateMsg("code %d", 42));
  EXPECT_EQ(event.GetMsg(), "code 42");
  event.EventWrite("PLAYER_ERR", VuviewDFX::VuSysEvent::FAULT, "player");
  FaultEventWrite("broken", "engine");
  size_t found = 0;
  // Counts matching records, not matching words, so the total of 2 needs one record for each of
  // two log writes.
  for (const auto& record : capture.WaitFor(2)) {
    found += record.message.find("code 42") != std::string::npos || record.message.find("broken") != std::string::npos;
  }
  EXPECT_EQ(found, 2u);
}

TEST(MediaTraceTest, MarksGoToTheTraceFileNotTheLog) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/media_trace_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/trace.txt";
  setenv("VUTRACE_OUTPUT", path.c_str(), 1);
  setenv("VUTRACE_TAGS", std::to_string(MediaTrace::kMediaTraceTag).c_str(), 1);
  MIVO::testing::LogCapture capture;
  {
    // Lives in an inner scope so that its destructor writes the closing E mark after the decode
    // and queued marks; the expected text below depends on that order.
    MediaTrace span("Player::Prepare");
    MediaTrace::TraceBegin("decode", 7);
    MediaTrace::CounterTrace("queued", 3);
    MediaTrace::TraceEnd("decode", 7);
  }
  // Off while the media tag is not enabled.
  setenv("VUTRACE_TAGS", "0x2000", 1);
  { MediaTrace ignored("Player::Stop"); }
  // The environment belongs to the process, so the settings must not leak into later tests.
  unsetenv("VUTRACE_TAGS");
  unsetenv("VUTRACE_OUTPUT");

  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string pid = std::to_string(getpid());
  EXPECT_EQ(text.str(), "B|" + pid + "|Player::Prepare\nS|" + pid + "|decode|7\nC|" + pid + "|queued|3\nF|" + pid +
                            "|decode|7\nE|" + pid + "\n");
  // The other half of the check: no captured log record may carry the trace class's tag.
  for (const auto& record : capture.Take()) {
    EXPECT_NE(record.tag, "MediaTrace") << record.message;
  }
  unlink(path.c_str());
  rmdir(dir);
}

// Counts callbacks in atomics, since the watchdog thread writes them while the test thread reads
// them.
class CountingDog : public WatchDog {
 public:
  explicit CountingDog(uint32_t ms) : WatchDog(ms) {}
  // Stops the callbacks while the counters and overrides still exist; the base destructor, which
  // joins the thread, would be too late for that.
  ~CountingDog() override { DisableWatchDog(); }
  void Alarm() override { alarms++; }
  void AlarmRecovery() override { recoveries++; }
  std::atomic<int> alarms{0};
  std::atomic<int> recoveries{0};
};

TEST(WatchDogTest, AlarmsOncePerSilenceAndRecovers) {
  CountingDog dog(50);
  // Twice the timeout, yet no alarm is possible: the thread starts only with EnableWatchDog.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(dog.alarms, 0);  // not enabled yet
  dog.EnableWatchDog();
  ASSERT_TRUE(WaitUntil([&] { return dog.alarms == 1; }));
  // Three more timeouts of silence must not add a second alarm.
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(dog.alarms, 1);
  // Ends the alarm and restarts the 50 ms window, so one recovery comes first and then, with no
  // further Notify, a second alarm.
  dog.Notify();
  ASSERT_TRUE(WaitUntil([&] { return dog.recoveries == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return dog.alarms == 2; }));
}

TEST(WatchDogTest, PausedOrDisabledNeverAlarms) {
  CountingDog dog(30);
  dog.EnableWatchDog();
  dog.PauseWatchDog();
  // Four timeouts long, so a pause that failed to hold the alarm back would show.
  std::this_thread::sleep_for(120ms);
  dog.ResumeWatchDog();
  dog.DisableWatchDog();
  std::this_thread::sleep_for(120ms);
  // An alarm between Resume and Disable needs 30 ms of silence first; allow
  // it on a loaded machine but never more than one.
  EXPECT_LE(dog.alarms, 1);
}

TEST(PlayerGavrikTest, ReportsOnlyUncancelledTimers) {
  PlayerGavrik& gavrik = PlayerGavrik::GetInstance();
  int32_t kept = gavrik.SetTimerByLog("kept-timer", 1);
  int32_t cancelled = gavrik.SetTimerByLog("cancelled-timer", 1);
  EXPECT_NE(kept, cancelled);
  gavrik.CancelTimer(cancelled);
  // The list is returned by value; a single local copy keeps begin and end in the same vector.
  auto reported = [&](const std::string& name) {
    auto names = gavrik.TimedOut();
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  ASSERT_TRUE(WaitUntil([&] { return reported("kept-timer"); }));
  EXPECT_FALSE(reported("cancelled-timer"));
}

TEST(PlayerGavrikTest, TimersSetAfterCancelledOnesKeepTheirOwnNamesAndIds) {
  PlayerGavrik& gavrik = PlayerGavrik::GetInstance();
  // Cancelled timers leave storage the next ones take over.
  gavrik.CancelTimer(gavrik.SetTimerByLog("first-cancelled-timer-with-a-long-name", 1));
  gavrik.CancelTimer(gavrik.SetTimer("second-cancelled-timer", true, 1));
  // Takes over the node that second-cancelled-timer used last, whose recovery flag was true and
  // whose name differs, so a field left unreplaced could show up here.
  int32_t kept = gavrik.SetTimerByLog("later-kept", 1);
  int32_t cancelled = gavrik.SetTimerByLog("later-cancelled", 1);
  EXPECT_NE(kept, cancelled);
  gavrik.CancelTimer(cancelled);
  // Read well within the one-second timeout, while later-kept is still waiting.
  auto armed = gavrik.Armed();
  auto has = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  EXPECT_TRUE(has(armed, "later-kept"));
  EXPECT_FALSE(has(armed, "later-cancelled"));
  EXPECT_FALSE(has(armed, "first-cancelled-timer-with-a-long-name"));
  EXPECT_FALSE(has(armed, "second-cancelled-timer"));
  ASSERT_TRUE(WaitUntil([&] { return has(gavrik.TimedOut(), "later-kept"); }));
  auto reported = gavrik.TimedOut();
  EXPECT_FALSE(has(reported, "later-cancelled"));
  EXPECT_FALSE(has(reported, "second-cancelled-timer"));
}

TEST(PlayerGavrikTest, RecoveryTimerIsArmedAndReportedLikeTheOthers) {
  PlayerGavrik& gavrik = PlayerGavrik::GetInstance();
  // The recovery flag changes only the logged text; arming and reporting take the same path as for
  // other timers.
  int32_t id = gavrik.SetTimer("recovery-timer", true, 1);
  auto armed = gavrik.Armed();
  EXPECT_NE(std::find(armed.begin(), armed.end(), "recovery-timer"), armed.end());
  ASSERT_TRUE(WaitUntil([&] {
    auto names = gavrik.TimedOut();
    return std::find(names.begin(), names.end(), "recovery-timer") != names.end();
  }));
  gavrik.CancelTimer(id);  // already reported: a no-op
}

}  // namespace
}  // namespace Media
}  // namespace MIVO
