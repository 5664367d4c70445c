// Runtime support: the logger, trace points and the futex mutex.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "harness.h"
#include "qolma/file.h"
#include "qolma/logger.h"
#include "qolma/mutex.h"
#include "qolma/os.h"
#include "qolma/trace.h"

namespace qolma::testing {
namespace {

using os::unix::memory::futex::Mutex;

TEST(LoggerTest, SplitsAtLineBreaks)
{
    CapturingLogger logger;
    // A trailing line break yields a final empty line, so this one statement produces three lines:
    // "a", "b" and "".
    QOLMA_LOG(ERROR, VERIFIER) << "a\nb\n";
    QOLMA_LOG(INFO, TRACE) << "whole";
    auto lines = logger.Take();
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0].text, "a");
    EXPECT_EQ(lines[1].text, "b");
    EXPECT_EQ(lines[2].text, "");
    EXPECT_EQ(lines[3].text, "whole");
    EXPECT_EQ(lines[3].component, Logger::TRACE);
    EXPECT_STREQ(Logger::GetComponentTag(Logger::QOLMAFILE), "qolmafile");
    EXPECT_STREQ(Logger::GetComponentTag(Logger::DEFECT_SCAN_AUX), "defect_scan_aux");
}

TEST(LoggerTest, TextIsBuiltOnlyWhenWritten)
{
    int evaluated = 0;
    auto side_effect = [&evaluated] { return ++evaluated; };
    // With no logger installed, the streamed expressions must not run at all. Code that logs
    // cannot rely on their side effects.
    QOLMA_LOG(ERROR, VERIFIER) << side_effect();  // no logger installed
    EXPECT_EQ(evaluated, 0);

    class QuietLogger : public Logger {
    public:
        // Accepts WARNING and more severe levels, and only the component whose bit is set in the
        // mask. Each of the first two calls below fails one of these tests; the third passes both.
        QuietLogger() : Logger(WARNING, uint64_t {1} << VERIFIER, false) {}
        void WriteLine(Level, Component, const std::string& line) override { lines.push_back(line); }
        std::vector<std::string> lines;
    } quiet;
    Logger::Install(&quiet);
    QOLMA_LOG(INFO, VERIFIER) << side_effect();   // level too high
    QOLMA_LOG(ERROR, QOLMAFILE) << side_effect(); // component off
    QOLMA_LOG(ERROR, VERIFIER) << side_effect();
    // The logger is a local object, so it is uninstalled before it goes out of scope.
    Logger::Install(nullptr);
    // Only the third call ran the lambda, which is why the written text is "1".
    EXPECT_EQ(evaluated, 1);
    EXPECT_EQ(quiet.lines, (std::vector<std::string> {"1"}));
}

TEST(LoggerDeathTest, FatalWithoutLoggerEndsSilently)
{
    // The statement runs in a child process, and the pattern is matched against its stderr: the
    // exit status must be 1 with nothing printed.
    EXPECT_EXIT({ QOLMA_LOG(FATAL, VERIFIER) << "never built"; }, ::testing::ExitedWithCode(1), "^$");
}

TEST(LoggerTest, MobileLogGetsTagAndPriority)
{
    // Static, so that the lambda below can use it without a capture, which lets it convert to a
    // plain function pointer. It is cleared first because it outlives a single run of the test.
    static std::vector<std::string> calls;
    calls.clear();
    Logger::SetMobileLogFunction([](int zero, int priority, const char* tag, const char* format, const char* text) {
        calls.push_back(std::to_string(zero) + "|" + std::to_string(priority) + "|" + tag + "|" + format + "|" + text);
        return 0;
    });
    class MobileLogger : public Logger {
    public:
        MobileLogger() : Logger(DEBUG, ALL_COMPONENTS, true) {}
        void WriteLine(Level, Component, const std::string&) override {}
    } mobile;
    Logger::Install(&mobile);
    QOLMA_LOG(WARNING, QOLMAFILE) << "x";
    Logger::Install(nullptr);
    Logger::SetMobileLogFunction(nullptr);
    // WARNING arrives as priority 5. The message is passed as an argument to "%s", so percent
    // signs in it are not treated as formatting.
    EXPECT_EQ(calls, (std::vector<std::string> {"0|5|Lumo qolmafile|%s|x"}));
}

TEST(TraceTest, WritesEventsToTheMarker)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    int saved = trace::internal::g_trace_marker_fd;
    // A pipe takes the place of the trace marker, so the events can be read back.
    trace::internal::g_trace_marker_fd = fds[1];
    {
        CapturingLogger logger;
        EXPECT_FALSE(trace::internal::DoInit());  // already open
        auto lines = logger.Take();
        ASSERT_EQ(lines.size(), 1U);
        EXPECT_EQ(lines[0].text, "Already init.");
        EXPECT_EQ(qolma_file::File::Open("/nonexistent/x.qexo"), nullptr);
    }
    // Restored before the descriptor is closed, so that later trace points do not write to a
    // closed one.
    trace::internal::g_trace_marker_fd = saved;
    ::close(fds[1]);
    char buffer[256] = {};
    // Both events were written before this point, so one read collects them. With the write end
    // closed, a missing event gives 0 bytes instead of blocking. The zeroed buffer keeps one spare
    // byte as terminator.
    ssize_t n = ::read(fds[0], buffer, sizeof(buffer) - 1);
    ::close(fds[0]);
    ASSERT_GT(n, 0);
    // The begin and end events follow each other with no separator, and the end event is sent
    // although opening the file failed.
    EXPECT_EQ(std::string(buffer), "B|" + std::to_string(::getpid()) + "|Open qolma file /nonexistent/x.qexoE|");
}

