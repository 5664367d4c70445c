// Log assertions that hold on a loaded machine: the log client sends
// without blocking, so a burst of records can overflow the capture's queue.
// Each check runs one action and waits for the record it must produce.
#ifndef MIVO_SENSORS_SERVICE_TEST_LOG_EXPECT_H
#define MIVO_SENSORS_SERVICE_TEST_LOG_EXPECT_H

#include <chrono>
#include <string>

#include "mivo_testing/wait_until.h"
#include "vulog/testing/log_capture.h"

namespace sensor_test {

// Level -1 matches any level.
template <typename Action>
bool LogsAfter(MIVO::testing::LogCapture& logs, const std::string& tag, const std::string& message, Action action,
               int level = -1)
{
    logs.Take();
    action();
    return MIVO::testing::WaitUntil(
        [&] {
            for (const auto& record : logs.Take()) {
                if (record.tag == tag && record.message == message && (level < 0 || record.level == level)) {
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(5));
}

}  // namespace sensor_test

#endif
