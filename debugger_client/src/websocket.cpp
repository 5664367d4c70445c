#include "lumo_inspector/websocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "bounds_checked.h"
#include "log.h"

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {
namespace {

constexpr char WEB_SOCKET_GUID[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr char DISCONNECT_MESSAGE[] = "disconnect";
constexpr size_t HEADER_LEN = 2;
constexpr size_t MASK_LEN = 4;
constexpr uint8_t PAYLOAD_LEN_16 = 126;
constexpr uint8_t PAYLOAD_LEN_64 = 127;
constexpr uint8_t MAX_SHORT_LEN = 125;
constexpr size_t MAX_16_LEN = 0xffff;
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
constexpr size_t READ_AHEAD_SIZE = 4096;

static_assert(sizeof(WebSocketClient::CLIENT_WEBSOCKET_UPGRADE_REQ) == 257, "the upgrade request is 256 bytes");

size_t HeaderSize(size_t payloadLen) {
  if (payloadLen <= MAX_SHORT_LEN) {
    return HEADER_LEN;
  }
  return payloadLen <= MAX_16_LEN ? HEADER_LEN + 2 : HEADER_LEN + 8;
}

uint8_t LengthField(size_t payloadLen) {
  if (payloadLen <= MAX_SHORT_LEN) {
    return static_cast<uint8_t>(payloadLen);
  }
  return payloadLen <= MAX_16_LEN ? PAYLOAD_LEN_16 : PAYLOAD_LEN_64;
}

void ToLowerInPlace(std::string& text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
}

void TrimInPlace(std::string& text) {
  auto notSpace = [](unsigned char c) { return std::isspace(c) == 0; };
  text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
  text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
}

// A failed connecting step: logs format with errno and its text, then drops
// the socket (fail callback, uninited).
bool ConnectFailed(WebSocketClient& client, const char* format) {
  int error = errno;
  LOGE(format, error, strerror(error));
  client.CloseConnectionSocketOnFail();
  return false;
}

}  // namespace

// ---- socket helpers ----

bool Recv(int fd, char* buf, size_t totalLen, int flags) {
  size_t received = 0;
  while (received < totalLen) {
    ssize_t len = recv(fd, buf + received, totalLen - received, flags);
    if (len > 0) {
      received += static_cast<size_t>(len);
      continue;
    }
    if (len < 0 && errno == EINTR) {
      LOGW("Recv payload failed, errno == EINTR");
      continue;
    }
    LOGE("Recv payload in while failed, len = %{public}ld, errno = %{public}d", static_cast<long>(len), errno);
    return false;
  }
  return true;
}

bool Recv(int fd, uint8_t* buf, size_t totalLen, int flags) {
  return Recv(fd, reinterpret_cast<char*>(buf), totalLen, flags);
}

bool Recv(int fd, std::string& buffer, int flags) {
  if (buffer.empty()) {
    return false;
  }
  if (!Recv(fd, buffer.data(), buffer.size(), flags)) {
    buffer.clear();
    return false;
  }
  return true;
}

bool Send(int fd, const char* buf, size_t totalLen, int flags) {
  size_t sent = 0;
  while (sent < totalLen) {
    ssize_t len = send(fd, buf + sent, totalLen - sent, flags);
    if (len <= 0) {
      LOGE("Send Message in while failed, len = %{public}ld, errno = %{public}d", static_cast<long>(len), errno);
      return false;
    }
    sent += static_cast<size_t>(len);
  }
  return true;
}

bool Send(int fd, const std::string& message, int flags) { return Send(fd, message.data(), message.size(), flags); }

uint64_t NetToHostLongLong(const uint8_t* buf, unsigned int count) {
  uint64_t value = 0;
  for (unsigned int i = 0; i < count && i < sizeof(uint64_t); i++) {
    value = (value << 8) | buf[i];
  }
  return value;
}

// ---- key encoder ----

bool WebSocketKeyEncoder::EncodeKey(const unsigned char* source, size_t length,
                                    unsigned char (&destination)[ENCODED_KEY_LEN + 1]) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(source, length, digest);
  int encoded = EVP_EncodeBlock(destination, digest, SHA_DIGEST_LENGTH);
  if (encoded != static_cast<int>(ENCODED_KEY_LEN)) {
    LOGE("EVP_EncodeBlock failed to encode all bytes, encodedBytes = %{public}d", encoded);
    return false;
  }
  return true;
}

bool WebSocketKeyEncoder::EncodeKey(std::string_view key, unsigned char (&destination)[ENCODED_KEY_LEN + 1]) {
  std::string buffer(key);
  buffer += WEB_SOCKET_GUID;
  return EncodeKey(reinterpret_cast<const unsigned char*>(buffer.data()), buffer.size(), destination);
}

bool WebSocketKeyEncoder::EncodeKey(const unsigned char (&key)[KEY_LENGTH + 1],
                                    unsigned char (&destination)[ENCODED_KEY_LEN + 1]) {
  unsigned char buffer[KEY_LENGTH + sizeof(WEB_SOCKET_GUID) - 1];
  if (memcpy_s(buffer, sizeof(buffer), key, KEY_LENGTH) != EOK ||
      memcpy_s(buffer + KEY_LENGTH, sizeof(buffer) - KEY_LENGTH, WEB_SOCKET_GUID, sizeof(WEB_SOCKET_GUID) - 1) != EOK) {
    return false;
  }
  return EncodeKey(buffer, sizeof(buffer), destination);
}

// ---- HTTP ----

std::string HttpBase::DecodeHeader(const std::string& headersText, std::string_view headerName) {
  auto pos = headersText.find(headerName);
  if (pos == std::string::npos) {
    return "";
  }
  auto valueStart = pos + headerName.size();
  if (valueStart >= headersText.size()) {
    return "";
  }
  auto end = headersText.find("\r\n", pos);
  if (end == std::string::npos) {
    return headersText.substr(valueStart);
  }
  if (end < valueStart) {
    return "";
  }
  return headersText.substr(valueStart, end - valueStart);
}

std::string HttpRequest::DecodeVersion(const std::string& request, std::string::size_type pos) {
  auto firstSpace = request.find(' ', pos);
  if (firstSpace == std::string::npos) {
    return "";
  }
  auto secondSpace = request.find(' ', firstSpace + 1);
  if (secondSpace == std::string::npos) {
    return "";
  }
  auto end = request.find("\r\n", secondSpace + 1);
  if (end == std::string::npos) {
    return "";
  }
  return request.substr(secondSpace + 1, end - secondSpace - 1);
}

bool HttpRequest::Decode(const std::string& request, HttpRequest& parsed) {
  auto pos = request.find("GET");
  if (pos == std::string::npos) {
    LOGW("Handshake failed: lack of necessary info");
    return false;
  }
  parsed.version = DecodeVersion(request, pos);
  parsed.connection = DecodeHeader(request, "Connection: ");
  parsed.upgrade = DecodeHeader(request, "Upgrade: ");
  parsed.secWebSocketKey = DecodeHeader(request, "Sec-WebSocket-Key: ");
  return true;
}

std::string HttpResponse::DecodeVersion(const std::string& response, std::string::size_type pos) {
  auto end = response.find(' ', pos);
  if (end == std::string::npos) {
    return "";
  }
  return response.substr(pos, end - pos);
}

std::string HttpResponse::DecodeStatus(const std::string& response, std::string::size_type versionEnd) {
  if (versionEnd >= response.size() || response[versionEnd] != ' ') {
    return "";
  }
  auto start = response.find_first_not_of(' ', versionEnd);
  if (start == std::string::npos) {
    return "";
  }
  auto end = response.find(' ', start);
  if (end == std::string::npos) {
    end = response.find("\r\n", start);
    if (end == std::string::npos) {
      return "";
    }
  }
  return response.substr(start, end - start);
}

bool HttpResponse::Decode(const std::string& response, HttpResponse& parsed) {
  auto pos = response.find("HTTP");
  if (pos == std::string::npos) {
    LOGW("Handshake failed: lack of necessary info, no status-line found");
    return false;
  }
  parsed.version = DecodeVersion(response, pos);
  parsed.status = DecodeStatus(response, pos + parsed.version.size());
  parsed.connection = DecodeHeader(response, "Connection: ");
  parsed.upgrade = DecodeHeader(response, "Upgrade: ");
  parsed.secWebSocketAccept = DecodeHeader(response, "Sec-WebSocket-Accept: ");
  return true;
}

// ---- frame builders ----

ServerFrameBuilder& ServerFrameBuilder::SetFinal(bool final) {
  final_ = final;
  return *this;
}

ServerFrameBuilder& ServerFrameBuilder::SetOpcode(FrameType frameType) {
  frameType_ = frameType;
  return *this;
}

ServerFrameBuilder& ServerFrameBuilder::SetPayload(const std::string& payload) {
  payload_ = payload;
  return *this;
}

ServerFrameBuilder& ServerFrameBuilder::SetPayload(std::string&& payload) {
  payload_ = std::move(payload);
  return *this;
}

ServerFrameBuilder& ServerFrameBuilder::AppendPayload(const std::string& payload) {
  payload_ += payload;
  return *this;
}

std::string ServerFrameBuilder::Build() const {
  std::string frame;
  PushFullHeader(frame, 0);
  PushPayload(frame);
  return frame;
}

void ServerFrameBuilder::PushHeader(std::string& out, uint8_t payloadLenField) const {
  uint8_t byte0 = static_cast<uint8_t>(frameType_);
  if (final_) {
    byte0 |= 0x80;
  }
  out.push_back(static_cast<char>(byte0));
  out.push_back(static_cast<char>(payloadLenField));
}

void ServerFrameBuilder::PushPayloadLength(std::string& out, uint8_t payloadLenField) const {
  uint64_t len = payload_.size();
  int bytes = 0;
  if (payloadLenField == PAYLOAD_LEN_16) {
    bytes = 2;
  } else if (payloadLenField == PAYLOAD_LEN_64) {
    bytes = 8;
  }
  for (int i = bytes - 1; i >= 0; i--) {
    out.push_back(static_cast<char>((len >> (8 * i)) & 0xff));
  }
}

void ServerFrameBuilder::PushFullHeader(std::string& out, size_t additionalReserve) const {
  out.reserve(payload_.size() + HeaderSize(payload_.size()) + additionalReserve);
  uint8_t field = LengthField(payload_.size());
  PushHeader(out, field);
  PushPayloadLength(out, field);
}

void ServerFrameBuilder::PushPayload(std::string& out) const { out += payload_; }

ClientFrameBuilder::ClientFrameBuilder(bool final, FrameType frameType, const uint8_t maskingKey[4])
    : ServerFrameBuilder(final, frameType) {
  SetMask(maskingKey);
}

ClientFrameBuilder& ClientFrameBuilder::SetMask(const uint8_t maskingKey[4]) {
  for (size_t i = 0; i < MASK_LEN; i++) {
    maskingKey_[i] = maskingKey[i];
  }
  return *this;
}

void ClientFrameBuilder::PushMask(std::string& out) const {
  out.append(reinterpret_cast<const char*>(maskingKey_), MASK_LEN);
}

void ClientFrameBuilder::PushFullHeader(std::string& out, size_t additionalReserve) const {
  ServerFrameBuilder::PushFullHeader(out, additionalReserve + MASK_LEN);
  out[1] = static_cast<char>(static_cast<uint8_t>(out[1]) | 0x80);
  PushMask(out);
}

void ClientFrameBuilder::PushPayload(std::string& out) const {
  size_t start = out.size();
  out.resize(start + payload_.size());
  for (size_t i = 0; i < payload_.size(); i++) {
    out[start + i] = static_cast<char>(static_cast<uint8_t>(payload_[i]) ^ maskingKey_[i % MASK_LEN]);
  }
}

// ---- base connection ----

WebSocketBase::~WebSocketBase() noexcept {
  failCb_ = nullptr;
  closeCb_ = nullptr;
}

bool WebSocketBase::IsDecodeDisconnectMsg(const std::string& message) { return message == DISCONNECT_MESSAGE; }

bool WebSocketBase::IsConnected() const { return GetSocketState() == SocketState::CONNECTED; }

void WebSocketBase::SetCloseConnectionCallback(CloseConnectionCallback cb) { closeCb_ = std::move(cb); }

void WebSocketBase::SetFailConnectionCallback(FailConnectionCallback cb) { failCb_ = std::move(cb); }

bool WebSocketBase::SetWebSocketTimeOut(int fd, uint32_t timeoutLimit) {
  if (timeoutLimit == 0) {
    return true;
  }
  struct timeval timeout = {static_cast<time_t>(timeoutLimit), 0};
  if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout)) != 0) {
    LOGE("SetWebSocketTimeOut setsockopt SO_SNDTIMEO failed, errno = %{public}d", errno);
    return false;
  }
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0) {
    LOGE("SetWebSocketTimeOut setsockopt SO_RCVTIMEO failed, errno = %{public}d", errno);
    return false;
  }
  return true;
}

