// Arbitrary JSON handed to a session's reply dispatcher, as if its server
// had sent it: missing fields, short breakpoint ids, empty call frames,
// odd property shapes, pauses beyond the source.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "lumo_inspector/session.h"

using namespace MIVO::LumoCompiler::Toolchain;

namespace {

const char RESPONSE[] =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Accept: BUYbYlv9rLRDntSA7ZkOdhazyMU=\r\n\r\n";

// A peer that accepts the upgrade and swallows every request.
void Swallow(int listener) {
  while (true) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    std::thread([fd] {
      char buffer[65536];
      send(fd, RESPONSE, sizeof(RESPONSE) - 1, MSG_NOSIGNAL);
      while (recv(fd, buffer, sizeof(buffer), 0) > 0) {
      }
      close(fd);
    }).detach();
  }
}

Session* Connect() {
  std::string name = "lumo-dispatch-fuzz-" + std::to_string(getpid());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path + 1, name.data(), name.size());
  auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 4) != 0) {
    return nullptr;
  }
  std::thread(Swallow, fd).detach();
  // The dispatcher prints for the user; nobody reads it here.
  std::freopen("/dev/null", "w", stdout);
  if (SessionManager::getInstance().CreateTestSession(name) != 0) {
    return nullptr;
  }
  Session* session = SessionManager::getInstance().GetSessionById(0);
  // Known scripts and a pause, so that later inputs reach deep paths.
  DomainManager& domains = session->GetDomainManager();
  domains.DispatcherReply(R"({"method":"Debugger.scriptParsed","params":{"scriptId":"0","url":"a.js"}})");
  domains.DispatcherReply(R"({"id":1,"result":{"scriptSource":"l1\r\nl2\r\nl3"}})");
  return session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Session* session = Connect();
  if (session == nullptr) {
    return 0;
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  DomainManager& domains = session->GetDomainManager();
  // Replies are routed by the id of a request: record the common ids under
  // every domain in turn so replies reach each client.
  static const char* DOMAINS[] = {"Debugger", "Runtime", "HeapProfiler", "Profiler", "Test"};
  static unsigned round = 0;
  for (uint32_t id = 0; id < 8; id++) {
    domains.RemoveDomainById(id);
    domains.SetDomainById(id, DOMAINS[(round + id) % 5]);
  }
  round++;
  domains.DispatcherReply(text.c_str());
  return 0;
}
