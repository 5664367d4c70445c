// send and nanosleep are wrapped at link time (-Wl,--wrap): calls on the
// scripted descriptor follow a script instead of reaching the kernel, and
// the library's pauses are recorded instead of slept.
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log_switches.h"
#include "sensor_stream/stream_session.h"

namespace {

constexpr int kScriptedFd = 1000;

// One scripted send: accept up to `accept` bytes, or fail with `error`.
struct Step {
  size_t accept;
  int error;
};

Step Accept(size_t bytes) { return {bytes, 0}; }
Step Fail(int error) { return {0, error}; }

struct SendCall {
  size_t offset;
  size_t length;
  int flags;
};

struct Script {
  const char* base = nullptr;
  std::vector<Step> steps;
  size_t next = 0;
  std::vector<SendCall> calls;
  std::string received;
  std::vector<long long> pausesNs;
  size_t failedCalls = 0;
  bool lastCallFailed = false;
  MIVO::SensorStreamTest::LogSwitches* log = nullptr;
};

Script g_script;
// Only the test's own thread follows the script.
thread_local bool t_scripted = false;

void Begin(MIVO::SensorStreamTest::LogSwitches* log, const std::string& message, std::vector<Step> steps) {
  g_script = Script{};
  g_script.log = log;
  g_script.base = message.data();
  g_script.steps = std::move(steps);
  t_scripted = true;
}

void End() { t_scripted = false; }

}  // namespace

extern "C" {

ssize_t __real_send(int fd, const void* buf, size_t len, int flags);
int __real_nanosleep(const struct timespec* req, struct timespec* rem);

ssize_t __wrap_send(int fd, const void* buf, size_t len, int flags) {
  if (!t_scripted || fd != kScriptedFd) {
    return __real_send(fd, buf, len, flags);
  }
  const char* bytes = static_cast<const char*>(buf);
  g_script.calls.push_back({static_cast<size_t>(bytes - g_script.base), len, flags});
  // Past the end of the script the peer stays full.
  Step step = g_script.next < g_script.steps.size() ? g_script.steps[g_script.next++] : Fail(EAGAIN);
  g_script.lastCallFailed = step.error != 0;
  if (step.error != 0) {
    ++g_script.failedCalls;
    errno = step.error;
    return -1;
  }
  size_t n = std::min(step.accept, len);
  g_script.received.append(bytes, n);
  return static_cast<ssize_t>(n);
}

int __wrap_nanosleep(const struct timespec* req, struct timespec* rem) {
  if (!t_scripted) {
    return __real_nanosleep(req, rem);
  }
  g_script.pausesNs.push_back(req->tv_sec * 1000000000LL + req->tv_nsec);
  // Without real pauses the retry lines come in a burst that would overrun
  // the log's datagram queue: let the lines sent so far (the entry line and
  // one per earlier failed call) arrive first.
  size_t sentLines = 1 + g_script.failedCalls - (g_script.lastCallFailed ? 1 : 0);
  t_scripted = false;
  g_script.log->WaitForRecords(sentLines);
  t_scripted = true;
  return 0;
}

}  // extern "C"

