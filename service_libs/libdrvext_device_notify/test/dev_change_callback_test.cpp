/*
 * Drives the callback against a device manager whose results can be set and whose calls are
 * recorded, and captures the log lines sent on the way.
 */
#include <gtest/gtest.h>

#include "dev_change_callback.h"
#include "vulog/testing/log_capture.h"

namespace {

using namespace MIVO::ExternalDeviceManager;

TEST(DevChangeCallbackTest, ReportsReachTheDeviceManagerAndItsResultsComeBack)
{
    MIVO::testing::LogCapture capture;
    DevChangeCallback callback;
    auto device = std::make_shared<DeviceInfo>();
    device->deviceId = 42;
    ExtDeviceManager::GetInstance().SetResults(0, 0);
    EXPECT_EQ(callback.OnDeviceAdd(device), 0);
    // The first value answers registrations, the second removals; two different nonzero values
    // show that neither is swapped or replaced.
    ExtDeviceManager::GetInstance().SetResults(-5, 7);
    EXPECT_EQ(callback.OnDeviceAdd(device), -5);
    EXPECT_EQ(callback.OnDeviceRemove(device), 7);
    EXPECT_EQ(callback.OnDeviceRemove(nullptr), 7);
    // One entry for each of the four reports, in order, the null device included.
    EXPECT_EQ(ExtDeviceManager::GetInstance().Calls(),
              (std::vector<std::string>{"register 42", "register 42", "unregister 42", "unregister null"}));
    auto records = capture.Take();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].message, "[OnDeviceAdd]OnDeviceAdd start");
    // Index 2 is the third report, the first removal.
    EXPECT_EQ(records[2].message, "[OnDeviceRemove]OnDeviceRemove start");
    EXPECT_EQ(records[0].tag, "ZazDevMgr");
    EXPECT_EQ(records[0].domain, 0xD002552u);
}

}  // namespace