TEST(TraceTest, EnvironmentValues)
{
    // With a marker already open, DoInit would stop at "Already init." and never look at the
    // variable.
    ASSERT_EQ(trace::internal::g_trace_marker_fd, -1);
    struct Case {
        const char* value;
        const char* line;
    };
    // The value "11" shows that the whole string is compared, not just its first character.
    const Case cases[] = {{"0", "Cannot init, QOLMA_TRACE=0"},
                          {"yes", "Cannot init, QOLMA_TRACE=yes"},
                          {"11", "Cannot init, QOLMA_TRACE=11"}};
    for (const Case& c : cases) {
        ::setenv("QOLMA_TRACE", c.value, 1);
        CapturingLogger logger;
        EXPECT_FALSE(trace::internal::DoInit());
        auto lines = logger.Take();
        ASSERT_EQ(lines.size(), 1U);
        EXPECT_EQ(lines[0].text, c.line);
    }
    ::unsetenv("QOLMA_TRACE");
    EXPECT_FALSE(trace::internal::DoInit());
    EXPECT_EQ(trace::internal::g_trace_marker_fd, -1);
}

TEST(TraceTest, UnopenableMarkerLeavesTracingOff)
{
    if (::access("/sys/kernel/debug/tracing/trace_marker", W_OK) == 0) {
        GTEST_SKIP() << "a writable trace marker exists here";
    }
    TempDir dir;
    std::string path = dir.Write("m.qexo", BuildMinimal().bytes);
    // Tracing is requested in a separate process. Failing to open the marker must affect neither
    // its exit status nor its output.
    ProcessResult result = RunProgram(LUMO_VERIFIER_PATH_FOR_RUNTIME, {"--input_file=" + path}, {"QOLMA_TRACE=1"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out + result.err, "");
}

TEST(MutexTest, TryLock)
{
    Mutex mutex;
    EXPECT_TRUE(mutex.TryLock());
    EXPECT_FALSE(mutex.TryLock());  // held by this thread, not recursive
    // Starts as true so that the expectation below holds only if the thread really stored a failed
    // attempt.
    bool other = true;
    std::thread([&] { other = mutex.TryLock(); }).join();
    EXPECT_FALSE(other);
    mutex.Unlock();
    std::thread([&] {
        other = mutex.TryLock();
        if (other) {
            // The thread that took the lock must also release it; an unlock from another thread
            // ends the process.
            mutex.Unlock();
        }
    }).join();
    EXPECT_TRUE(other);
}

TEST(MutexTest, MutualExclusionUnderContention)
{
    Mutex mutex;
    int64_t counter = 0;
    auto work = [&] {
        for (int i = 0; i < 100000; ++i) {
            mutex.Lock();
            // A plain integer, so the lock alone keeps the two threads from losing increments: 2 *
            // 100000 must all be counted.
            ++counter;
            mutex.Unlock();
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 200000);
}

TEST(MutexTest, BlockedLockerResumes)
{
    Mutex mutex;
    mutex.Lock();
    // Atomic because this thread reads it while the waiter may be running.
    std::atomic<bool> acquired {false};
    std::thread waiter([&] {
        mutex.Lock();
        acquired = true;
        mutex.Unlock();
    });
    // The delay does not decide the result: a waiter that has not started yet also leaves the flag
    // false.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it sleep in the kernel
    EXPECT_FALSE(acquired.load());
    // Must wake the sleeping waiter, or the join below never returns.
    mutex.Unlock();
    waiter.join();
    EXPECT_TRUE(acquired.load());
}

TEST(MutexDeathTest, MisuseEndsTheProcess)
{
    // Unlocking from a thread that does not hold the mutex. Each case runs in its own child
    // process and must exit with status 1 and an empty stderr.
    EXPECT_EXIT(
        {
            Mutex mutex;
            mutex.Lock();
            std::thread([&] { mutex.Unlock(); }).join();
        },
        ::testing::ExitedWithCode(1), "^$");
    // Unlocking a mutex that nobody holds.
    EXPECT_EXIT(
        {
            Mutex mutex;
            mutex.Unlock();
        },
        ::testing::ExitedWithCode(1), "^$");
    // Destroying a mutex while it is still locked, even by the thread that holds it.
    EXPECT_EXIT(
        {
            auto* mutex = new Mutex();
            mutex->Lock();
            delete mutex;
        },
        ::testing::ExitedWithCode(1), "^$");
}

}  // namespace
}  // namespace qolma::testing