bool WebSocketBase::SendFrame(const std::string& frame) const {
  std::lock_guard<std::mutex> lock(sendMutex_);
  int fd = connectionFd_.load(std::memory_order_acquire);
  if (fd < 0) {
    return false;
  }
  return Send(fd, frame, SEND_FLAGS);
}

bool WebSocketBase::SendReply(const std::string& message, FrameType frameType, bool isLast) const {
  if (!IsConnected()) {
    LOGE("SendReply failed, websocket not connected");
    return false;
  }
  bool sent = SendFrame(CreateFrame(isLast, frameType, message));
  if (!sent) {
    LOGE("SendReply: send failed");
  }
  return sent;
}

void WebSocketBase::SendCloseFrame(CloseStatusCode status) const {
  std::string payload;
  auto code = static_cast<uint16_t>(status);
  if (code != 0) {
    payload.push_back(static_cast<char>(code >> 8));
    payload.push_back(static_cast<char>(code & 0xff));
  }
  if (!SendFrame(CreateFrame(true, FrameType::CLOSE, std::move(payload)))) {
    LOGE("SendCloseFrame: Send close frame failed");
  }
}

void WebSocketBase::SendPongFrame(std::string payload) const {
  if (!SendFrame(CreateFrame(true, FrameType::PONG, std::move(payload)))) {
    LOGE("Decode: Send pong frame failed");
  }
}

void WebSocketBase::ShutdownConnection() {
  std::lock_guard<std::mutex> lock(sendMutex_);
  int fd = connectionFd_.load(std::memory_order_acquire);
  if (fd >= 0) {
    shutdown(fd, SHUT_RDWR);
  }
}

void WebSocketBase::CloseConnection(CloseStatusCode status, SocketState newSocketState) {
  {
    std::lock_guard<std::mutex> lock(sendMutex_);
    int fd = connectionFd_.exchange(-1, std::memory_order_acq_rel);
    if (fd < 0) {
      return;
    }
    LOGI("Close connection, status = %{public}d", static_cast<int>(status));
    shutdown(fd, SHUT_RDWR);
    close(fd);
    SetState(newSocketState);
  }
  if (closeCb_) {
    closeCb_();
  }
}

void WebSocketBase::CloseConnectionSocket(ConnectionCloseReason reason, SocketState newSocketState) {
  bool closedNow = false;
  {
    std::lock_guard<std::mutex> lock(sendMutex_);
    int fd = connectionFd_.exchange(-1, std::memory_order_acq_rel);
    if (fd >= 0) {
      shutdown(fd, SHUT_RDWR);
      close(fd);
      closedNow = true;
    }
    if (closedNow || reason == ConnectionCloseReason::FAIL) {
      SetState(newSocketState);
    }
  }
  if (reason == ConnectionCloseReason::CLOSE) {
    if (closedNow && closeCb_) {
      closeCb_();
    }
  } else if (failCb_) {
    failCb_();
  }
}

