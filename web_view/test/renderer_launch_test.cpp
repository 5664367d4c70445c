// Renderer launch through the platform adapter into the renderer stub, the
// stub's bootstrap, and the renderer reuse budget.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/logging.h"
#include "base/posix/global_descriptors.h"
#include "content/browser/child_process_launcher_helper.h"
#include "content/browser/render_process_host.h"
#include "include/cef_command_line.h"
#include "port/content/app/renderer_bootstrap_mivo.h"
#include "service_adapters.h"
#include "port/content/browser/child_process_launcher_helper_mivo.h"
#include "support/test_root.h"

namespace {

using content::ChildProcessLauncherHelper;

// Collects every line that reaches the log sink while the object lives, each with its time. The
// sink runs on whichever thread logs, so the mutex guards both vectors, and they grow in step:
// times_[i] belongs to lines_[i]. The sink and the minimum level are global, so only one LogLines
// can be active at a time.
class LogLines {
public:
    // The old level is saved in the initializer, before the body lowers it. The tests look for
    // lines of severity -1 and 0, so the minimum has to drop to debug first.
    LogLines() : level_(logging::GetMinLogLevel())
    {
        logging::SetMinLogLevel(logging::LOGGING_DEBUG);
        logging::SetLogSink([this](logging::LogSeverity severity, const char*, int, const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex_);
            // The severity goes in front as a number, so an expected line reads "2 start render
            // process error, ..." and checks text and severity in one comparison.
            lines_.push_back(std::to_string(severity) + " " + text);
            times_.push_back(std::chrono::steady_clock::now());
        });
    }
    ~LogLines()
    {
        // The sink holds this object's pointer, so it must be removed before the members are
        // destroyed.
        logging::SetLogSink(nullptr);
        logging::SetMinLogLevel(level_);
    }
    std::vector<std::string> lines()
    {
        // Returns a copy made under the lock, so the caller can search it while other threads go
        // on logging.
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // When the first line was logged.
    std::chrono::steady_clock::time_point first_time()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With nothing logged this is the clock's epoch, which is no usable start time; the
        // bootstrap test uses the value only for the cases where a wait was logged.
        return times_.empty() ? std::chrono::steady_clock::time_point() : times_.front();
    }

private:
    logging::LogSeverity level_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::chrono::steady_clock::time_point> times_;
};

// Three socket pairs: our ends read what the child writes into its ends.
struct Channels {
    // An entry of theirs set to -1 means that the descriptor was closed elsewhere and is no longer
    // owned here.
    int ours[3], theirs[3];
    Channels()
    {
        for (int i = 0; i < 3; ++i) {
            int pair[2];
            // Close-on-exec keeps these numbers from being inherited by a started program; it gets
            // the ends only as duplicates at the remapped numbers.
            socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
            ours[i] = pair[0];
            theirs[i] = pair[1];
        }
    }
    ~Channels()
    {
        for (int i = 0; i < 3; ++i) {
            close(ours[i]);
            // Closing a number twice could hit an unrelated descriptor that has since been given
            // the same number.
            if (theirs[i] >= 0) close(theirs[i]);
        }
    }
    std::string Read(int i)
    {
        // One read is enough because the longest word expected, "shared", has 6 bytes. This
        // process may still hold the other end, so a read before anything was written blocks
        // instead of seeing end of file; call it once the writer is done.
        char buffer[16] = {};
        ssize_t n = read(ours[i], buffer, sizeof(buffer));
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
    }
    base::LaunchOptions Options(size_t count = 3)
    {
        base::LaunchOptions options;
        // Maps entry i to number 10 + i in the child: the default gives 10, 11 and 12, while a
        // count of 2 leaves out the third and makes an incomplete launch.
        for (size_t i = 0; i < count; ++i) options.fds_to_remap.emplace_back(theirs[i], 10 + static_cast<int>(i));
        return options;
    }
};

