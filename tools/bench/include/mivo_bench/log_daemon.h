// A log daemon of the benchmark's own, so that the lines a subject must
// write are sent as on a device: to vulogd in another process, not to a
// capture thread competing with the subject.
#ifndef MIVO_BENCH_LOG_DAEMON_H
#define MIVO_BENCH_LOG_DAEMON_H

#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace MIVO {
namespace bench {

// Starts vulogd storing into dir, with VULOG_SOCKET naming its socket, and
// waits up to 2 s for the socket; its pid, or -1. It ends with this process.
inline pid_t StartLogDaemon(const char* vulogd, const std::string& dir) {
  const std::string socket = dir + "/vulog.sock";
  const std::string store = dir + "/vulog.txt";
  setenv("VULOG_SOCKET", socket.c_str(), 1);
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    execl(vulogd, vulogd, "--store", store.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) {
    std::printf("no log daemon: the lines are dropped\n");
    return -1;
  }
  for (int i = 0; i < 200 && access(socket.c_str(), F_OK) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pid;
}

}  // namespace bench
}  // namespace MIVO

#endif  // MIVO_BENCH_LOG_DAEMON_H
