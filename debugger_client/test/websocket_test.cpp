#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "lumo_inspector/websocket.h"
#include "support/raw_peer.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {
namespace {

using testing::RawPeer;

bool Logged(const std::vector<MIVO::testing::LogRecord>& records, const std::string& text) {
  return std::any_of(records.begin(), records.end(),
                     [&](const auto& record) { return record.message.find(text) != std::string::npos; });
}

class ConnectedClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(peer_.port(), 0);
    ASSERT_TRUE(client_.InitToolchainWebSocketForPort(peer_.port(), 5));
    ASSERT_TRUE(peer_.Accept());
    client_.SetCloseConnectionCallback([this] { closes_++; });
  }

  // Upgrades with the given answer; true when the client accepted it.
  bool Upgrade(const std::string& answer = RawPeer::GoodResponse()) {
    EXPECT_TRUE(client_.ClientSendWSUpgradeReq());
    request_ = peer_.ReadRequest();
    peer_.Write(answer);
    return client_.ClientRecvWSUpgradeRsp();
  }

  MIVO::testing::LogCapture logs_;
  RawPeer peer_;
  WebSocketClient client_;
  std::string request_;
  std::atomic<int> closes_{0};
};

TEST(WebSocketFrameTest, ClientFramesAreMaskedWithOneKeyAndLengthForms) {
  struct Case {
    size_t length;
    uint8_t lengthField;
    size_t headerSize;
  } cases[] = {{0, 0, 2}, {125, 125, 2}, {126, 126, 4}, {65535, 126, 4}, {65536, 127, 10}};
  WebSocketClient client;
  for (const auto& c : cases) {
    std::string payload(c.length, '\0');
    for (size_t i = 0; i < payload.size(); i++) {
      payload[i] = static_cast<char>('a' + i % 26);
    }
    std::string frame = client.CreateFrame(true, FrameType::TEXT, payload);
    ASSERT_EQ(frame.size(), c.headerSize + 4 + c.length) << c.length;
    EXPECT_EQ(static_cast<uint8_t>(frame[0]), 0x81);
    EXPECT_EQ(static_cast<uint8_t>(frame[1]), 0x80 | c.lengthField) << c.length;
    EXPECT_EQ(NetToHostLongLong(reinterpret_cast<const uint8_t*>(frame.data()) + 2, c.headerSize - 2),
              c.headerSize == 2 ? 0u : c.length);
    std::string key = frame.substr(c.headerSize, 4);
    EXPECT_EQ(key, std::string(reinterpret_cast<const char*>(WebSocketClient::MASK_KEY), 4));
    for (size_t i = 0; i < c.length; i++) {
      ASSERT_EQ(static_cast<char>(frame[c.headerSize + 4 + i] ^ key[i % 4]), payload[i]) << i;
    }
  }
  // The server builder leaves the payload as it is and sets no mask.
  std::string serverFrame = ServerFrameBuilder(false, FrameType::BINARY).SetPayload("xyz").AppendPayload("!").Build();
  EXPECT_EQ(serverFrame, std::string("\x02\x04xyz!", 6));
}

TEST(WebSocketHelpersTest, KeyEncoderAndSmallHelpers) {
  unsigned char accept[WebSocketKeyEncoder::ENCODED_KEY_LEN + 1] = {0};
  ASSERT_TRUE(WebSocketKeyEncoder::EncodeKey(std::string_view(WebSocketClient::DEFAULT_WEB_SOCKET_KEY), accept));
  EXPECT_STREQ(reinterpret_cast<const char*>(accept), "BUYbYlv9rLRDntSA7ZkOdhazyMU=");
  // RFC 6455's own example.
  ASSERT_TRUE(WebSocketKeyEncoder::EncodeKey(std::string_view("dGhlIHNhbXBsZSBub25jZQ=="), accept));
  EXPECT_STREQ(reinterpret_cast<const char*>(accept), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");

  const uint8_t bytes[] = {0x01, 0x00, 0xff};
  EXPECT_EQ(NetToHostLongLong(bytes, 2), 256u);
  EXPECT_EQ(NetToHostLongLong(bytes, 3), 0x100ffu);
  for (const char* text : {"disconnec", "disconnect ", "disconnected", "Disconnect", ""}) {
    EXPECT_FALSE(WebSocketBase::IsDecodeDisconnectMsg(text)) << text;
  }
  EXPECT_TRUE(WebSocketBase::IsDecodeDisconnectMsg("disconnect"));

  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_TRUE(WebSocketBase::SetWebSocketTimeOut(fd, 0));
  timeval tv{};
  socklen_t len = sizeof(tv);
  getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, &len);
  EXPECT_EQ(tv.tv_sec, 0);
  ASSERT_TRUE(WebSocketBase::SetWebSocketTimeOut(fd, 3));
  getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, &len);
  EXPECT_EQ(tv.tv_sec, 3);
  close(fd);
}

TEST(WebSocketHandshakeTest, ResponseChecks) {
  const std::string accept = "BUYbYlv9rLRDntSA7ZkOdhazyMU=";
  struct Case {
    std::string response;
    bool accepted;
  } cases[] = {
      {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: WebSocket\r\nConnection: UpGrade\r\nSec-WebSocket-Accept:  " +
           accept + " \t\r\n\r\n",
       true},
      {"HTTP/1.1   101 Switching\r\nUpgrade: websocket\r\nConnection: upgrade\r\nSec-WebSocket-Accept: " + accept + "\r\n\r\n",
       true},
      {"HTTP/1.1 200 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + accept + "\r\n\r\n",
       false},
      {"HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\nSec-WebSocket-Accept: " + accept +
           "\r\n\r\n",
       false},
      {"HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
           accept.substr(1) + "x\r\n\r\n",
       false},
      {"HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", false},
      {"HTTP/1.1 101 OK\r\nUpgrade: h2c\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + accept + "\r\n\r\n",
       false},
  };
  for (const auto& c : cases) {
    HttpResponse response;
    ASSERT_TRUE(HttpResponse::Decode(c.response, response)) << c.response;
    EXPECT_EQ(WebSocketClient::ValidateServerHandShake(response), c.accepted) << c.response;
  }
  HttpResponse response;
  EXPECT_FALSE(HttpResponse::Decode("FTP 101\r\n", response));

  HttpRequest request;
  ASSERT_TRUE(HttpRequest::Decode(WebSocketClient::CLIENT_WEBSOCKET_UPGRADE_REQ, request));
  EXPECT_EQ(request.version, "HTTP/1.1");
  EXPECT_EQ(request.connection, "Upgrade");
  EXPECT_EQ(request.upgrade, "websocket");
  EXPECT_EQ(request.secWebSocketKey, "Qm7xTr2WpLc9HsVa3ZuE1w==");
  EXPECT_FALSE(HttpRequest::Decode("POST / HTTP/1.1\r\n\r\n", request));
  EXPECT_EQ(HttpBase::DecodeHeader("A: 1\r\nB: 2", "B: "), "2");
  EXPECT_EQ(HttpBase::DecodeHeader("A: \r\n", "A: "), "");
  EXPECT_EQ(HttpBase::DecodeHeader("A: ", "A: "), "");
}

TEST_F(ConnectedClient, UpgradeRequestIsTheFixedText) {
  ASSERT_TRUE(Upgrade());
  EXPECT_EQ(request_.size(), 256u);
  EXPECT_EQ(request_, WebSocketClient::CLIENT_WEBSOCKET_UPGRADE_REQ);
  EXPECT_EQ(request_.find("Host:"), std::string::npos);
  EXPECT_TRUE(client_.IsConnected());
  EXPECT_EQ(client_.GetSocketStateString(), "connected");
  EXPECT_TRUE(client_.ClientSendWSUpgradeReq());  // already connected: nothing sent
}

TEST_F(ConnectedClient, RefusedUpgradeClosesAndRunsFailCallback) {
  int fails = 0;
  client_.SetFailConnectionCallback([&] { fails++; });
  EXPECT_FALSE(Upgrade("HTTP/1.1 200 OK\r\n\r\n"));
  EXPECT_EQ(fails, 1);
  EXPECT_EQ(client_.GetSocketStateString(), "uninited");
  EXPECT_EQ(client_.GetConnectionSocket(), -1);
  EXPECT_TRUE(Logged(logs_.Take(), "ClientRecvWSUpgradeRsp::client server handshake response is invalid"));
}

TEST_F(ConnectedClient, ResponseInPiecesAndFrameBehindItInTheSameWrite) {
  ASSERT_TRUE(client_.ClientSendWSUpgradeReq());
  peer_.ReadRequest();
  std::string response = RawPeer::GoodResponse();
  std::thread writer([&] {
    peer_.Write(response.substr(0, 40));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    peer_.Write(response.substr(40) + RawPeer::Frame(0x81, "first"));
  });
  EXPECT_TRUE(client_.ClientRecvWSUpgradeRsp());
  writer.join();
  EXPECT_EQ(client_.Decode(), "first");
}

