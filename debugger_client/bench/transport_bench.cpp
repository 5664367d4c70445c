// Round trip of a small request through the client transport against the
// server stand-in in echo mode (SendReply, echo, Decode), next to a raw
// loopback TCP ping-pong of the same bytes without framing; and the full
// path through the message thread, the queue and the libuv wake-up to
// DispatcherReply. Log lines are formatted and dropped (quiet log sink).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <mivo_bench/run_collector.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <uv.h>

#include <cstdio>
#include <string>
#include <thread>

#include "debugger_server/fake_debugger_server.h"
#include "lumo_inspector/session.h"

using namespace MIVO::LumoCompiler::Toolchain;
using MIVO::DebuggerServer::FakeDebuggerServer;

namespace {

const std::string REQUEST = R"({"id":1,"method":"Debugger.resume","params":{}})";
const std::string REPLY = R"({"id":7,"result":{}})";

void BM_ClientRoundTrip(benchmark::State& state) {
  FakeDebuggerServer server;
  server.SetEcho(true);
  int port = server.ListenPort(0);
  server.Start();
  WebSocketClient client;
  if (!client.InitToolchainWebSocketForPort(port, 5) || !client.ClientSendWSUpgradeReq() ||
      !client.ClientRecvWSUpgradeRsp()) {
    state.SkipWithError("cannot connect to the server stand-in");
    return;
  }
  for (auto _ : state) {
    if (!client.SendReply(REQUEST) || client.Decode() != REQUEST) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
  client.Close();
  server.Stop();
}

// The floor: the same bytes echoed over loopback TCP with plain recv/send.
void BM_RawTcpPingPong(benchmark::State& state) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::thread echo([listener] {
    int fd = accept(listener, nullptr, nullptr);
    std::string buffer(REQUEST.size(), '\0');
    while (true) {
      size_t got = 0;
      while (got < buffer.size()) {
        ssize_t n = recv(fd, buffer.data() + got, buffer.size() - got, 0);
        if (n <= 0) {
          close(fd);
          return;
        }
        got += static_cast<size_t>(n);
      }
      send(fd, buffer.data(), buffer.size(), MSG_NOSIGNAL);
    }
  });
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  std::string buffer(REQUEST.size(), '\0');
  for (auto _ : state) {
    send(fd, REQUEST.data(), REQUEST.size(), MSG_NOSIGNAL);
    size_t got = 0;
    while (got < buffer.size()) {
      ssize_t n = recv(fd, buffer.data() + got, buffer.size() - got, 0);
      if (n <= 0) {
        state.SkipWithError("raw echo failed");
        break;
      }
      got += static_cast<size_t>(n);
    }
  }
  close(fd);
  echo.join();
  close(listener);
}

// Each iteration: a request out, the echoed reply decoded on the message
// thread, queued, the loop woken, popped and dispatched.
uv_async_t g_wakeup;
int g_dispatched = 0;

void OnWakeup(uv_async_t*) {
  std::pair<uint32_t, std::string> message;
  while (MessageManager::getInstance().MessagePop(message)) {
    Session* session = SessionManager::getInstance().GetSessionById(message.first);
    if (session != nullptr) {
      session->GetDomainManager().DispatcherReply(message.second.c_str());
      g_dispatched++;
    }
  }
}

void BM_FullPathToDispatcher(benchmark::State& state) {
  FakeDebuggerServer server;
  server.SetEcho(true);
  int port = server.ListenPort(0);
  server.Start();
  uv_loop_t loop;
  uv_loop_init(&loop);
  uv_async_init(&loop, &g_wakeup, OnWakeup);
  g_socketSignal = &g_wakeup;
  SessionManager& sessions = SessionManager::getInstance();
  if (sessions.CreateDefaultSession(std::to_string(port)) != 0) {
    state.SkipWithError("cannot start the session");
  } else {
    Session* session = sessions.GetSessionById(0);
    for (auto _ : state) {
      int target = g_dispatched + 1;
      session->GetWebSocketClient().SendReply(REPLY);
      while (g_dispatched < target) {
        uv_run(&loop, UV_RUN_ONCE);
      }
    }
  }
  sessions.DelAllSessions();
  g_socketSignal = nullptr;
  uv_close(reinterpret_cast<uv_handle_t*>(&g_wakeup), nullptr);
  uv_run(&loop, UV_RUN_DEFAULT);
  uv_loop_close(&loop);
  server.Stop();
}

BENCHMARK(BM_ClientRoundTrip)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime();
BENCHMARK(BM_RawTcpPingPong)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime();
BENCHMARK(BM_FullPathToDispatcher)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime();

// The median of the repetitions of the benchmark whose name starts with
// prefix; 0 if it did not run.
double MedianTime(const MIVO::bench::RunCollector& runs, const std::string& prefix) {
  for (const auto& run : runs.runs()) {
    if (run.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate && run.aggregate_name == "median" &&
        run.benchmark_name().compare(0, prefix.size(), prefix) == 0) {
      return run.GetAdjustedRealTime();
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  MIVO::bench::RunCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double client = MedianTime(reporter, "BM_ClientRoundTrip");
  double raw = MedianTime(reporter, "BM_RawTcpPingPong");
  double full = MedianTime(reporter, "BM_FullPathToDispatcher");
  if (client > 0 && raw > 0) {
    std::printf("\nround trip, client transport / raw TCP ping-pong: %.2fx (target <= 1.5x)\n", client / raw);
  }
  if (full > 0 && raw > 0) {
    std::printf("full path to DispatcherReply / raw TCP ping-pong: %.2fx\n", full / raw);
  }
  return 0;
}
