// EGL start-up against a libEGL that initialises but lacks entry points.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "gl-state-egl.h"
#include "log.h"
#include "test_support.h"

namespace {

// The test runs its own program again as a child, because the dynamic loader reads LD_LIBRARY_PATH
// when a process starts.
TEST(EglState, DisplayIsKeptOnlyWhenEveryStepPassed)
{
    // Only the child has this variable set.
    if (getenv("FENBENCH_FAKE_EGL_CHILD") != nullptr) {
        Log::init("test", false);
        GLStateEGL gl;
        GLVisualConfig config;
        bool first = gl.init_display(nullptr, config);
        // A second attempt must fail the same way, not report success.
        bool second = gl.init_display(nullptr, config);
        intptr_t vid = 0;
        bool native = gl.gotNativeConfig(vid);
        // _exit leaves without gtest's own reporting, so 42 can come only from this line.
        _exit(!first && !second && !native ? 42 : 1);
    }
    fenbench_test::RunResult r = fenbench_test::Run(
        {"/proc/self/exe", "--gtest_filter=EglState.DisplayIsKeptOnlyWhenEveryStepPassed"},
        {std::string("LD_LIBRARY_PATH=") + FAKE_EGL_DIR, "FENBENCH_FAKE_EGL_CHILD=1"});
    EXPECT_EQ(42, r.status) << r.out << r.err;
    size_t first = r.err.find("Error: Loading EGL entry points failed\n");
    // Searching again from first + 1 demands a second message, proof that the second attempt
    // repeated the load.
    ASSERT_NE(std::string::npos, first) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("Error: Loading EGL entry points failed\n", first + 1)) << r.err;
}

}  // namespace
