// A release must not overtake one-way calls: each thread of a process has a
// link of its own, served apart, so a proxy dropped on one thread after
// another thread's one-way calls sends its release on another link.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "ipc_object_stub.h"
#include "ipc_types.h"
#include "iservice_registry.h"
#include "mivo_testing/child_process.h"
#include "mivo_testing/temp_dir.h"
#include "mivo_testing/wait_until.h"

namespace {

using namespace MIVO;
using namespace std::chrono_literals;

constexpr int32_t COUNTER_ID = 7001;
constexpr uint32_t CODE_COUNT = 1;
constexpr int ONEWAY_CALLS = 20;
const char* g_self = nullptr;

// Counts one-way calls; the first one is slow, so the calls queued behind
// it on their link are still waiting when the release comes on another.
class CountingStub : public IPCObjectStub {
public:
    CountingStub() : IPCObjectStub(u"mivo.ipc.test.ICounter") {}
    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        if (code != CODE_COUNT) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        if (count_.load() == 0) {
            std::this_thread::sleep_for(300ms);
        }
        count_++;
        return ERR_NONE;
    }
    int Count() const { return count_.load(); }

private:
    std::atomic<int> count_{0};
};

TEST(OnewayOrderTest, ReleaseOnAnotherThreadWaitsForEarlierOnewayCalls)
{
    MIVO::testing::TempDir dir("oneway_order_test");
    setenv("MIVO_IPC_DIR", dir.path().c_str(), 1);
    pid_t registry = MIVO::testing::SpawnChild({IPC_REGISTRYD_PATH});
    ASSERT_TRUE(MIVO::testing::WaitUntil([&] { return access((dir.path() + "/registry").c_str(), F_OK) == 0; }));
    sptr<ISystemAbilityManager> manager = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    ASSERT_NE(manager, nullptr);
    sptr<CountingStub> counter = new CountingStub();
    ASSERT_EQ(manager->AddSystemAbility(COUNTER_ID, counter), 0);

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t caller = MIVO::testing::SpawnChild({g_self, "--call-then-release"}, ready[1]);
    close(ready[1]);
    char byte = 0;
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    EXPECT_EQ(byte, 'y');
    // Every call is served: none is refused as made on an object the
    // caller no longer holds.
    EXPECT_TRUE(MIVO::testing::WaitUntil([&] { return counter->Count() == ONEWAY_CALLS; }, 10s))
        << counter->Count() << " of " << ONEWAY_CALLS << " one-way calls served";
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(counter->Count(), ONEWAY_CALLS);
    MIVO::testing::StopChild(caller, SIGKILL);
    MIVO::testing::StopChild(registry, SIGTERM);
}

// The caller: one thread sends the one-way calls, the main thread then
// drops the last proxy, writes 'y' (or 'n') and stays until killed.
int CallThenRelease()
{
    sptr<ISystemAbilityManager> manager = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    sptr<IRemoteObject> counter = manager != nullptr ? manager->GetSystemAbility(COUNTER_ID) : nullptr;
    bool sent = counter != nullptr;
    std::promise<void> callsSent;
    std::promise<void> released;
    // The sender keeps its link open until the release has gone.
    std::thread sender([&] {
        for (int i = 0; sent && i < ONEWAY_CALLS; ++i) {
            MessageParcel data;
            MessageParcel reply;
            MessageOption option(MessageOption::TF_ASYNC);
            sent = counter->SendRequest(CODE_COUNT, data, reply, option) == ERR_NONE;
        }
        callsSent.set_value();
        released.get_future().wait();
    });
    callsSent.get_future().wait();
    counter = nullptr;
    released.set_value();
    sender.join();
    char byte = sent ? 'y' : 'n';
    (void)!write(STDOUT_FILENO, &byte, 1);
    pause();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--call-then-release") {
        return CallThenRelease();
    }
    static std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    g_self = self.c_str();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
