// WebSocket transport of the debugger client (RFC 6455 subset): a client
// over a loopback TCP port or an abstract local socket, the frame builders
// and the HTTP upgrade parsers. The byte layout is in WEBSOCKET.md.
#ifndef MIVO_LUMO_INSPECTOR_WEBSOCKET_H
#define MIVO_LUMO_INSPECTOR_WEBSOCKET_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {

enum class FrameType : uint8_t {
  CONTINUATION = 0x0,
  TEXT = 0x1,
  BINARY = 0x2,
  CLOSE = 0x8,
  PING = 0x9,
  PONG = 0xa,
};

enum class CloseStatusCode : uint16_t {
  NO_STATUS_CODE = 0,
  NORMAL = 1000,
  SERVER_GO_AWAY = 1001,
  PROTOCOL_ERROR = 1002,
  UNEXPECTED_ERROR = 1011,
};

// Largest message accepted from a peer, fragments joined; a longer one is a
// protocol error.
constexpr uint64_t WEBSOCKET_MAX_MESSAGE_SIZE = 64ull * 1024 * 1024;
// Largest HTTP upgrade response header read before giving up.
constexpr size_t WEBSOCKET_MAX_HANDSHAKE_SIZE = 8192;

// One incoming frame, built from its two header bytes.
struct WebSocketFrame {
  WebSocketFrame(uint8_t byte0, uint8_t byte1)
      : payloadLength(byte1 & 0x7f), fin(byte0 >> 7), opcode(byte0 & 0x0f), mask(byte1 >> 7) {}

  uint64_t payloadLength;
  uint8_t fin;
  uint8_t opcode;
  uint8_t mask;
  std::string payload;
};

class WebSocketBase {
 public:
  enum class SocketState : uint8_t { UNINITED = 0, INITED = 1, CONNECTED = 2 };
  enum class ConnectionCloseReason : uint8_t { FAIL = 0, CLOSE = 1 };
  using CloseConnectionCallback = std::function<void()>;
  using FailConnectionCallback = std::function<void()>;

  WebSocketBase() = default;
  // Does not close the socket.
  virtual ~WebSocketBase() noexcept;
  WebSocketBase(const WebSocketBase&) = delete;
  WebSocketBase& operator=(const WebSocketBase&) = delete;

  virtual void Close() = 0;
  // Text frames and their continuations are returned; other data frames are
  // read and dropped. False means the connection is unusable.
  virtual bool HandleDataFrame(WebSocketFrame& frame);
  // Close, ping (answered with a pong) and the ignored others.
  virtual bool HandleControlFrame(WebSocketFrame& frame);
  virtual bool ValidateIncomingFrame(const WebSocketFrame& frame) = 0;
  virtual std::string CreateFrame(bool isLast, FrameType frameType) const = 0;
  virtual std::string CreateFrame(bool isLast, FrameType frameType, const std::string& payload) const = 0;
  virtual std::string CreateFrame(bool isLast, FrameType frameType, std::string&& payload) const = 0;
  virtual bool DecodeMessage(WebSocketFrame& frame) const = 0;

  // Handles one frame. Returns its message (empty for frames that carry
  // none, and for the parts of a fragmented message but the last) or
  // "disconnect" when the connection broke or the peer misbehaved.
  std::string Decode();
  static bool IsDecodeDisconnectMsg(const std::string& message);

  // Sends one whole frame; safe to call from several threads.
  bool SendReply(const std::string& message, FrameType frameType = FrameType::TEXT, bool isLast = true) const;
  bool IsConnected() const;
  // Idempotent: only the first close of a connection runs the callback.
  void CloseConnection(CloseStatusCode status, SocketState newSocketState);
  void CloseConnectionSocket(ConnectionCloseReason reason, SocketState newSocketState);
  // Wakes a thread blocked in Decode (it then sees the end of the stream)
  // without closing the descriptor, so that thread can finish first.
  void ShutdownConnection();
  void SendCloseFrame(CloseStatusCode status) const;
  void SendPongFrame(std::string payload) const;
  void SetCloseConnectionCallback(CloseConnectionCallback cb);
  void SetFailConnectionCallback(FailConnectionCallback cb);
  static bool SetWebSocketTimeOut(int fd, uint32_t timeoutLimit);

  bool ReadPayload(WebSocketFrame& frame);

  SocketState GetSocketState() const { return socketState_.load(std::memory_order_acquire); }
  int GetConnectionSocket() const { return connectionFd_.load(std::memory_order_acquire); }

 protected:
  // Fills len bytes, first from what the handshake read past its end.
  bool ReadBytes(void* buffer, size_t len) const;
  void SetState(SocketState state) { socketState_.store(state, std::memory_order_release); }
  bool SendFrame(const std::string& frame) const;

  std::atomic<SocketState> socketState_{SocketState::UNINITED};
  std::atomic<int> connectionFd_{-1};
  CloseConnectionCallback closeCb_;
  FailConnectionCallback failCb_;
  // One frame on the wire at a time; also held while the socket closes, so
  // a send never meets a descriptor being closed or reused.
  mutable std::mutex sendMutex_;
  // Bytes that arrived behind the upgrade response.
  mutable std::string pending_;
  // A fragmented message being joined.
  bool fragmentActive_ = false;
  bool fragmentIsText_ = false;
  std::string fragments_;
};

class HttpResponse;

