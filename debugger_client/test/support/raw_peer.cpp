/*
 * Plays the server side of a websocket connection by hand, one blocking call at a time. The
 * constructor starts listening, and a test then connects a client to port(), calls Accept, reads
 * the request and writes a response before any frames are exchanged. Failures show up as port 0,
 * false or a short string, never as an exception of its own.
 */
#include "raw_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {
namespace testing {

RawPeer::RawPeer() {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  // sin_port is still 0, so bind picks a free port and getsockname reads it back. If any step
  // fails, port_ stays 0.
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && listen(listenFd_, 4) == 0 &&
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port_ = ntohs(addr.sin_port);
  }
}

RawPeer::~RawPeer() {
  CloseClient();
  if (listenFd_ >= 0) {
    close(listenFd_);
  }
}

bool RawPeer::Accept() {
  pollfd pfd = {listenFd_, POLLIN, 0};
  // Bounds the wait, as accept4 alone would block for good if no client came.
  if (poll(&pfd, 1, 10000) != 1) {
    return false;
  }
  clientFd_ = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  timeval timeout = {10, 0};
  // Applies to each recv call, so a silent client ends a read with what has arrived so far.
  setsockopt(clientFd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  return clientFd_ >= 0;
}

std::string RawPeer::ReadRequest() {
  std::string request;
  char c;
  while (request.size() < 4 || request.compare(request.size() - 4, 4, "\r\n\r\n") != 0) {
    // One byte at a time, so that nothing after the blank line is consumed; those bytes belong to
    // the first frame.
    if (recv(clientFd_, &c, 1, 0) != 1) {
      break;
    }
    request.push_back(c);
  }
  return request;
}

bool RawPeer::Write(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed connection
    // into an error instead of a SIGPIPE that would end the test process.
    ssize_t n = send(clientFd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::string RawPeer::Read(size_t n) {
  std::string out(n, '\0');
  size_t got = 0;
  while (got < n) {
    ssize_t r = recv(clientFd_, out.data() + got, n - got, 0);
    if (r <= 0) {
      out.resize(got);
      return out;
    }
    got += static_cast<size_t>(r);
  }
  return out;
}

// A missing header returns "" and leaves both outputs untouched; a frame with no payload also
// returns "", but sets them.
std::string RawPeer::ReadFrame(uint8_t* byte0, bool* masked) {
  std::string header = Read(2);
  if (header.size() != 2) {
    return "";
  }
  *byte0 = static_cast<uint8_t>(header[0]);
  auto byte1 = static_cast<uint8_t>(header[1]);
  *masked = (byte1 & 0x80) != 0;
  uint64_t len = byte1 & 0x7f;
  if (len >= 126) {
    std::string ext = Read(len == 126 ? 2 : 8);
    len = 0;
    for (char c : ext) {
      // High byte first: 0x01 0x2c gives 300. The cast keeps bytes above 0x7f from being
      // sign-extended.
      len = (len << 8) | static_cast<uint8_t>(c);
    }
  }
  std::string key = *masked ? Read(4) : std::string(4, '\0');
  std::string payload = Read(len);
  for (size_t i = 0; i < payload.size(); i++) {
    payload[i] = static_cast<char>(payload[i] ^ key[i % 4]);
  }
  return payload;
}

void RawPeer::CloseClient() {
  if (clientFd_ >= 0) {
    close(clientFd_);
    clientFd_ = -1;
  }
}

// byte0 goes out as given, so a test can build invalid headers too. A payload of 300 bytes gets
// the length bytes 126, 0x01, 0x2c.
std::string RawPeer::Frame(uint8_t byte0, const std::string& payload, bool masked) {
  std::string frame(1, static_cast<char>(byte0));
  uint8_t maskBit = masked ? 0x80 : 0;
  uint64_t len = payload.size();
  if (len < 126) {
    frame.push_back(static_cast<char>(len | maskBit));
  } else if (len <= 0xffff) {
    frame.push_back(static_cast<char>(126 | maskBit));
    frame.push_back(static_cast<char>(len >> 8));
    frame.push_back(static_cast<char>(len & 0xff));
  } else {
    frame.push_back(static_cast<char>(127 | maskBit));
    for (int shift = 56; shift >= 0; shift -= 8) {
      frame.push_back(static_cast<char>((len >> shift) & 0xff));
    }
  }
  if (masked) {
    frame += std::string(4, '\0');
  }
  return frame + payload;
}

std::string RawPeer::GoodResponse() {
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: BUYbYlv9rLRDntSA7ZkOdhazyMU=\r\n\r\n";
}

}  // namespace testing
}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO
