/*
 * Builds fences on eventfd descriptors: Signal raises the counter, which makes the descriptor
 * readable, and Wait polls for that without reading, so waiting doesn't use up the signal.
 */
#include "sync_fence.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace MIVO {

const sptr<SyncFence> SyncFence::INVALID_FENCE = new SyncFence(-1);

SyncFence::SyncFence(int32_t fd) : fd_(fd) {}

SyncFence::~SyncFence() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

int32_t SyncFence::CreateFenceFd() { return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

bool SyncFence::Signal(int32_t fd) {
  uint64_t one = 1;
  return fd >= 0 && write(fd, &one, sizeof(one)) == static_cast<ssize_t>(sizeof(one));
}

int32_t SyncFence::Wait(uint32_t timeoutMs) {
  // No descriptor means nothing to wait for, which counts as already signalled.
  if (fd_ < 0) {
    return 0;
  }
  struct pollfd pfd = {fd_, POLLIN, 0};
  // Values above INT32_MAX, such as 0xFFFFFFFF, become -1, which makes poll wait without limit.
  int timeout = timeoutMs > static_cast<uint32_t>(INT32_MAX) ? -1 : static_cast<int>(timeoutMs);
  int ret;
  do {
    ret = poll(&pfd, 1, timeout);
  } while (ret < 0 && errno == EINTR);
  return ret > 0 && (pfd.revents & POLLIN) ? 0 : -1;
}

int32_t SyncFence::Dup() const { return fd_ >= 0 ? dup(fd_) : -1; }

}  // namespace MIVO
