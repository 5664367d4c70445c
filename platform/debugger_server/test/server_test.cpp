// The stand-in as a peer sees it on the wire: its own handshake answer,
// refusal of unmasked frames, and the replies the profiler plug-in and the
// debugger client rely on.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "debugger_server/fake_debugger_server.h"

namespace {

using MIVO::DebuggerServer::FakeDebuggerServer;

const char REQUEST[] =
    "GET / HTTP/1.1\r\nConnection: Upgrade\r\nPragma: no-cache\r\nCache-Control: no-cache\r\nUpgrade: websocket\r\n"
    "Sec-WebSocket-Version: 13\r\nAccept-Encoding: gzip, deflate, br\r\nSec-WebSocket-Key: Qm7xTr2WpLc9HsVa3ZuE1w==\r\n"
    "Sec-WebSocket-Extensions: permessage-deflate\r\n\r\n";

class Wire {
 public:
  explicit Wire(const std::string& name) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path + 1, name.data(), name.size());
    connect(fd_, reinterpret_cast<sockaddr*>(&addr),
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size()));
    timeval timeout = {10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  }
  ~Wire() { close(fd_); }
  void Write(const std::string& bytes) { ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }
  std::string Read(size_t n) {
    std::string out(n, '\0');
    size_t got = 0;
    while (got < n) {
      ssize_t r = recv(fd_, out.data() + got, n - got, 0);
      if (r <= 0) {
        break;
      }
      got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
  }
  // One server frame: opcode and payload; the server never masks.
  std::string Frame(uint8_t* byte0) {
    std::string header = Read(2);
    if (header.size() != 2 || (header[1] & 0x80) != 0) {
      return "<bad>";
    }
    *byte0 = static_cast<uint8_t>(header[0]);
    uint64_t len = header[1] & 0x7f;
    if (len >= 126) {
      std::string ext = Read(len == 126 ? 2 : 8);
      len = 0;
      for (char c : ext) {
        len = (len << 8) | static_cast<uint8_t>(c);
      }
    }
    return Read(len);
  }
  static std::string Masked(uint8_t byte0, const std::string& payload) {
    const char key[4] = {'k', 'e', 'y', '!'};
    std::string frame(1, static_cast<char>(byte0));
    if (payload.size() < 126) {
      frame.push_back(static_cast<char>(0x80 | payload.size()));
    } else {
      frame.push_back(static_cast<char>(0x80 | 126));
      frame.push_back(static_cast<char>(payload.size() >> 8));
      frame.push_back(static_cast<char>(payload.size() & 0xff));
    }
    frame.append(key, 4);
    for (size_t i = 0; i < payload.size(); i++) {
      frame.push_back(static_cast<char>(payload[i] ^ key[i % 4]));
    }
    return frame;
  }

 private:
  int fd_ = -1;
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = "lumo-server-test-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(server_.ListenName(name_));
    server_.Start();
  }
  FakeDebuggerServer server_;
  std::string name_;
};

TEST_F(ServerTest, AnswersTheUpgradeIn129Bytes) {
  Wire wire(name_);
  wire.Write(REQUEST);
  EXPECT_EQ(wire.Read(129),
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: BUYbYlv9rLRDntSA7ZkOdhazyMU=\r\n\r\n");
  EXPECT_EQ(FakeDebuggerServer::UpgradeResponse("dGhlIHNhbXBsZSBub25jZQ==").find("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="),
            97u);
}

TEST_F(ServerTest, RefusesUnmaskedFrames) {
  Wire wire(name_);
  wire.Write(REQUEST);
  wire.Read(129);
  wire.Write(std::string("\x81\x02hi", 4));
  uint8_t byte0 = 0;
  EXPECT_EQ(wire.Frame(&byte0), std::string("\x03\xea", 2));
  EXPECT_EQ(byte0, 0x88);
  EXPECT_EQ(wire.Read(1), "");  // closed
}

TEST_F(ServerTest, SnapshotChunksThenTheExactFinalReply) {
  Wire wire(name_);
  wire.Write(REQUEST);
  wire.Read(129);
  const std::string command =
      R"({"id":1,"method":"HeapProfiler.takeHeapSnapshot","params":{"reportProgress":true,"captureNumericValue":false,"exposeInternals":false}})";
  wire.Write(Wire::Masked(0x81, command));
  std::vector<std::string> messages;
  uint8_t byte0 = 0;
  while (messages.empty() || messages.back() != R"({"id":1,"result":{}})") {
    std::string message = wire.Frame(&byte0);
    ASSERT_EQ(byte0, 0x81);
    ASSERT_FALSE(message.empty());
    messages.push_back(message);
  }
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_EQ(messages[0].find(R"({"method":"HeapProfiler.addHeapSnapshotChunk","params":{"chunk":"{\"snapshot\":\n)"), 0u);
  EXPECT_NE(messages[2].find(R"("chunk":"]\n}\n")"), std::string::npos);
  EXPECT_EQ(server_.Received(), std::vector<std::string>{command});

  // A ping is answered with a pong carrying its payload; pongs are kept.
  wire.Write(Wire::Masked(0x89, "abc"));
  EXPECT_EQ(wire.Frame(&byte0), "abc");
  EXPECT_EQ(byte0, 0x8a);
  wire.Write(Wire::Masked(0x8a, "xyz"));
  ASSERT_TRUE(server_.WaitForPong());
  EXPECT_EQ(server_.Pongs(), std::vector<std::string>{"xyz"});
}

TEST(ServerFrameTest, LengthForms) {
  struct Case {
    size_t length;
    size_t header;
    uint8_t field;
  } cases[] = {{125, 2, 125}, {126, 4, 126}, {65535, 4, 126}, {65536, 10, 127}};
  for (const auto& c : cases) {
    std::string frame = FakeDebuggerServer::TextFrame(std::string(c.length, 'a'));
    EXPECT_EQ(frame.size(), c.header + c.length);
    EXPECT_EQ(static_cast<uint8_t>(frame[0]), 0x81);
    EXPECT_EQ(static_cast<uint8_t>(frame[1]), c.field);
  }
}

}  // namespace
