/*
 * Publishes a temporary datagram socket through the environment and collects the log records that
 * arrive on it. The background thread and the public read methods drain the same socket under
 * mutex_, so records_ keeps arrival order whichever of them gets there first. The environment is
 * changed before the thread starts and put back only after it has been joined.
 */
#include "vulog/testing/log_capture.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace MIVO {
namespace testing {

LogCapture::LogCapture() {
  char dirTemplate[] = "/tmp/vulogcap-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) {
    perror("LogCapture: mkdtemp");
    abort();
  }
  dir_ = dirTemplate;
  path_ = dir_ + "/sock";
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path has 25 characters, so 26 bytes with its terminator, which fits sun_path.
  memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    perror("LogCapture: bind");
    abort();
  }
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  if (const char* previous = getenv("VULOG_SOCKET")) {
    hadPrevious_ = true;
    previous_ = previous;
  }
  setenv("VULOG_SOCKET", path_.c_str(), 1);
  // Senders wait for this reader rather than drop a record when the small
  // datagram queue is full.
  if (const char* previous = getenv("VULOG_FULL_QUEUE_WAIT_MS")) {
    hadPreviousWait_ = true;
    previousWait_ = previous;
  }
  setenv("VULOG_FULL_QUEUE_WAIT_MS", "2000", 1);
  reader_ = std::thread(&LogCapture::ReaderLoop, this);
}

LogCapture::~LogCapture() {
  // Nothing reads this counter back, so stopFd_ stays readable and the reader sees it even if it
  // is not yet inside poll.
  uint64_t one = 1;
  ssize_t ignored = write(stopFd_, &one, sizeof(one));
  (void)ignored;
  reader_.join();
  if (hadPrevious_) {
    setenv("VULOG_SOCKET", previous_.c_str(), 1);
  } else {
    unsetenv("VULOG_SOCKET");
  }
  if (hadPreviousWait_) {
    setenv("VULOG_FULL_QUEUE_WAIT_MS", previousWait_.c_str(), 1);
  } else {
    unsetenv("VULOG_FULL_QUEUE_WAIT_MS");
  }
  close(stopFd_);
  close(fd_);
  // rmdir removes only an empty directory, so the socket file has to go first.
  unlink(path_.c_str());
  rmdir(dir_.c_str());
}

void LogCapture::DrainLocked() {
  for (;;) {
    // The socket is non-blocking, so an empty queue ends the loop with a negative result instead
    // of stalling while mutex_ is held. A result of 0 is an empty datagram and still goes to the
    // parser.
    ssize_t n = recv(fd_, buffer_.data(), buffer_.size(), 0);
    if (n < 0) {
      return;
    }
    LogRecord record;
    if (MIVO::VuviewDFX::ParseLogRecord(buffer_.data(), static_cast<size_t>(n), &record, nullptr)) {
      records_.push_back(std::move(record));
    } else {
      ++malformed_;
    }
    arrived_.notify_all();
  }
}

void LogCapture::ReaderLoop() {
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      continue;
    }
    if (fds[1].revents != 0) {
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    DrainLocked();
  }
}

std::vector<LogRecord> LogCapture::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Picks up datagrams the reader has not woken for yet.
  DrainLocked();
  std::vector<LogRecord> taken;
  taken.swap(records_);
  return taken;
}

std::vector<LogRecord> LogCapture::WaitFor(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  DrainLocked();
  // Waiting releases mutex_, which lets the reader append and notify. The count is only a lower
  // bound: with count 2 and five records queued, all five are returned, and a timeout returns
  // whatever is there.
  arrived_.wait_for(lock, timeout, [&] { return records_.size() >= count; });
  std::vector<LogRecord> taken;
  taken.swap(records_);
  return taken;
}

size_t LogCapture::MalformedCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  DrainLocked();
  return malformed_;
}

}  // namespace testing
}  // namespace MIVO