TEST_F(ConnectedClient, DecodesEveryLengthForm) {
  ASSERT_TRUE(Upgrade());
  for (size_t length : {0u, 125u, 126u, 65535u, 65536u, 200000u}) {
    std::string payload(length, 'q');
    if (length > 0) {
      payload.back() = 'z';
    }
    std::thread writer([&] { peer_.Write(RawPeer::Frame(0x81, payload)); });
    EXPECT_EQ(client_.Decode(), payload) << length;
    writer.join();
  }
  EXPECT_EQ(closes_, 0);
}

TEST_F(ConnectedClient, PingIsAnsweredWithMaskedPongAndReturned) {
  ASSERT_TRUE(Upgrade());
  peer_.Write(RawPeer::Frame(0x89, "abc"));
  EXPECT_EQ(client_.Decode(), "abc");
  uint8_t byte0 = 0;
  bool masked = false;
  EXPECT_EQ(peer_.ReadFrame(&byte0, &masked), "abc");
  EXPECT_EQ(byte0, 0x8a);
  EXPECT_TRUE(masked);
}

TEST_F(ConnectedClient, CloseFramesCarryTheStatusHighByteFirst) {
  ASSERT_TRUE(Upgrade());
  client_.SendCloseFrame(CloseStatusCode::SERVER_GO_AWAY);
  client_.SendCloseFrame(CloseStatusCode::NO_STATUS_CODE);
  uint8_t byte0 = 0;
  bool masked = false;
  EXPECT_EQ(peer_.ReadFrame(&byte0, &masked), std::string("\x03\xe9", 2));
  EXPECT_EQ(byte0, 0x88);
  EXPECT_TRUE(masked);
  EXPECT_EQ(peer_.ReadFrame(&byte0, &masked), "");
  EXPECT_EQ(byte0, 0x88);
  // Close sends no frame: the peer sees the end of the stream.
  client_.Close();
  EXPECT_EQ(closes_, 1);
  EXPECT_EQ(client_.GetSocketStateString(), "uninited");
  EXPECT_EQ(peer_.Read(1), "");
}

TEST_F(ConnectedClient, CloseFrameEndsConnectionWithOneCallback) {
  ASSERT_TRUE(Upgrade());
  peer_.Write(RawPeer::Frame(0x88, std::string("\x03\xe8", 2)));
  EXPECT_EQ(client_.Decode(), "");
  EXPECT_FALSE(client_.IsConnected());
  EXPECT_EQ(client_.GetSocketStateString(), "inited");
  client_.Close();
  EXPECT_EQ(client_.Decode(), "");
  EXPECT_EQ(closes_, 1);
  EXPECT_TRUE(Logged(logs_.Take(), "Close connection, status = 0"));
}

TEST_F(ConnectedClient, MaskedServerFrameDisconnects) {
  ASSERT_TRUE(Upgrade());
  peer_.Write(RawPeer::Frame(0x81, "hi", true));
  EXPECT_EQ(client_.Decode(), "disconnect");
  EXPECT_FALSE(client_.IsConnected());
  EXPECT_EQ(closes_, 1);
  auto records = logs_.Take();
  EXPECT_TRUE(Logged(records, "Received websocket frame is invalid - header is"));
  EXPECT_TRUE(Logged(records, "Close connection, status = 1002"));
}

TEST_F(ConnectedClient, PeerGoneGivesDisconnect) {
  ASSERT_TRUE(Upgrade());
  peer_.CloseClient();
  EXPECT_EQ(client_.Decode(), "disconnect");
  EXPECT_EQ(client_.GetSocketStateString(), "inited");
  EXPECT_TRUE(Logged(logs_.Take(), "Close connection, status = 1011"));
}

TEST_F(ConnectedClient, OtherFramesAreSkippedWholeAndFragmentsJoined) {
  ASSERT_TRUE(Upgrade());
  // Binary, pong and reserved frames carry payloads that must not be taken
  // for the next header; a fragmented text arrives as one message, also
  // with a ping in the middle; a fragmented binary message is dropped.
  std::string stream = RawPeer::Frame(0x82, "\x81\x05trick") + RawPeer::Frame(0x8a, "pong!") +
                       RawPeer::Frame(0x83, "reserved") + RawPeer::Frame(0x01, "ab") + RawPeer::Frame(0x89, "p") +
                       RawPeer::Frame(0x00, "cd") + RawPeer::Frame(0x80, "ef") + RawPeer::Frame(0x02, "bin") +
                       RawPeer::Frame(0x80, "ary") + RawPeer::Frame(0x80, "stray") + RawPeer::Frame(0x81, "last");
  peer_.Write(stream);
  std::vector<std::string> messages;
  while (messages.size() < 3 && client_.IsConnected()) {
    std::string message = client_.Decode();
    if (!message.empty()) {
      messages.push_back(message);
    }
  }
  EXPECT_EQ(messages, (std::vector<std::string>{"p", "abcdef", "last"}));
  EXPECT_TRUE(Logged(logs_.Take(), "Received unsupported data frame, opcode = 2"));
}

