#include "emit_event_manager.h"

#include <gtest/gtest.h>
#include <linux/input.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "mivo_testing/thread_names.h"
#include "mivo_testing/wait_until.h"
#include "test_env.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace ExternalDeviceManager {
namespace {

using namespace std::chrono_literals;
using MIVO::testing::LogCapture;
using MIVO::testing::OpenDescriptors;
using MIVO::UinputEmul::InProcessSupervisor;
using LogRecord = MIVO::testing::LogRecord;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new MIVO::testing::VirtualInputEnvironment);

// A small keyboard description whose lists the caller can change.
struct Description {
  std::string name = "test keyboard";
  std::vector<uint32_t> eventTypes{EV_KEY};
  std::vector<uint32_t> keys{KEY_A, KEY_B};
  Hid_Device device{};
  Hid_EventProperties properties{};

  Description()
  {
    device.vendorId = 0x1234;
    device.productId = 0x5678;
    device.version = 2;
    device.busType = BUS_VIRTUAL;
  }
  Hid_Device* Device()
  {
    device.deviceName = name.c_str();
    return &device;
  }
  Hid_EventProperties* Properties()
  {
    properties.eventTypes = eventTypes.data();
    properties.eventTypeCount = static_cast<uint16_t>(eventTypes.size());
    properties.keys = keys.data();
    properties.keyCount = static_cast<uint16_t>(keys.size());
    return &properties;
  }
};

