// One log capture for a whole test binary, made before its first test.
// Making a capture sets the environment (the log socket), and a worker still
// finishing an earlier test's tasks reads the environment (the trace tag):
// a capture made inside a test races with it.
#ifndef QRUN_TEST_SHARED_LOG_CAPTURE_H
#define QRUN_TEST_SHARED_LOG_CAPTURE_H

#include <gtest/gtest.h>

#include <memory>

#include "vulog/testing/log_capture.h"

namespace qrun_test {

class SharedLogCaptureEnvironment : public ::testing::Environment {
public:
    void SetUp() override { capture = std::make_unique<MIVO::testing::LogCapture>(); }
    void TearDown() override { capture.reset(); }
    static inline std::unique_ptr<MIVO::testing::LogCapture> capture;
};

inline ::testing::Environment* const g_sharedLogCaptureEnvironment =
    ::testing::AddGlobalTestEnvironment(new SharedLogCaptureEnvironment);

// The binary's capture, with what arrived before the call dropped.
inline MIVO::testing::LogCapture& FreshLogCapture()
{
    SharedLogCaptureEnvironment::capture->Take();
    return *SharedLogCaptureEnvironment::capture;
}

}  // namespace qrun_test

#endif  // QRUN_TEST_SHARED_LOG_CAPTURE_H
