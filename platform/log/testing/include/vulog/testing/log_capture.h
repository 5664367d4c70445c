// Test fixture: receives the log records of this process (and of any child
// that inherits the environment) on a temporary socket.
#ifndef MIVO_PLATFORM_VULOG_TESTING_LOG_CAPTURE_H
#define MIVO_PLATFORM_VULOG_TESTING_LOG_CAPTURE_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vulog/record.h"

namespace MIVO {
namespace testing {

using LogRecord = MIVO::VuviewDFX::LogRecord;

class LogCapture {
 public:
  // Binds a datagram socket in a fresh temporary directory and points
  // VULOG_SOCKET at it; a reader thread keeps the small datagram queue
  // drained, and senders wait for it (VULOG_FULL_QUEUE_WAIT_MS) rather than
  // drop a record, so none is lost.
  LogCapture();
  // Restores the previous VULOG_SOCKET and removes the socket.
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Everything that arrived so far (a record sent before the call returned
  // is included), in arrival order; later calls return only newer records.
  std::vector<LogRecord> Take();

  // Like Take, but first waits up to timeout for at least count records;
  // for records sent by other threads or processes.
  std::vector<LogRecord> WaitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Datagrams the parser refused since construction.
  size_t MalformedCount();

  // The socket path VULOG_SOCKET names while this capture lives.
  const std::string& path() const { return path_; }

 private:
  void DrainLocked();
  void ReaderLoop();

  std::string dir_;
  std::string path_;
  std::string previous_;
  bool hadPrevious_ = false;
  std::string previousWait_;
  bool hadPreviousWait_ = false;
  int fd_ = -1;
  int stopFd_ = -1;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<LogRecord> records_;
  // One datagram at a time; kept, as the reader wakes for every record.
  std::vector<char> buffer_ = std::vector<char>(65536);
  size_t malformed_ = 0;
  std::thread reader_;
};

}  // namespace testing
}  // namespace MIVO

#endif  // MIVO_PLATFORM_VULOG_TESTING_LOG_CAPTURE_H
