// lumo_debugger_server: the debugger server stand-in as a program.
//   lumo_debugger_server [--port P] [--name NAME]... [--echo] [--log FILE]
// Prints "port <P>" for the TCP listener and "ready" once it accepts; logs
// every text received, one per line, to FILE (or to stdout as
// "recv <text>"). Lines on stdin script the newest connection:
//   ping <payload> | close <code> | text <json> | raw <hex bytes>
// SIGTERM or SIGINT stops it.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <chrono>

#include "debugger_server/fake_debugger_server.h"

using MIVO::DebuggerServer::FakeDebuggerServer;

namespace {

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    while (i < hex.size() && hex[i] == ' ') {
      i++;
    }
    if (i + 1 >= hex.size()) {
      break;
    }
    bytes.push_back(static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
  }
  return bytes;
}

void ControlLoop(FakeDebuggerServer* server) {
  std::string line;
  while (std::getline(std::cin, line)) {
    auto space = line.find(' ');
    std::string word = line.substr(0, space);
    std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    bool ok = false;
    if (word == "ping") {
      ok = server->SendPing(rest);
    } else if (word == "close") {
      ok = server->SendClose(static_cast<uint16_t>(std::atoi(rest.c_str())));
    } else if (word == "text") {
      ok = server->SendText(rest);
    } else if (word == "raw") {
      ok = server->SendRaw(FromHex(rest));
    } else if (word == "wait-open") {
      // Lets a script wait until a client's hang-up has been seen, so the
      // next command goes to the connection it means.
      ok = server->WaitForOpenConnections(std::atoi(rest.c_str()), std::chrono::seconds(10));
    }
    std::printf("%s %s\n", word.c_str(), ok ? "sent" : "failed");
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  FakeDebuggerServer server;
  std::string logPath;
  bool listening = false;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      int port = server.ListenPort(std::atoi(argv[++i]));
      if (port < 0) {
        std::fprintf(stderr, "cannot listen on port %s: %s\n", argv[i], std::strerror(errno));
        return 1;
      }
      std::printf("port %d\n", port);
      listening = true;
    } else if (arg == "--name" && i + 1 < argc) {
      if (!server.ListenName(argv[++i])) {
        std::fprintf(stderr, "cannot listen on name %s: %s\n", argv[i], std::strerror(errno));
        return 1;
      }
      listening = true;
    } else if (arg == "--echo") {
      server.SetEcho(true);
    } else if (arg == "--log" && i + 1 < argc) {
      logPath = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--port P] [--name NAME]... [--echo] [--log FILE]\n", argv[0]);
      return 2;
    }
  }
  if (!listening) {
    std::fprintf(stderr, "nothing to listen on\n");
    return 2;
  }
  std::mutex logMutex;
  std::ofstream log;
  if (!logPath.empty()) {
    log.open(logPath, std::ios::app);
    if (!log.is_open()) {
      std::fprintf(stderr, "cannot open %s\n", logPath.c_str());
      return 1;
    }
  }
  server.SetTextObserver([&](const std::string& text) {
    std::lock_guard<std::mutex> lock(logMutex);
    if (log.is_open()) {
      log << text << '\n';
      log.flush();
    } else {
      std::printf("recv %s\n", text.c_str());
      std::fflush(stdout);
    }
  });

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  server.Start();
  std::printf("ready\n");
  std::fflush(stdout);
  std::thread(ControlLoop, &server).detach();
  int received = 0;
  sigwait(&signals, &received);
  server.Stop();
  std::fflush(stdout);
  // The control thread may sit in a read of stdin; do not wait for it.
  _exit(0);
}
