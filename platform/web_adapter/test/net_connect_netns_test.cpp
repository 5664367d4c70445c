// Connection callbacks from real link events, in a network namespace of
// the test's own (in_netns.sh).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "mivo_adapter_helper.h"

namespace MIVO {
namespace Pexa {
namespace {

// Checks that link changes made with the ip tool reach a registered callback. Each notification
// becomes a short string, appended under a mutex to a list that the test thread waits on. The test
// registers before it touches a link, then brings one up and takes it down again, comparing the
// default connection the adapter reports along the way.
class RecordingCallback : public NetConnCallback {
public:
    int32_t NetAvailable() override { return Add("available"); }
    int32_t NetCapabilitiesChange(const NetConnectType& type, const NetConnectSubtype&) override
    {
        return Add("type " + std::to_string(static_cast<uint32_t>(type)));
    }
    int32_t NetConnectionPropertiesChange() override { return Add("properties"); }
    int32_t NetUnavailable() override { return Add("lost"); }

    bool WaitFor(const std::string& event)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate scans the whole list, so an event that came before the wait began is found
        // at once; ten seconds bounds the wait for one that does not come.
        return wake_.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const auto& seen : events_) {
                if (seen == event) {
                    return true;
                }
            }
            return false;
        });
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }

private:
    int32_t Add(const std::string& event)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(event);
        }
        // Notified after the inner scope has let go of the mutex, so a woken waiter can take it
        // straight away.
        wake_.notify_all();
        return 0;
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::string> events_;
};

bool RunCommand(const std::string& command)
{
    // Output is thrown away and only exit status 0 counts as success.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(NetConnectNamespaceTest, ALinkBroughtDownReachesTheCallback)
{
    if (std::getenv("MIVO_NETNS_REFUSED") != nullptr) {
        GTEST_SKIP() << "a network namespace of our own is refused here";
    }
    auto adapter = MivoAdapterHelper::GetInstance()->CreateNetConnectAdapter();
    ASSERT_NE(adapter, nullptr);
    auto callback = std::make_shared<RecordingCallback>();
    ASSERT_EQ(adapter->AddConnectionCallback(callback), 0);
    // The same callback cannot be added twice, so one removal at the end is enough and a second is
    // refused.
    EXPECT_NE(adapter->AddConnectionCallback(callback), 0);
    EXPECT_NE(adapter->AddConnectionCallback(nullptr), 0);
    NetConnectType type = NetConnectType::CONNECTION_UNKNOWN;
    NetConnectSubtype subtype = NetConnectSubtype::SUBTYPE_UNKNOWN;
    adapter->GetDefaultNetConnect(type, subtype);
    EXPECT_EQ(type, NetConnectType::CONNECTION_NONE) << "a fresh namespace has only a loopback link";

    // A dummy link where the kernel has the module; the loopback link else.
    bool dummy = RunCommand("ip link add web0 type dummy");
    // On the loopback fallback the type and property events are not awaited, only the loss.
    std::string link = dummy ? "web0" : "lo";
    ASSERT_TRUE(RunCommand("ip link set " + link + " up"));
    if (dummy) {
        ASSERT_TRUE(callback->WaitFor("type 1"));
        adapter->GetDefaultNetConnect(type, subtype);
        EXPECT_EQ(type, NetConnectType::CONNECTION_ETHERNET);
        ASSERT_TRUE(RunCommand("ip addr add 192.0.2.1/24 dev web0"));
        ASSERT_TRUE(callback->WaitFor("properties"));
    }
    // Old events would satisfy the next wait, so the list is emptied before the link goes down.
    callback->Clear();
    ASSERT_TRUE(RunCommand("ip link set " + link + " down"));
    ASSERT_TRUE(callback->WaitFor("lost"));
    adapter->GetDefaultNetConnect(type, subtype);
    EXPECT_EQ(type, NetConnectType::CONNECTION_NONE);
    EXPECT_EQ(adapter->RemoveConnectionCallback(callback), 0);
    EXPECT_NE(adapter->RemoveConnectionCallback(callback), 0);
}

}  // namespace
}  // namespace Pexa
}  // namespace MIVO
