/*
 * Gives a test its own parameter directory and log capture, so it can change log settings and read
 * back the stream library's records. Capture output passes through Gather into held_, which Take
 * empties; waiting therefore loses no records.
 */
#include "log_switches.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "parameters.h"

namespace MIVO {
namespace SensorStreamTest {
namespace {

constexpr uint32_t kStreamDomain = 0xd002700;

bool IsEntryTag(const std::string& tag) {
  return tag == "stream_buffer_ffi" || tag == "stream_session_ffi" || tag == "stream_socket_ffi";
}

}  // namespace

const char* MaskingName(Masking masking) {
  switch (masking) {
    case Masking::kPrivateOn:
      return "private on";
    case Masking::kPrivateOff:
      return "private off";
    case Masking::kDebugOverride:
      return "private on, debug on";
  }
  return "?";
}

LogSwitches::LogSwitches() {
  // A writable array, because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/sensor_stream_test-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  dir_ = dir;
  // Must come before the parameter writes below, so that they land in the temporary directory.
  setenv("MIVO_PARAM_DIR", dir_.c_str(), 1);
  SetMasking(Masking::kPrivateOff);
  SetMinimumLevel(3);
  capture_ = std::make_unique<MIVO::testing::LogCapture>();
}

LogSwitches::~LogSwitches() {
  // Capturing ends before its environment and directory go away.
  capture_.reset();
  unsetenv("MIVO_PARAM_DIR");
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void LogSwitches::SetMasking(Masking masking) {
  // Both switches are written each time, so nothing lingers from the previous mode: kDebugOverride
  // sets both true, kPrivateOff both false.
  bool privateOn = masking != Masking::kPrivateOff;
  bool debugOn = masking == Masking::kDebugOverride;
  EXPECT_TRUE(MIVO::system::SetParameter("persist.vulog.private", privateOn ? "true" : "false"));
  EXPECT_TRUE(MIVO::system::SetParameter("persist.vulog.debug", debugOn ? "true" : "false"));
}

void LogSwitches::SetMinimumLevel(int level) {
  EXPECT_TRUE(MIVO::system::SetParameter("persist.vulog.level", std::to_string(level)));
}

void LogSwitches::Gather(std::vector<LogRecord> records) {
  for (auto& record : records) {
    if (record.domain == kStreamDomain) {
      held_.push_back(std::move(record));
    }
  }
}

std::vector<LogRecord> LogSwitches::Take() {
  Gather(capture_->Take());
  std::vector<LogRecord> taken;
  taken.swap(held_);
  return taken;
}

void LogSwitches::WaitForRecords(size_t count) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (held_.size() < count && std::chrono::steady_clock::now() < deadline) {
    // Other domains are filtered out, so one wait may not suffice. The loop condition keeps the
    // subtraction above zero; on time-out it returns silently, leaving the count to the caller.
    Gather(capture_->WaitFor(count - held_.size(), std::chrono::milliseconds(100)));
  }
}

std::vector<LogRecord> LogSwitches::TakeMessages() {
  std::vector<LogRecord> messages;
  // Entry records are discarded for good, not kept for a later Take.
  for (auto& record : Take()) {
    if (!IsEntryTag(record.tag)) {
      messages.push_back(std::move(record));
    }
  }
  return messages;
}

}  // namespace SensorStreamTest
}  // namespace MIVO
