// lumodb_frontend: a small command-line front end over the debugger client
// library. lumodb_frontend <port | socket name>
// Each input line is split at blanks and run as a command on the current
// session; "quit" (or "q", or the end of input) leaves, "forall <command>"
// runs a command in every session.
#include <signal.h>
#include <uv.h>

#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumo_inspector/cli_command.h"
#include "lumo_inspector/session.h"
#include "lumo_inspector/utils.h"

using namespace MIVO::LumoCompiler::Toolchain;

namespace {

// Other threads wake the loop through these two handles; uv_async_send is the libuv call that may
// be made from any thread.
uv_async_t g_messageSignal;
uv_async_t g_inputSignal;
std::mutex g_inputMutex;
std::deque<std::string> g_inputLines;
// Guarded by g_inputMutex together with the queue, while g_quitting is used on the loop's thread
// alone and needs no lock.
bool g_inputEnded = false;
bool g_quitting = false;

void Prompt() {
  std::cout << ">>> ";
  std::cout.flush();
}

// libuv may merge several sends into one callback, so the whole queue is drained on each call. The
// lock is dropped before an entry is dispatched, so new messages can be queued meanwhile.
void OnMessages(uv_async_t*) {
  MessageManager& messages = MessageManager::getInstance();
  while (true) {
    std::pair<uint32_t, std::string> entry;
    uv_mutex_lock(&messages.GetMutex());
    auto& queue = messages.GetMessageQueue();
    bool found = !queue.empty();
    if (found) {
      entry = std::move(queue.front());
      queue.pop();
    }
    uv_mutex_unlock(&messages.GetMutex());
    if (!found) {
      return;
    }
    Session* session = SessionManager::getInstance().GetSessionById(entry.first);
    // A session can be gone by the time its message is taken from the queue; the message is then
    // dropped.
    if (session != nullptr) {
      session->GetDomainManager().DispatcherReply(entry.second.c_str());
    }
  }
}

void Quit() {
  // A handle must not be closed twice. Once both handles are closed, nothing keeps the loop alive
  // and uv_run returns.
  if (g_quitting) {
    return;
  }
  g_quitting = true;
  // Sessions first: their threads may still signal the handle.
  SessionManager::getInstance().DelAllSessions();
  g_socketSignal = nullptr;
  uv_close(reinterpret_cast<uv_handle_t*>(&g_messageSignal), nullptr);
  uv_close(reinterpret_cast<uv_handle_t*>(&g_inputSignal), nullptr);
}

void RunLine(const std::string& line) {
  std::vector<std::string> words = Utils::SplitString(line, " ");
  if (words.empty()) {
    Prompt();
    return;
  }
  if (words[0] == "quit" || words[0] == "q") {
    Quit();
    return;
  }
  SessionManager& sessions = SessionManager::getInstance();
  if (words[0] == "forall") {
    std::vector<std::string> command(words.begin() + 1, words.end());
    sessions.CmdForAllSessions([&command](uint32_t sessionId) {
      CliCommand cli(command, sessionId);
      cli.ExecCommand();
    });
  } else {
    CliCommand cli(words, sessions.GetCurrentSessionId());
    cli.ExecCommand();
  }
  Prompt();
}

void OnInput(uv_async_t*) {
  // Lines queued behind "quit" are not run, because the flag is tested before each one.
  while (!g_quitting) {
    std::string line;
    bool ended = false;
    {
      std::lock_guard<std::mutex> lock(g_inputMutex);
      // The end of input counts only once the queue is empty, so piped commands all run before the
      // front end leaves, unless one of them quits.
      if (g_inputLines.empty()) {
        ended = g_inputEnded;
        if (!ended) {
          return;
        }
      } else {
        line = std::move(g_inputLines.front());
        g_inputLines.pop_front();
      }
    }
    if (ended) {
      Quit();
      return;
    }
    RunLine(line);
  }
}

// Runs on its own thread because getline blocks. Each line is queued before the signal is sent, so
// the callback finds it.
void ReadInput() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    {
      std::lock_guard<std::mutex> lock(g_inputMutex);
      g_inputLines.push_back(line);
    }
    uv_async_send(&g_inputSignal);
  }
  {
    std::lock_guard<std::mutex> lock(g_inputMutex);
    g_inputEnded = true;
  }
  uv_async_send(&g_inputSignal);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <port | socket name>" << std::endl;
    return 2;
  }
  // Writing to a connection the peer has closed then returns an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
  uv_loop_t* loop = uv_default_loop();
  uv_async_init(loop, &g_messageSignal, OnMessages);
  uv_async_init(loop, &g_inputSignal, OnInput);
  // Has to be set before the first session is created, since session threads signal through this
  // pointer.
  g_socketSignal = &g_messageSignal;
  if (SessionManager::getInstance().CreateDefaultSession(argv[1]) != 0) {
    std::cout << "connect to " << argv[1] << " failed" << std::endl;
    Quit();
    // The loop must run once more so that the handles closed by Quit finish closing.
    uv_run(loop, UV_RUN_DEFAULT);
    return 1;
  }
  Prompt();
  std::thread reader(ReadInput);
  // The reader may still be blocked in getline when the user quits; joining it would wait for
  // another line.
  reader.detach();
  uv_run(loop, UV_RUN_DEFAULT);
  uv_loop_close(loop);
  std::cout.flush();
  return 0;
}
