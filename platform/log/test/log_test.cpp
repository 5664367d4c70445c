/*
 * Checks the logging calls from the caller's side: which levels go out, how arguments are masked,
 * and how soon a changed switch takes effect. Tests set switches through SetParameter in a
 * directory of their own, log something, and then compare the records that a LogCapture collected
 * or the answer of VuLogIsLoggable. Several tests first make a check so that a snapshot of the
 * switches exists, and change the value only then; without that first check they would not
 * exercise a stale snapshot. Forked children and threads act as the other writers.
 */
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <chrono>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "parameters.h"
#include "vulog/log.h"
#include "vulog/testing/log_capture.h"

namespace {

using MIVO::VuviewDFX::VuLog;
using MIVO::VuviewDFX::VuLogLabel;

// A private parameter directory per test, so the switches start at their
// defaults.
class VuLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/vulogtest-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    dir_ = dir;
    setenv("MIVO_PARAM_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("MIVO_PARAM_DIR");
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(0, system(cmd.c_str()));
  }
  std::string dir_;
};

TEST_F(VuLogTest, ErrorCarriesTheLabelAndMasksArguments) {
  MIVO::testing::LogCapture capture;
  const VuLogLabel label = {3, 0xD0057C9, "CParcel"};
  // Only arguments marked public appear in the text; the unmarked "secret" and 7 each come out as
  // <private>.
  EXPECT_GT(VuLog::Error(label, "%{public}s %{public}d: %s %d", "Func", 42, "secret", 7), 0);
  auto records = capture.Take();
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(3, records[0].type);
  EXPECT_EQ(6, records[0].level);
  EXPECT_EQ(0xD0057C9u, records[0].domain);
  EXPECT_EQ(static_cast<uint32_t>(gettid()), records[0].tid);
  EXPECT_EQ("CParcel", records[0].tag);
  EXPECT_EQ("Func 42: <private> <private>", records[0].message);
}

TEST_F(VuLogTest, SwitchesDecideMaskingInTheSameCall) {
  MIVO::testing::LogCapture capture;
  const VuLogLabel label = {3, 0xD0057C9, "CParcel"};
  // These two defaults, masking on and debug off, are what the nullptr rows below rely on.
  EXPECT_TRUE(IsPrivateSwitchOn());
  EXPECT_FALSE(IsDebugOn());
  // Arguments are masked only while the private switch is on and debug is off. In the third row
  // debug wins over a private switch that is on, so 8 and text appear; the public 7 shows in each
  // row.
  struct {
    const char* privateSwitch;  // nullptr: unset
    const char* debug;
    const char* expected;
  } const cases[] = {
      {nullptr, nullptr, "7 <private> <private>"},
      {"false", nullptr, "7 8 text"},
      {"true", "true", "7 8 text"},
      {"true", "false", "7 <private> <private>"},
      {"1", nullptr, "7 <private> <private>"},  // not a bool: the default
  };
  for (const auto& c : cases) {
    // A nullptr row writes "x", which is not a bool and so reads as the default. That also wipes
    // out the value left by the row before.
    ASSERT_TRUE(MIVO::system::SetParameter("persist.vulog.private", c.privateSwitch ? c.privateSwitch : "x"));
    ASSERT_TRUE(MIVO::system::SetParameter("persist.vulog.debug", c.debug ? c.debug : "x"));
    VuLog::Error(label, "%{public}d %d %{private}s", 7, 8, "text");
    auto records = capture.Take();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(c.expected, records[0].message) << (c.privateSwitch ? c.privateSwitch : "-") << "/"
                                              << (c.debug ? c.debug : "-");
  }
}

