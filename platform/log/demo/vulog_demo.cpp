// Demo of the log path: starts `vulogd --print` on a private socket, sends
// records through the base client and the platform log, shows a few
// bounds-checked results and stops the daemon.
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "bounds_checked.h"
#include "parameters.h"
#include "utils_log.h"
#include "vulog/log.h"
#include "vulog_base.h"

extern char** environ;

namespace {

std::string OwnDirectory() {
  char path[PATH_MAX];
  // readlink writes no terminating NUL, so one byte of the buffer is held back for it.
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) {
    return ".";
  }
  path[n] = '\0';
  std::string self = path;
  // Cuts at the last slash: /opt/bin/vulog_demo gives /opt/bin.
  return self.substr(0, self.rfind('/'));
}

// Sends nothing: connecting a datagram socket succeeds only once a socket is bound at the path and
// accepts the connection. A fresh descriptor is opened and closed for each probe, so polling
// leaves none behind.
bool DaemonAnswers(const std::string& socketPath) {
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  if (fd >= 0) {
    close(fd);
  }
  return ok;
}

void Say(const char* text) {
  printf("demo: %s\n", text);
  // The daemon inherits this stdout. Without the flush, a heading could sit in the buffer of a
  // pipe and come out after the records it announces.
  fflush(stdout);
}

}  // namespace

int main() {
  char dirTemplate[] = "/tmp/vulog-demo-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) {
    perror("vulog_demo: mkdtemp");
    return 1;
  }
  const std::string dir = dirTemplate;
  const std::string socketPath = dir + "/vulogInput";
  // Both variables must be set before the spawn, which hands environ to the child, and before the
  // first log call made here.
  setenv("VULOG_SOCKET", socketPath.c_str(), 1);
  setenv("MIVO_PARAM_DIR", (dir + "/params").c_str(), 1);  // switches at their defaults

  std::string daemon = OwnDirectory() + "/vulogd";
  char* argv[] = {daemon.data(), const_cast<char*>("--print"), nullptr};
  pid_t pid = -1;
  Say(("starting vulogd --print on " + socketPath).c_str());
  if (posix_spawn(&pid, daemon.c_str(), nullptr, nullptr, argv, environ) != 0) {
    perror("vulog_demo: cannot start vulogd");
    return 1;
  }
  bool ready = false;
  // Up to 500 probes 10 ms apart, so the daemon gets about five seconds to bind its socket.
  for (int i = 0; i < 500 && !ready; ++i) {
    ready = DaemonAnswers(socketPath);
    if (!ready) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (!ready) {
    fprintf(stderr, "vulog_demo: vulogd did not come up\n");
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 1;
  }

  Say("base client: error record with a public and an unmarked argument");
  VuLogBasePrint(3, 6, 0xD003D00, "utils_base", "demo error code %{public}d, account %s", 42, "alice");
  UTILS_LOGI("base macro: %{public}s", "UTILS_LOGI");

  const MIVO::VuviewDFX::VuLogLabel label = {3, 0xD0057C9, "CParcel"};
  Say("platform log: private switch on (default)");
  MIVO::VuviewDFX::VuLog::Error(label, "%{public}s %{public}d: size %d", "CParcelWriteInt32", __LINE__, 64);
  // The log library checks its switches on each call, so this takes effect at once: the unmarked
  // size 64 is masked in the Error line above and readable in the Warn line below.
  MIVO::system::SetParameter("persist.vulog.private", "false");
  Say("platform log: persist.vulog.private=false");
  MIVO::VuviewDFX::VuLog::Warn(label, "%{public}s %{public}d: size %d", "CParcelWriteInt32", __LINE__, 64);

  Say("bounds-checked functions:");
  char small[8];
  unsigned short version = 0;
  const char* versionText = GetQwVarnelVersion(&version);
  printf("  GetQwVarnelVersion -> \"%s\" (0x%04X)\n", versionText, version);
  printf("  memcpy_s(small[8], 8, src, 5)      -> %d\n", memcpy_s(small, sizeof(small), "abcde", 5));
  // The text needs 12 bytes with its NUL and the target has 8; small[0] is printed to show what
  // the refused copy leaves there.
  int result = strcpy_s(small, sizeof(small), "overflowing");
  printf("  strcpy_s(small[8], 8, \"overflowing\") -> %d, small[0] = %d\n", result, small[0]);
  // Eight digits against a limit of 7 characters, which with the NUL would fill the buffer
  // exactly.
  result = snprintf_s(small, sizeof(small), 7, "%d", 12345678);
  printf("  snprintf_s(small[8], 8, 7, \"%%d\", 12345678) -> %d, \"%s\"\n", result, small);
  int number = 0;
  char word[4];
  // %s takes the size of its buffer as an extra argument. "toolong" cannot fit in 4 bytes, so word
  // is not printed below; number was converted before it.
  int fields = sscanf_s("17 toolong", "%d %s", &number, word, static_cast<unsigned>(sizeof(word)));
  printf("  sscanf_s(\"17 toolong\", \"%%d %%s\", word[4]) -> %d, number = %d\n", fields, number);
  fflush(stdout);

  Say("stopping vulogd");
  kill(pid, SIGTERM);
  int status = 0;
  // Waiting comes before the removal, so the daemon has ended when its directory goes.
  waitpid(pid, &status, 0);
  std::string cleanup = "rm -rf '" + dir + "'";
  if (system(cleanup.c_str()) != 0) {
    fprintf(stderr, "vulog_demo: cannot remove %s\n", dir.c_str());
  }
  // The daemon must end by a normal exit with status 0; being killed by the signal makes the demo
  // fail too.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
