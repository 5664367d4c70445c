// A stand-in for the script runtime's debugger server: WebSocket over a
// loopback TCP port and abstract local socket names, speaking the debugger
// protocol around a small fake program (test.js). Its handshake and frame
// code is its own, independent of the client library under test.
#ifndef MIVO_DEBUGGER_SERVER_FAKE_DEBUGGER_SERVER_H
#define MIVO_DEBUGGER_SERVER_FAKE_DEBUGGER_SERVER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace MIVO {
namespace DebuggerServer {

// The source of the fake program, lines ended by CR LF.
extern const std::vector<std::string> FAKE_SCRIPT_LINES;
constexpr char FAKE_SCRIPT_URL[] = "test.js";
constexpr uint64_t MAX_CLIENT_MESSAGE = 64ull * 1024 * 1024;

class FakeDebuggerServer {
 public:
  FakeDebuggerServer() = default;
  ~FakeDebuggerServer();
  FakeDebuggerServer(const FakeDebuggerServer&) = delete;
  FakeDebuggerServer& operator=(const FakeDebuggerServer&) = delete;

  // Binds 127.0.0.1:port (0 picks one) and returns the port, or -1.
  int ListenPort(int port);
  // Binds the abstract local socket name; false when taken.
  bool ListenName(const std::string& name);
  // Echo mode answers every text with the same text and nothing else, and
  // keeps no record of it.
  void SetEcho(bool echo) { echo_ = echo; }
  // Called with every text received (on connection threads).
  void SetTextObserver(std::function<void(const std::string&)> observer);
  // Starts accepting on every listener.
  void Start();
  // Closes listeners and connections and joins every thread.
  void Stop();

  // Every text received so far on any connection, in arrival order.
  std::vector<std::string> Received();
  // Waits until a received text satisfies the predicate; false on time-out.
  bool WaitForText(const std::function<bool(const std::string&)>& match,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Pong payloads received.
  std::vector<std::string> Pongs();
  bool WaitForPong(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Connections that finished the handshake, and those still open.
  int AcceptedCount();
  bool WaitForConnections(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until exactly count connections are open (the newest of them is
  // the one the controls below act on).
  bool WaitForOpenConnections(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Controls on the newest open connection; false when there is none.
  bool SendText(const std::string& text);
  bool SendPing(const std::string& payload);
  bool SendClose(uint16_t code);
  bool SendRaw(const std::string& bytes);

  // Server frames: final, unmasked, 7-, 16- or 64-bit length as needed.
  static std::string TextFrame(const std::string& payload, uint8_t opcode = 0x1, bool final = true);
  // The 101 answer to a client key (129 bytes for a 24-character key).
  static std::string UpgradeResponse(const std::string& clientKey);

 private:
  struct Connection;
  void AcceptLoop(int listenFd);
  void Serve(std::shared_ptr<Connection> connection);
  void Handle(Connection& connection, const std::string& text);
  void Record(const std::string& text);
  std::shared_ptr<Connection> Newest();

  bool echo_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> listenFds_;
  int stopPipe_[2] = {-1, -1};
  std::vector<std::thread> acceptThreads_;
  std::vector<std::thread> threads_;
  std::vector<std::shared_ptr<Connection>> connections_;
  std::vector<std::string> received_;
  std::vector<std::string> pongs_;
  std::function<void(const std::string&)> observer_;
  int accepted_ = 0;
  bool running_ = false;
};

}  // namespace DebuggerServer
}  // namespace MIVO

#endif  // MIVO_DEBUGGER_SERVER_FAKE_DEBUGGER_SERVER_H
