/*
 * Makes a connected Unix stream pair for tests and owns both ends, with -1 marking an end that is
 * not held. If socketpair fails, both stay at -1, so ok() is false and the destructor closes
 * nothing.
 */
#include "socket_pair.h"

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

namespace MIVO {
namespace SensorStreamTest {

SocketPair::SocketPair() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    ADD_FAILURE() << "socketpair failed, errno " << errno;
    return;
  }
  server_ = fds[0];
  client_ = fds[1];
  int size = 32768;
  for (int fd : fds) {
    EXPECT_EQ(0, setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size)));
    EXPECT_EQ(0, setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size)));
  }
}

SocketPair::~SocketPair() {
  if (server_ >= 0) {
    close(server_);
  }
  CloseClient();
}

size_t SocketPair::FillFromServer() {
  std::vector<char> chunk(4096, 'f');
  size_t queued = 0;
  // Shrink the chunk as the queue fills, so it ends truly full.
  for (size_t size = chunk.size(); size > 0;) {
    ssize_t n = send(server_, chunk.data(), size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      queued += static_cast<size_t>(n);
    } else {
      // A refused send may only mean that this size no longer fits, so the size halves from 4096
      // down to 1, and the loop ends once a single byte is refused.
      size /= 2;
    }
  }
  return queued;
}

void SocketPair::CloseClient() {
  if (client_ >= 0) {
    close(client_);
    client_ = -1;
  }
}

int SocketPair::ReleaseServer() {
  int fd = server_;
  // Forgetting the descriptor keeps the destructor from closing it a second time.
  server_ = -1;
  return fd;
}

}  // namespace SensorStreamTest
}  // namespace MIVO