TEST_F(ConnectedClient, OversizedLengthIsAProtocolError) {
  ASSERT_TRUE(Upgrade());
  std::string header = "\x81\x7f";
  header += std::string("\x7f\xff\xff\xff\xff\xff\xff\xff", 8);
  peer_.Write(header);
  EXPECT_EQ(client_.Decode(), "disconnect");
  EXPECT_FALSE(client_.IsConnected());
  EXPECT_TRUE(Logged(logs_.Take(), "Close connection, status = 1002"));
}

TEST_F(ConnectedClient, JoinedFragmentsMayNotPassTheCap) {
  ASSERT_TRUE(Upgrade());
  // One byte, then a continuation that claims exactly the cap: together
  // they are one byte too many, refused before anything is allocated.
  std::string stream = RawPeer::Frame(0x01, "a") + "\x80\x7f";
  for (int shift = 56; shift >= 0; shift -= 8) {
    stream.push_back(static_cast<char>((WEBSOCKET_MAX_MESSAGE_SIZE >> shift) & 0xff));
  }
  peer_.Write(stream);
  EXPECT_EQ(client_.Decode(), "");
  EXPECT_EQ(client_.Decode(), "disconnect");
  EXPECT_FALSE(client_.IsConnected());
}

TEST_F(ConnectedClient, ConcurrentSendsStayWholeFrames) {
  ASSERT_TRUE(Upgrade());
  constexpr int THREADS = 4;
  constexpr int PER_THREAD = 200;
  std::vector<std::thread> senders;
  for (int t = 0; t < THREADS; t++) {
    senders.emplace_back([this, t] {
      std::string message(3000 + t * 1000, static_cast<char>('a' + t));
      for (int i = 0; i < PER_THREAD; i++) {
        ASSERT_TRUE(client_.SendReply(message));
      }
    });
  }
  int counts[THREADS] = {0};
  for (int i = 0; i < THREADS * PER_THREAD; i++) {
    uint8_t byte0 = 0;
    bool masked = false;
    std::string payload = peer_.ReadFrame(&byte0, &masked);
    ASSERT_FALSE(payload.empty());
    int t = payload[0] - 'a';
    ASSERT_TRUE(t >= 0 && t < THREADS);
    ASSERT_EQ(payload, std::string(3000 + t * 1000, payload[0]));
    counts[t]++;
  }
  for (auto& sender : senders) {
    sender.join();
  }
  for (int count : counts) {
    EXPECT_EQ(count, PER_THREAD);
  }
}

TEST(WebSocketConnectTest, FailuresCloseAndReport) {
  MIVO::testing::LogCapture logs;
  WebSocketClient client;
  int fails = 0;
  client.SetFailConnectionCallback([&] { fails++; });
  EXPECT_FALSE(client.InitToolchainWebSocketForSockName(std::string(107, 'n'), 1));
  EXPECT_FALSE(client.InitToolchainWebSocketForSockName("mivo-no-such-debugger-socket", 1));
  EXPECT_EQ(fails, 2);
  EXPECT_EQ(client.GetSocketStateString(), "uninited");
  EXPECT_EQ(client.GetConnectionSocket(), -1);
  EXPECT_FALSE(client.ClientSendWSUpgradeReq());
  EXPECT_FALSE(client.ClientRecvWSUpgradeRsp());
  EXPECT_FALSE(client.SendReply("x"));
  EXPECT_EQ(client.Decode(), "");
  // A port held without listening refuses the connection.
  int held = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(held, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&address), &length), 0);
  EXPECT_FALSE(client.InitToolchainWebSocketForPort(ntohs(address.sin_port), 1));
  close(held);
  EXPECT_EQ(fails, 3);
  EXPECT_EQ(client.GetConnectionSocket(), -1);
  auto records = logs.Take();
  auto loggedExactly = [&records](const std::string& text) {
    return std::any_of(records.begin(), records.end(), [&](const auto& record) { return record.message == text; });
  };
  const std::string refused = ", error = " + std::to_string(ECONNREFUSED) + ", desc = " + strerror(ECONNREFUSED);
  EXPECT_TRUE(Logged(records, "InitToolchainWebSocketForSockName::client strcpy_s serverAddr.sun_path failed, error = "));
  EXPECT_TRUE(loggedExactly("InitToolchainWebSocketForSockName::client connect failed" + refused));
  EXPECT_TRUE(loggedExactly("InitToolchainWebSocketForPort::client connect failed" + refused));
  EXPECT_TRUE(Logged(records, "SendReply failed, websocket not connected"));
}

}  // namespace
}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO
