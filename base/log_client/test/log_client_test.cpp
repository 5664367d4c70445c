/*
 * Drives the log client through its public calls and checks what arrives: the raw bytes of a
 * datagram at a local socket, or the error line on descriptor 2. A test that expects records
 * builds a WireSink, logs, then reads the queue back. The client looks up VULOG_SOCKET on each
 * send and keeps one connection per thread, so the tests share the process environment and the
 * main thread's cached connection. Two live sinks would compete for the variable, and the one
 * built last would get the records. The last two tests aim at the cached connection itself.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mivo_testing/open_descriptors.h"
#include "utils_log.h"
#include "vulog_base.h"
#include "vulog_wire.h"

namespace {

// Record integers are little-endian whatever the host: bytes 0x37 0x00 at offset 0 give a length
// of 55.
uint32_t Le16(const std::vector<uint8_t>& d, size_t at) { return d[at] | (d[at + 1] << 8); }
uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
  // The top byte is widened to unsigned before the shift; as a promoted int, a value of 0x80 or
  // more would run into the sign bit.
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (uint32_t(d[at + 3]) << 24);
}

// A datagram socket in a temporary directory that VULOG_SOCKET points at;
// records are read back as raw bytes so the layout is checked byte by byte.
class WireSink {
 public:
  // The variable is set last, once the socket is bound, so a client that follows it finds
  // something to connect to. The non-blocking type lets Receive report an empty queue at once
  // instead of hanging the test.
  WireSink() {
    char dirTemplate[] = "/tmp/logclient-XXXXXX";
    dir_ = mkdtemp(dirTemplate);
    path_ = dir_ + "/sock";
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address was zeroed and the copy stops one byte short, so the path keeps its closing NUL.
    strncpy(addr.sun_path, path_.c_str(), sizeof(addr.sun_path) - 1);
    EXPECT_EQ(0, bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
    setenv("VULOG_SOCKET", path_.c_str(), 1);
  }
  ~WireSink() {
    // Later sends must not look for a sink that is gone. The socket file is removed before its
    // directory because rmdir refuses one that is not empty.
    unsetenv("VULOG_SOCKET");
    close(fd_);
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  // Takes one datagram off the queue, or gives nullopt when none is waiting. The buffer is well
  // above the largest record, 28 + 32 + 4096 = 4156 bytes, so recv never cuts one and the returned
  // size is the size sent.
  std::optional<std::vector<uint8_t>> Receive() {
    std::vector<uint8_t> buf(65536);
    ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
    if (n < 0) {
      return std::nullopt;
    }
    buf.resize(static_cast<size_t>(n));
    return buf;
  }
  // Takes the next record and skips the header and the tag field, whose length sits above bit 10
  // of the word at offset 2. Tag "t" has a field of 2, so its text starts at byte 30 and runs to
  // the NUL on the wire. The placeholder keeps a missing record distinct from an empty message.
  std::string Message() {
    auto record = Receive();
    if (!record) {
      return "<nothing received>";
    }
    size_t tagField = Le16(*record, 2) >> 10;
    return std::string(reinterpret_cast<const char*>(record->data()) + 28 + tagField);
  }
  int fd() const { return fd_; }

 private:
  std::string dir_;
  std::string path_;
  int fd_ = -1;
};

// Runs fn with descriptor 2 redirected into a temporary file; returns what
// was written there.
std::string CaptureStderr(const std::function<void()>& fn) {
  char name[] = "/tmp/logclient-err-XXXXXX";
  int fd = mkstemp(name);
  int saved = dup(2);
  dup2(fd, 2);
  fn();
  dup2(saved, 2);
  close(saved);
  std::string text(4096, '\0');
  // The writes moved the file offset that fd shares with its duplicate, so the text is read from
  // offset 0 explicitly. At most 4096 bytes come back.
  ssize_t n = pread(fd, text.data(), text.size(), 0);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  close(fd);
  unlink(name);
  return text;
}

// The record is 28 header bytes, 11 for "utils_base" with its NUL and 16 for the message with its
// NUL, 55 in all. The word at offset 2 is (3 << 3) | (6 << 7) | (11 << 10) = 12056, taken apart
// below.
TEST(LogClientWire, HeaderFieldsAtTheirOffsets) {
  WireSink sink;
  timespec before{};
  clock_gettime(CLOCK_REALTIME, &before);
  int ret = VuLogBasePrint(3, 6, 0xD003D00, "utils_base", "%{public}d and %d", 5, 7);
  auto record = sink.Receive();
  ASSERT_TRUE(record);
  const std::string message = "5 and <private>";
  const size_t expected = 28 + 11 + message.size() + 1;
  EXPECT_EQ(static_cast<int>(expected), ret);
  ASSERT_EQ(expected, record->size());
  const auto& d = *record;
  EXPECT_EQ(expected, Le16(d, 0));
  uint32_t bits = Le16(d, 2);
  EXPECT_EQ(0u, bits & 0x7);            // version
  EXPECT_EQ(3u, (bits >> 3) & 0xF);     // type
  EXPECT_EQ(6u, (bits >> 7) & 0x7);     // level
  EXPECT_EQ(11u, bits >> 10);           // tag field length
  // The clock cannot be matched exactly, so the wall time is held between a reading taken before
  // the call and 60 seconds later.
  EXPECT_LE(static_cast<uint32_t>(before.tv_sec), Le32(d, 4));
  EXPECT_LE(Le32(d, 4), static_cast<uint32_t>(before.tv_sec) + 60);
  EXPECT_LT(Le32(d, 8), 1000000000u);
  timespec mono{};
  clock_gettime(CLOCK_MONOTONIC, &mono);
  EXPECT_LE(Le32(d, 12), static_cast<uint32_t>(mono.tv_sec));
  EXPECT_EQ(0u, Le32(d, 16));
  // The client sends on the calling thread, so the record carries this test's own thread id.
  EXPECT_EQ(static_cast<uint32_t>(syscall(SYS_gettid)), Le32(d, 20));
  EXPECT_EQ(0xD003D00u, Le32(d, 24));
  EXPECT_EQ(0, memcmp(d.data() + 28, "utils_base", 11));
  EXPECT_EQ(0, memcmp(d.data() + 39, message.c_str(), message.size() + 1));
}

TEST(LogClientWire, LongMessageAndTagAreCutWithNul) {
  WireSink sink;
  std::string longMessage(5000, 'm');
  // 5000 characters are cut to 4095, so the record is 28 + 11 + 4096 = 4135 bytes.
  EXPECT_EQ(4135, VuLogBasePrint(3, 4, 1, "utils_base", "%{public}s", longMessage.c_str()));
  auto record = sink.Receive();
  ASSERT_TRUE(record);
  ASSERT_EQ(4135u, record->size());
  EXPECT_EQ(4135u, Le16(*record, 0));
  EXPECT_EQ(std::string(4095, 'm'), std::string(reinterpret_cast<const char*>(record->data()) + 39));
  EXPECT_EQ(0, record->back());

  std::string longTag(40, 't');
  VuLogBasePrint(3, 4, 1, longTag.c_str(), "x");
  record = sink.Receive();
  ASSERT_TRUE(record);
  EXPECT_EQ(32u, Le16(*record, 2) >> 10);
  EXPECT_EQ(28u + 32 + 2, record->size());
  // The explicit length of 32 brings the NUL into the comparison: 31 characters of the 40 survive,
  // then the terminator.
  EXPECT_EQ(std::string(31, 't') + '\0', std::string(reinterpret_cast<const char*>(record->data()) + 28, 32));
}

TEST(LogClientWire, TypeAndLevelKeepTheirLowBits) {
  WireSink sink;
  // Only VuLogBasePrint checks the level; the argument-list form passes it through cut.
  auto send = [](int type, int level, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int ret = VuLogBasePrintArgs(type, level, 1, "t", fmt, ap);
    va_end(ap);
    return ret;
  };
  // Type 0x13 keeps its low four bits, 3, and level 0xF its low three, 7, so neither spills into
  // the neighbouring fields.
  ASSERT_GT(send(0x13, 0xF, "x"), 0);
  auto record = sink.Receive();
  ASSERT_TRUE(record);
  EXPECT_EQ(3u, (Le16(*record, 2) >> 3) & 0xF);
  EXPECT_EQ(7u, (Le16(*record, 2) >> 7) & 0x7);
  EXPECT_EQ(2u, Le16(*record, 2) >> 10);
}

TEST(LogClientWire, PrivacyAndConversions) {
  WireSink sink;
  struct Case {
    const char* name;
    std::function<int()> send;
    std::string expected;
  };
  // In the star case the width 8 is consumed along with the hidden 1, so the public conversion
  // still gets 2. The long double and bad marker cases still send a record, only with the text
  // missing. The macro discards its result, so that case returns 1 itself.
  const Case cases[] = {
      {"unmarked int", [] { return VuLogBasePrint(3, 3, 1, "t", "%d", 5); }, "<private>"},
      {"public int", [] { return VuLogBasePrint(3, 3, 1, "t", "%{public}d", 5); }, "5"},
      {"private string", [] { return VuLogBasePrint(3, 3, 1, "t", "%{private}s", "secret"); }, "<private>"},
      {"percent", [] { return VuLogBasePrint(3, 3, 1, "t", "100%%"); }, "100%"},
      {"null pointer", [] { return VuLogBasePrint(3, 3, 1, "t", "%{public}p", (void*)nullptr); },
       "0000000000000000"},
      {"float", [] { return VuLogBasePrint(3, 3, 1, "t", "%{public}.2f", 1.5); }, "1.50"},
      {"long double", [] { return VuLogBasePrint(3, 3, 1, "t", "[%{public}Lf]", 1.5L); }, "[]"},
      {"private width star", [] { return VuLogBasePrint(3, 3, 1, "t", "%*d|%{public}d", 8, 1, 2); },
       "<private>|2"},
      {"bad marker sends empty", [] { return VuLogBasePrint(3, 3, 1, "t", "%{pub}d", 5); }, ""},
      {"macro", [] { UTILS_LOGE("e %{public}s", "x"); return 1; }, "e x"},
  };
  for (const auto& c : cases) {
    EXPECT_GT(c.send(), 0) << c.name;
    EXPECT_EQ(c.expected, sink.Message()) << c.name;
  }
}

TEST(LogClientWire, MacrosUseTheBaseLabel) {
  WireSink sink;
  UTILS_LOGD("d");
  UTILS_LOGF("f");
  // Datagrams queue in the order sent, so the debug record comes out before the fatal one.
  for (uint32_t level : {3u, 7u}) {
    auto record = sink.Receive();
    ASSERT_TRUE(record);
    EXPECT_EQ(3u, (Le16(*record, 2) >> 3) & 0xF);
    EXPECT_EQ(level, (Le16(*record, 2) >> 7) & 0x7);
    EXPECT_EQ(0xD003D00u, Le32(*record, 24));
    EXPECT_STREQ("utils_base", reinterpret_cast<const char*>(record->data()) + 28);
  }
}

TEST(LogClientRefusals, BadLevelOrNullTagSendsNothing) {
  WireSink sink;
  EXPECT_EQ(-1, VuLogBasePrint(3, 0, 1, "t", "x"));
  EXPECT_EQ(-1, VuLogBasePrint(3, 8, 1, "t", "x"));
  EXPECT_EQ(-1, VuLogBasePrint(3, 6, 1, nullptr, "x"));
  // A va_list can only be built inside a variadic function, hence the lambda. It shows that the
  // argument-list form checks the tag for itself.
  auto nullTag = [](const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int ret = VuLogBasePrintArgs(3, 6, 1, nullptr, fmt, ap);
    va_end(ap);
    return ret;
  };
  EXPECT_EQ(-1, nullTag("x"));
  // The refused calls must leave no trace, and a non-blocking read of the empty queue proves it.
  EXPECT_FALSE(sink.Receive());

  struct {
    const char* tag;
    int level;
    bool loggable;
  } const cases[] = {{"t", 1, true}, {"t", 7, true}, {"t", 0, false}, {"t", 8, false}, {nullptr, 3, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.loggable, VuLogBaseIsLoggable(0, c.tag, c.level)) << c.level;
  }
}

TEST(LogClientFailures, NoDaemonReportsConnectError) {
  char dir[] = "/tmp/logclient-none-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  std::string missing = std::string(dir) + "/absent";
  // The directory exists but the socket does not, so connect fails with ENOENT, 2.
  setenv("VULOG_SOCKET", missing.c_str(), 1);
  int ret = 0;
  std::string err = CaptureStderr([&] { ret = VuLogBasePrint(3, 6, 1, "t", "x"); });
  EXPECT_EQ(-1, ret);
  EXPECT_EQ("VuLogBase: Can't connect to server. Errno: 2\n", err);

  // A local address holds 108 path bytes including the NUL. This path is longer, so the client
  // gives up before any connect and reports ENAMETOOLONG, 36.
  std::string tooLong = std::string(dir) + "/" + std::string(120, 'p');
  setenv("VULOG_SOCKET", tooLong.c_str(), 1);
  err = CaptureStderr([&] { ret = VuLogBasePrint(3, 6, 1, "t", "x"); });
  EXPECT_EQ(-1, ret);
  EXPECT_EQ("VuLogBase: Can't connect to server. Errno: 36\n", err);
  unsetenv("VULOG_SOCKET");
  rmdir(dir);
}

TEST(LogClientFailures, NoDescriptorLeftReportsSocketError) {
  WireSink sink;
  int pipeFds[2];
  ASSERT_EQ(0, pipe(pipeFds));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(pipeFds[1], 2);
    // Descriptor 0 must be taken, or socket() could still get that number under the limit below.
    // open picks the lowest free number, which is 0 here.
    if (fcntl(0, F_GETFD) < 0) {
      open("/dev/null", O_RDONLY);
    }
    // The limit stops new descriptors only; descriptor 2 stays open, so the error line still
    // reaches the pipe.
    rlimit none = {1, 1};  // only descriptor 0 may exist: socket() fails
    setrlimit(RLIMIT_NOFILE, &none);
    // _exit skips destructors, so the child does not remove the socket file that the parent's sink
    // still uses. The status carries the result back.
    _exit(VuLogBasePrint(3, 6, 1, "t", "x") == -1 ? 0 : 1);
  }
  // While the parent held a write end, read would never see the end of the pipe if the child wrote
  // nothing.
  close(pipeFds[1]);
  char text[128] = {0};
  ssize_t n = read(pipeFds[0], text, sizeof(text) - 1);
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ("VuLogBase: Can't create socket! Errno: 24\n", std::string(text, n > 0 ? n : 0));
  EXPECT_FALSE(sink.Receive());
}

TEST(LogClientFailures, EmptyOverrideMeansTheDaemonPath) {
  if (access("/dev/unix/socket/vulogInput", F_OK) == 0) {
    GTEST_SKIP() << "a log daemon is listening on the default path";
  }
  setenv("VULOG_SOCKET", "", 1);
  int ret = 0;
  std::string err = CaptureStderr([&] { ret = VuLogBasePrint(3, 6, 1, "t", "x"); });
  unsetenv("VULOG_SOCKET");
  EXPECT_EQ(-1, ret);
  EXPECT_EQ("VuLogBase: Can't connect to server. Errno: 2\n", err);
}

TEST(LogClientFailures, FullDaemonQueueFailsInsteadOfBlocking) {
  WireSink sink;
  // Nobody reads: the non-blocking socket must fail once the queue is full.
  int sent = 0;
  int ret = 0;
  // The cap ends the loop even if the queue never fills. The failing call first waits for room,
  // then drops its record, so exactly the numbers 0 to sent - 1 are queued.
  while (sent < 100000 && (ret = VuLogBasePrint(3, 4, 1, "t", "%{public}d", sent)) > 0) {
    ++sent;
  }
  EXPECT_EQ(-1, ret);
  EXPECT_GT(sent, 0);
  // What was queued arrives whole and in order.
  for (int i = 0; i < sent; ++i) {
    ASSERT_EQ(std::to_string(i), sink.Message());
  }
}

}  // namespace

namespace {

// The connection a thread keeps follows the daemon: a replaced socket at
// the same path, a new path, and a descriptor number that now names a file.
TEST(LogClientConnection, FollowsTheDaemonAndNeverWritesIntoOtherFiles) {
  {
    WireSink first;
    ASSERT_GT(VuLogBasePrint(3, 4, 1, "t", "one"), 0);
    EXPECT_EQ("one", first.Message());
  }
  {
    WireSink second;  // a new path
    ASSERT_GT(VuLogBasePrint(3, 4, 1, "t", "two"), 0);
    EXPECT_EQ("two", second.Message());
  }

  // Every descriptor above 2 closed behind the logger's back, then the
  // lowest free number taken by a file: the record must not land there.
  WireSink third;
  // This send makes the thread cache a connection to the third sink, whose number is then taken
  // away below.
  ASSERT_GT(VuLogBasePrint(3, 4, 1, "t", "three"), 0);
  EXPECT_EQ("three", third.Message());
  struct rlimit limit;
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &limit));
  std::vector<int> closed;
  char name[] = "/tmp/logclient-victim-XXXXXX";
  int victim = mkstemp(name);
  ASSERT_GE(victim, 0);
  // Close and reopen every low number but the sink's and the file's, so
  // the logger's cached number ends up naming the file.
  for (int fd = 3; fd < 64; ++fd) {
    if (fd != third.fd() && fd != victim && fcntl(fd, F_GETFD) >= 0) {
      close(fd);
      closed.push_back(fd);
    }
  }
  for (int fd : closed) {
    dup2(victim, fd);
  }
  // The cached number now names a regular file. The client must notice that it is no longer its
  // socket, leave it open and connect again under another number.
  ASSERT_GT(VuLogBasePrint(3, 4, 1, "t", "four"), 0);
  EXPECT_EQ("four", third.Message());
  struct stat info;
  ASSERT_EQ(0, fstat(victim, &info));
  EXPECT_EQ(0, info.st_size);
  // These numbers are all copies of the file; the new connection lies elsewhere because they were
  // occupied when it was made.
  for (int fd : closed) {
    close(fd);
  }
  close(victim);
  unlink(name);
}

using MIVO::testing::OpenDescriptors;

TEST(LogClientConnection, EachThreadSendsOnItsOwnSocketClosedWhenItEnds) {
  WireSink sink;
  ASSERT_GT(VuLogBasePrint(3, 4, 1, "t", "main"), 0);
  EXPECT_EQ("main", sink.Message());
  // Counted after the first record, so the main thread's kept socket is already included.
  int before = OpenDescriptors();
  int received = 0;
  for (int round = 0; round < 8; ++round) {
    // Eight at a time: the socket's queue holds about ten datagrams.
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([] { VuLogBasePrint(3, 4, 1, "t", "worker"); });
    }
    for (auto& thread : threads) {
      // A thread's thread-local connection is destroyed before join returns, so its socket is
      // closed by then.
      thread.join();
    }
    // The placeholder for an empty queue ends the loop, leaving room for the next round; 8 rounds
    // of 8 make 64.
    while (sink.Message() == "worker") {
      ++received;
    }
  }
  EXPECT_EQ(64, received);
  EXPECT_EQ(before, OpenDescriptors());
  // The main thread's socket is still the one it had.
  ASSERT_GT(VuLogBasePrint(3, 4, 1, "t", "again"), 0);
  EXPECT_EQ("again", sink.Message());
  EXPECT_EQ(before, OpenDescriptors());
}

}  // namespace
