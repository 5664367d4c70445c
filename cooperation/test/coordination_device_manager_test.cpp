#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_journal.h"
#include "coordination_device_manager.h"
#include "coordination_event_manager.h"
#include "host_context.h"

using namespace MIVO::Kovra::DeviceStatus;
using Device = CoordinationDeviceManager::Device;
namespace CallJournal = MIVO::CallJournal;

namespace {

HostDeviceInfo Info(int32_t id, const std::string& name, const std::string& phys, int32_t keyboardType = 0,
                    bool pointer = false, bool keyboard = false)
{
    HostDeviceInfo info;
    info.id = id;
    info.name = name;
    info.phys = phys;
    info.keyboardType = keyboardType;
    info.isPointer = pointer;
    info.isKeyboard = keyboard;
    return info;
}

std::shared_ptr<IDevice> Make(const HostDeviceInfo& info)
{
    return std::make_shared<HostDevice>(info);
}

std::string Raw(const HostDeviceInfo& info)
{
    std::string raw;
    Device(Make(info)).GenerateDescriptor(&raw);
    return raw;
}

// The state machine's calls the double recorded since the last call.
std::vector<std::string> SmCalls()
{
    static size_t seen = 0;
    std::vector<std::string> lines = CallJournal::Lines();
    std::vector<std::string> fresh(lines.begin() + static_cast<long>(std::min(seen, lines.size())), lines.end());
    seen = lines.size();
    return fresh;
}

class DeviceManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("MIVO_MESTREL_NETWORK_ID", "LOCALNET", 1);
        SmCalls();
    }
    CoordinationDeviceManager manager;
};

}  // namespace

