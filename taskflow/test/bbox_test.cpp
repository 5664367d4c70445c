// The crash black box, seen from outside: a child process faults and the
// test reads its log lines and how it died.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qrun/task.h"
#include "test_util.h"
#include "vulog/testing/log_capture.h"

extern char** environ;

namespace {

using MIVO::testing::LogCapture;

// Sanitizers must leave SIGSEGV to the previous (default) action so that the
// child dies of the signal after the dump. ThreadSanitizer is also told that
// the dump reads live records on purpose, and that the repeated-signal lines
// are logged from the handler as specified.
std::vector<std::string> ChildEnv(const std::string& extra)
{
    std::vector<std::string> env;
    const std::string tsanExtra =
        ":handle_segv=0:report_signal_unsafe=0:suppressions=" QRUN_BBOX_TSAN_SUPPRESSIONS;
    std::string asan = "ASAN_OPTIONS=handle_segv=0";
    std::string tsan = "TSAN_OPTIONS=" + tsanExtra.substr(1);
    for (char** e = environ; *e != nullptr; ++e) {
        std::string v = *e;
        if (v.rfind("ASAN_OPTIONS=", 0) == 0) {
            asan = v + ":handle_segv=0";
        } else if (v.rfind("TSAN_OPTIONS=", 0) == 0) {
            tsan = v + tsanExtra;
        } else if (v.rfind("QRUN_LOG_LEVEL=", 0) != 0) {
            env.push_back(v);
        }
    }
    env.push_back(asan);
    env.push_back(tsan);
    env.push_back("QRUN_LOG_LEVEL=0");
    if (!extra.empty()) {
        env.push_back(extra);
    }
    return env;
}

// Runs argv with env and returns its wait status.
int RunChild(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// The lines the child sent; the reader may still be behind when it has
// exited, so wait for the line that ends them (or a while, when none is due).
std::vector<std::string> Messages(LogCapture& capture, const std::string& last)
{
    std::vector<std::string> out;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(last.empty() ? 1 : 3);
    while (std::chrono::steady_clock::now() < give_up) {
        for (const auto& r : capture.Take()) {
            std::string m = r.message;
            while (!m.empty() && m.back() == '\n') {
                m.pop_back();
            }
            out.push_back(m);
        }
        bool seen = false;
        for (const std::string& line : out) {
            seen = seen || (!last.empty() && line.find(last) != std::string::npos);
        }
        if (seen) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return out;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines) {
        s += l + "\n";
    }
    return s;
}

// Index of the first line at or after from matching re, or -1.
int Find(const std::vector<std::string>& lines, const std::string& re, int from = 0)
{
    std::regex pattern(re);
    for (int i = from; i < static_cast<int>(lines.size()); ++i) {
        if (std::regex_match(lines[i], pattern)) {
            return i;
        }
    }
    return -1;
}

// Empty when lines hold one complete dump of the crash demo, else what is wrong.
std::string CheckCrashDump(const std::vector<std::string>& lines)
{
    const std::string all = Joined(lines);
    int start = Find(lines, "<<<=== qrun black box\\(BBOX\\) start ===>>>");
    if (start < 0) {
        return "no dump\n" + all;
    }
    if (Find(lines, "<<<=== qrun black box\\(BBOX\\) start ===>>>", start + 1) >= 0) {
        return "dumped twice\n" + all;
    }
    // Sections in their order; each must follow the previous one.
    const char* ordered[] = {
        "<<<=== current status ===>>>",
        "current: thread id \\d+, task id \\d+, qos \\d+, name crash_faulter",
        "<<<=== task counter ===>>>",
        "QRUN BBOX TaskSubmitCounter:4 TaskEnQueueCounter:\\d+ TaskDoneCounter:0",
        "QRUN BBOX TaskRunCounter:\\d+ TaskSwitchCounter:\\d+ TaskFinishCounter:\\d+",
        "QRUN BBOX TaskWakeCounterInc:\\d+, TaskPendingCounter:\\d+",
        "TaskRunCounter (equals|is not equal to) TaskSwitchCounter \\+ TaskFinishCounter",
        "<<<=== worker status ===>>>",
        "qos 2: worker tid \\d+ is running task id \\d+ name crash_faulter",
        "<<<=== ready queue status ===>>>",
        "<<<=== blocked by synchronization primitive\\(mutex etc\\) ===>>>",
        "<1/2> id \\d+ qos 2 name crash_waiter",
        "backtrace",
        ".*qrun_cond_wait.*",  // a resumed waiter logs its own stack
        "<2/2> id \\d+ qos 2 name crash_waiter",
        "backtrace",
        ".*qrun_cond_wait.*",
        "<<<=== blocked by task dependence ===>>>",
        "<<<=== pending task ===>>>",
        "<1/1> id \\d+ qos 2 name crash_dependent",  // its input is not ready yet
        "<<<=== qrun black box\\(BBOX\\) finish ===>>>",
    };
    int at = start;
    for (const char* re : ordered) {
        int next = Find(lines, re, at + 1);
        if (next <= at) {
            return "missing after line " + std::to_string(at) + ": " + re + "\n" + all;
        }
        at = next;
    }
    // The faulting task is running, not suspended: it has no entry of its own.
    if (Find(lines, "<\\d+/\\d+> id \\d+ qos \\d+ name crash_faulter", start) >= 0) {
        return "faulting task listed\n" + all;
    }
    return "";
}

TEST(BlackBox, FaultingTaskDumpsOnceThenDiesOfTheSignal)
{
    // The log client drops datagrams when the reader falls behind (a loaded
    // machine), so a dump may arrive incomplete: one complete run of a few
    // is required; every run must die of the signal.
    std::string problem;
    for (int attempt = 0; attempt < 8; ++attempt) {
        LogCapture capture;
        int status = RunChild({QRUN_DEMO_PATH, "crash"}, ChildEnv(""));
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        ASSERT_EQ(WTERMSIG(status), SIGSEGV);
        problem = CheckCrashDump(Messages(capture, "BBOX) finish"));
        if (problem.empty()) {
            break;
        }
    }
    EXPECT_EQ(problem, "");
}

TEST(BlackBox, NothingOutstandingMeansNoDump)
{
    if (getenv("QRUN_BBOX_CHILD") != nullptr && strcmp(getenv("QRUN_BBOX_CHILD"), "idle") == 0) {
        // Child: every submitted task is done when the fault arrives.
        int ran = 0;
        qrun_submit_base(qrun_test::Wrap([&ran] { ran = 1; }), nullptr, nullptr, nullptr);
        qrun_wait();
        raise(ran == 1 ? SIGSEGV : SIGKILL);
        _exit(3);
    }
    LogCapture capture;
    int status = RunChild({"/proc/self/exe", "--gtest_filter=BlackBox.NothingOutstandingMeansNoDump"},
                          ChildEnv("QRUN_BBOX_CHILD=idle"));
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::vector<std::string> lines = Messages(capture, "");
    EXPECT_EQ(Find(lines, ".*BBOX.*"), -1) << Joined(lines);
}

TEST(BlackBox, OneDumpPerProcessThenSignalsGoStraightOn)
{
    if (getenv("QRUN_BBOX_CHILD") != nullptr && strcmp(getenv("QRUN_BBOX_CHILD"), "again") == 0) {
        // Child: an ignored SIGINT dumps and is then ignored as before; the
        // SIGABRT after it finds the dump over and aborts at once.
        signal(SIGINT, SIG_IGN);
        static std::atomic<bool> release{false};
        qrun_submit_base(qrun_test::Wrap([] {
                             while (!release.load()) {
                                 usleep(1000);
                             }
                         }),
                         nullptr, nullptr, nullptr);
        raise(SIGINT);
        raise(SIGABRT);
        _exit(3);
    }
    std::string problem;
    for (int attempt = 0; attempt < 8; ++attempt) {  // lossy log transport, as above
        LogCapture capture;
        int status = RunChild({"/proc/self/exe", "--gtest_filter=BlackBox.OneDumpPerProcessThenSignalsGoStraightOn"},
                              ChildEnv("QRUN_BBOX_CHILD=again"));
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        ASSERT_EQ(WTERMSIG(status), SIGABRT);
        std::vector<std::string> lines = Messages(capture, "is saving black box");
        int start = Find(lines, "<<<=== qrun black box\\(BBOX\\) start ===>>>");
        if (start < 0) {
            problem = "no dump\n";
        } else if (Find(lines, "<<<=== qrun black box\\(BBOX\\) start ===>>>", start + 1) >= 0) {
            problem = "dumped twice\n";
        } else if (Find(lines, "current: .*") >= 0) {
            problem = "the main thread runs no task\n";
        } else if (Find(lines, "thread \\d+ trigger signal again, when thread 0 is saving black box") < 0) {
            problem = "no line for the second signal\n";
        } else {
            problem.clear();
            break;
        }
        problem += Joined(lines);
    }
    EXPECT_EQ(problem, "");
}

}  // namespace
