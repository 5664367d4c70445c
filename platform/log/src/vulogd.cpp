// The log daemon: receives records on the log socket and prints them
// (--print) or appends them to a file (--store FILE), one line each.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vulog/record.h"
#include "vulog_base.h"

namespace {

int Usage() {
  fprintf(stderr, "usage: vulogd --print | --store FILE\n");
  return 2;
}

bool MakeParentDirectories(const std::string& path) {
  for (size_t pos = 1; pos < path.size(); ++pos) {
    if (path[pos] == '/') {
      std::string part = path.substr(0, pos);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
        return false;
      }
    }
  }
  return true;
}

// A socket file left by a daemon that died is replaced; one that answers
// belongs to a live daemon and is left alone.
bool BindSocket(int fd, const sockaddr_un& addr) {
  if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
    return true;
  }
  if (errno != EADDRINUSE) {
    return false;
  }
  struct stat st;
  if (lstat(addr.sun_path, &st) != 0 || !S_ISSOCK(st.st_mode)) {
    errno = EADDRINUSE;
    return false;
  }
  int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  bool alive = probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
  if (probe >= 0) {
    close(probe);
  }
  if (alive) {
    errno = EADDRINUSE;
    return false;
  }
  unlink(addr.sun_path);
  return bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  FILE* out = nullptr;
  if (argc == 2 && strcmp(argv[1], "--print") == 0) {
    out = stdout;
  } else if (argc == 3 && strcmp(argv[1], "--store") == 0) {
    out = fopen(argv[2], "ae");
    if (out == nullptr) {
      fprintf(stderr, "vulogd: cannot open %s: %s\n", argv[2], strerror(errno));
      return 1;
    }
  } else {
    return Usage();
  }

  sockaddr_un addr = SOCKET_ADDR;
  const char* override = getenv("VULOG_SOCKET");
  if (override != nullptr && override[0] != '\0') {
    if (strlen(override) >= sizeof(addr.sun_path)) {
      fprintf(stderr, "vulogd: socket path too long: %s\n", override);
      return 1;
    }
    memset(addr.sun_path, 0, sizeof(addr.sun_path));
    memcpy(addr.sun_path, override, strlen(override));
  } else if (!MakeParentDirectories(addr.sun_path)) {
    fprintf(stderr, "vulogd: cannot create the directory of %s: %s\n", addr.sun_path, strerror(errno));
    return 1;
  }

  // SIGTERM and SIGINT arrive through a descriptor, so shutdown happens
  // between records and the socket file is always removed.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);

  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0 || signalFd < 0 || !BindSocket(fd, addr)) {
    fprintf(stderr, "vulogd: cannot bind %s: %s\n", addr.sun_path, strerror(errno));
    return 1;
  }
  if (override == nullptr || override[0] == '\0') {
    chmod(addr.sun_path, 0666);  // every process of the machine may log
  }
  // Clients write without blocking; a deep queue loses fewer records.
  int receiveBuffer = 4 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));

  std::vector<char> buffer(65536);
  bool stopping = false;
  while (true) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {signalFd, POLLIN, 0}};
    if (!stopping && poll(fds, 2, -1) < 0 && errno != EINTR) {
      break;
    }
    if (fds[1].revents != 0) {
      stopping = true;  // take what is already queued, then leave
    }
    for (;;) {
      ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_TRUNC);
      if (n < 0) {
        break;
      }
      MIVO::VuviewDFX::LogRecord record;
      std::string error;
      if (static_cast<size_t>(n) > buffer.size() ||
          !MIVO::VuviewDFX::ParseLogRecord(buffer.data(), static_cast<size_t>(n), &record, &error)) {
        fprintf(stderr, "vulogd: dropped malformed record of %zd bytes: %s\n", n,
                error.empty() ? "too long" : error.c_str());
        continue;
      }
      fprintf(out, "%s\n", MIVO::VuviewDFX::FormatLogRecord(record).c_str());
      fflush(out);
    }
    if (stopping) {
      break;
    }
  }
  unlink(addr.sun_path);
  close(fd);
  if (out != stdout) {
    fclose(out);
  }
  return 0;
}
