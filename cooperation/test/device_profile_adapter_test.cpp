// The crossing-switch state through the device-profile stand-in: entries
// as files, subscriptions in the call journal, change events by inotify.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "call_journal.h"
#include "device_profile_adapter.h"
#include "mivo_testing/wait_until.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

using MIVO::testing::WaitUntil;

std::vector<std::string> Journal(const std::string& prefix, size_t from = 0)
{
    auto lines = CallJournal::Lines();
    std::vector<std::string> out;
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].compare(0, prefix.size(), prefix) == 0) {
            out.push_back(lines[i]);
        }
    }
    return out;
}

class DeviceProfileAdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/coop_profile_test.XXXXXX";
        dir_ = mkdtemp(pattern);
        setenv("MIVO_DEVICE_PROFILE_DIR", dir_.c_str(), 1);
        setenv("MIVO_MESTREL_NETWORK_ID", "LOCALDEVICE01", 1);
        unsetenv("MIVO_DEVICE_PROFILE_FAIL");
        mark_ = CallJournal::Lines().size();
        adapter_ = DProfileAdapter;
    }
    void TearDown() override
    {
        unsetenv("MIVO_DEVICE_PROFILE_FAIL");
        std::system(("rm -rf " + dir_).c_str());
    }

    // A peer's entry, as the peer's client writes it.
    void WritePeer(const std::string& peer, const std::string& characteristic)
    {
        std::string temp = dir_ + "/.peer" + peer;
        std::ofstream(temp) << "{\"serviceId\":\"deviceStatus\",\"serviceType\":\"deviceStatus\","
                               "\"characteristicProfile\":"
                            << characteristic << "}";
        ASSERT_EQ(rename(temp.c_str(), (dir_ + "/" + peer + "@deviceStatus.json").c_str()), 0);
    }

    bool Logged(const std::string& text)
    {
        return WaitUntil(
            [&] {
                for (auto& record : logs_.Take()) {
                    seen_.push_back(record.message);
                }
                for (const auto& message : seen_) {
                    if (message.find(text) != std::string::npos) {
                        return true;
                    }
                }
                return false;
            },
            std::chrono::seconds(5));
    }

    std::string dir_;
    size_t mark_ = 0;
    std::shared_ptr<DeviceProfileAdapter> adapter_;
    MIVO::testing::LogCapture logs_;
    std::vector<std::string> seen_;
};

TEST_F(DeviceProfileAdapterTest, OwnStateIsPutAsCurrentStatus)
{
    for (bool state : {true, false}) {
        ASSERT_EQ(adapter_->UpdateCrossingSwitchState(state), 0);
        // This device reads its own entry like a peer's.
        EXPECT_EQ(adapter_->GetCrossingSwitchState("LOCALDEVICE01"), state);
        std::ifstream in(dir_ + "/LOCALDEVICE01@deviceStatus.json");
        auto entry = nlohmann::json::parse(in, nullptr, false);
        ASSERT_TRUE(entry.is_object());
        EXPECT_EQ(entry["serviceType"], "deviceStatus");
        auto characteristic = nlohmann::json::parse(entry["characteristicProfile"].get<std::string>());
        EXPECT_EQ(characteristic, nlohmann::json({{"currentStatus", state ? 1 : 0}}));
        // cJSON's formatted print.
        EXPECT_NE(entry["characteristicProfile"].get<std::string>().find('\n'), std::string::npos);
    }
    // The overload with devices pushes to them after the put.
    EXPECT_EQ(adapter_->UpdateCrossingSwitchState(true, {"PEER_A_0001", "PEER_B_0002"}), 0);
    EXPECT_EQ(Journal("device_profile SyncDeviceProfile", mark_),
              std::vector<std::string>{"device_profile SyncDeviceProfile mode=1 PEER_A_0001 PEER_B_0002"});
    EXPECT_TRUE(Logged("in UpdateCrossingSwitchState, Add device success, networkId:PEER_B"));
    setenv("MIVO_DEVICE_PROFILE_FAIL", "put", 1);
    EXPECT_EQ(adapter_->UpdateCrossingSwitchState(true, {"PEER_A_0001"}), DeviceProfile::FAULT_INJECTED);
    EXPECT_TRUE(Logged("Failed to put the device profile"));
    EXPECT_EQ(Journal("device_profile SyncDeviceProfile", mark_).size(), 1u);
}