// The switches are cached between calls; a write by another process must
// still reach this one.
TEST_F(VuLogTest, SwitchWrittenByAnotherProcessIsSeen) {
  ASSERT_TRUE(MIVO::system::SetParameter("persist.vulog.private", "true"));
  // This check makes the process hold the old value before the child writes the new one.
  ASSERT_TRUE(IsPrivateSwitchOn());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // _exit ends the child without running the exit handlers and stdio flushes it inherited from
    // the test process. Its status tells the parent whether the write succeeded.
    _exit(MIVO::system::SetParameter("persist.vulog.private", "false") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls every millisecond for at most five seconds, so a change that never arrives fails the
  // check below instead of hanging the test.
  while (IsPrivateSwitchOn() && std::chrono::steady_clock::now() < deadline) {
    usleep(1000);
  }
  EXPECT_FALSE(IsPrivateSwitchOn());
}

// Told by a pipe that the other process's write returned, the very next
// check here must answer by it: no window, no wait. Both forms of the
// check (in line and the library's call) and the other switches.
TEST_F(VuLogTest, WriteByAnotherProcessIsSeenByTheNextCall) {
  ASSERT_TRUE(MIVO::system::SetParameter("persist.vulog.level", "3"));
  ASSERT_TRUE(VuLogIsLoggable(1, "t", 3));  // takes the snapshot
  ASSERT_TRUE(IsPrivateSwitchOn());
  ASSERT_FALSE(IsDebugOn());
  // The go pipe holds the child back until the parent releases it; the done pipe tells the parent
  // that the three writes have returned. The order is therefore fixed without any sleep.
  int go[2];
  int done[2];
  ASSERT_EQ(0, pipe(go));
  ASSERT_EQ(0, pipe(done));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char byte;
    bool ok = read(go[0], &byte, 1) == 1 && MIVO::system::SetParameter("persist.vulog.level", "6") &&
              MIVO::system::SetParameter("persist.vulog.private", "false") &&
              MIVO::system::SetParameter("persist.vulog.debug", "true");
    _exit(ok && write(done[1], "x", 1) == 1 ? 0 : 1);
  }
  ASSERT_EQ(1, write(go[1], "x", 1));
  char byte;
  ASSERT_EQ(1, read(done[0], &byte, 1));
  // The minimum went from 3 to 6, so level 3, accepted before the fork, is now refused, and so is
  // 5, while 6 still passes.
  EXPECT_FALSE(VuLogIsLoggable(1, "t", 3));
  // Parentheses around the name keep a function-like macro from expanding, so this form reaches
  // the library's function.
  EXPECT_FALSE((VuLogIsLoggable)(1, "t", 5));
  EXPECT_TRUE(VuLogIsLoggable(1, "t", 6));
  EXPECT_FALSE(IsPrivateSwitchOn());
  EXPECT_TRUE(IsDebugOn());
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {go[0], go[1], done[0], done[1]}) {
    close(fd);
  }
}

// A new directory named by the environment is followed at the next check,
// with no parameter call in between.
TEST_F(VuLogTest, ChangedDirectoryIsFollowedAtTheNextCheck) {
  ASSERT_TRUE(MIVO::system::SetParameter("persist.vulog.level", "6"));
  ASSERT_FALSE(VuLogIsLoggable(1, "t", 4));
  // Nothing was written under this path, so the minimum of 6 does not apply there and level 4
  // passes.
  std::string other = dir_ + "/other";
  setenv("MIVO_PARAM_DIR", other.c_str(), 1);
  EXPECT_TRUE(VuLogIsLoggable(1, "t", 4));  // defaults there
  unsetenv("MIVO_PARAM_DIR");
  unsetenv("VULOG_TEST_SPARE");
  // Back in the first directory the stored minimum of 6 must count again, which shows that the
  // snapshot follows the path in both directions.
  setenv("MIVO_PARAM_DIR", dir_.c_str(), 1);
  EXPECT_FALSE(VuLogIsLoggable(1, "t", 4));
}

TEST_F(VuLogTest, WriteByOneThreadIsSeenByTheOthersAtTheirNextCall) {
  ASSERT_TRUE(MIVO::system::SetParameter("persist.vulog.level", "3"));
  std::vector<std::thread> threads;
  // Each thread writes only its own int element, so no lock is needed. The -1 tells a thread that
  // stored no answer from one that was refused (0).
  std::vector<int> seen(4, -1);
  std::atomic<int> primed{0};
  std::atomic<bool> written{false};
  for (size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      EXPECT_TRUE(VuLogIsLoggable(1, "t", 4));  // takes the snapshot
      primed.fetch_add(1);
      while (!written.load()) {
        std::this_thread::yield();
      }
      seen[t] = VuLogIsLoggable(1, "t", 4) ? 1 : 0;
    });
  }
  // The write must wait until the four threads hold a snapshot with the old minimum; otherwise a
  // late thread would read the new value first and prove nothing.
  while (primed.load() < static_cast<int>(seen.size())) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(MIVO::system::SetParameter("persist.vulog.level", "6"));
  // Set only after SetParameter has returned, so a thread that sees the flag makes its next check
  // after the write.
  written.store(true);
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(seen, std::vector<int>(seen.size(), 0));
}

TEST_F(VuLogTest, LevelsAndMinimumLevel) {
  MIVO::testing::LogCapture capture;
  const VuLogLabel label = {1, 0xD001719, "qrun"};
  EXPECT_GT(VuLog::Debug(label, "d"), 0);
  EXPECT_GT(VuLog::Info(label, "i"), 0);
  EXPECT_GT(VuLog::Warn(label, "w"), 0);
  EXPECT_GT(VuLog::Fatal(label, "f"), 0);
  auto records = capture.Take();
  ASSERT_EQ(4u, records.size());
  // Debug, Info, Warn and Fatal map to 3, 4, 5 and 7; level 6 belongs to Error, which the label
  // test covers.
  const int levels[] = {3, 4, 5, 7};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(levels[i], records[i].level);
    EXPECT_EQ(1, records[i].type);
    EXPECT_EQ(0xD001719u, records[i].domain);
  }

  ASSERT_TRUE(MIVO::system::SetParameter("persist.vulog.level", "5"));
  EXPECT_FALSE(VuLogIsLoggable(0xD001719, "qrun", 4));
  EXPECT_TRUE(VuLogIsLoggable(0xD001719, "qrun", 5));
  // A record below the minimum returns -1 and is not sent: the next Take finds "kept" alone.
  EXPECT_EQ(-1, VuLog::Info(label, "dropped"));
  EXPECT_GT(VuLogPrint(3, 5, 0xD001719, "qrun", "%{public}s", "kept"), 0);
  records = capture.Take();
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("kept", records[0].message);

  // With the minimum back at 3, the refusals below come from the arguments themselves: levels
  // outside 3..7, a null tag or a null format.
  ASSERT_TRUE(MIVO::system::SetParameter("persist.vulog.level", "3"));
  struct {
    int level;
    const char* tag;
    const char* fmt;
  } const refused[] = {{2, "t", "x"}, {8, "t", "x"}, {0, "t", "x"}, {6, nullptr, "x"}, {6, "t", nullptr}};
  for (const auto& r : refused) {
    EXPECT_EQ(-1, VuLogPrint(3, r.level, 1, r.tag, r.fmt)) << r.level;
  }
  EXPECT_FALSE(VuLogIsLoggable(1, nullptr, 6));
  EXPECT_TRUE(capture.Take().empty());
}

// The inline check and the library's function give the same answers for
// every minimum level the parameter may hold and for levels outside 3..7
// (67 and 8 are where a check by bit position would go wrong).
TEST_F(VuLogTest, InlineCheckAnswersAsTheFunctionAtEveryMinimum) {
  const char* const minimums[] = {"-4", "0", "2", "3", "4", "6", "7", "8", "12"};
  // 67 is 64 + 3: where a shift count wraps at 64, a bit test would take it for level 3.
  const int levels[] = {INT_MIN, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 63, 64, 67, INT_MAX};
  for (const char* minimum : minimums) {
    ASSERT_TRUE(MIVO::system::SetParameter("persist.vulog.level", minimum));
    int floor = atoi(minimum);
    for (int level : levels) {
      // The fixed range 3..7 holds whatever the parameter says. A minimum of -4 still refuses
      // level 2, 6 lets 6 and 7 through, and 8 or 12 refuses every level.
      bool expected = level >= 3 && level <= 7 && level >= floor;
      EXPECT_EQ(expected, VuLogIsLoggable(1, "t", level)) << minimum << " " << level;
      EXPECT_EQ(expected, (VuLogIsLoggable)(1, "t", level)) << minimum << " " << level;
      EXPECT_FALSE(VuLogIsLoggable(1, nullptr, level));
    }
  }
}

TEST_F(VuLogTest, PreformattedTextGoesOutUnchanged) {
  // Callers that compose their own text pass it as the format with no
  // arguments; a long text is cut like any message.
  MIVO::testing::LogCapture capture;
  std::string text(5000, 'z');
  // The result is the size of the whole datagram: 28 bytes of header, 7 for "ZelkAB" with its NUL,
  // and 4096 for the 4095 characters kept plus their NUL.
  EXPECT_EQ(28 + 7 + 4096, VuLogPrint(3, 6, 0xD0057CA, "ZelkAB", text.c_str()));
  auto records = capture.Take();
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(std::string(4095, 'z'), records[0].message);
}

TEST_F(VuLogTest, RefusedFormatGoesOutMarkedAndUnformatted) {
  MIVO::testing::LogCapture capture;
  // An unknown conversion, a lone % at the end and a marker that is never closed. Each is still
  // sent, but as raw text behind the prefix, so the 42 does not show up.
  const char* const refused[] = {"open %{public}w done", "tail %", "open %{public"};
  for (const char* fmt : refused) {
    EXPECT_GT(VuLogPrint(3, 6, 0xD0057CA, "ZelkAB", fmt, 42), 0) << fmt;
    auto records = capture.Take();
    ASSERT_EQ(1u, records.size()) << fmt;
    EXPECT_EQ(std::string("[unformatted] ") + fmt, records[0].message);
  }
  // An empty format is a valid, empty message, not a refused one.
  EXPECT_GT(VuLogPrint(3, 6, 0xD0057CA, "ZelkAB", ""), 0);
  auto records = capture.Take();
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("", records[0].message);
}

TEST_F(VuLogTest, UnknownMarkersAreReadAsPrivate) {
  MIVO::testing::LogCapture capture;
  // The misspelled marker and the empty one both mask their argument, so a typo can hide a value
  // but not reveal it. %% prints as one percent sign.
  EXPECT_GT(VuLogPrint(3, 6, 0xD0057CA, "ZelkAB", "in %{public}s lightId is invalid, lightId:%{pubilc}d, %{}s 100%%",
                       "TurnOn", 7, "x"), 0);
  auto records = capture.Take();
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("in TurnOn lightId is invalid, lightId:<private>, <private> 100%", records[0].message);
}

TEST_F(VuLogTest, CaptureSeesRecordsFromOtherThreadsWithoutLoss) {
  MIVO::testing::LogCapture capture;
  constexpr int kThreads = 4;
  constexpr int kEach = 50;  // far more than the socket's default queue
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        // A negative result means that nothing was queued, so the same number is sent again;
        // skipping it would leave a gap that the order check below reports.
        while (VuLogPrint(3, 4, 1, "mt", "%{public}d.%{public}d", t, i) < 0) {
          std::this_thread::yield();  // queue momentarily full: try again
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  auto records = capture.WaitFor(kThreads * kEach);
  ASSERT_EQ(static_cast<size_t>(kThreads * kEach), records.size());
  std::vector<int> next(kThreads, 0);
  for (const auto& r : records) {
    // One digit is enough to name the thread because kThreads is below ten.
    int t = r.message[0] - '0';
    // Threads may interleave freely, but each one's numbers must run 0, 1, 2 and so on. Together
    // with the total of 200 this rules out lost and repeated records.
    ASSERT_EQ(std::to_string(t) + "." + std::to_string(next[t]), r.message);  // per thread in order
    ++next[t];
  }
}

}  // namespace
