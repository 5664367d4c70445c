// Sessions: one connection each to a debugger server, up to eight per
// process, each with its message thread feeding the process-wide queue.
#ifndef MIVO_LUMO_INSPECTOR_SESSION_H
#define MIVO_LUMO_INSPECTOR_SESSION_H

#include <uv.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <string>
#include <utility>

#include "lumo_inspector/debugger_domain.h"
#include "lumo_inspector/domain_manager.h"
#include "lumo_inspector/profiler_domain.h"
#include "lumo_inspector/runtime_domain.h"
#include "lumo_inspector/websocket.h"

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {

// The front end's wake-up handle; set before the first session starts. A
// null handle means messages are queued and nobody is woken.
extern uv_async_t* g_socketSignal;

constexpr uint32_t MAX_SESSION_NUM = 8;
constexpr uint32_t WEBSOCKET_TIMEOUT_SECONDS = 5;

class Session {
 public:
  Session(uint32_t sessionId, const std::string& sockInfo);
  // Closes the connection and waits for the message thread.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Connects and upgrades; 0 or -1.
  int CreateSocket();
  // CreateSocket, then the message thread; 0 or -1.
  int Start();
  // Closes the connection, which ends the message loop; always 0.
  int Stop();
  void SocketMessageLoop();
  // Starts the message thread; 0 or -1.
  int StartMessageThread();

  uint32_t GetSessionId() const { return sessionId_; }
  const std::string& GetSockInfo() const { return sockInfo_; }
  uint32_t GetMessageId() { return messageId_.fetch_add(1); }
  DomainManager& GetDomainManager() { return domainManager_; }
  WebSocketClient& GetWebSocketClient() { return cliSocket_; }
  BreakPointManager& GetBreakPointManager() { return breakpoint_; }
  StackManager& GetStackManager() { return stackManager_; }
  VariableManager& GetVariableManager() { return variableManager_; }
  ProfilerSingleton& GetProfilerSingleton() { return profiler_; }
  SourceManager& GetSourceManager() { return sourceManager_; }
  WatchManager& GetWatchManager() { return watchManager_; }

 private:
  void StopAndJoin();

  uint32_t sessionId_;
  std::string sockInfo_;
  DomainManager domainManager_;
  WebSocketClient cliSocket_;
  uv_thread_t socketMessageThread_{};
  bool threadStarted_ = false;
  std::atomic<uint32_t> messageId_{1};
  BreakPointManager breakpoint_;
  StackManager stackManager_;
  VariableManager variableManager_;
  ProfilerSingleton profiler_;
  SourceManager sourceManager_;
  WatchManager watchManager_;
};

// Thread entry: runs the loop of the session given as argument.
void SocketMessageThread(void* arg);

class SessionManager {
 public:
  static SessionManager& getInstance();
  SessionManager(const SessionManager&) = delete;
  SessionManager& operator=(const SessionManager&) = delete;

  // The session of the slot, or null (also for ids of 8 and above).
  Session* GetSessionById(uint32_t sessionId);
  uint32_t GetCurrentSessionId() const { return currentSessionId_; }
  int CreateSessionById(uint32_t sessionId, const std::string& sockInfo);
  int CreateNewSession(const std::string& sockInfo);
  int CreateDefaultSession(const std::string& sockInfo) { return CreateSessionById(0, sockInfo); }
  int CreateTestSession(const std::string& sockInfo);
  int DelSessionById(uint32_t sessionId);
  int SessionList();
  int SessionSwitch(uint32_t sessionId);
  void CmdForAllSessions(const std::function<void(uint32_t)>& callback);
  // Destroys every session, slot 7 first.
  void DelAllSessions();

 private:
  SessionManager();
  ~SessionManager();

  std::unique_ptr<Session> sessions_[MAX_SESSION_NUM];
  uint32_t currentSessionId_ = 0;
};

class MessageManager {
 public:
  static MessageManager& getInstance();
  MessageManager(const MessageManager&) = delete;
  MessageManager& operator=(const MessageManager&) = delete;

  void MessagePush(uint32_t sessionId, std::string& message);
  // Takes the oldest message; false when the queue is empty.
  bool MessagePop(std::pair<uint32_t, std::string>& out);
  uv_mutex_t& GetMutex() { return mutex_; }
  // Guarded by GetMutex().
  std::queue<std::pair<uint32_t, std::string>>& GetMessageQueue() { return messageQueue_; }

 private:
  MessageManager() { uv_mutex_init(&mutex_); }
  ~MessageManager() { uv_mutex_destroy(&mutex_); }

  uv_mutex_t mutex_;
  std::queue<std::pair<uint32_t, std::string>> messageQueue_;
};

// Sends {"id","method","params"} on the session and, once sent, records the
// id under domain. Returns whether it was sent.
bool SendRequest(Session& session, uint32_t id, const char* method, const std::unique_ptr<PtJson>& params,
                 const char* domain);

}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO

#endif  // MIVO_LUMO_INSPECTOR_SESSION_H