TEST(CoordinationDevice, DescriptorsOfLocalDevices)
{
    HostDeviceInfo mouse = Info(1, "Ab Cd", "P", 0, true);
    mouse.vendor = 0x1a2b;
    mouse.product = 0x3c;
    EXPECT_EQ(Raw(mouse), ":1a2b:003c:physicalPath:Pname:AbCd");
    // What sha256sum prints for that text.
    EXPECT_EQ(Device(Make(mouse)).GetDhid(),
              "Input_35c8dc1ff143475d1f706115316741eec46f3c9232289b10ec2a192ed5ca99dd");

    struct Case {
        int32_t vendor;
        int32_t product;
        std::string uniq;
        std::string phys;
        std::string name;
        std::string raw;
    };
    const std::vector<Case> cases = {
        {0x1, 0x12345, "", "", "", ":0001:12345:"},
        {-1, 0, "", "", "", ":ffffffff:0000:"},
        {1, 2, "U1", "p/1", "a\tb c", ":0001:0002:uniqueId:U1physicalPath:p/1name:a\tbc"},
        {1, 2, "", "", "  K b d  ", ":0001:0002:name:Kbd"},
        {1, 2, "", "", "DistributedInput", ":0001:0002:name:DistributedInput"},
    };
    for (const auto& c : cases) {
        HostDeviceInfo info = Info(2, c.name, c.phys);
        info.vendor = c.vendor;
        info.product = c.product;
        info.uniq = c.uniq;
        EXPECT_EQ(Raw(info), c.raw) << c.raw;
    }
    EXPECT_EQ(Device::Sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Names that differ only in spaces are one device.
    EXPECT_EQ(Device(Make(Info(3, "Ab Cd", "P"))).GetDhid(), Device(Make(Info(4, "A b C d", "P"))).GetDhid());
}

TEST(CoordinationDevice, RemoteDevicesTakeTheirIdsFromThePath)
{
    struct Case {
        std::string name;
        std::string phys;
        bool remote;
        std::string networkId;
        std::string dhid;
    };
    const std::vector<Case> cases = {
        {"DistributedInput mouse", "a|b|c", true, "b", "c"},
        {"DistributedInput mouse", "a|b", true, "", ""},
        {"DistributedInput mouse", "a|b|c|d", true, "", ""},
        {"DistributedInput mouse", "||", true, "", ""},
        {"x DistributedInput y", "|net|dh", true, "net", "dh"},
    };
    for (const auto& c : cases) {
        Device device(Make(Info(1, c.name, c.phys)));
        EXPECT_EQ(device.IsRemote(), c.remote) << c.phys;
        EXPECT_EQ(device.GetNetworkId(), c.networkId) << c.phys;
        EXPECT_EQ(device.GetDhid(), c.dhid) << c.phys;
    }
    // Without the space the device is local and its dhid is hashed.
    Device local(Make(Info(1, "DistributedInputmouse", "a|b|c")));
    EXPECT_FALSE(local.IsRemote());
    EXPECT_EQ(local.GetNetworkId(), "");
    EXPECT_EQ(local.GetDhid().rfind("Input_", 0), 0u);
    // A remote device without a path is hashed like a local one.
    Device pathless(Make(Info(1, "DistributedInput mouse", "")));
    EXPECT_EQ(pathless.GetDhid().rfind("Input_", 0), 0u);
}

TEST(CoordinationDevice, AMissingHostDeviceGivesTheNullResults)
{
    Device device(nullptr);
    EXPECT_EQ(device.GetId(), -1);
    EXPECT_EQ(device.GetVendor(), -1);
    EXPECT_EQ(device.GetProduct(), -1);
    EXPECT_EQ(device.GetKeyboardType(), 0);
    EXPECT_EQ(device.GetName(), "");
    EXPECT_FALSE(device.IsPointerDevice());
    EXPECT_FALSE(device.IsKeyboard());
    EXPECT_EQ(device.GetDhid(), "Input_" + Device::Sha256(":ffffffff:ffffffff:"));
}

TEST_F(DeviceManagerTest, RemovingAPointerHandsOverItsKeyboardsComputedBeforeTheRecordGoes)
{
    manager.OnDeviceAdded(Make(Info(1, "mouse", "m", 0, true)));
    manager.OnDeviceAdded(Make(Info(2, "kbd", "k", 2, false, true)));
    manager.OnDeviceAdded(Make(Info(3, "numpad", "n", 1, false, true)));
    manager.OnDeviceAdded(Make(Info(4, "DistributedInput kbd", "x|PEER|rk", 2, false, true)));
    manager.OnDeviceAdded(Make(Info(5, "DistributedInput mouse", "x|PEER|rm", 0, true)));
    const std::string mouse = manager.GetDhid(1);
    const std::string keyboard = manager.GetDhid(2);
    EXPECT_EQ(SmCalls(), (std::vector<std::string>{"CoordinationSM OnKeyboardOnline " + keyboard,
                                                   "CoordinationSM OnKeyboardOnline " + manager.GetDhid(3),
                                                   "CoordinationSM OnKeyboardOnline rk"}));
    EXPECT_EQ(manager.GetCoordinationDhids(1), (std::vector<std::string>{mouse, keyboard}));
    EXPECT_EQ(manager.GetCoordinationDhids(5), (std::vector<std::string>{"rm", "rk"}));
    EXPECT_EQ(manager.GetCoordinationDhids("rm", true), (std::vector<std::string>{"rm", "rk"}));
    EXPECT_TRUE(manager.GetCoordinationDhids("rm", false).empty());
    EXPECT_TRUE(manager.GetCoordinationDhids(2).empty());
    EXPECT_TRUE(manager.GetCoordinationDhids(99).empty());

    EXPECT_EQ(manager.GetOriginNetworkId(1), "LOCALNET");
    EXPECT_EQ(manager.GetOriginNetworkId(5), "PEER");
    EXPECT_EQ(manager.GetOriginNetworkId(99), "");
    EXPECT_EQ(manager.GetOriginNetworkId("rk"), "PEER");
    EXPECT_EQ(manager.GetOriginNetworkId(mouse), "");
    EXPECT_EQ(manager.GetOriginNetworkId(""), "");
    EXPECT_TRUE(manager.IsRemote(4));
    EXPECT_FALSE(manager.IsRemote(2));
    EXPECT_FALSE(manager.IsRemote(99));

    manager.OnDeviceRemoved(Make(Info(1, "mouse", "m", 0, true)));
    EXPECT_EQ(SmCalls(), (std::vector<std::string>{"CoordinationSM OnPointerOffline " + mouse + " " + mouse + " " +
                                                   keyboard}));
    EXPECT_EQ(manager.GetDhid(1), "");
    // A local keyboard of another type and a remote keyboard go silently;
    // a local type-2 keyboard is reported.
    manager.OnDeviceRemoved(Make(Info(3, "numpad", "n", 1, false, true)));
    manager.OnDeviceRemoved(Make(Info(4, "DistributedInput kbd", "x|PEER|rk", 2, false, true)));
    EXPECT_TRUE(SmCalls().empty());
    manager.OnDeviceRemoved(Make(Info(2, "kbd", "k", 2, false, true)));
    EXPECT_EQ(SmCalls(), (std::vector<std::string>{"CoordinationSM OnKeyboardOffline " + keyboard}));
    manager.OnDeviceRemoved(Make(Info(2, "kbd", "k", 2, false, true)));
    manager.OnDeviceRemoved(nullptr);
    manager.OnDeviceAdded(nullptr);
    EXPECT_TRUE(SmCalls().empty());
}

TEST_F(DeviceManagerTest, AKeyboardAnnouncedTwiceIsOnlineTwiceAndReplacedInPlace)
{
    manager.OnDeviceAdded(Make(Info(7, "kbd one", "k", 2, false, true)));
    manager.OnDeviceAdded(Make(Info(7, "kbd two", "k", 2, false, true)));
    auto calls = SmCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0], calls[1]);
    EXPECT_EQ(calls[1], "CoordinationSM OnKeyboardOnline " + manager.GetDhid(7));
    // A pointer of keyboard type 2 lists its own dhid twice.
    manager.OnDeviceAdded(Make(Info(8, "combo", "c", 2, true, false)));
    EXPECT_EQ(manager.GetCoordinationDhids(8).size(), 3u);
    EXPECT_EQ(manager.GetCoordinationDhids(8)[0], manager.GetDhid(8));
}

TEST_F(DeviceManagerTest, LocalPointerPresence)
{
    EXPECT_FALSE(manager.HasLocalPointerDevice());
    manager.OnDeviceAdded(Make(Info(1, "DistributedInput mouse", "a|b|c", 0, true)));
    EXPECT_FALSE(manager.HasLocalPointerDevice());
    manager.OnDeviceAdded(Make(Info(2, "mouse", "m", 0, true)));
    EXPECT_TRUE(manager.HasLocalPointerDevice());
}

// Init registers with the host and catches up with the devices it has.
TEST_F(DeviceManagerTest, InitObservesTheHostAndReplaysItsDevices)
{
    CoordinationDeviceManager withoutContext;
    withoutContext.Init();
    HostContext context;
    context.Devices().AddDevice(Make(Info(1, "mouse", "m", 0, true)));
    auto eventManager = CoordinationEventManager::GetInstance();
    eventManager->SetIContext(&context);
    manager.Init();
    EXPECT_NE(manager.GetDhid(1), "");
    context.Devices().AddDevice(Make(Info(2, "kbd", "k", 2, false, true)));
    EXPECT_EQ(manager.GetCoordinationDhids(1).size(), 2u);
    context.Devices().RemoveDevice(1);
    EXPECT_EQ(manager.GetDhid(1), "");
    eventManager->SetIContext(nullptr);
    SmCalls();
}
