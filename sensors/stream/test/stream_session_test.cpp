/*
 * Exercises the C interface of the stream session and stream socket over a socket pair, checking
 * return values, exact log lines and whether descriptors stay open. Each test gets a fresh fixture
 * with a log capture, a pair and one session. The usual path is to put one end of the pair into
 * the session, empty the capture, make the call under test and compare the records it left.
 * Emptying the capture matters because the setters log an entry line of their own, which would
 * otherwise be counted.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "log_switches.h"
#include "sensor_stream/stream_session.h"
#include "socket_pair.h"

namespace {

using MIVO::SensorStreamTest::LogRecord;
using MIVO::SensorStreamTest::LogSwitches;
using MIVO::SensorStreamTest::Masking;
using MIVO::SensorStreamTest::MaskingName;
using MIVO::SensorStreamTest::SocketPair;

// F_GETFD reads the descriptor flags without changing them and fails for a number that is not
// open. The system can hand out a closed number again, so ask before anything else opens a
// descriptor.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Drops tag and level but keeps the order, so comparing the result with a list also fails on an
// extra, missing or swapped line.
std::vector<std::string> Messages(const std::vector<LogRecord>& records) {
  std::vector<std::string> messages;
  for (const auto& record : records) {
    messages.push_back(record.message);
  }
  return messages;
}

class StreamSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = StreamSessionCreate();
    ASSERT_NE(nullptr, session_);
    ASSERT_TRUE(pair_.ok());
    log_.Take();
  }
  // Also runs when SetUp stops at a failed assertion, possibly with session_ still null, so it
  // relies on the delete accepting null.
  void TearDown() override { StreamSessionDelete(session_); }

  // Declared first, so it is built before the pair and destroyed after it. It starts with masking
  // off and the minimum level at 3, which is why tests can expect plain values such as "fd: -1"
  // and records of level 3.
  LogSwitches log_;
  SocketPair pair_;
  StreamSession* session_ = nullptr;
};

TEST_F(StreamSessionTest, NullHandleGivesItsResultAndOnlyTheEntryLine) {
  struct Case {
    const char* tag;
    const char* entry;
    // Brings every call to one signature. The void deletes return a fixed 0 from their lambda, so
    // for them the log record is the real check; the bool of the send is cast, so false becomes 0.
    std::function<int()> call;
    int expected;
  };
  const char* session = "stream_session_ffi";
  const char* socket = "stream_socket_ffi";
  const Case cases[] = {
      {session, "enter StreamSessionDelete", [] { StreamSessionDelete(nullptr); return 0; }, 0},
      {session, "enter StreamSessionSetUid", [] { return StreamSessionSetUid(nullptr, 1); }, -9},
      {session, "enter StreamSessionSetFd", [] { return StreamSessionSetFd(nullptr, 1); }, -10},
      {session, "enter StreamSessionSetPid", [] { return StreamSessionSetPid(nullptr, 1); }, -11},
      {session, "enter StreamSessionGetUid", [] { return StreamSessionGetUid(nullptr); }, -2},
      {session, "enter StreamSessionGetPid", [] { return StreamSessionGetPid(nullptr); }, -3},
      {session, "enter StreamSessionGetFd", [] { return StreamSessionGetFd(nullptr); }, -5},
      {session, "enter StreamSessionSetTokenType", [] { return StreamSessionSetTokenType(nullptr, 1); }, -6},
      {session, "enter StreamSessionGetTokenType", [] { return StreamSessionGetTokenType(nullptr); }, -7},
      {session, "enter StreamSessionGetModuleType", [] { return StreamSessionGetModuleType(nullptr); }, -4},
      {session, "enter StreamSessionClose", [] { return StreamSessionClose(nullptr); }, -8},
      {session, "enter StreamSessionSendMsg", [] { return static_cast<int>(StreamSessionSendMsg(nullptr, "a", 1)); }, 0},
      {socket, "enter StreamSocketDelete", [] { StreamSocketDelete(nullptr); return 0; }, 0},
      {socket, "enter StreamSocketGetFd", [] { return StreamSocketGetFd(nullptr); }, -2},
      {socket, "enter StreamSocketClose", [] { return StreamSocketClose(nullptr); }, -8},
      {socket, "enter StreamSocketSetFd", [] { return StreamSocketSetFd(nullptr, 1); }, -9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(c.expected, c.call());
    auto records = log_.Take();
    // Exactly one record shows that a null handle ends the call right after its entry line. The
    // assertion also protects records[0], and a failure here skips the remaining rows.
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(c.tag, records[0].tag);
    EXPECT_EQ(4, records[0].level);
    EXPECT_EQ(c.entry, records[0].message);
  }
}

TEST_F(StreamSessionTest, FieldsStartAtMinusOneAndKeepWhatIsSet) {
  EXPECT_EQ(-1, StreamSessionGetFd(session_));
  EXPECT_EQ(-1, StreamSessionGetUid(session_));
  EXPECT_EQ(-1, StreamSessionGetPid(session_));
  EXPECT_EQ(-1, StreamSessionGetTokenType(session_));
  EXPECT_EQ(-1, StreamSessionGetModuleType(session_));
  EXPECT_EQ(0, StreamSessionSetUid(session_, 1000));
  EXPECT_EQ(0, StreamSessionSetPid(session_, 4242));
  // A negative value is accepted and read back unchanged, so -1 in this field is just the starting
  // value and not a lower limit.
  EXPECT_EQ(0, StreamSessionSetTokenType(session_, -7));
  EXPECT_EQ(0, StreamSessionSetFd(session_, 17));
  EXPECT_EQ(1000, StreamSessionGetUid(session_));
  EXPECT_EQ(4242, StreamSessionGetPid(session_));
  EXPECT_EQ(-7, StreamSessionGetTokenType(session_));
  EXPECT_EQ(17, StreamSessionGetFd(session_));
  EXPECT_EQ(-1, StreamSessionGetModuleType(session_));
  // 17 was just a number to store, not a descriptor opened here, so the session lets go of it.
  StreamSessionSetFd(session_, -1);

  log_.Take();
  StreamSession* another = StreamSessionCreate();
  StreamSocket* socket = StreamSocketCreate();
  ASSERT_NE(nullptr, another);
  ASSERT_NE(nullptr, socket);
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ((std::vector<std::string>{"enter StreamSessionCreate", "enter StreamSocketCreate"}), Messages(log_.Take()));
  StreamSessionDelete(another);
  EXPECT_EQ(-1, StreamSocketGetFd(socket));
  EXPECT_EQ(0, StreamSocketSetFd(socket, 23));
  EXPECT_EQ(23, StreamSocketGetFd(socket));
  StreamSocketDelete(socket);
}

TEST_F(StreamSessionTest, WholeMessageToAReadingPeerGoesOutAtOnce) {
  std::string message(MAX_PACKET_BUF_SIZE, '\0');
  // The limit is 256, so the bytes run through 0 to 255 once each. Zero bytes in the content would
  // expose any handling that stops at a terminator.
  for (size_t i = 0; i < message.size(); ++i) {
    message[i] = static_cast<char>(i);
  }
  StreamSessionSetFd(session_, pair_.server());
  log_.Take();
  EXPECT_TRUE(StreamSessionSendMsg(session_, message.data(), message.size()));
  // Only the entry line: no retry, no failure.
  EXPECT_EQ(std::vector<std::string>{"enter StreamSessionSendMsg"}, Messages(log_.Take()));
  std::string received(message.size(), '\0');
  // MSG_WAITALL holds the read until all 256 bytes are there, so a delivery in pieces does not
  // fail the test.
  ASSERT_EQ(static_cast<ssize_t>(message.size()), recv(pair_.client(), received.data(), received.size(), MSG_WAITALL));
  EXPECT_EQ(message, received);
}

TEST_F(StreamSessionTest, InvalidArgumentsFailBeforeTheSocketIsTouched) {
  std::string big(MAX_PACKET_BUF_SIZE + 1, 'b');
  struct Case {
    const char* name;
    const char* buf;
    size_t size;
    // True gives the session a working descriptor, so that the bad buffer or size alone explains
    // the failure; false gives it -1.
    bool connected;
    const char* message;
  };
  const Case cases[] = {
      {"null buffer", nullptr, 4, true, "buf is null"},
      {"empty", "abc", 0, true, "size is either equal to 0 or greater than MAX_PACKET_BUF_SIZE, size: 0"},
      {"too big", big.data(), big.size(), true,
       "size is either equal to 0 or greater than MAX_PACKET_BUF_SIZE, size: 257"},
      {"no descriptor", "abc", 3, false, "The fd is less than 0, fd: -1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StreamSessionSetFd(session_, c.connected ? pair_.server() : -1);
    log_.Take();
    EXPECT_FALSE(StreamSessionSendMsg(session_, c.buf, c.size));
    // TakeMessages leaves out the entry line, so the one line left is the reason for the refusal.
    auto lines = log_.TakeMessages();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("StreamSession", lines[0].tag);
    EXPECT_EQ(6, lines[0].level);
    EXPECT_EQ(c.message, lines[0].message);
  }
  char byte;
  // -1 with EAGAIN means the connection is open but empty. A stray byte would return 1, and a
  // closed peer 0.
  EXPECT_EQ(-1, recv(pair_.client(), &byte, 1, MSG_DONTWAIT));
  EXPECT_EQ(EAGAIN, errno);
}

TEST_F(StreamSessionTest, PeerThatNeverReadsGivesUpAfterThirtyTwoAttempts) {
  // Filling the connection first means that no byte of the message fits, which is why the last log
  // line reports 0/256.
  ASSERT_GT(pair_.FillFromServer(), 0u);
  StreamSessionSetFd(session_, pair_.server());
  std::string message(MAX_PACKET_BUF_SIZE, 'm');
  log_.Take();
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(StreamSessionSendMsg(session_, message.data(), message.size()));
  auto elapsed = std::chrono::steady_clock::now() - start;
  // 32 pauses of 10 ms; the upper bound only guards against an unbounded
  // wait on a loaded machine.
  EXPECT_GE(elapsed, std::chrono::milliseconds(320));
  EXPECT_LT(elapsed, std::chrono::seconds(3));
  std::printf("32 attempts to a stuck peer took %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));

  auto lines = log_.TakeMessages();
  // One line for each of the 32 attempts, then the line that gives up: 32 + 1 = 33.
  ASSERT_EQ(33u, lines.size());
  for (size_t i = 0; i < 32; ++i) {
    EXPECT_EQ("Continue for errno EAGAIN|EINTR|EWOULDBLOCK, errno:" + std::to_string(EAGAIN), lines[i].message);
  }
  EXPECT_EQ("Send too many times:32/32,size:0/256 fd:" + std::to_string(pair_.server()), lines[32].message);
  EXPECT_EQ(6, lines[32].level);
}

TEST_F(StreamSessionTest, VanishedPeerFailsWithBrokenPipeAndNoSignal) {
  struct sigaction before = {};
  ASSERT_EQ(0, sigaction(SIGPIPE, nullptr, &before));
  // Under the default disposition SIGPIPE ends the process. Were it ignored already, surviving the
  // send would prove nothing, so the test stops here in that case.
  ASSERT_EQ(SIG_DFL, before.sa_handler);
  pair_.CloseClient();
  StreamSessionSetFd(session_, pair_.server());
  log_.Take();
  EXPECT_FALSE(StreamSessionSendMsg(session_, "gone", 4));
  // Still alive, and the disposition was never touched.
  struct sigaction after = {};
  ASSERT_EQ(0, sigaction(SIGPIPE, nullptr, &after));
  EXPECT_EQ(SIG_DFL, after.sa_handler);
  auto lines = log_.TakeMessages();
  // A single line shows that EPIPE ends the send at the first attempt, unlike EAGAIN, which is
  // retried.
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("Send return failed,error:" + std::to_string(EPIPE) + " fd:" + std::to_string(pair_.server()),
            lines[0].message);
}

TEST_F(StreamSessionTest, CloseReleasesTheDescriptorOnce) {
  // The session is going to close this descriptor, so it is taken out of the pair first; otherwise
  // two owners would close the same number.
  int fd = pair_.ReleaseServer();
  StreamSessionSetFd(session_, fd);
  log_.Take();
  EXPECT_EQ(0, StreamSessionClose(session_));
  EXPECT_FALSE(IsOpen(fd));
  EXPECT_EQ(-1, StreamSessionGetFd(session_));
  log_.Take();
  // With the field already at -1 the second close still returns 0. Take is used instead of
  // TakeMessages because the entry line is checked too.
  EXPECT_EQ(0, StreamSessionClose(session_));
  auto records = log_.Take();
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("enter StreamSessionClose", records[0].message);
  EXPECT_EQ("StreamSession", records[1].tag);
  EXPECT_EQ(3, records[1].level);
  EXPECT_EQ("Enter fd_:-1.", records[1].message);
}

// Deleting a session or socket frees the record but not the descriptor it holds. Whoever set the
// descriptor still has to close it; here that is the pair, which keeps both ends.
TEST_F(StreamSessionTest, DeleteLeavesTheDescriptorOpen) {
  StreamSession* other = StreamSessionCreate();
  StreamSessionSetFd(other, pair_.server());
  StreamSessionDelete(other);
  EXPECT_TRUE(IsOpen(pair_.server()));

  StreamSocket* socket = StreamSocketCreate();
  StreamSocketSetFd(socket, pair_.client());
  StreamSocketDelete(socket);
  EXPECT_TRUE(IsOpen(pair_.client()));
}

TEST_F(StreamSessionTest, SocketCloseLogsAFailedCloseAndForgetsTheDescriptor) {
  StreamSocket* socket = StreamSocketCreate();
  ASSERT_NE(nullptr, socket);
  // Nothing to close: nothing but the entry line.
  log_.Take();
  EXPECT_EQ(0, StreamSocketClose(socket));
  EXPECT_EQ(std::vector<std::string>{"enter StreamSocketClose"}, Messages(log_.Take()));

  int fd = pair_.ReleaseServer();
  StreamSocketSetFd(socket, fd);
  EXPECT_EQ(0, StreamSocketClose(socket));
  EXPECT_FALSE(IsOpen(fd));
  EXPECT_EQ(-1, StreamSocketGetFd(socket));

  // A descriptor that is not open: close fails, the line is logged, and
  // the record lets go of it anyway.
  StreamSocketSetFd(socket, INT_MAX);
  // INT_MAX is not negative, so it gets past the nothing-to-close case above and reaches a close
  // that fails.
  log_.Take();
  EXPECT_EQ(0, StreamSocketClose(socket));
  auto lines = log_.TakeMessages();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("EpollManager", lines[0].tag);
  EXPECT_EQ(6, lines[0].level);
  // The -1 of the failed close appears in the log alone; the caller still gets 0 and cannot tell
  // the two outcomes apart.
  EXPECT_EQ("Socket close failed result:-1", lines[0].message);
  EXPECT_EQ(-1, StreamSocketGetFd(socket));
  StreamSocketDelete(socket);
}

TEST_F(StreamSessionTest, SessionValuesAreMaskedUnderThePrivateSwitch) {
  const struct {
    Masking masking;
    const char* fd;
    const char* size;
  } cases[] = {
      {Masking::kPrivateOn, "The fd is less than 0, fd: <private>",
       "size is either equal to 0 or greater than MAX_PACKET_BUF_SIZE, size: <private>"},
      {Masking::kPrivateOff, "The fd is less than 0, fd: -1",
       "size is either equal to 0 or greater than MAX_PACKET_BUF_SIZE, size: 300"},
      {Masking::kDebugOverride, "The fd is less than 0, fd: -1",
       "size is either equal to 0 or greater than MAX_PACKET_BUF_SIZE, size: 300"},
  };
  std::string big(300, 'b');
  for (const auto& c : cases) {
    SCOPED_TRACE(MaskingName(c.masking));
    // The switch is changed while the same session lives on, so each row also shows that the next
    // send follows the new setting.
    log_.SetMasking(c.masking);
    log_.Take();
    EXPECT_FALSE(StreamSessionSendMsg(session_, "abc", 3));
    // The session still has fd -1 here, yet the size line is expected: the size is checked before
    // the descriptor.
    EXPECT_FALSE(StreamSessionSendMsg(session_, big.data(), big.size()));
    EXPECT_EQ((std::vector<std::string>{"enter StreamSessionSendMsg", c.fd, "enter StreamSessionSendMsg", c.size}),
              Messages(log_.Take()));
  }
}

}  // namespace