// Turns the callback of Launch into a return value. The caller gets a default-constructed Result
// if no callback has come within ten seconds.
ChildProcessLauncherHelper::Result LaunchAndWait(std::vector<std::string> argv, base::LaunchOptions options)
{
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    ChildProcessLauncherHelper::Result result;
    ChildProcessLauncherHelper::Launch(std::move(argv), std::move(options), [&](ChildProcessLauncherHelper::Result r) {
        std::lock_guard<std::mutex> lock(mutex);
        result = r;
        done = true;
        cv.notify_all();
    });
    // The lock is taken only after Launch has returned, so a callback that runs inside Launch on
    // this same thread doesn't deadlock. The done flag covers that case too: the wait then ends at
    // once, although the notification came before it.
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; });
    return result;
}

// Reaps the child and returns its exit code. The codes -100 (waitpid failed) and -101 (no normal
// exit, such as a signal) lie outside 0 to 255, so no real exit code can be mistaken for them.
int WaitExit(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -100;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -101;
}

std::vector<std::string> FileLines(const std::string& path)
{
    // A file that can't be opened gives no lines, so callers check the size before indexing.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Points the launch at the stub program and the stub at an output file through the environment.
// The command line and the launch adapter are process-wide, so both are put back after each test.
class RendererLaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        out_ = web_view_test::Root() + "/renderer_stub.out";
        setenv("MIVO_WEB_RENDERER_PROGRAM", PEXA_RENDERER_STUB, 1);
        setenv("MIVO_WEB_RENDERER_STUB_OUT", out_.c_str(), 1);
        CefCommandLine::GetGlobalCommandLine()->Reset();
    }
    void TearDown() override
    {
        // Removes the stub's output so that a later test can't pass on lines left over from this
        // one.
        std::remove(out_.c_str());
        content::SetLaunchAdapterForTesting(nullptr);
        CefCommandLine::GetGlobalCommandLine()->Reset();
    }
    std::string out_;
};

TEST_F(RendererLaunchTest, ThePlatformStartsTheStubWithItsThreeDescriptors)
{
    // The separator stands only between arguments, so a single argument comes out unchanged.
    EXPECT_EQ(content::JoinRendererArguments({"a", "b", "c"}), "a#b#c");
    EXPECT_EQ(content::JoinRendererArguments({"a"}), "a");
    LogLines log;
    Channels channels;
    ChildProcessLauncherHelper::Result r =
        LaunchAndWait({PEXA_RENDERER_STUB, "--type=renderer", "--lang=en"}, channels.Options());
    ASSERT_NE(r.pid, 0);
    EXPECT_EQ(r.launch_result, content::LAUNCH_RESULT_SUCCESS);
    EXPECT_TRUE(r.is_synchronous_launch);
    // Waiting for the exit comes before the reads: after it, the words wait in the sockets and the
    // output file is complete.
    EXPECT_EQ(WaitExit(r.pid), 0);
    // Entry 0 is the shared descriptor, entry 1 the ipc one, entry 2 crash.
    EXPECT_EQ(channels.Read(0), "shared");
    EXPECT_EQ(channels.Read(1), "ipc");
    EXPECT_EQ(channels.Read(2), "crash");
    std::vector<std::string> lines = FileLines(out_);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "--type=renderer");
    EXPECT_EQ(lines[2], "--lang=en");
    EXPECT_EQ(lines[3], "keys 1 1 1");
    std::vector<std::string> logged = log.lines();
    EXPECT_NE(std::find(logged.begin(), logged.end(),
                        "-1 report render process create event success, render pid: " + std::to_string(r.pid)),
              logged.end());
    bool reported = false;
    // The reports are a process-wide record that other tests add to, so this looks for the new pid
    // instead of a fixed position. The thread reported is the child's main thread, whose id on
    // Linux equals the process id.
    for (const MIVO::Pexa::LoadwardenReport& report : MIVO::Pexa::LoadwardenClientAdapter::Reports()) {
        if (report.kind == "key_thread" && report.pid == r.pid && report.tid == r.pid && report.role == 2 &&
            report.status == 0) {
            reported = true;
        }
    }
    EXPECT_TRUE(reported);
}

// Refuses each launch with code 5 and leaves the pid reference untouched, which is why the
// expected error line shows ret=5 and render pid=0. It keeps the joined argument line so that the
// test can tell whether and with what it was called.
class FailingAdapter : public MIVO::Pexa::TessrunAdapter {
public:
    int LaunchRenderer(const std::string& line, int32_t, int32_t, int32_t, pid_t&) override
    {
        seen = line;
        return 5;
    }
    bool AttachRendererHost(std::shared_ptr<MIVO::Pexa::RendererFdReceiver>) override { return false; }
    std::string seen;
};

TEST_F(RendererLaunchTest, AFailedOrIncompleteLaunchGivesNoProcess)
{
    LogLines log;
    auto adapter = std::make_unique<FailingAdapter>();
    // Ownership moves to the launcher on the next line; the raw pointer is kept to read seen and
    // is good only while this adapter stays installed.
    FailingAdapter* failing = adapter.get();
    content::SetLaunchAdapterForTesting(std::move(adapter));
    Channels channels;
    ChildProcessLauncherHelper::Result r = LaunchAndWait({"a", "b", "c"}, channels.Options());
    EXPECT_EQ(r.pid, 0);
    EXPECT_EQ(r.launch_result, content::LAUNCH_RESULT_FAILURE);
    EXPECT_EQ(failing->seen, "a#b#c");
    std::vector<std::string> logged = log.lines();
    EXPECT_NE(std::find(logged.begin(), logged.end(), "2 start render process error, ret=5, render pid=0"), logged.end());

    // Fewer than three descriptors: refused before the platform is asked.
    failing->seen.clear();
    r = LaunchAndWait({"a"}, channels.Options(2));
    EXPECT_EQ(r.pid, 0);
    EXPECT_EQ(r.launch_result, content::LAUNCH_RESULT_FAILURE);
    // seen was emptied before the call, so an empty string here shows that LaunchRenderer was
    // never reached.
    EXPECT_EQ(failing->seen, "");
}

TEST_F(RendererLaunchTest, ForTestLaunchesItselfAndTheRendererDoesNotWait)
{
    // The switch is needed in two places: here, in this process's own command line, to choose the
    // launch path, and in the child's arguments below, where the stub reads it.
    CefCommandLine::GetGlobalCommandLine()->AppendSwitch("for-test");
    Channels channels;
    base::LaunchOptions options;
    // The kit's own launch puts the descriptors where the remapping says;
    // the stub with --for-test finds none in its table.
    options.fds_to_remap = {{channels.theirs[0], 3}, {channels.theirs[1], 4}, {channels.theirs[2], 5}};
    ChildProcessLauncherHelper::Result r =
        LaunchAndWait({PEXA_RENDERER_STUB, "--type=renderer", "--for-test"}, options);
    ASSERT_NE(r.pid, 0);
    EXPECT_EQ(r.launch_result, content::LAUNCH_RESULT_SUCCESS);
    // The stub ends with 3 here, against 0 in the launch through the platform, where it found all
    // three keys.
    EXPECT_EQ(WaitExit(r.pid), 3);
    std::vector<std::string> lines = FileLines(out_);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "keys 0 0 0");
}

// Hands the descriptors over from another thread after a delay (never
// when the delay is negative).
class DelayedAdapter : public MIVO::Pexa::TessrunAdapter {
public:
    // The array arrives as a pointer, so its elements are copied one by one. Only the numbers are
    // copied: the adapter neither duplicates nor closes the descriptors.
    DelayedAdapter(int delay_ms, int fds[3]) : delay_ms_(delay_ms), fds_{fds[0], fds[1], fds[2]} {}
    ~DelayedAdapter() override
    {
        // Destroying a std::thread that is still joinable ends the process, and the thread reads
        // members of this object, so it must finish first. With a negative delay no thread was
        // started.
        if (thread_.joinable()) thread_.join();
    }
    int LaunchRenderer(const std::string&, int32_t, int32_t, int32_t, pid_t&) override { return 1; }
    bool AttachRendererHost(std::shared_ptr<MIVO::Pexa::RendererFdReceiver> receiver) override
    {
        // Accepts the receiver although nothing will follow, so the bootstrap has to end through
        // its own timeout and not through a refused attach.
        if (delay_ms_ < 0) return true;
        // The shared pointer is captured by value, which keeps the receiver alive until the
        // hand-over, even if the waiting side has gone by then.
        thread_ = std::thread([this, receiver] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms_));
            delivered_ = std::chrono::steady_clock::now();
            receiver->NotifyFdInit(fds_[0], fds_[1], fds_[2]);
        });
        return true;
    }

    // Written before the descriptors go over, read after the bootstrap saw them.
    std::chrono::steady_clock::time_point delivered_;

