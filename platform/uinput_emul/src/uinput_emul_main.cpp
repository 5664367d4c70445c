// uinput_emul [--log FILE] -- CMD ARGS...
// Runs CMD with "/dev/uinput" emulated and prints (or writes to FILE) one
// line per device call. Exits with CMD's status.
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "uinput_emul/supervisor.h"

namespace {

int Usage()
{
  fprintf(stderr, "usage: uinput_emul [--log FILE] -- CMD [ARGS...]\n");
  return 2;
}

// Passes fd to the process at the other end of socket as SCM_RIGHTS data. The kernel installs a
// duplicate there, so the sender still owns its own descriptor and has to close it.
bool SendFd(int socket, int fd)
{
  // A stream socket carries ancillary data only along with at least one byte of ordinary data, so
  // a dummy byte is sent and a count of 1 means success.
  char data = 0;
  iovec io{&data, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  memcpy(CMSG_DATA(header), &fd, sizeof(int));
  return sendmsg(socket, &message, 0) == 1;
}

int ReceiveFd(int socket)
{
  char data;
  iovec io{&data, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  // recvmsg gives 0 once the peer has closed without sending, so a child that failed before SendFd
  // also ends here with -1.
  if (recvmsg(socket, &message, MSG_CMSG_CLOEXEC) != 1) {
    return -1;
  }
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS || header->cmsg_len != CMSG_LEN(sizeof(int))) {
    return -1;
  }
  int fd;
  memcpy(&fd, CMSG_DATA(header), sizeof(int));
  return fd;
}

}  // namespace

int main(int argc, char** argv)
{
  std::string logPath;
  int i = 1;
  for (; i < argc; ++i) {
    if (strcmp(argv[i], "--log") == 0 && i + 1 < argc) {
      logPath = argv[++i];
    } else if (strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    } else {
      return Usage();
    }
  }
  // With "--log f -- cat x" the loop leaves i at 4, on cat; with no command after "--", i equals
  // argc.
  if (i >= argc) {
    return Usage();
  }

  int channel[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
    perror("uinput_emul: socketpair");
    return 1;
  }
  pid_t child = fork();
  if (child < 0) {
    perror("uinput_emul: fork");
    return 1;
  }
  if (child == 0) {
    close(channel[0]);
    std::string error;
    // The filter is installed after the fork so that it binds the child and, across execvp, the
    // command, while the parent that serves the calls stays unfiltered.
    int listener = MIVO::UinputEmul::InstallUinputFilter(&error);
    if (listener < 0) {
      fprintf(stderr, "uinput_emul: %s\n", error.c_str());
      _exit(127);
    }
    if (!SendFd(channel[1], listener)) {
      _exit(127);
    }
    close(listener);
    close(channel[1]);
    execvp(argv[i], argv + i);
    fprintf(stderr, "uinput_emul: cannot run %s: %s\n", argv[i], strerror(errno));
    _exit(127);
  }
  // Without this close the parent would itself hold the sending end open, and ReceiveFd would
  // block forever if the child exited without sending.
  close(channel[1]);

  MIVO::UinputEmul::SupervisorOptions options;
  options.logPath = logPath;
  options.logStream = logPath.empty() ? stdout : nullptr;
  MIVO::UinputEmul::Supervisor supervisor(options);
  int listener = ReceiveFd(channel[0]);
  close(channel[0]);
  if (listener >= 0) {
    supervisor.Adopt(listener);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Records still queued on the devices' sockets are read before they close.
  supervisor.WaitForAllClosed(std::chrono::seconds(5));
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  // A command killed by signal 9 gives 137, the way a shell reports it.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}
