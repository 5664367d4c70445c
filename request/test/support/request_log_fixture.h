// Fixture for the layer's log lines: captures this process's records and
// finds the layer's lines by level, function and text.
#ifndef MIVO_REQUEST_TEST_LOG_FIXTURE_H
#define MIVO_REQUEST_TEST_LOG_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace RequestTest {

constexpr uint32_t kRequestDomain = 0xD001C50;

// Sets MIVO_PARAM_DIR to a fresh directory once per process, with masking
// off so the lines carry their values.
void UseTestParameters();

class RequestLogTest : public ::testing::Test {
protected:
    RequestLogTest();

    // The layer's lines at level (6 error) since the last call, as
    // "[file function line] text".
    std::vector<std::string> Lines(int level = 6);
    // Exactly one error line since the last call; it names function in its
    // prefix and contains text.
    ::testing::AssertionResult LoggedOnce(const std::string& function, const std::string& text);
    ::testing::AssertionResult NothingLogged();

    MIVO::testing::LogCapture capture_;
};

}  // namespace RequestTest
}  // namespace MIVO

#endif