private:
    int delay_ms_;
    int fds_[3];
    std::thread thread_;
};

TEST_F(RendererLaunchTest, TheBootstrapWaitsInTenMillisecondRounds)
{
    // Builds the log of a wait with the given number of full rounds: waits(3) is the start line
    // followed by the 10, 20 and 30 ms lines.
    auto waits = [](int rounds) {
        std::vector<std::string> lines = {"0 wait for browser fd start"};
        for (int n = 1; n <= rounds; ++n) lines.push_back("0 wait browser fd for " + std::to_string(n * 10) + " ms");
        return lines;
    };
    // The gpu-process delay of 500 ms is far beyond the 100 ms timeout, so its success can come
    // only from not waiting at all.
    struct Case {
        const char* type;
        int delay_ms;  // -1: never
        bool result;
    } cases[] = {{"gpu-process", 500, true}, {"renderer", 35, true}, {"ppapi", 0, true}, {"renderer", -1, false}};
    for (const Case& c : cases) {
        // The descriptor table is process-wide; entries left from the case before would look like
        // freshly installed ones.
        base::GlobalDescriptors::GetInstance()->Reset();
        Channels channels;
        int given[3] = {channels.theirs[0], channels.theirs[1], channels.theirs[2]};
        // Stays null if the bootstrap never asks for an adapter, so it is read only in the branch
        // where descriptors were handed over.
        DelayedAdapter* adapter = nullptr;
        content::SetTessrunAdapterFactoryForTesting([&] {
            adapter = new DelayedAdapter(c.delay_ms, given);
            return std::unique_ptr<MIVO::Pexa::TessrunAdapter>(adapter);
        });
        std::vector<std::string> logged;
        std::chrono::steady_clock::time_point started;
        {
            // The inner scope removes the sink before the checks, so the results are copied out
            // while log still exists.
            LogLines log;
            EXPECT_EQ(content::RunRendererBootstrap(c.type, false), c.result) << c.type << " " << c.delay_ms;
            logged = log.lines();
            started = log.first_time();
        }
        std::vector<std::string> expected;
        if (std::string(c.type) == "gpu-process") {
            // Not a renderer: no wait at all.
        } else if (c.delay_ms < 0) {
            expected = waits(10);
            expected.push_back("2 wait for browser fd timeout(100ms)");
        } else {
            // Each round that ended before the hand-over logged its wait: for
            // 35 ms the 10, 20 and 30 ms waits (more only on a stalled machine).
            // A round whose end came just before the hand-over may wake after
            // it on a loaded machine, and then logs no wait.
            auto after = std::chrono::duration_cast<std::chrono::microseconds>(adapter->delivered_ - started).count();
            // The division drops the unfinished round: 35400 microseconds give 3 rounds. With no
            // delay the hand-over may even come just before the start line, and a small negative
            // value also gives 0.
            int rounds = static_cast<int>(after / 10000);
            // The start and end lines are not rounds: five logged lines mean three waits.
            int logged_rounds = static_cast<int>(logged.size()) - 2;
            EXPECT_TRUE(logged_rounds == rounds || logged_rounds == rounds - 1) << logged_rounds << " " << after;
            if (c.delay_ms == 35 && after >= 30000 && after < 40000) EXPECT_GE(logged_rounds, 2);
            // The count has been checked above, so building the expectation from it leaves the
            // text and order of the lines to be compared below.
            expected = waits(std::max(logged_rounds, 0));
            expected.push_back("0 success, wait for browser fd end");
        }
        EXPECT_EQ(logged, expected) << c.type << " " << c.delay_ms;
        int ipc = base::GlobalDescriptors::GetInstance()->MaybeGet(content::kIpcDescriptorKey);
        // The factory refers to this round's locals, so it is removed before they go out of scope
        // and before an ASSERT can leave the function.
        content::SetTessrunAdapterFactoryForTesting(nullptr);
        if (c.delay_ms >= 0 && c.result && std::string(c.type) != "gpu-process") {
            // Duplicates are installed and the originals closed.
            ASSERT_GE(ipc, 0);
            EXPECT_NE(ipc, given[0]);
            EXPECT_EQ(write(ipc, "x", 1), 1);
            // The first descriptor handed over is the ipc one here, unlike in the launch test,
            // where entry 0 is the shared one.
            EXPECT_EQ(channels.Read(0), "x");
            // The bootstrap has closed these numbers, so the destructor of Channels must not close
            // them again.
            for (int i = 0; i < 3; ++i) channels.theirs[i] = -1;
            for (uint32_t key : {content::kIpcDescriptorKey, content::kSharedDescriptorKey, content::kCrashDescriptorKey}) {
                close(base::GlobalDescriptors::GetInstance()->MaybeGet(key));
            }
        } else {
            EXPECT_EQ(ipc, -1);
        }
    }
    base::GlobalDescriptors::GetInstance()->Reset();
}

