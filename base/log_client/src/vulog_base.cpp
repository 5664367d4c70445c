#include "vulog_base.h"

#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include "bounds_checked.h"
#include "bounds_checked_privacy.h"
#include "vulog_wire.h"

extern "C" {

const int SOCKET_TYPE = SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC;
const int INVALID_SOCKET = -1;
const struct sockaddr_un SOCKET_ADDR = {AF_UNIX, "/dev/unix/socket/vulogInput"};

}  // extern "C"

static_assert(sizeof(SOCKET_ADDR) == 110, "local socket address must be 110 bytes");
static_assert(SOCK_DGRAM + SOCK_NONBLOCK + SOCK_CLOEXEC == 0x80802, "socket type");

namespace {

constexpr int kMessageBufferSize = VULOG_MESSAGE_MAX + 1;

// The error lines go straight to descriptor 2: the logger must not log.
void ReportError(const char* what, int err) {
  char line[96];
  int len = snprintf_s(line, sizeof(line), sizeof(line) - 1, "VuLogBase: %s Errno: %d\n", what, err);
  if (len > 0) {
    ssize_t ignored = write(STDERR_FILENO, line, static_cast<size_t>(len));
    (void)ignored;
  }
}

size_t BoundedLength(const char* text, size_t max) {
  size_t len = 0;
  while (len < max && text[len] != '\0') {
    ++len;
  }
  return len;
}

void PutLe16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void PutLe32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    at[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// The daemon's address for this call: VULOG_SOCKET when set and not empty.
// Returns false when the override does not fit a local address.
bool DaemonAddress(struct sockaddr_un* addr) {
  *addr = SOCKET_ADDR;
  const char* path = getenv("VULOG_SOCKET");
  if (path == nullptr || path[0] == '\0') {
    return true;
  }
  size_t len = strlen(path);
  if (len >= sizeof(addr->sun_path)) {
    return false;
  }
  memset_s(addr->sun_path, sizeof(addr->sun_path), 0, sizeof(addr->sun_path));
  memcpy_s(addr->sun_path, sizeof(addr->sun_path), path, len);
  return true;
}

int ConnectTo(const struct sockaddr_un& addr) {
  int fd;
  do {
    fd = socket(AF_UNIX, SOCKET_TYPE, 0);
  } while (fd == INVALID_SOCKET && errno == EINTR);
  if (fd == INVALID_SOCKET) {
    ReportError("Can't create socket!", errno);
    return INVALID_SOCKET;
  }
  int ret;
  do {
    ret = connect(fd, reinterpret_cast<const struct sockaddr*>(&addr), sizeof(addr));
  } while (ret != 0 && errno == EINTR);
  if (ret != 0) {
    int err = errno;
    close(fd);
    ReportError("Can't connect to server.", err);
    return INVALID_SOCKET;
  }
  return fd;
}

// Each thread keeps its socket connected to the daemon it last wrote to: a
// connection per record cost more than the record. A changed address (a
// test's VULOG_SOCKET) or a failed send (the daemon restarted) connects
// anew.
class DaemonConnection {
 public:
  ~DaemonConnection() { Drop(); }

  int For(const struct sockaddr_un& addr) {
    if (fd_ != INVALID_SOCKET && strncmp(path_, addr.sun_path, sizeof(path_)) == 0 && StillOurs()) {
      return fd_;
    }
    Drop();
    fd_ = ConnectTo(addr);
    struct stat info;
    if (fd_ != INVALID_SOCKET && fstat(fd_, &info) == 0) {
      memcpy_s(path_, sizeof(path_), addr.sun_path, sizeof(addr.sun_path));
      inode_ = info.st_ino;
    }
    return fd_;
  }

  void Drop() {
    if (fd_ != INVALID_SOCKET && StillOurs()) {
      close(fd_);
    }
    fd_ = INVALID_SOCKET;
  }

 private:
  // A process that closed every descriptor may have given the number to
  // another file, which must never receive records.
  bool StillOurs() const {
    struct stat info;
    return fstat(fd_, &info) == 0 && S_ISSOCK(info.st_mode) && info.st_ino == inode_;
  }

  int fd_ = INVALID_SOCKET;
  ino_t inode_ = 0;
  char path_[sizeof(sockaddr_un::sun_path)] = {};
};

thread_local DaemonConnection t_connection;

// A full daemon queue gets a moment (2 ms at most) to drain before the
// record is dropped: a reader that fell behind briefly loses nothing, and a
// stuck one never blocks the caller for long. A test's capture, drained by
// a thread of the test that a loaded machine may not run for a while, asks
// for longer through VULOG_FULL_QUEUE_WAIT_MS (0 to 10000).
constexpr int kFullQueueWaitMs = 2;
constexpr long kFullQueueWaitLimitMs = 10000;

int FullQueueWaitMs() {
  const char* text = getenv("VULOG_FULL_QUEUE_WAIT_MS");
  if (text == nullptr || text[0] == '\0') {
    return kFullQueueWaitMs;
  }
  char* end = nullptr;
  long value = strtol(text, &end, 10);
  if (*end != '\0' || value < 0 || value > kFullQueueWaitLimitMs) {
    return kFullQueueWaitMs;
  }
  return static_cast<int>(value);
}

ssize_t Send(int fd, const struct iovec* pieces, int count) {
  ssize_t written;
  do {
    written = writev(fd, pieces, count);
  } while (written < 0 && errno == EINTR);
  if (written < 0 && errno == EAGAIN) {
    struct pollfd ready = {fd, POLLOUT, 0};
    if (poll(&ready, 1, FullQueueWaitMs()) > 0) {
      do {
        written = writev(fd, pieces, count);
      } while (written < 0 && errno == EINTR);
    } else {
      errno = EAGAIN;
    }
  }
  return written;
}

}  // namespace

extern "C" {

int VuLogBaseSendMessage(int type, int level, unsigned int domain, const char* tag,
                         const char* message) {
  if (tag == nullptr) {
    return -1;
  }
  if (message == nullptr) {
    message = "";
  }
  size_t tagField = BoundedLength(tag, VULOG_TAG_MAX) + 1;
  size_t messageField = BoundedLength(message, VULOG_MESSAGE_MAX) + 1;

  struct sockaddr_un addr;
  if (!DaemonAddress(&addr)) {
    ReportError("Can't connect to server.", ENAMETOOLONG);
    return -1;
  }
  int fd = t_connection.For(addr);
  if (fd == INVALID_SOCKET) {
    return -1;
  }

  struct timespec wall = {0, 0};
  struct timespec mono = {0, 0};
  clock_gettime(CLOCK_REALTIME, &wall);
  clock_gettime(CLOCK_MONOTONIC, &mono);

  uint8_t header[VULOG_HEADER_SIZE] = {0};
  PutLe16(header + VULOG_OFF_LENGTH, static_cast<uint32_t>(VULOG_HEADER_SIZE + tagField + messageField));
  uint32_t bits = ((static_cast<uint32_t>(type) & 0xFu) << 3) | ((static_cast<uint32_t>(level) & 0x7u) << 7) |
                  (static_cast<uint32_t>(tagField) << 10);
  PutLe16(header + VULOG_OFF_BITS, bits);
  PutLe32(header + VULOG_OFF_WALL_SEC, static_cast<uint32_t>(wall.tv_sec));
  PutLe32(header + VULOG_OFF_WALL_NSEC, static_cast<uint32_t>(wall.tv_nsec));
  PutLe32(header + VULOG_OFF_MONO_SEC, static_cast<uint32_t>(mono.tv_sec));
  PutLe32(header + VULOG_OFF_TID, static_cast<uint32_t>(syscall(SYS_gettid)));
  PutLe32(header + VULOG_OFF_DOMAIN, domain);

  // A cut tag or message still ends in a NUL on the wire.
  char tagCopy[VULOG_TAG_MAX + 1];
  memcpy_s(tagCopy, sizeof(tagCopy), tag, tagField - 1);
  tagCopy[tagField - 1] = '\0';
  struct iovec pieces[3] = {
      {header, sizeof(header)},
      {tagCopy, tagField},
      {const_cast<char*>(message), messageField},
  };
  char messageCopy[kMessageBufferSize];
  if (message[messageField - 1] != '\0') {
    memcpy_s(messageCopy, sizeof(messageCopy), message, messageField - 1);
    messageCopy[messageField - 1] = '\0';
    pieces[2].iov_base = messageCopy;
  }

  ssize_t written = Send(fd, pieces, 3);
  if (written < 0 && errno != EAGAIN) {
    // The daemon went away or was replaced: one fresh connection.
    t_connection.Drop();
    fd = t_connection.For(addr);
    written = fd == INVALID_SOCKET ? -1 : Send(fd, pieces, 3);
  }
  return written < 0 ? -1 : static_cast<int>(written);
}

int VuLogBasePrintArgs(int type, int level, unsigned int domain, const char* tag, const char* fmt,
                       va_list ap) {
  if (tag == nullptr) {
    return -1;
  }
  char message[kMessageBufferSize];
  memset_s(message, sizeof(message), 0, sizeof(message));
  // A format error leaves the buffer empty; the record goes out all the same.
  (void)vsnprintfp_s(message, sizeof(message), VULOG_MESSAGE_MAX, 1, fmt, ap);
  return VuLogBaseSendMessage(type, level, domain, tag, message);
}

int VuLogBasePrint(int type, int level, unsigned int domain, const char* tag, const char* fmt, ...) {
  if (level < 1 || level > 7 || tag == nullptr) {
    return -1;
  }
  va_list ap;
  va_start(ap, fmt);
  int ret = VuLogBasePrintArgs(type, level, domain, tag, fmt, ap);
  va_end(ap);
  return ret;
}

bool VuLogBaseIsLoggable(unsigned int domain, const char* tag, int level) {
  (void)domain;
  return tag != nullptr && level >= 1 && level <= 7;
}

}  // extern "C"