class EmitEventManagerTest : public ::testing::Test {
 protected:
  // Highest id first: the manager's last destroyed id ends at 0 again, so
  // every test starts from the ids a fresh manager gives.
  ~EmitEventManagerTest() override
  {
    std::sort(ids_.rbegin(), ids_.rend());
    for (int32_t id : ids_) {
      manager_.DestroyDevice(id);
    }
  }
  int32_t Create(Description& description)
  {
    int32_t id = manager_.CreateDevice(description.Device(), description.Properties());
    if (id >= 0) {
      ids_.push_back(id);
    }
    return id;
  }
  void Destroy(int32_t id)
  {
    ASSERT_EQ(manager_.DestroyDevice(id), 0);
    ids_.erase(std::find(ids_.begin(), ids_.end(), id));
  }
  static bool Logged(const std::vector<LogRecord>& records, const std::string& text)
  {
    for (const auto& record : records) {
      if (record.message.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  EmitEventManager& manager_ = EmitEventManager::GetInstance();
  std::vector<int32_t> ids_;
};

TEST_F(EmitEventManagerTest, IdsReuseTheLastDestroyedOne)
{
  Description description;
  EXPECT_EQ(Create(description), 0);
  EXPECT_EQ(Create(description), 1);
  EXPECT_EQ(Create(description), 2);
  Destroy(1);
  EXPECT_EQ(manager_.GetCurDeviceId(), 1);
  EXPECT_EQ(Create(description), 1);
  EXPECT_EQ(Create(description), 3);
}

TEST_F(EmitEventManagerTest, UnknownIdsAreRefused)
{
  Description description;
  ASSERT_EQ(Create(description), 0);
  struct Case {
    int32_t id;
    const char* text;
  };
  for (const Case& c : {Case{-1, "[EmitEvent]error deviceId"}, Case{7, "[EmitEvent]device is not exit"}}) {
    LogCapture capture;
    EXPECT_EQ(manager_.EmitEvent(c.id, {{EV_KEY, KEY_A, 1}}), -1);
    EXPECT_EQ(manager_.DestroyDevice(c.id), -1);
    auto records = capture.Take();
    ASSERT_EQ(records.size(), 2u) << c.id;
    EXPECT_EQ(records[0].message, c.text);
    EXPECT_EQ(records[0].tag, "ZazHidDdk");
    EXPECT_EQ(records[0].domain, 0xD002559u);
    std::string destroyText = c.text;
    destroyText.replace(1, 9, "DestroyDevice");
    EXPECT_EQ(records[1].message, destroyText);
  }
}

TEST_F(EmitEventManagerTest, TwoHundredDevicesAtMost)
{
  Description description;
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(Create(description), i);
  }
  EXPECT_EQ(manager_.GetCurDeviceId(), -1);
  LogCapture capture;
  EXPECT_EQ(manager_.CreateDevice(description.Device(), description.Properties()), -1);
  auto records = capture.Take();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "[CreateDevice]device num exceeds maximum 200");
  EXPECT_TRUE(MIVO::testing::WaitUntil([] { return MIVO::testing::ThreadNames().count("ExternalDeviceM") == 200; }));
}

TEST_F(EmitEventManagerTest, AFailedSetUpRegistersNothingAndLeavesNoDescriptor)
{
  struct Case {
    const char* what;
    void (*change)(Description&);
    const char* line;
  };
  const Case cases[] = {
      {"name of 80 characters", [](Description& d) { d.name.assign(80, 'n'); }, "[SetUp]Failed to copy deviceName"},
      {"key the kernel refuses", [](Description& d) { d.keys.push_back(KEY_MAX + 1); },
       "[SetAttribute]Error setting key:768"},
      {"empty name, refused by the setup write", [](Description& d) { d.name.clear(); },
       "[SetUp]Unable to set input device info"},
      {"no uinput", [](Description&) { InProcessSupervisor().SetAnswerOpens(false); }, "[SetUp]Failed to open uinput"},
  };
  for (const auto& c : cases) {
    Description description;
    c.change(description);
    LogCapture capture;
    // The log client connects on its first line to a new socket: connect
    // before counting. The emulator's ends of closed devices, in this same
    // process, go once it has seen the close.
    manager_.EmitEvent(-1, {});
    capture.Take();
    ASSERT_TRUE(InProcessSupervisor().WaitForAllClosed(5s));
    const int descriptors = OpenDescriptors();
    const int32_t next = manager_.GetCurDeviceId();
    EXPECT_EQ(Create(description), -1) << c.what;
    InProcessSupervisor().SetAnswerOpens(true);
    EXPECT_TRUE(Logged(capture.Take(), c.line)) << c.what;
    EXPECT_EQ(manager_.GetCurDeviceId(), next) << c.what;
    ASSERT_TRUE(InProcessSupervisor().WaitForAllClosed(5s));
    EXPECT_EQ(OpenDescriptors(), descriptors) << c.what;
  }
  Description description;
  description.name.assign(79, 'n');
  EXPECT_EQ(Create(description), 0) << "79 characters fit";
  EXPECT_EQ(manager_.CreateDevice(nullptr, description.Properties()), -1);
  description.keys.clear();
  description.properties.keyCount = 3;  // a count without its list
  description.properties.keys = nullptr;
  EXPECT_EQ(manager_.CreateDevice(description.Device(), &description.properties), -1);
}

TEST_F(EmitEventManagerTest, EventsArriveInTheOrderEmittedAndBeforeTheDeviceGoes)
{
  auto& supervisor = InProcessSupervisor();
  Description description;
  const size_t first = supervisor.Devices().size();
  int32_t id = Create(description);
  ASSERT_GE(id, 0);
  // Many small batches while the thread is busy writing earlier ones: each
  // must land behind the one before.
  std::vector<Hid_EmitItem> expected;
  for (uint32_t batch = 0; batch < 200; ++batch) {
    std::vector<Hid_EmitItem> items{{EV_KEY, KEY_A, batch}, {EV_SYN, SYN_REPORT, batch}};
    ASSERT_EQ(manager_.EmitEvent(id, items), 0);
    expected.insert(expected.end(), items.begin(), items.end());
  }
  Destroy(id);  // right away: the queued events are written first
  ASSERT_TRUE(supervisor.WaitForAllClosed(10s));
  auto record = supervisor.Devices().at(first);
  ASSERT_EQ(record.events.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(record.events[i].type, expected[i].type) << i;
    ASSERT_EQ(static_cast<uint32_t>(record.events[i].value), expected[i].value) << i;
  }
  EXPECT_TRUE(record.destroyed);
  EXPECT_EQ(record.name, "test keyboard");
  EXPECT_EQ(record.bus, BUS_VIRTUAL);
  EXPECT_EQ(record.vendor, 0x1234);
  EXPECT_EQ(record.product, 0x5678);
  EXPECT_EQ(record.version, 2);
}

TEST_F(EmitEventManagerTest, EventLinesAreDebugAndPrivate)
{
  Description description;
  int32_t id = Create(description);
  ASSERT_GE(id, 0);
  LogCapture capture;
  ASSERT_EQ(manager_.EmitEvent(id, {{EV_KEY, KEY_Q, 1}}), 0);
  auto records = capture.WaitFor(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, 3);
  EXPECT_EQ(records[0].tag, "ZazUsbDdk");
  EXPECT_EQ(records[0].message, "[EmitEvent]type:<private> code:<private> value:<private>");
}

}  // namespace
}  // namespace ExternalDeviceManager
}  // namespace MIVO