TEST(RendererReuseTest, ThePhoneBudgetKeepsOneRendererForOffTheRecordPages)
{
    web_view_test::SetParam("const.product.devicetype", "phone");
    content::BrowserContext normal(false), incognito(true);
    // Without a client decision only the budget decides. The addresses all differ, so no answer
    // depends on a page having been opened before.
    content::RenderProcessHost::SetClientDecision(nullptr);
    {
        // The hosts live in this block only, so none of them counts towards the tablet's budget
        // below.
        content::RenderProcessHost first(&normal, 1, nullptr);
        first.SetInitialized(true);
        first.SetAlive(true);
        // Limit 2, one reserved: a second normal page reuses the first.
        EXPECT_TRUE(content::RenderProcessHost::ShouldTryToUseExistingProcessHost(&normal, "https://a.test.invalid/"));
        // One host is alive and the limit is 2, so the reserved place is still free for an
        // off-the-record page and a new process is allowed.
        EXPECT_FALSE(content::RenderProcessHost::ShouldTryToUseExistingProcessHost(&incognito, "https://b.test.invalid/"));
        content::RenderProcessHost second(&incognito, 2, nullptr);
        second.SetInitialized(true);
        second.SetAlive(true);
        // Two hosts now fill the limit of 2, reserved place included, so even an off-the-record
        // page has to reuse one.
        EXPECT_TRUE(content::RenderProcessHost::ShouldTryToUseExistingProcessHost(&incognito, "https://c.test.invalid/"));
    }
    {
        // A tablet's budget is the kit's maximum, 20 of it reserved.
        web_view_test::SetParam("const.product.devicetype", "tablet");
        content::RenderProcessHost first(&normal, 1, nullptr);
        EXPECT_FALSE(content::RenderProcessHost::ShouldTryToUseExistingProcessHost(&normal, "https://a.test.invalid/"));
        // The remaining checks force reuse one cause at a time: the client's decision, a maximum
        // of 1 that the one host already fills, and the in-process mode. These settings are
        // static, so each is set back before the next is tried and before the test ends.
        content::RenderProcessHost::SetClientDecision([](content::BrowserContext*, const std::string&) { return true; });
        EXPECT_TRUE(content::RenderProcessHost::ShouldTryToUseExistingProcessHost(&normal, "https://a.test.invalid/"));
        content::RenderProcessHost::SetClientDecision(nullptr);
        content::RenderProcessHost::SetMaxRendererProcessCount(1);
        EXPECT_TRUE(content::RenderProcessHost::ShouldTryToUseExistingProcessHost(&normal, "https://a.test.invalid/"));
        content::RenderProcessHost::SetMaxRendererProcessCount(0);
        content::RenderProcessHost::SetRunRendererInProcess(true);
        EXPECT_TRUE(content::RenderProcessHost::ShouldTryToUseExistingProcessHost(&normal, "https://a.test.invalid/"));
        content::RenderProcessHost::SetRunRendererInProcess(false);
    }
    web_view_test::ClearParam("const.product.devicetype");
}

}  // namespace
