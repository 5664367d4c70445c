// Losing the browser process: its own binary, since it kills its browser.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kit/kit.h"
#include "mivo_testing/thread_names.h"
#include "support/kit_test_env.h"

namespace {

using engine_kit_test::CreateTestBrowser;
using engine_kit_test::RecordingClient;
using engine_kit_test::RunUntil;

int CountOpenFds()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count;
}

TEST(BrowserLostTest, EveryViewHearsTerminationQuicklyAndNothingLeaks)
{
    int fds_before = CountOpenFds();
    size_t threads_before = MIVO::testing::ThreadNames().size();
    {
        CefRefPtr<RecordingClient> a = new RecordingClient(100, 100, 1.0f);
        CefRefPtr<RecordingClient> b = new RecordingClient(100, 100, 1.0f);
        ASSERT_TRUE(CreateTestBrowser(a, "data:text/html,a"));
        ASSERT_TRUE(CreateTestBrowser(b, "data:text/html,b"));
        ASSERT_TRUE(RunUntil([&] { return !a->ends.empty() && !b->ends.empty(); }));
        int pid = cef_kit::BrowserProcessId();
        ASSERT_GT(pid, 0);
        // Measured from the moment the kernel has ended the process: how
        // long a large process takes to die is the machine's, not the kit's.
        int pid_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        ASSERT_GE(pid_fd, 0);
        ::kill(pid, SIGKILL);
        struct pollfd pfd = {pid_fd, POLLIN, 0};
        ASSERT_EQ(::poll(&pfd, 1, 5000), 1);
        auto exited = std::chrono::steady_clock::now();
        ::close(pid_fd);
        ASSERT_TRUE(RunUntil([&] { return a->terminated == 1 && b->terminated == 1; }, std::chrono::seconds(5)));
        // No timer stands between the exit and the reports (100 ms would be
        // plenty); the bound leaves room for a loaded machine's scheduling.
        EXPECT_LT(a->terminated_at - exited, std::chrono::seconds(1));
        EXPECT_LT(b->terminated_at - exited, std::chrono::seconds(1));
        EXPECT_EQ(cef_kit::BrowserProcessId(), -1);

        // The dead views take their no-browser paths without a crash.
        a->browser()->GetMainFrame()->LoadURL("data:text/html,again");
        a->browser()->GetHost()->WasResized();
        EXPECT_FALSE(a->browser()->CanGoBack());
        a->browser()->GetHost()->CloseBrowser(true);
        b->browser()->GetHost()->CloseBrowser(true);
        engine_kit_test::RunFor(std::chrono::milliseconds(50));
        EXPECT_EQ(a->terminated, 1);
    }
    EXPECT_EQ(CountOpenFds(), fds_before);
    EXPECT_EQ(MIVO::testing::ThreadNames().size(), threads_before);

    // A new view starts a new browser.
    CefRefPtr<RecordingClient> c = new RecordingClient(100, 100, 1.0f);
    ASSERT_TRUE(CreateTestBrowser(c, "data:text/html,<title>back</title>"));
    ASSERT_TRUE(RunUntil([&] { return !c->ends.empty(); }));
    c->browser()->GetHost()->CloseBrowser(true);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new engine_kit_test::KitEnvironment());
    return RUN_ALL_TESTS();
}