bool WebSocketBase::ReadBytes(void* buffer, size_t len) const {
  auto* out = static_cast<char*>(buffer);
  while (len > 0) {
    if (!pending_.empty()) {
      size_t take = std::min(len, pending_.size());
      std::copy(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take), out);
      pending_.erase(0, take);
      out += take;
      len -= take;
      continue;
    }
    int fd = connectionFd_.load(std::memory_order_acquire);
    if (fd < 0) {
      return false;
    }
    if (len >= READ_AHEAD_SIZE) {
      // Large payloads go straight into place.
      return Recv(fd, out, len, 0);
    }
    // Small reads take what has already arrived, so that a header and its
    // payload usually cost one call.
    char chunk[READ_AHEAD_SIZE];
    ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
    if (n < 0 && errno == EINTR) {
      LOGW("Recv payload failed, errno == EINTR");
      continue;
    }
    if (n <= 0) {
      LOGE("Recv payload in while failed, len = %{public}ld, errno = %{public}d", static_cast<long>(n), errno);
      return false;
    }
    pending_.append(chunk, static_cast<size_t>(n));
  }
  return true;
}

bool WebSocketBase::ReadPayload(WebSocketFrame& frame) {
  if (frame.payloadLength == PAYLOAD_LEN_16) {
    uint8_t len[2];
    if (!ReadBytes(len, sizeof(len))) {
      LOGE("ReadPayload: Recv payloadLen == 126 failed");
      return false;
    }
    frame.payloadLength = NetToHostLongLong(len, sizeof(len));
  } else if (frame.payloadLength == PAYLOAD_LEN_64) {
    uint8_t len[8];
    if (!ReadBytes(len, sizeof(len))) {
      LOGE("ReadPayload: Recv payloadLen == 127 failed");
      return false;
    }
    frame.payloadLength = NetToHostLongLong(len, sizeof(len));
  }
  uint64_t joined = fragmentActive_ ? fragments_.size() : 0;
  if (frame.payloadLength > WEBSOCKET_MAX_MESSAGE_SIZE - joined) {
    // The peer's length sizes our buffer: refuse what no sane message needs.
    LOGE("ReadPayload: payload length %{public}llu exceeds the limit %{public}llu",
         static_cast<unsigned long long>(frame.payloadLength),
         static_cast<unsigned long long>(WEBSOCKET_MAX_MESSAGE_SIZE - joined));
    CloseConnection(CloseStatusCode::PROTOCOL_ERROR, SocketState::INITED);
    return false;
  }
  return DecodeMessage(frame);
}

