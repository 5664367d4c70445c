/*
 * Checks the stack text against the live stack of the test thread: the form of the first line, a
 * known function's name, the frame limit and which targets a dump accepts.
 */
#include "dfx/backtrace.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace {

// noinline gives this function a frame of its own, without which the search for its name could
// fail.
__attribute__((noinline)) std::string MarkerFrame()
{
    std::string out;
    EXPECT_TRUE(MIVO::VuviewDFX::GetBacktrace(out, false, 256));
    asm volatile("" ::: "memory");
    return out;
}

TEST(FaultDumpTest, BacktraceNamesTheCallersFrames)
{
    std::string text = MarkerFrame();
    EXPECT_EQ(text.rfind("#00 pc ", 0), 0u) << text;
    EXPECT_NE(text.find("MarkerFrame"), std::string::npos) << text;
}

TEST(FaultDumpTest, FrameLimitIsHonoured)
{
    std::string out;
    ASSERT_TRUE(MIVO::VuviewDFX::GetBacktrace(out, false, 2));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
}

TEST(FaultDumpTest, DumpCatchOnlyServesTheCallingThread)
{
    MIVO::VuviewDFX::DfxDumpCatcher catcher;
    std::string msg;
    int self = static_cast<int>(syscall(SYS_gettid));
    EXPECT_TRUE(catcher.DumpCatch(getpid(), self, msg, 256, false));
    EXPECT_FALSE(msg.empty());
    EXPECT_FALSE(catcher.DumpCatch(getpid(), self, msg, 256, true));
    int other = 0;
    // join guarantees that other is written before it is read below, and the id belongs to a
    // thread that is not the caller.
    std::thread([&other] { other = static_cast<int>(syscall(SYS_gettid)); }).join();
    EXPECT_FALSE(catcher.DumpCatch(getpid(), other, msg, 256, false));
    EXPECT_TRUE(msg.empty());
}

}  // namespace