class WebSocketClient final : public WebSocketBase {
 public:
  static constexpr char CLIENT_WEBSOCKET_UPGRADE_REQ[] =
      "GET / HTTP/1.1\r\n"
      "Connection: Upgrade\r\n"
      "Pragma: no-cache\r\n"
      "Cache-Control: no-cache\r\n"
      "Upgrade: websocket\r\n"
      "Sec-WebSocket-Version: 13\r\n"
      "Accept-Encoding: gzip, deflate, br\r\n"
      "Sec-WebSocket-Key: Qm7xTr2WpLc9HsVa3ZuE1w==\r\n"
      "Sec-WebSocket-Extensions: permessage-deflate\r\n"
      "\r\n";
  static constexpr char DEFAULT_WEB_SOCKET_KEY[] = "Qm7xTr2WpLc9HsVa3ZuE1w==";
  static constexpr uint8_t MASK_KEY[] = {0x4d, 0x69, 0x76, 0x6f};
  static constexpr const char* SOCKET_STATE_NAMES[] = {"uninited", "inited", "connected"};

  WebSocketClient() = default;
  ~WebSocketClient() noexcept override = default;

  // Connect to 127.0.0.1:port or to the abstract socket name; true when
  // connected (or already past that). timeoutLimit is in seconds, 0 for
  // none.
  bool InitToolchainWebSocketForPort(int port, uint32_t timeoutLimit);
  bool InitToolchainWebSocketForSockName(const std::string& sockName, uint32_t timeoutLimit);
  bool ClientSendWSUpgradeReq();
  // Reads the response up to its blank line; what follows is kept for the
  // first Decode.
  bool ClientRecvWSUpgradeRsp();
  void CloseConnectionSocketOnFail();
  std::string GetSocketStateString() const;

  void Close() override;
  bool ValidateIncomingFrame(const WebSocketFrame& frame) override;
  std::string CreateFrame(bool isLast, FrameType frameType) const override;
  std::string CreateFrame(bool isLast, FrameType frameType, const std::string& payload) const override;
  std::string CreateFrame(bool isLast, FrameType frameType, std::string&& payload) const override;
  bool DecodeMessage(WebSocketFrame& frame) const override;

  static bool ValidateServerHandShake(HttpResponse& response);

 private:
  uint32_t timeoutLimit_ = 0;
};

class HttpBase {
 public:
  // The value behind the first occurrence of headerName up to the next
  // CR LF (or the end); empty when absent.
  static std::string DecodeHeader(const std::string& headersText, std::string_view headerName);
};

class HttpRequest : public HttpBase {
 public:
  static bool Decode(const std::string& request, HttpRequest& parsed);
  static std::string DecodeVersion(const std::string& request, std::string::size_type pos);

  std::string version;
  std::string connection;
  std::string upgrade;
  std::string secWebSocketKey;
};

class HttpResponse : public HttpBase {
 public:
  static bool Decode(const std::string& response, HttpResponse& parsed);
  static std::string DecodeVersion(const std::string& response, std::string::size_type pos);
  static std::string DecodeStatus(const std::string& response, std::string::size_type versionEnd);

  std::string version;
  std::string status;
  std::string connection;
  std::string upgrade;
  std::string secWebSocketAccept;
};

class ServerFrameBuilder {
 public:
  ServerFrameBuilder(bool final, FrameType frameType) : final_(final), frameType_(frameType) {}

  ServerFrameBuilder& SetFinal(bool final);
  ServerFrameBuilder& SetOpcode(FrameType frameType);
  ServerFrameBuilder& SetPayload(const std::string& payload);
  ServerFrameBuilder& SetPayload(std::string&& payload);
  ServerFrameBuilder& AppendPayload(const std::string& payload);
  std::string Build() const;

 protected:
  virtual void PushFullHeader(std::string& out, size_t additionalReserve) const;
  virtual void PushPayload(std::string& out) const;
  void PushHeader(std::string& out, uint8_t payloadLenField) const;
  void PushPayloadLength(std::string& out, uint8_t payloadLenField) const;

  bool final_;
  FrameType frameType_;
  std::string payload_;
};

class ClientFrameBuilder final : public ServerFrameBuilder {
 public:
  ClientFrameBuilder(bool final, FrameType frameType, const uint8_t maskingKey[4]);
  ClientFrameBuilder& SetMask(const uint8_t maskingKey[4]);

 protected:
  void PushFullHeader(std::string& out, size_t additionalReserve) const override;
  void PushPayload(std::string& out) const override;
  void PushMask(std::string& out) const;

 private:
  uint8_t maskingKey_[4] = {0};
};

class WebSocketKeyEncoder {
 public:
  static constexpr size_t ENCODED_KEY_LEN = 28;
  static constexpr size_t KEY_LENGTH = 24;
  // SHA-1 of key + the RFC 6455 GUID, base64; true when 28 characters
  // came out.
  static bool EncodeKey(std::string_view key, unsigned char (&destination)[ENCODED_KEY_LEN + 1]);
  static bool EncodeKey(const unsigned char (&key)[KEY_LENGTH + 1], unsigned char (&destination)[ENCODED_KEY_LEN + 1]);
  // SHA-1 of the bytes as given, base64.
  static bool EncodeKey(const unsigned char* source, size_t length, unsigned char (&destination)[ENCODED_KEY_LEN + 1]);
};

// Blocking helpers over recv/send that move the whole buffer or fail.
bool Recv(int fd, std::string& buffer, int flags);
bool Recv(int fd, char* buf, size_t totalLen, int flags);
bool Recv(int fd, uint8_t* buf, size_t totalLen, int flags);
bool Send(int fd, const std::string& message, int flags);
bool Send(int fd, const char* buf, size_t totalLen, int flags);
// Big-endian value of the first count bytes (at most 8).
uint64_t NetToHostLongLong(const uint8_t* buf, unsigned int count);

}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO

#endif  // MIVO_LUMO_INSPECTOR_WEBSOCKET_H
