// Test helpers: a private parameter directory with the log switches, and a
// capture of the records the library sends.
#ifndef MIVO_SENSORS_STREAM_TEST_LOG_SWITCHES_H
#define MIVO_SENSORS_STREAM_TEST_LOG_SWITCHES_H

#include <memory>
#include <string>
#include <vector>

#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace SensorStreamTest {

using MIVO::testing::LogRecord;

// The three settings of the two masking switches.
enum class Masking {
  kPrivateOn,     // private on, debug off: values read "<private>"
  kPrivateOff,    // private off: values shown
  kDebugOverride  // private on, debug on: values shown
};

const char* MaskingName(Masking masking);

// Points MIVO_PARAM_DIR at a fresh directory for its lifetime and captures
// log records. Defaults: values shown, every level loggable.
class LogSwitches {
 public:
  LogSwitches();
  ~LogSwitches();
  LogSwitches(const LogSwitches&) = delete;
  LogSwitches& operator=(const LogSwitches&) = delete;

  void SetMasking(Masking masking);
  // Minimum level the log sends.
  void SetMinimumLevel(int level);

  // Records of the library's domain that arrived since the last call.
  std::vector<LogRecord> Take();
  // Waits (up to 10 s) until count records are held for the next Take;
  // for bursts that would overrun the log's small datagram queue.
  void WaitForRecords(size_t count);
  // The records of Take whose tag is not an entry-line tag.
  std::vector<LogRecord> TakeMessages();

 private:
  std::string dir_;
  void Gather(std::vector<LogRecord> records);

  std::unique_ptr<MIVO::testing::LogCapture> capture_;
  std::vector<LogRecord> held_;
};

}  // namespace SensorStreamTest
}  // namespace MIVO

#endif  // MIVO_SENSORS_STREAM_TEST_LOG_SWITCHES_H