TEST_F(DeviceProfileAdapterTest, PeerStatesReadAsNumbersOnly)
{
    struct Case {
        std::string characteristic;
        bool state;
        std::string log;
    };
    const std::vector<Case> cases = {
        {R"("{\"currentStatus\": 2}")", true, ""},
        {R"("{\"currentStatus\": 1}")", true, ""},
        {R"("{\"currentStatus\": 0}")", false, ""},
        {R"("{\"currentStatus\": \"1\"}")", false, "in GetCrossingSwitchState, The state is not a number type"},
        {R"("{\"CurrentStatus\": 1}")", false, "in GetCrossingSwitchState, The state is not a number type"},
        {R"("[1]")", false, "in GetCrossingSwitchState, The parser json is not an object"},
        {R"("")", false, "in GetCrossingSwitchState, The parser json is not an object"},
    };
    for (const auto& c : cases) {
        WritePeer("PEERSTATE01", c.characteristic);
        seen_.clear();
        EXPECT_EQ(adapter_->GetCrossingSwitchState("PEERSTATE01"), c.state) << c.characteristic;
        if (!c.log.empty()) {
            EXPECT_TRUE(Logged(c.log)) << c.characteristic;
        }
    }
    EXPECT_FALSE(adapter_->GetCrossingSwitchState("NOPROFILE"));
    EXPECT_FALSE(adapter_->GetCrossingSwitchState("../../etc/passwd"));
}

TEST_F(DeviceProfileAdapterTest, RegistrationSubscribesOnceAndChangesReachTheLatestCallback)
{
    const std::string peer = "PEERWATCH01";
    std::mutex mutex;
    std::vector<std::string> calls;
    auto record = [&](const std::string& tag) {
        return [&, tag](const std::string& id, bool state) {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back(tag + " " + id + (state ? " on" : " off"));
        };
    };
    ASSERT_EQ(adapter_->RegisterCrossingStateListener(peer, record("first")), 0);
    ASSERT_EQ(adapter_->RegisterCrossingStateListener(peer, record("second")), 0);
    EXPECT_TRUE(Logged("in RegisterCrossingStateListener, Callback is updated"));
    EXPECT_EQ(Journal("device_profile SubscribeProfileEvents", mark_),
              std::vector<std::string>{"device_profile SubscribeProfileEvents "
                                       "2{\"deviceId\":\"PEERWATCH01\",\"serviceIds\":[\"deviceStatus\"]} 1"});

    WritePeer(peer, R"("{\"currentStatus\": 1}")");
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !calls.empty();
    }));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(calls, std::vector<std::string>{"second PEERWATCH01 on"});
    }
    // Another device's change calls nothing here.
    WritePeer("PEEROTHER01", R"("{\"currentStatus\": 1}")");

    size_t mark = CallJournal::Lines().size();
    EXPECT_EQ(adapter_->UnregisterCrossingStateListener(peer), 0);
    EXPECT_EQ(Journal("device_profile UnsubscribeProfileEvents", mark),
              std::vector<std::string>{"device_profile UnsubscribeProfileEvents 2"});
    WritePeer(peer, R"("{\"currentStatus\": 0}")");
    usleep(200 * 1000);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(DeviceProfileAdapterTest, CallbackMayCallBackIntoTheAdapter)
{
    // As the state machine does: its callback path and its device-online
    // path meet the adapter from two sides.
    std::atomic<bool> done{false};
    ASSERT_EQ(adapter_->RegisterCrossingStateListener("PEERREENTER", [&](const std::string&, bool) {
        adapter_->RegisterCrossingStateListener("PEERREENTER2", [](const std::string&, bool) {});
        adapter_->UnregisterCrossingStateListener("PEERREENTER2");
        done = true;
    }), 0);
    WritePeer("PEERREENTER", R"("{\"currentStatus\": 1}")");
    EXPECT_TRUE(WaitUntil([&] { return done.load(); }));
    adapter_->UnregisterCrossingStateListener("PEERREENTER");
}

TEST_F(DeviceProfileAdapterTest, RefusalsAndFailedSubscriptions)
{
    EXPECT_EQ(adapter_->RegisterCrossingStateListener("PEER", nullptr), -1);
    EXPECT_EQ(adapter_->RegisterCrossingStateListener("", [](const std::string&, bool) {}), -1);
    EXPECT_TRUE(Logged("in RegisterCrossingStateListener, DeviceId is nullptr"));
    EXPECT_EQ(adapter_->UnregisterCrossingStateListener(""), -1);
    EXPECT_EQ(adapter_->UnregisterCrossingStateListener("NEVERSEEN"), 0);
    EXPECT_TRUE(Logged("in UnregisterCrossingStateListener, This device has no callback"));

    // A failed subscription keeps the callback: the next registration only
    // replaces it.
    setenv("MIVO_DEVICE_PROFILE_FAIL", "subscribe", 1);
    EXPECT_EQ(adapter_->RegisterCrossingStateListener("PEERFAIL", [](const std::string&, bool) {}),
              DeviceProfile::FAULT_INJECTED);
    EXPECT_TRUE(Logged("Register profile listener failed"));
    unsetenv("MIVO_DEVICE_PROFILE_FAIL");
    EXPECT_EQ(adapter_->RegisterCrossingStateListener("PEERFAIL", [](const std::string&, bool) {}), 0);
    EXPECT_EQ(Journal("device_profile SubscribeProfileEvents", mark_).size(), 1u);
    adapter_->UnregisterCrossingStateListener("PEERFAIL");
}

}  // namespace
}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO
