// Real link events into the passive notifier, in a network namespace of the
// test's own (the binary re-runs itself under "unshare -n"; skipped where
// that is refused).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "base/task.h"
#include "port/net/base/network_change_notifier_passive_mivo.h"
#include "support/test_root.h"

namespace {

// Binding the reference calls Root() during static initialisation, ahead of main(); after the
// re-run the new process image calls it again.
const std::string& g_root = web_view_test::Root();

// True means the shell command exited with 0. Its output is discarded, so a failing step shows up
// only as this false.
bool Command(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

struct TypeObserver : net::NetworkChangeNotifier::ConnectionTypeObserver {
    void OnConnectionTypeChanged(net::NetworkChangeNotifier::ConnectionType type) override { types.push_back(type); }
    std::vector<net::NetworkChangeNotifier::ConnectionType> types;
};

TEST(NetworkChangeNetnsTest, ALinkBroughtDownGivesConnectionNone)
{
    if (std::getenv("MIVO_NETNS_REFUSED")) GTEST_SKIP() << "no network namespace of our own here (unshare -n refused)";
    // Declared first, so it outlives the notifier and the observer, which are destroyed before it.
    base::SingleThreadTaskExecutor executor;
    ASSERT_TRUE(Command("ip link set lo up"));
    net::NetworkChangeNotifierPassive notifier(net::NetworkChangeNotifier::CONNECTION_UNKNOWN, 0);
    TypeObserver observer;
    net::NetworkChangeNotifier::AddConnectionTypeObserver(&observer);
    ASSERT_TRUE(Command("ip link set lo down"));
    // Waits up to 1000 x 10 ms, about ten seconds. The loop is pumped by hand because nothing else
    // runs this thread's tasks.
    for (int i = 0; i < 1000 && observer.types.empty(); ++i) {
        base::RunLoop().RunUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(observer.types.empty());
    EXPECT_EQ(observer.types.back(), net::NetworkChangeNotifier::CONNECTION_NONE);
    EXPECT_TRUE(net::NetworkChangeNotifier::IsOffline());
    EXPECT_EQ(notifier.GetMaxBandwidthMbps(), 0);
    net::NetworkChangeNotifier::RemoveConnectionTypeObserver(&observer);
}

}  // namespace

int main(int argc, char** argv)
{
    // The first run has neither variable. The re-run inherits MIVO_NETNS_CHILD, which stops it
    // from re-running itself again.
    if (!std::getenv("MIVO_NETNS_CHILD") && !std::getenv("MIVO_NETNS_REFUSED")) {
        if (Command("unshare -n true")) {
            setenv("MIVO_NETNS_CHILD", "1", 1);
            std::vector<char*> args {const_cast<char*>("unshare"), const_cast<char*>("-n")};
            for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
            args.push_back(nullptr);
            // execvp returns only on failure; control then falls through to the refused case and
            // the test is skipped.
            execvp("unshare", args.data());
        }
        setenv("MIVO_NETNS_REFUSED", "1", 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
