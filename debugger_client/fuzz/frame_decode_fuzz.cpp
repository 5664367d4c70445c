// Server bytes after a valid upgrade answer, fed to the client's frame
// decoder until it gives up: lengths of every form (capped), masked and
// control frames, fragments and cut headers must never crash or hang it.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "lumo_inspector/websocket.h"

using namespace MIVO::LumoCompiler::Toolchain;

namespace {

const char RESPONSE[] =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Accept: BUYbYlv9rLRDntSA7ZkOdhazyMU=\r\n\r\n";

int Listener(std::string* name) {
  *name = "lumo-frame-fuzz-" + std::to_string(getpid());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path + 1, name->data(), name->size());
  auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name->size());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void Drain(int fd) {
  char buffer[4096];
  while (recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string name;
  static int listener = Listener(&name);
  if (listener < 0 || size > (1 << 20)) {
    return 0;
  }
  WebSocketClient client;
  if (!client.InitToolchainWebSocketForSockName(name, 2)) {
    return 0;
  }
  int server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (server < 0) {
    return 0;
  }
  std::string bytes(RESPONSE);
  bytes.append(reinterpret_cast<const char*>(data), size);
  client.ClientSendWSUpgradeReq();
  // Write from this thread without blocking the client: the socket buffer
  // takes what it can, the rest goes in between decodes.
  size_t written = 0;
  auto feed = [&] {
    while (written < bytes.size()) {
      ssize_t n = send(server, bytes.data() + written, bytes.size() - written, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n <= 0) {
        break;
      }
      written += static_cast<size_t>(n);
    }
    if (written == bytes.size()) {
      shutdown(server, SHUT_WR);
    }
  };
  feed();
  if (client.ClientRecvWSUpgradeRsp()) {
    for (int i = 0; i < 100000 && client.IsConnected(); i++) {
      feed();
      std::string message = client.Decode();
      (void)WebSocketBase::IsDecodeDisconnectMsg(message);
      Drain(server);
    }
  }
  client.Close();
  close(server);
  return 0;
}
