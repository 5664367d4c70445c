// A connected AF_UNIX stream pair as the sensor service makes it: both
// buffer sizes of both ends set to 32768.
#ifndef MIVO_SENSORS_STREAM_TEST_SOCKET_PAIR_H
#define MIVO_SENSORS_STREAM_TEST_SOCKET_PAIR_H

#include <cstddef>

namespace MIVO {
namespace SensorStreamTest {

class SocketPair {
 public:
  SocketPair();
  ~SocketPair();
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;

  bool ok() const { return server_ >= 0 && client_ >= 0; }
  int server() const { return server_; }
  int client() const { return client_; }

  // Sends from the server end without blocking until the socket refuses
  // more; returns the bytes queued.
  size_t FillFromServer();
  // Closes the client end (the peer goes away).
  void CloseClient();
  // Gives up ownership of the server end (when a session closes it).
  int ReleaseServer();

 private:
  int server_ = -1;
  int client_ = -1;
};

}  // namespace SensorStreamTest
}  // namespace MIVO

#endif  // MIVO_SENSORS_STREAM_TEST_SOCKET_PAIR_H