namespace {

using MIVO::SensorStreamTest::LogSwitches;

std::vector<Step> Repeat(size_t count, Step step) { return std::vector<Step>(count, step); }

std::vector<Step> Then(std::vector<Step> steps, Step last) {
  steps.push_back(last);
  return steps;
}

TEST(SendRetryTest, ScriptedPeers) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool result;
    size_t attempts;
    size_t pauses;
    size_t received;
    const char* last;  // last error line, "" when none
  };
  const std::string tooMany = "Send too many times:32/32,size:";
  const std::string fd = " fd:" + std::to_string(kScriptedFd);
  const Case cases[] = {
      {"whole at once", {Accept(256)}, true, 1, 0, 256, ""},
      {"100 bytes per call", Repeat(3, Accept(100)), true, 3, 2, 256, ""},
      {"EINTR, then EAGAIN, then the rest", {Fail(EINTR), Accept(56), Fail(EAGAIN), Accept(256)}, true, 4, 3, 256,
       "Continue for errno EAGAIN|EINTR|EWOULDBLOCK, errno:11"},
      {"done on attempt 31", Then(Repeat(30, Fail(EAGAIN)), Accept(256)), true, 31, 30, 256,
       "Continue for errno EAGAIN|EINTR|EWOULDBLOCK, errno:11"},
      // The message went out whole: reporting it failed would invite a
      // duplicate.
      {"done on attempt 32", Then(Repeat(31, Accept(0)), Accept(256)), true, 32, 31, 256, ""},
      {"last bytes on attempt 32", Then(Repeat(31, Accept(8)), Accept(256)), true, 32, 31, 256, ""},
      {"never", {}, false, 32, 32, 0, ""},
      {"one byte then stuck", {Accept(1)}, false, 32, 32, 1, ""},
      {"broken pipe", {Accept(10), Fail(EPIPE)}, false, 2, 1, 10, ""},
      {"bad descriptor", {Fail(EBADF)}, false, 1, 0, 0, ""},
  };
  std::string message(256, '\0');
  for (size_t i = 0; i < message.size(); ++i) {
    message[i] = static_cast<char>(i * 7);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogSwitches log;
    StreamSession* session = StreamSessionCreate();
    ASSERT_NE(nullptr, session);
    StreamSessionSetFd(session, kScriptedFd);
    log.Take();
    Begin(&log, message, c.steps);
    bool result = StreamSessionSendMsg(session, message.data(), message.size());
    End();
    StreamSessionDelete(session);

    EXPECT_EQ(c.result, result);
    ASSERT_EQ(c.attempts, g_script.calls.size());
    // Each attempt continues at the offset already sent, with the flags
    // that keep it from blocking or raising SIGPIPE.
    size_t offset = 0;
    for (size_t a = 0; a < g_script.calls.size(); ++a) {
      EXPECT_EQ(offset, g_script.calls[a].offset) << "attempt " << a + 1;
      EXPECT_EQ(message.size() - offset, g_script.calls[a].length) << "attempt " << a + 1;
      EXPECT_EQ(MSG_DONTWAIT | MSG_NOSIGNAL, g_script.calls[a].flags);
      Step step = a < c.steps.size() ? c.steps[a] : Fail(EAGAIN);
      if (step.error == 0) {
        offset += std::min(step.accept, message.size() - offset);
      }
    }
    EXPECT_EQ(message.substr(0, c.received), g_script.received);
    EXPECT_EQ(std::vector<long long>(c.pauses, 10000000LL), g_script.pausesNs);

    auto lines = log.TakeMessages();
    if (c.result) {
      if (*c.last == '\0') {
        EXPECT_TRUE(lines.empty());
      } else {
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(c.last, lines.back().message);
      }
      continue;
    }
    ASSERT_FALSE(lines.empty());
    if (g_script.calls.size() == 32) {
      EXPECT_EQ(tooMany + std::to_string(c.received) + "/256" + fd, lines.back().message);
    } else {
      int error = c.steps.back().error;
      EXPECT_EQ("Send return failed,error:" + std::to_string(error) + fd, lines.back().message);
    }
  }
}

// An EINTR or EAGAIN costs a pause before its line; the count of retry
// lines matches the count of such failures.
TEST(SendRetryTest, EveryRetriedFailureIsLogged) {
  LogSwitches log;
  StreamSession* session = StreamSessionCreate();
  StreamSessionSetFd(session, kScriptedFd);
  std::string message(40, 'x');
  log.Take();
  Begin(&log, message, {Fail(EINTR), Fail(EAGAIN), Fail(EWOULDBLOCK), Accept(40)});
  EXPECT_TRUE(StreamSessionSendMsg(session, message.data(), message.size()));
  End();
  StreamSessionDelete(session);
  auto lines = log.TakeMessages();
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ("Continue for errno EAGAIN|EINTR|EWOULDBLOCK, errno:" + std::to_string(EINTR), lines[0].message);
  EXPECT_EQ("Continue for errno EAGAIN|EINTR|EWOULDBLOCK, errno:" + std::to_string(EAGAIN), lines[1].message);
  EXPECT_EQ("Continue for errno EAGAIN|EINTR|EWOULDBLOCK, errno:" + std::to_string(EWOULDBLOCK), lines[2].message);
  EXPECT_EQ(6, lines[2].level);
  EXPECT_EQ("StreamSession", lines[2].tag);
  EXPECT_EQ(std::vector<long long>(3, 10000000LL), g_script.pausesNs);
}

}  // namespace