bool WebSocketBase::HandleDataFrame(WebSocketFrame& frame) {
  auto opcode = static_cast<FrameType>(frame.opcode);
  if (opcode == FrameType::TEXT || opcode == FrameType::BINARY) {
    if (fragmentActive_) {
      LOGE("Received a new data frame inside a fragmented message, opcode = %{public}d", frame.opcode);
      CloseConnection(CloseStatusCode::PROTOCOL_ERROR, SocketState::INITED);
      return false;
    }
    if (opcode == FrameType::BINARY) {
      LOGW("Received unsupported data frame, opcode = %{public}d", frame.opcode);
    }
    if (!ReadPayload(frame)) {
      return false;
    }
    if (frame.fin == 0) {
      fragmentActive_ = true;
      fragmentIsText_ = opcode == FrameType::TEXT;
      fragments_ = fragmentIsText_ ? std::move(frame.payload) : std::string();
      frame.payload.clear();
    } else if (opcode == FrameType::BINARY) {
      frame.payload.clear();
    }
    return true;
  }
  if (opcode == FrameType::CONTINUATION && fragmentActive_) {
    if (!ReadPayload(frame)) {
      return false;
    }
    if (fragmentIsText_) {
      fragments_ += frame.payload;
    }
    frame.payload.clear();
    if (frame.fin != 0) {
      fragmentActive_ = false;
      if (fragmentIsText_) {
        frame.payload = std::move(fragments_);
      }
      fragments_.clear();
    }
    return true;
  }
  // A stray continuation or a reserved opcode: skip its payload so that the
  // next frame is read from its header.
  LOGW("Received unsupported data frame, opcode = %{public}d", frame.opcode);
  if (!ReadPayload(frame)) {
    return false;
  }
  frame.payload.clear();
  return true;
}

bool WebSocketBase::HandleControlFrame(WebSocketFrame& frame) {
  auto opcode = static_cast<FrameType>(frame.opcode);
  if (opcode == FrameType::CLOSE) {
    CloseConnection(CloseStatusCode::NO_STATUS_CODE, SocketState::INITED);
    return true;
  }
  if (opcode == FrameType::PING) {
    if (!ReadPayload(frame)) {
      LOGE("Failed to read ping frame payload");
      return false;
    }
    SendPongFrame(frame.payload);
    return true;
  }
  // Pong and the reserved control opcodes carry nothing for us, but their
  // payload must still leave the stream.
  if (!ReadPayload(frame)) {
    return false;
  }
  frame.payload.clear();
  return true;
}

std::string WebSocketBase::Decode() {
  if (!IsConnected()) {
    LOGE("Decode failed, websocket not connected!");
    return "";
  }
  uint8_t header[HEADER_LEN];
  if (!ReadBytes(header, sizeof(header))) {
    LOGE("Decode failed, client websocket disconnect");
    CloseConnection(CloseStatusCode::UNEXPECTED_ERROR, SocketState::INITED);
    return DISCONNECT_MESSAGE;
  }
  WebSocketFrame frame(header[0], header[1]);
  if (!ValidateIncomingFrame(frame)) {
    LOGE("Received websocket frame is invalid - header is %02x%02x", header[0], header[1]);
    CloseConnection(CloseStatusCode::PROTOCOL_ERROR, SocketState::INITED);
    return DISCONNECT_MESSAGE;
  }
  bool handled = frame.opcode < static_cast<uint8_t>(FrameType::CLOSE) ? HandleDataFrame(frame)
                                                                       : HandleControlFrame(frame);
  if (!handled) {
    return DISCONNECT_MESSAGE;
  }
  return std::move(frame.payload);
}

// ---- client ----

std::string WebSocketClient::GetSocketStateString() const {
  auto index = static_cast<size_t>(GetSocketState());
  return index < 3 ? SOCKET_STATE_NAMES[index] : "unknown";
}

void WebSocketClient::CloseConnectionSocketOnFail() {
  CloseConnectionSocket(ConnectionCloseReason::FAIL, SocketState::UNINITED);
}

void WebSocketClient::Close() {
  if (!IsConnected()) {
    return;
  }
  CloseConnection(CloseStatusCode::SERVER_GO_AWAY, SocketState::UNINITED);
}

bool WebSocketClient::InitToolchainWebSocketForPort(int port, uint32_t timeoutLimit) {
  if (GetSocketState() != SocketState::UNINITED) {
    LOGE("InitToolchainWebSocketForPort::client has inited.");
    return true;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return ConnectFailed(*this,
                         "InitToolchainWebSocketForPort::client socket failed, error = %{public}d , desc = %{public}s");
  }
  connectionFd_.store(fd, std::memory_order_release);
  timeoutLimit_ = timeoutLimit;
  if (!SetWebSocketTimeOut(fd, timeoutLimit)) {
    return ConnectFailed(*this, "InitToolchainWebSocketForPort::client SetWebSocketTimeOut failed, "
                                "error = %{public}d , desc = %{public}s");
  }
  sockaddr_in clientAddr;
  if (memset_s(&clientAddr, sizeof(clientAddr), 0, sizeof(clientAddr)) != EOK) {
    return ConnectFailed(*this, "InitToolchainWebSocketForPort::client memset_s clientAddr failed, "
                                "error = %{public}d, desc = %{public}s");
  }
  clientAddr.sin_family = AF_INET;
  clientAddr.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, "127.0.0.1", &clientAddr.sin_addr) != 1) {
    return ConnectFailed(*this,
                         "InitToolchainWebSocketForPort::client inet_pton failed, error = %{public}d, desc = %{public}s");
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&clientAddr), sizeof(clientAddr)) != 0) {
    return ConnectFailed(*this,
                         "InitToolchainWebSocketForPort::client connect failed, error = %{public}d, desc = %{public}s");
  }
  SetState(SocketState::INITED);
  LOGI("InitToolchainWebSocketForPort::client connect success.");
  return true;
}

