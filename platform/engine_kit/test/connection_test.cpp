/*
 * Drives a devtools connection against a scripted fake browser and, in the last test, a real
 * headless one. Calls block for their reply on the calling thread, while events and the loss
 * report are posted to a queue that runs when the test pumps it. Some tests also push raw
 * NUL-terminated messages straight into the connection, to control exactly when replies and crash
 * events arrive. Together they pin down how replies are matched to ids, how timeouts, renderer
 * crashes and a lost browser end waiting calls, and what is left behind after shutdown.
 */
#include "devtools/connection.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "mivo_testing/thread_names.h"
#include "support/ui_queue.h"

namespace devtools {
namespace {

using engine_kit_test::UiQueue;

// The directory stream has a descriptor of its own, which is counted too. It adds one to both the
// before and the after count, so comparing two results still works.
int CountOpenFds()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* e = readdir(dir)) {
        // Leaves out the "." and ".." entries; descriptor entries are plain numbers.
        if (e->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count;
}

// What a connection reported, as seen on the test's UI queue.
struct Recorder {
    UiQueue ui;
    std::vector<Message> events;
    std::vector<std::string> lost;
    // Guards stderr_lines, because on_stderr may run away from the test's thread. The events and
    // lost lists have no lock: they are filled by tasks that run when the test pumps the queue.
    std::mutex stderr_mutex;
    std::vector<std::string> stderr_lines;

    // The callbacks capture this, so the Recorder must stay in place and outlive the connection.
    // The tests declare it before the connection, which is therefore destroyed first.
    Connection::Callbacks Callbacks()
    {
        Connection::Callbacks c;
        c.post = [this](std::function<void()> task) { ui.Post(std::move(task)); };
        c.on_event = [this](const Message& m) { events.push_back(m); };
        c.on_lost = [this](const std::string& reason) { lost.push_back(reason); };
        c.on_stderr = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(stderr_mutex);
            stderr_lines.push_back(line);
        };
        return c;
    }
};

// The mode picks the scripted behaviour: "silent", for instance, leaves commands unanswered, so a
// call ends by timeout unless the test feeds something in.
LaunchOptions FakeBrowser(const std::string& mode)
{
    LaunchOptions options;
    options.program = ENGINE_KIT_FAKE_BROWSER;
    options.extra_switches = {"--fake-mode=" + mode};
    return options;
}

LaunchOptions RealBrowser()
{
    LaunchOptions options;
    options.extra_switches = {"--no-sandbox"};
    options.window_width = 200;
    options.window_height = 100;
    return options;
}

TEST(ConnectionTest, SyncCallOnTheUiThreadGetsItsReplyAndEventsFollowInOrder)
{
    // Both modes must look the same to the caller, so the same expectations run for each.
    for (const char* mode : {"echo", "split"}) {
        SCOPED_TRACE(mode);
        Recorder rec;
        std::string error;
        auto c = Connection::Start(FakeBrowser(mode), rec.Callbacks(), &error);
        ASSERT_TRUE(c) << error;
        // The UI queue is not run while waiting: replies must not need it.
        Reply a = c->Call("A.one", {}, "S1");
        Reply b = c->Call("B.two", {{"k", 1}}, "");
        ASSERT_TRUE(a.ok) << a.error;
        ASSERT_TRUE(b.ok) << b.error;
        EXPECT_EQ(a.result["echo"], "A.one");
        EXPECT_EQ(b.result["echo"], "B.two");
        // Both replies have come back, yet no event shows: the events sit in the queue until
        // RunUntil below runs them, in the order they were sent.
        EXPECT_TRUE(rec.events.empty());
        ASSERT_TRUE(rec.ui.RunUntil([&] { return rec.events.size() == 2; }));
        EXPECT_EQ(rec.events[0].method, "Fake.before");
        EXPECT_EQ(rec.events[0].body["for"], "A.one");
        EXPECT_EQ(rec.events[0].session_id, "S1");
        EXPECT_EQ(rec.events[1].body["for"], "B.two");
        EXPECT_EQ(rec.events[1].session_id, "");
        EXPECT_TRUE(rec.lost.empty());
    }
}

TEST(ConnectionTest, ManyThreadsShareOneWriter)
{
    Recorder rec;
    std::string error;
    auto c = Connection::Start(FakeBrowser("echo"), rec.Callbacks(), &error);
    ASSERT_TRUE(c) << error;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes t while earlier threads
        // are still running.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                // Method names are unique across threads, such as "T2.m17", so a reply handed to
                // the wrong caller would fail the echo comparison. Four threads with 100 calls
                // make the 400 expected below.
                std::string method = "T" + std::to_string(t) + ".m" + std::to_string(i);
                Reply r = c->Call(method);
                if (r.ok && r.result["echo"] == method) ++good;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(good.load(), 400);
}

TEST(ConnectionTest, EveryFailureTakesOnePath)
{
    // Each mode makes the first command fail: the waiter gets a failed
    // reply, on_lost comes once, and later commands fail at once.
    for (const char* mode : {"garbage", "unknown", "exit"}) {
        SCOPED_TRACE(mode);
        Recorder rec;
        std::string error;
        auto c = Connection::Start(FakeBrowser(mode), rec.Callbacks(), &error);
        ASSERT_TRUE(c) << error;
        // The error text checked below tells a lost connection from a timeout, which would read
        // "A.one timed out".
        Reply r = c->Call("A.one", {}, "", std::chrono::seconds(10));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "browser connection lost");
        ASSERT_TRUE(rec.ui.RunUntil([&] { return !rec.lost.empty(); }));
        EXPECT_FALSE(c->alive());
        bool called = false;
        // On a dead connection Send returns -1 instead of an id and runs the callback before it
        // returns, so a captured local can be checked right afterwards.
        EXPECT_EQ(c->Send("B.two", {}, "", [&](Reply late) {
            called = true;
            EXPECT_FALSE(late.ok);
        }),
                  -1);
        EXPECT_TRUE(called);
        // The predicate stays false, so this pumps the queue for the full 50 ms and gives a second
        // loss report the chance to show up.
        rec.ui.RunUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(rec.lost.size(), 1u);
    }
}

TEST(ConnectionTest, TimedOutCallDropsItsLateReply)
{
    Recorder rec;
    std::string error;
    auto c = Connection::Start(FakeBrowser("silent"), rec.Callbacks(), &error);
    ASSERT_TRUE(c) << error;
    // The first command gets id 1, the id that the hand-fed replies below carry.
    Reply r = c->Call("A.one", {}, "", std::chrono::milliseconds(100));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "A.one timed out");
    EXPECT_TRUE(c->alive());
    // A reply that arrives for the abandoned id is no protocol violation.
    std::string late = std::string(R"({"id":1,"result":{}})") + '\0';
    c->FeedForTesting(late.data(), late.size());
    EXPECT_TRUE(c->alive());
    // An abandoned id is forgiven once. The first late reply used it up, so the same message again
    // answers an unknown id and ends the connection.
    std::string again = std::string(R"({"id":1,"result":{}})") + '\0';
    c->FeedForTesting(again.data(), again.size());
    EXPECT_FALSE(c->alive());
}

TEST(ConnectionTest, APagesCrashEndsTheCallsWaitingOnItsSession)
{
    Recorder rec;
    std::string error;
    auto c = Connection::Start(FakeBrowser("silent"), rec.Callbacks(), &error);
    ASSERT_TRUE(c) << error;
    // Adds the NUL that ends a message on the wire; without it the connection would still be
    // waiting for the rest.
    auto feed = [&](const std::string& text) {
        std::string message = text + '\0';
        c->FeedForTesting(message.data(), message.size());
    };
    // Ids 1 and 2: one waiting call on the crashing page, one on another.
    Reply on_crashed, on_other;
    // Call blocks, so both waiting calls need threads of their own while this thread feeds the
    // events.
    std::thread crashed([&] { on_crashed = c->Call("Page.enable", {}, "S1"); });
    std::thread other([&] { on_other = c->Call("Page.enable", {}, "S2", std::chrono::milliseconds(1500)); });
    // Gives both calls time to be sent and start waiting. If the crash came first, the S1 call
    // would fail at once by the other path, and the ending of a call already waiting would go
    // untested.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto start = std::chrono::steady_clock::now();
    feed(R"({"method":"Inspector.targetCrashed","sessionId":"S1","params":{}})");
    crashed.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(on_crashed.ok);
    EXPECT_EQ(on_crashed.error, "renderer gone");
    other.join();
    // The crash named S1, so the call on S2 runs on to its own 1500 ms limit.
    EXPECT_EQ(on_other.error, "Page.enable timed out");

    // While the renderer is gone a call fails at once; its command is still
    // sent, and the answer the next renderer gives is no violation.
    start = std::chrono::steady_clock::now();
    Reply after = c->Call("Runtime.enable", {}, "S1");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(after.error, "renderer gone");
    // Whichever thread drew id 1, its call has ended without an answer by now, so this counts as a
    // late reply. Id 3 belongs to the Runtime.enable command above, sent although its call failed.
    feed(R"({"id":1,"result":{}})");
    feed(R"({"id":3,"result":{}})");
    EXPECT_TRUE(c->alive());
    // Sends keep their callbacks: the browser answers some without a renderer.
    bool answered = false;
    // The fed reply is built from the id Send returns. The callback runs inside the feed, so its
    // result can be read on the next line.
    int64_t id = c->Send("Page.navigate", {}, "S1", [&](Reply r) { answered = r.ok; });
    feed(R"({"id":)" + std::to_string(id) + R"(,"result":{}})");
    EXPECT_TRUE(answered);

    // With a new renderer, calls wait for their answers again.
    feed(R"({"method":"Inspector.targetReloadedAfterCrash","sessionId":"S1","params":{}})");
    // The silent fake answers nothing, so the change from "renderer gone" to a timeout is the sign
    // that the session waits again.
    EXPECT_EQ(c->Call("Page.enable", {}, "S1", std::chrono::milliseconds(200)).error, "Page.enable timed out");

    // A page attached after its target crashed hears of it only from the
    // target events.
    feed(R"({"method":"Target.targetCrashed","params":{"targetId":"T3","status":"crashed"}})");
    // The crash event names just the target T3. This attach event ties T3 to session S3, which
    // therefore starts out as gone without an Inspector event of its own.
    feed(R"({"method":"Target.attachedToTarget","params":{"sessionId":"S3","targetInfo":{"targetId":"T3"}}})");
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(c->Call("Page.enable", {}, "S3").error, "renderer gone");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    feed(R"({"method":"Inspector.targetReloadedAfterCrash","sessionId":"S3","params":{}})");
    EXPECT_EQ(c->Call("Page.enable", {}, "S3", std::chrono::milliseconds(200)).error, "Page.enable timed out");
    EXPECT_TRUE(c->alive());
}

TEST(ConnectionTest, BrowserGetsACleanEnvironmentAndAPrivateProfile)
{
    ::setenv("LD_PRELOAD", "/nonexistent/preload.so", 1);
    ::setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
    ::setenv("ENGINE_KIT_SECRET", "1", 1);
    Recorder rec;
    std::string error;
    std::string profile;
    {
        // The variables are in this process's environment when the browser is launched, so a child
        // that simply inherited it would have them. LD_PRELOAD is taken out again straight after,
        // to keep it from processes started later.
        auto c = Connection::Start(FakeBrowser("echo"), rec.Callbacks(), &error);
        ::unsetenv("LD_PRELOAD");
        ASSERT_TRUE(c) << error;
        ASSERT_TRUE(c->Call("A.one").ok);
        profile = c->profile_dir();
        struct stat st {};
        ASSERT_EQ(::stat(profile.c_str(), &st), 0);
        // The mask drops the file type bits; 0700 leaves access to the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    struct stat st {};
    // The connection ended with the block above, and its profile directory must have gone with it.
    EXPECT_NE(::stat(profile.c_str(), &st), 0) << "profile left behind";
    std::lock_guard<std::mutex> lock(rec.stderr_mutex);
    ASSERT_FALSE(rec.stderr_lines.empty());
    EXPECT_EQ(rec.stderr_lines[0], "fake browser up");
    for (const std::string& line : rec.stderr_lines) {
        EXPECT_EQ(line.find("LD_PRELOAD"), std::string::npos);
        EXPECT_EQ(line.find("ASAN_OPTIONS"), std::string::npos);
        EXPECT_EQ(line.find("ENGINE_KIT_SECRET"), std::string::npos);
    }
}

TEST(ConnectionTest, NoDebuggingPortReachesTheBrowser)
{
    LaunchOptions options = RealBrowser();
    options.extra_switches.push_back("--remote-debugging-port=9222");
    options.extra_switches.push_back("--user-data-dir=/tmp/shared");
    std::vector<std::string> args = BrowserProcess::BuildArguments(options, "/p");
    int profiles = 0;
    for (const std::string& a : args) {
        EXPECT_EQ(a.find("--remote-debugging-port"), std::string::npos);
        // rfind with position 0 matches at the start of the string only, so this is a prefix test.
        // The count and the comparison show that the caller's directory was dropped, not passed
        // along beside the chosen one.
        if (a.rfind("--user-data-dir=", 0) == 0) {
            ++profiles;
            EXPECT_EQ(a, "--user-data-dir=/p");
        }
    }
    EXPECT_EQ(profiles, 1);
}

TEST(ConnectionTest, RealBrowserAnswersAndItsDeathIsReportedQuickly)
{
    // Both baselines are taken before the recorder and connection exist and compared after their
    // block has ended, so a leaked descriptor or an unjoined thread changes the count.
    int fds_before = CountOpenFds();
    size_t threads_before = MIVO::testing::ThreadNames().size();
    {
        Recorder rec;
        std::string error;
        auto c = Connection::Start(RealBrowser(), rec.Callbacks(), &error);
        ASSERT_TRUE(c) << error;
        Reply version = c->Call("Browser.getVersion");
        ASSERT_TRUE(version.ok) << version.error;
        EXPECT_NE(version.result["product"].get<std::string>().find("HeadlessChrome"), std::string::npos);
        Reply bad = c->Call("No.suchMethod");
        EXPECT_FALSE(bad.ok);
        // A refused command carries the browser's own error code and, unlike a broken message,
        // leaves the connection alive.
        EXPECT_NE(bad.code, 0);
        EXPECT_TRUE(c->alive());

        // A command in flight when the browser dies fails; on_lost follows.
        std::atomic<bool> failed{false};
        // The promise never settles and awaitPromise makes the browser wait for it, so this
        // command is certain to be unanswered when the process is killed.
        c->Send("Runtime.evaluate", {{"expression", "new Promise(() => {})"}, {"awaitPromise", true}}, "",
                [&](Reply r) { failed = !r.ok; });
        // From the kernel's end of the process (a loaded machine takes its
        // time to tear a browser down) to the report.
        int pid_fd = static_cast<int>(::syscall(SYS_pidfd_open, c->browser_pid(), 0));
        ASSERT_GE(pid_fd, 0);
        ::kill(c->browser_pid(), SIGKILL);
        struct pollfd pfd = {pid_fd, POLLIN, 0};
        ASSERT_EQ(::poll(&pfd, 1, 5000), 1);
        ::close(pid_fd);
        auto exited = std::chrono::steady_clock::now();
        ASSERT_TRUE(rec.ui.RunUntil([&] { return !rec.lost.empty(); }, std::chrono::seconds(5)));
        auto took = std::chrono::steady_clock::now() - exited;
        // The report waits on no timer (100 ms would be plenty); the bound
        // leaves room for a loaded machine's scheduling.
        EXPECT_LT(took, std::chrono::seconds(1));
        // The in-flight command's callback must have run by the time the loss report is seen.
        EXPECT_TRUE(failed.load());
    }
    EXPECT_EQ(CountOpenFds(), fds_before);
    EXPECT_EQ(MIVO::testing::ThreadNames().size(), threads_before);
}

}  // namespace
}  // namespace devtools
