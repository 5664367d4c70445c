#include "lumo_inspector/session.h"

#include <iomanip>
#include <iostream>

#include "log.h"
#include "lumo_inspector/utils.h"

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {

uv_async_t* g_socketSignal = nullptr;

namespace {
constexpr uint32_t MAX_PORT = 65534;
constexpr int SOCK_INFO_WIDTH = 32;
}  // namespace

Session::Session(uint32_t sessionId, const std::string& sockInfo)
    : sessionId_(sessionId),
      sockInfo_(sockInfo),
      domainManager_(sessionId),
      breakpoint_(sessionId),
      stackManager_(sessionId),
      variableManager_(sessionId),
      sourceManager_(sessionId),
      watchManager_(sessionId) {}

Session::~Session() { StopAndJoin(); }

void Session::StopAndJoin() {
  if (threadStarted_) {
    // Wake the message thread out of recv and let it finish before the
    // descriptor goes away, so it can never read a reused descriptor.
    cliSocket_.ShutdownConnection();
    uv_thread_join(&socketMessageThread_);
    threadStarted_ = false;
  }
  Stop();
}

int Session::CreateSocket() {
  uint32_t port = 0;
  if (Utils::StrToUInt(sockInfo_.c_str(), &port)) {
    if (port == 0 || port > MAX_PORT) {
      LOGE("lumodb:InitToolchainWebSocketForPort the port = %{public}d is wrong.", static_cast<int>(port));
      return -1;
    }
    if (!cliSocket_.InitToolchainWebSocketForPort(static_cast<int>(port), WEBSOCKET_TIMEOUT_SECONDS)) {
      LOGE("lumodb:InitToolchainWebSocketForPort failed");
      return -1;
    }
  } else if (!cliSocket_.InitToolchainWebSocketForSockName(sockInfo_, WEBSOCKET_TIMEOUT_SECONDS)) {
    LOGE("lumodb:InitToolchainWebSocketForSockName failed");
    return -1;
  }
  if (!cliSocket_.ClientSendWSUpgradeReq()) {
    LOGE("lumodb:ClientSendWSUpgradeReq failed");
    return -1;
  }
  if (!cliSocket_.ClientRecvWSUpgradeRsp()) {
    LOGE("lumodb:ClientRecvWSUpgradeRsp failed");
    return -1;
  }
  return 0;
}

int Session::StartMessageThread() {
  if (threadStarted_) {
    return 0;
  }
  if (uv_thread_create(&socketMessageThread_, SocketMessageThread, this) != 0) {
    LOGE("lumodb: create message thread failed");
    return -1;
  }
  threadStarted_ = true;
  return 0;
}

int Session::Start() {
  if (CreateSocket() != 0) {
    return -1;
  }
  return StartMessageThread();
}

int Session::Stop() {
  cliSocket_.Close();
  return 0;
}

void Session::SocketMessageLoop() {
  while (cliSocket_.IsConnected()) {
    std::string decMessage = cliSocket_.Decode();
    if (decMessage.empty()) {
      continue;
    }
    LOGI("lumodb [%{public}u] message = %{public}s", sessionId_, decMessage.c_str());
    MessageManager::getInstance().MessagePush(sessionId_, decMessage);
    uv_async_t* signal = g_socketSignal;
    if (signal != nullptr && uv_is_active(reinterpret_cast<uv_handle_t*>(signal))) {
      uv_async_send(signal);
    }
  }
}

void SocketMessageThread(void* arg) {
  // The session that started this thread outlives it (its destructor joins),
  // so use it directly rather than a slot that may be changing.
  auto* session = static_cast<Session*>(arg);
  if (session != nullptr) {
    session->SocketMessageLoop();
  }
}

SessionManager::SessionManager() {
  // Made first so that it is destroyed after the sessions whose threads use it.
  MessageManager::getInstance();
}

SessionManager::~SessionManager() { DelAllSessions(); }

SessionManager& SessionManager::getInstance() {
  static SessionManager instance;
  return instance;
}

void SessionManager::DelAllSessions() {
  for (int i = MAX_SESSION_NUM - 1; i >= 0; i--) {
    sessions_[i].reset();
  }
}

Session* SessionManager::GetSessionById(uint32_t sessionId) {
  if (sessionId >= MAX_SESSION_NUM) {
    return nullptr;
  }
  return sessions_[sessionId].get();
}

int SessionManager::CreateSessionById(uint32_t sessionId, const std::string& sockInfo) {
  if (sessionId >= MAX_SESSION_NUM) {
    return -1;
  }
  sessions_[sessionId].reset();
  sessions_[sessionId] = std::make_unique<Session>(sessionId, sockInfo);
  if (sessions_[sessionId]->CreateSocket() != 0) {
    sessions_[sessionId].reset();
    return -1;
  }
  if (sessions_[sessionId]->StartMessageThread() != 0) {
    sessions_[sessionId].reset();
    return -1;
  }
  return 0;
}

int SessionManager::CreateNewSession(const std::string& sockInfo) {
  int firstEmpty = -1;
  for (uint32_t i = 0; i < MAX_SESSION_NUM; i++) {
    if (sessions_[i] == nullptr) {
      if (firstEmpty < 0) {
        firstEmpty = static_cast<int>(i);
      }
      continue;
    }
    if (sessions_[i]->GetSockInfo() == sockInfo) {
      return -1;
    }
  }
  if (firstEmpty < 0) {
    return -1;
  }
  return CreateSessionById(static_cast<uint32_t>(firstEmpty), sockInfo);
}

int SessionManager::CreateTestSession(const std::string& sockInfo) {
  sessions_[0].reset();
  sessions_[0] = std::make_unique<Session>(0, sockInfo);
  if (sessions_[0]->CreateSocket() != 0) {
    sessions_[0].reset();
    return -1;
  }
  return 0;
}

int SessionManager::DelSessionById(uint32_t sessionId) {
  if (sessionId >= MAX_SESSION_NUM || sessions_[sessionId] == nullptr) {
    return -1;
  }
  sessions_[sessionId].reset();
  if (sessionId == currentSessionId_) {
    currentSessionId_ = 0;
    std::cout << "session switch to 0" << std::endl;
  }
  return 0;
}

int SessionManager::SessionList() {
  for (uint32_t i = 0; i < MAX_SESSION_NUM; i++) {
    if (sessions_[i] == nullptr) {
      continue;
    }
    std::cout << (i == currentSessionId_ ? "* " : "  ") << i << ": ";
    std::cout << std::setw(SOCK_INFO_WIDTH) << std::left << sessions_[i]->GetSockInfo();
    std::cout << sessions_[i]->GetWebSocketClient().GetSocketStateString() << std::endl;
  }
  return 0;
}

int SessionManager::SessionSwitch(uint32_t sessionId) {
  if (sessionId >= MAX_SESSION_NUM || sessions_[sessionId] == nullptr) {
    return -1;
  }
  currentSessionId_ = sessionId;
  return 0;
}

void SessionManager::CmdForAllSessions(const std::function<void(uint32_t)>& callback) {
  for (uint32_t i = 0; i < MAX_SESSION_NUM; i++) {
    if (sessions_[i] == nullptr) {
      continue;
    }
    std::cout << "Executing command in session " << i << ":" << std::endl;
    callback(i);
  }
}

MessageManager& MessageManager::getInstance() {
  static MessageManager instance;
  return instance;
}

void MessageManager::MessagePush(uint32_t sessionId, std::string& message) {
  uv_mutex_lock(&mutex_);
  messageQueue_.emplace(sessionId, std::move(message));
  uv_mutex_unlock(&mutex_);
}

bool MessageManager::MessagePop(std::pair<uint32_t, std::string>& out) {
  uv_mutex_lock(&mutex_);
  bool found = !messageQueue_.empty();
  if (found) {
    out = std::move(messageQueue_.front());
    messageQueue_.pop();
  }
  uv_mutex_unlock(&mutex_);
  return found;
}

bool SendRequest(Session& session, uint32_t id, const char* method, const std::unique_ptr<PtJson>& params,
                 const char* domain) {
  auto request = PtJson::CreateObject();
  request->Add("id", id);
  request->Add("method", method);
  if (params == nullptr) {
    request->Add("params", PtJson::CreateObject());
  } else {
    request->Add("params", params);
  }
  if (!session.GetWebSocketClient().SendReply(request->Stringify(), FrameType::TEXT, true)) {
    return false;
  }
  session.GetDomainManager().SetDomainById(id, domain);
  return true;
}

}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO
