#include <gtest/gtest.h>
#include <linux/input.h>
#include <linux/uinput.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "mivo_testing/thread_names.h"
#include "mivo_testing/wait_until.h"
#include "test_env.h"
#include "virtual_device_inject.h"
#include "virtual_keyboard.h"
#include "virtual_touch_pad.h"

namespace MIVO {
namespace ExternalDeviceManager {
namespace {

using namespace std::chrono_literals;
using Bits = std::vector<std::pair<std::string, uint32_t>>;
using MIVO::UinputEmul::InProcessSupervisor;

// The record the emulator kept of a device set up and destroyed.
UinputEmul::DeviceRecord RunDevice(std::shared_ptr<VirtualDevice> device, const std::vector<Hid_EmitItem>& items = {})
{
  auto& supervisor = InProcessSupervisor();
  const size_t first = supervisor.Devices().size();
  {
    VirtualDeviceInject inject(std::move(device));
    EXPECT_TRUE(inject.IsReady());
    inject.EmitEvent(items);
  }
  EXPECT_TRUE(supervisor.WaitForAllClosed(5s));
  auto devices = supervisor.Devices();
  EXPECT_EQ(devices.size(), first + 1);
  return devices.back();
}

TEST(VirtualDeviceTest, KeyboardSetsItsKeysTwiceInOrder)
{
  VirtualKeyboard keyboard;
  const auto& keys = keyboard.GetKeys();
  ASSERT_EQ(keys.size(), 215u);
  EXPECT_EQ(keys[0], 1u);
  EXPECT_EQ(keys[82], 83u);
  EXPECT_EQ(keys[83], 85u);  // 84 is left out
  EXPECT_EQ(std::vector<uint32_t>(keys.end() - 4, keys.end()), (std::vector<uint32_t>{101, 112, 118, 120}));

  auto record = RunDevice(std::make_shared<VirtualKeyboard>());
  EXPECT_EQ(record.name, "VSoC keyboard");
  EXPECT_EQ(record.bus, BUS_USB);
  EXPECT_EQ(record.vendor, 0x6006);
  EXPECT_EQ(record.product, 0x6008);
  EXPECT_EQ(record.version, 1);
  Bits once{{"UI_SET_EVBIT", EV_KEY}};
  for (uint32_t key : keys) {
    once.emplace_back("UI_SET_KEYBIT", key);
  }
  Bits twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(record.bits, twice);
  EXPECT_TRUE(record.created);
  EXPECT_TRUE(record.destroyed);
}

TEST(VirtualDeviceTest, TouchPadHasItsAxesMaximaAndProperty)
{
  auto record = RunDevice(std::make_shared<VirtualTouchPad>(4095, 2047, 1023),
                          {{EV_ABS, ABS_X, 100}, {EV_ABS, ABS_Y, 200}, {EV_SYN, SYN_REPORT, 0}});
  EXPECT_EQ(record.name, "VSoC touchpad");
  EXPECT_EQ(record.product, 0x6006);
  const Bits attribute{{"UI_SET_EVBIT", EV_ABS},          {"UI_SET_EVBIT", EV_KEY},
                       {"UI_SET_EVBIT", EV_SYN},          {"UI_SET_EVBIT", EV_MSC},
                       {"UI_SET_KEYBIT", BTN_TOOL_PEN},   {"UI_SET_KEYBIT", BTN_TOOL_RUBBER},
                       {"UI_SET_KEYBIT", BTN_TOUCH},      {"UI_SET_KEYBIT", BTN_STYLUS},
                       {"UI_SET_KEYBIT", BTN_RIGHT},      {"UI_SET_PROPBIT", INPUT_PROP_DIRECT},
                       {"UI_SET_ABSBIT", ABS_X},          {"UI_SET_ABSBIT", ABS_Y},
                       {"UI_SET_ABSBIT", ABS_PRESSURE}};
  // The second pass goes by ioctl number: types, keys, axes, misc, property.
  Bits createKey(attribute.begin(), attribute.begin() + 9);
  createKey.insert(createKey.end(), attribute.begin() + 10, attribute.end());
  createKey.emplace_back("UI_SET_MSCBIT", MSC_SCAN);
  createKey.emplace_back("UI_SET_PROPBIT", INPUT_PROP_DIRECT);
  Bits expected = attribute;
  expected.insert(expected.end(), createKey.begin(), createKey.end());
  EXPECT_EQ(record.bits, expected);
  ASSERT_EQ(record.events.size(), 3u);
  EXPECT_EQ(record.events[1].code, ABS_Y);
  EXPECT_EQ(record.events[1].value, 200);

  auto lines = InProcessSupervisor().Lines();
  const std::string id = "device " + std::to_string(record.id) + " setup ";
  auto setup = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(id, 0) == 0; });
  ASSERT_NE(setup, lines.end());
  EXPECT_NE(setup->find(" abs0=0..4095 abs1=0..2047 abs24=0..1023"), std::string::npos) << *setup;
}

TEST(VirtualDeviceTest, InjectionThreadsCarryTheirNames)
{
  std::vector<std::unique_ptr<VirtualDeviceInject>> devices;
  for (int i = 0; i < 3; ++i) {
    devices.push_back(std::make_unique<VirtualDeviceInject>(std::make_shared<VirtualKeyboard>()));
  }
  // Each thread renames itself once it runs; the name it was started with
  // does not stay.
  EXPECT_TRUE(MIVO::testing::WaitUntil([] { return MIVO::testing::ThreadNames().count("ExternalDeviceM") == 3; }));
  EXPECT_EQ(MIVO::testing::ThreadNames().count("emitEvent"), 0u);
  devices.clear();
  EXPECT_EQ(MIVO::testing::ThreadNames().count("ExternalDeviceM"), 0u);
}

}  // namespace
}  // namespace ExternalDeviceManager
}  // namespace MIVO