bool WebSocketClient::InitToolchainWebSocketForSockName(const std::string& sockName, uint32_t timeoutLimit) {
  if (GetSocketState() != SocketState::UNINITED) {
    LOGE("InitToolchainWebSocketForSockName::client has inited.");
    return true;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return ConnectFailed(*this, "InitToolchainWebSocketForSockName::client socket failed, "
                                "error = %{public}d , desc = %{public}s");
  }
  connectionFd_.store(fd, std::memory_order_release);
  timeoutLimit_ = timeoutLimit;
  if (!SetWebSocketTimeOut(fd, timeoutLimit)) {
    return ConnectFailed(*this, "InitToolchainWebSocketForSockName::client SetWebSocketTimeOut failed, "
                                "error = %{public}d, desc = %{public}s");
  }
  sockaddr_un serverAddr;
  if (memset_s(&serverAddr, sizeof(serverAddr), 0, sizeof(serverAddr)) != EOK) {
    return ConnectFailed(*this, "InitToolchainWebSocketForSockName::client memset_s clientAddr failed, "
                                "error = %{public}d, desc = %{public}s");
  }
  serverAddr.sun_family = AF_UNIX;
  // sun_path[0] stays NUL: the name lives in the abstract namespace.
  if (strcpy_s(serverAddr.sun_path + 1, sizeof(serverAddr.sun_path) - 1, sockName.c_str()) != EOK) {
    return ConnectFailed(*this, "InitToolchainWebSocketForSockName::client strcpy_s serverAddr.sun_path failed, "
                                "error = %{public}d, desc = %{public}s");
  }
  auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + sockName.size());
  if (connect(fd, reinterpret_cast<sockaddr*>(&serverAddr), len) != 0) {
    return ConnectFailed(*this, "InitToolchainWebSocketForSockName::client connect failed, "
                                "error = %{public}d, desc = %{public}s");
  }
  SetState(SocketState::INITED);
  LOGI("InitToolchainWebSocketForSockName::client connect success.");
  return true;
}

bool WebSocketClient::ClientSendWSUpgradeReq() {
  SocketState state = GetSocketState();
  if (state == SocketState::UNINITED) {
    LOGE("ClientSendWSUpgradeReq::client has not inited.");
    return false;
  }
  if (state == SocketState::CONNECTED) {
    LOGE("ClientSendWSUpgradeReq::client has connected.");
    return true;
  }
  if (!Send(connectionFd_.load(), CLIENT_WEBSOCKET_UPGRADE_REQ, sizeof(CLIENT_WEBSOCKET_UPGRADE_REQ) - 1,
            SEND_FLAGS)) {
    LOGE("ClientSendWSUpgradeReq::client send wsupgrade req failed, error = %{public}d, desc = %{public}sn", errno,
         strerror(errno));
    CloseConnectionSocketOnFail();
    return false;
  }
  LOGI("ClientSendWSUpgradeReq::client send wsupgrade req success.");
  return true;
}

bool WebSocketClient::ClientRecvWSUpgradeRsp() {
  SocketState state = GetSocketState();
  if (state == SocketState::UNINITED) {
    LOGE("ClientRecvWSUpgradeRsp::client has not inited.");
    return false;
  }
  if (state == SocketState::CONNECTED) {
    LOGE("ClientRecvWSUpgradeRsp::client has connected.");
    return true;
  }
  int fd = connectionFd_.load();
  // The server may split its answer over several segments and may send
  // frames right behind it: read to the blank line, keep the rest.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutLimit_);
  std::string received;
  std::string::size_type headerEnd = std::string::npos;
  char buffer[1024];
  while (headerEnd == std::string::npos) {
    if (received.size() >= WEBSOCKET_MAX_HANDSHAKE_SIZE ||
        (timeoutLimit_ != 0 && std::chrono::steady_clock::now() >= deadline)) {
      LOGE("ClientRecvWSUpgradeRsp::client server handshake response is invalid");
      CloseConnectionSocketOnFail();
      return false;
    }
    ssize_t len = recv(fd, buffer, sizeof(buffer), 0);
    if (len < 0 && errno == EINTR) {
      LOGW("ClientRecvWSUpgradeRsp::client recv wsupgrade rsp failed, errno == EINTR");
      continue;
    }
    if (len <= 0) {
      LOGE("ClientRecvWSUpgradeRsp::client recv wsupgrade rsp failed, error = %{public}d, desc = %{public}sn", errno,
           strerror(errno));
      CloseConnectionSocketOnFail();
      return false;
    }
    auto searchFrom = received.size() >= 3 ? received.size() - 3 : 0;
    received.append(buffer, static_cast<size_t>(len));
    headerEnd = received.find("\r\n\r\n", searchFrom);
  }
  std::string headers = received.substr(0, headerEnd + 4);
  HttpResponse response;
  if (!HttpResponse::Decode(headers, response) || !ValidateServerHandShake(response)) {
    LOGE("ClientRecvWSUpgradeRsp::client server handshake response is invalid");
    CloseConnectionSocketOnFail();
    return false;
  }
  pending_ = received.substr(headerEnd + 4);
  SetState(SocketState::CONNECTED);
  LOGI("ClientRecvWSUpgradeRsp::client recv wsupgrade rsp success.");
  return true;
}

bool WebSocketClient::ValidateServerHandShake(HttpResponse& response) {
  if (response.status != "101") {
    return false;
  }
  ToLowerInPlace(response.upgrade);
  if (response.upgrade != "websocket") {
    return false;
  }
  ToLowerInPlace(response.connection);
  if (response.connection != "upgrade") {
    return false;
  }
  unsigned char expected[WebSocketKeyEncoder::ENCODED_KEY_LEN + 1] = {0};
  unsigned char key[WebSocketKeyEncoder::KEY_LENGTH + 1];
  for (size_t i = 0; i <= WebSocketKeyEncoder::KEY_LENGTH; i++) {
    key[i] = static_cast<unsigned char>(DEFAULT_WEB_SOCKET_KEY[i]);
  }
  if (!WebSocketKeyEncoder::EncodeKey(key, expected)) {
    LOGE("ValidateServerHandShake::client failed to generate expected Sec-WebSocket-Accept token");
    return false;
  }
  TrimInPlace(response.secWebSocketAccept);
  return response.secWebSocketAccept.size() == WebSocketKeyEncoder::ENCODED_KEY_LEN &&
         response.secWebSocketAccept == reinterpret_cast<const char*>(expected);
}

bool WebSocketClient::ValidateIncomingFrame(const WebSocketFrame& frame) { return frame.mask == 0; }

std::string WebSocketClient::CreateFrame(bool isLast, FrameType frameType) const {
  return ClientFrameBuilder(isLast, frameType, MASK_KEY).Build();
}

std::string WebSocketClient::CreateFrame(bool isLast, FrameType frameType, const std::string& payload) const {
  ClientFrameBuilder builder(isLast, frameType, MASK_KEY);
  builder.SetPayload(payload);
  return builder.Build();
}

std::string WebSocketClient::CreateFrame(bool isLast, FrameType frameType, std::string&& payload) const {
  ClientFrameBuilder builder(isLast, frameType, MASK_KEY);
  builder.SetPayload(std::move(payload));
  return builder.Build();
}

bool WebSocketClient::DecodeMessage(WebSocketFrame& frame) const {
  if (frame.payloadLength == 0) {
    frame.payload.clear();
    return true;
  }
  frame.payload.resize(frame.payloadLength);
  if (!ReadBytes(frame.payload.data(), frame.payload.size())) {
    LOGE("DecodeMessage: Recv message without mask failed");
    frame.payload.clear();
    return false;
  }
  return true;
}

}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO
