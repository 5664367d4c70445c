/*
 * Tests the record parser and formatter on handmade datagrams, then runs the daemon as a separate
 * process and reads back what it stored. Datagram builds the bytes itself instead of using the
 * logging library, so it can also make shapes that the library would not send. The daemon tests
 * share one fixture, where Start waits for the socket to answer, records are sent, and Stop must
 * come before the store file is read, because only then is the queue known to be drained.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vulog/log.h"
#include "vulog/record.h"
#include "vulog_base.h"

// POSIX leaves it to the program to declare this. Passing it to posix_spawn hands the daemon the
// VULOG_SOCKET value set by the fixture.
extern char** environ;

namespace {

using MIVO::VuviewDFX::FormatLogRecord;
using MIVO::VuviewDFX::LogRecord;
using MIVO::VuviewDFX::ParseLogRecord;

// Builds a datagram from raw tag and message fields (terminators included
// by the caller), so malformed shapes can be made.
std::string Datagram(const std::string& tagField, const std::string& messageField, int lengthDelta = 0,
                     uint32_t version = 0) {
  // The header is 28 bytes: 2 of length, 2 of packed bits and six 4-byte words.
  std::string d(28, '\0');
  // A nonzero lengthDelta makes the length field disagree with the real size while the bytes
  // themselves stay intact.
  size_t length = 28 + tagField.size() + messageField.size() + lengthDelta;
  d[0] = static_cast<char>(length & 0xFF);
  d[1] = static_cast<char>(length >> 8);
  // Type is fixed at 3 and level at 6. A 4-byte tag field gives 24 + 768 + 4096 = 0x1318, stored
  // as 18 13.
  uint32_t bits = version | (3u << 3) | (6u << 7) | (static_cast<uint32_t>(tagField.size()) << 10);
  d[2] = static_cast<char>(bits & 0xFF);
  d[3] = static_cast<char>(bits >> 8);
  // In order: wall seconds, wall nanoseconds, monotonic seconds, a zero word no test looks at,
  // thread id and domain. They are stored low byte first, as the parser reads them.
  const uint32_t words[] = {1797000000u, 123456789u, 55u, 0u, 4711u, 0xD003D00u};
  for (int i = 0; i < 6; ++i) {
    for (int b = 0; b < 4; ++b) {
      d[4 + 4 * i + b] = static_cast<char>(words[i] >> (8 * b));
    }
  }
  return d + tagField + messageField;
}

TEST(LogRecordParser, DecodesAWellFormedRecord) {
  // The explicit length keeps the NUL in the string; built from the literal alone, it would stop
  // before it.
  std::string d = Datagram(std::string("utils_base\0", 11), std::string("hello\0", 6));
  LogRecord r;
  std::string error;
  ASSERT_TRUE(ParseLogRecord(d.data(), d.size(), &r, &error)) << error;
  EXPECT_EQ(3, r.type);
  EXPECT_EQ(6, r.level);
  EXPECT_EQ(0xD003D00u, r.domain);
  EXPECT_EQ(4711u, r.tid);
  EXPECT_EQ(1797000000u, r.wallSeconds);
  EXPECT_EQ(123456789u, r.wallNanoseconds);
  EXPECT_EQ(55u, r.monoSeconds);
  EXPECT_EQ("utils_base", r.tag);
  EXPECT_EQ("hello", r.message);
  EXPECT_EQ(
      "time=2026-12-11T14:40:00.123456789Z tid=4711 type=3 level=6 domain=0xD003D00 tag=utils_base msg=hello",
      FormatLogRecord(r));

  // Largest record: 31-character tag, 4,095-character message.
  d = Datagram(std::string(31, 't') + '\0', std::string(4095, 'm') + '\0');
  // 28 + 32 + 4096: both fields are at their limit, with their NUL counted.
  ASSERT_EQ(4156u, d.size());
  ASSERT_TRUE(ParseLogRecord(d.data(), d.size(), &r, nullptr));
  EXPECT_EQ(4095u, r.message.size());
  // Two fields of one NUL each make 30 bytes, the smallest size the parser accepts.
  d = Datagram(std::string("\0", 1), std::string("\0", 1));  // empty tag and message
  ASSERT_TRUE(ParseLogRecord(d.data(), d.size(), &r, nullptr));
  EXPECT_EQ("", r.tag);
}

TEST(LogRecordParser, RefusesMalformedRecords) {
  const std::string tag("tag\0", 4);
  const std::string msg("msg\0", 4);
  // Sizes sit just past a limit where there is one: a tag field of 33 bytes against 32, a message
  // field of 4097 against 4096. "no message field" is turned down by the tag check, since its tag
  // would fill the rest of the datagram.
  struct {
    const char* name;
    std::string datagram;
  } const cases[] = {
      {"empty", ""},
      {"header only", std::string(28, '\0')},
      {"length too big", Datagram(tag, msg, 1)},
      {"length too small", Datagram(tag, msg, -1)},
      {"version", Datagram(tag, msg, 0, 1)},
      {"no tag field", Datagram("", msg)},
      {"tag without NUL", Datagram("tag", msg)},
      {"tag with inner NUL", Datagram(std::string("t\0g\0", 4), msg)},
      {"tag field too long", Datagram(std::string(32, 't') + '\0', msg)},
      {"no message field", Datagram(tag, "")},
      {"message without NUL", Datagram(tag, "msg")},
      {"message with inner NUL", Datagram(tag, std::string("m\0g\0", 4))},
      {"message field too long", Datagram(tag, std::string(4096, 'm') + '\0')},
  };
  for (const auto& c : cases) {
    LogRecord r;
    std::string error;
    EXPECT_FALSE(ParseLogRecord(c.datagram.data(), c.datagram.size(), &r, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  // A tag field that claims more than the datagram holds.
  std::string d = Datagram(tag, msg);
  // The upper six bits of this byte are the tag field length. Setting them claims 63 bytes where
  // only 8 follow the header.
  d[3] = static_cast<char>(d[3] | 0xFC);  // tag field length 63
  // A null record is fine here because the parser writes to it only after the last check, and a
  // null error simply drops the reason.
  EXPECT_FALSE(ParseLogRecord(d.data(), d.size(), nullptr, nullptr));
}

TEST(LogRecordParser, LineEscapesControlCharacters) {
  LogRecord r;
  r.type = 3;
  r.level = 4;
  r.tag = "t";
  r.message = "a\nb\tc\x01\n\n";
  std::string line = FormatLogRecord(r);
  EXPECT_EQ(std::string::npos, line.find('\n'));
  EXPECT_NE(std::string::npos, line.find(" msg=a\\nb\\tc\\x01"));
  // The inner newline is escaped while the two at the end vanish. The 5 skips " msg=".
  EXPECT_EQ("a\\nb\\tc\\x01", line.substr(line.find(" msg=") + 5));
}

// Runs the real daemon on a private socket.
class VulogdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/vulogd-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    dir_ = dir;
    socket_ = dir_ + "/vulogInput";
    store_ = dir_ + "/store.log";
    errors_ = dir_ + "/stderr.log";
    // Set before the daemon starts, so that it and the logging calls made in this process meet on
    // the same private socket.
    setenv("VULOG_SOCKET", socket_.c_str(), 1);
  }
  void TearDown() override {
    // The guard matters: kill with -1 would signal every process the user may signal. A positive
    // pid here means that the test ended without calling Stop.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    unsetenv("VULOG_SOCKET");
    EXPECT_EQ(0, system(("rm -rf '" + dir_ + "'").c_str()));
  }
  // Launches the daemon with its stderr sent to a file and returns once the socket accepts a
  // connection, after at most 1000 tries 10 ms apart. Callers wrap it in ASSERT_NO_FATAL_FAILURE,
  // because a failed ASSERT in here only leaves this function.
  void Start() {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string daemon = VULOGD_PATH;
    char* argv[] = {daemon.data(), const_cast<char*>("--store"), store_.data(), nullptr};
    ASSERT_EQ(0, posix_spawn(&pid_, daemon.c_str(), &actions, nullptr, argv, environ));
    posix_spawn_file_actions_destroy(&actions);
    // Ready once the socket answers.
    for (int i = 0; i < 1000; ++i) {
      if (Connectable()) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "vulogd did not bind " << socket_;
  }
  // Connecting a datagram socket succeeds only while some process has the path bound, and it sends
  // nothing, so probing leaves no record in the store.
  bool Connectable() {
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, socket_.c_str(), sizeof(addr.sun_path) - 1);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
  }
  // Goes around the logging library so that bytes it would never produce can reach the daemon.
  // True means the whole datagram was accepted for delivery, not that it was stored.
  bool SendRaw(const std::string& datagram) {
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, socket_.c_str(), sizeof(addr.sun_path) - 1);
    bool ok = sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&addr),
                     sizeof(addr)) == static_cast<ssize_t>(datagram.size());
    close(fd);
    return ok;
  }
  // Sends SIGTERM and returns the raw wait status. The daemon handles what is already queued
  // before it exits, so records sent earlier are in the file afterwards without any sleep.
  int Stop() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    // The pid has been reaped and may be reused, so TearDown must not signal it.
    pid_ = -1;
    return status;
  }
  static std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }
  std::string dir_, socket_, store_, errors_;
  pid_t pid_ = -1;
};

TEST_F(VulogdTest, StoresRecordsDropsMalformedAndRemovesSocketOnSigterm) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_GT(VuLogBasePrint(3, 6, 0xD003D00, "utils_base", "value %{public}d, secret %d", 42, 7), 0);
  // Seven bytes are fewer than a header, so the parser refuses them. The daemon must report this
  // and go on to store the next record.
  ASSERT_TRUE(SendRaw("garbage"));
  MIVO::VuviewDFX::VuLogLabel label = {3, 0xD0057C9, "CParcel"};
  EXPECT_GT(MIVO::VuviewDFX::VuLog::Error(label, "%{public}s line\n", "Func"), 0);
  int status = Stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  auto lines = Lines(store_);
  ASSERT_EQ(2u, lines.size());
  EXPECT_NE(std::string::npos,
            lines[0].find(" type=3 level=6 domain=0xD003D00 tag=utils_base msg=value 42, secret <private>"))
      << lines[0];
  EXPECT_EQ(0u, lines[0].find("time="));
  EXPECT_NE(std::string::npos, lines[1].find("domain=0xD0057C9 tag=CParcel msg=Func line")) << lines[1];
  // "Func line" has 9 characters, so the match has to end exactly where the line does.
  EXPECT_EQ(lines[1].size(), lines[1].find("Func line") + 9);  // trailing newline dropped

  auto errors = Lines(errors_);
  // One malformed datagram gives one line of complaint; the two good records add nothing to
  // stderr.
  ASSERT_EQ(1u, errors.size());
  EXPECT_NE(std::string::npos, errors[0].find("malformed")) << errors[0];

  struct stat st;
  EXPECT_NE(0, lstat(socket_.c_str(), &st));  // removed on SIGTERM
}

TEST_F(VulogdTest, AppendsAndReplacesAStaleSocketButNotALiveOne) {
  // A socket file left behind by a dead daemon.
  int stale = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  strncpy(addr.sun_path, socket_.c_str(), sizeof(addr.sun_path) - 1);
  ASSERT_EQ(0, bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
  // Closing the socket does not remove its file. The daemon's first bind fails on it, its probe
  // gets no answer, and it then unlinks the file and binds again.
  close(stale);
  // The store is opened for appending, so this line must still be the first one at the end.
  std::ofstream(store_) << "earlier line\n";

  ASSERT_NO_FATAL_FAILURE(Start());
  // A second daemon on the same path must not take it over.
  pid_t second = -1;
  std::string daemon = VULOGD_PATH;
  std::string other = dir_ + "/other.log";
  // The second daemon gets its own store, so nothing it might write can be mistaken for output of
  // the first.
  char* argv[] = {daemon.data(), const_cast<char*>("--store"), other.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ASSERT_EQ(0, posix_spawn(&second, daemon.c_str(), &actions, nullptr, argv, environ));
  posix_spawn_file_actions_destroy(&actions);
  int secondStatus = 0;
  waitpid(second, &secondStatus, 0);
  // It must leave by itself with a failure code, as its probe finds the first daemon answering. No
  // signal is sent to it.
  EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) != 0);

  // Shows that the first daemon still owns the path: had the second removed or replaced the socket
  // file, this record would not reach the first store.
  EXPECT_GT(VuLogBasePrint(3, 4, 1, "t", "%{public}s", "new"), 0);
  Stop();
  auto lines = Lines(store_);
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("earlier line", lines[0]);
  EXPECT_NE(std::string::npos, lines[1].find("msg=new"));
}

}  // namespace
