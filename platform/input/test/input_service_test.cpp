// input_svc with this process as its client: device listeners catch up
// with the present devices and then hear every change in order; monitors
// see injected events whole; interceptors take their devices' events from
// the monitors, and device readers see what the devices produce.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

#include "input_manager.h"
#include "iservice_registry.h"
#include "mivo_testing/child_process.h"
#include "mivo_testing/temp_dir.h"

using namespace MIVO::ZOD;
using MIVO::testing::SpawnChild;
using MIVO::testing::StopChild;
using MIVO::testing::WaitUntil;

namespace {

class Recorder : public IInputDeviceListener, public IInputEventConsumer {
public:
    void OnDeviceAdded(const InputDeviceInfo& device) override { Note("+" + std::to_string(device.id) + " " + device.name); }
    void OnDeviceRemoved(const InputDeviceInfo& device) override { Note("-" + std::to_string(device.id)); }
    void OnInputEvent(std::shared_ptr<KeyEvent> event) const override
    {
        Note("key " + std::to_string(event->GetKeyCode()) + " " + std::to_string(event->GetKeyAction()));
    }
    void OnInputEvent(std::shared_ptr<PointerEvent> event) const override
    {
        PointerEvent::PointerItem item;
        bool found = event->GetPointerItem(event->GetPointerId(), item);
        Note("pointer " + std::to_string(found) + " " + std::to_string(item.GetDisplayX()) + "," +
             std::to_string(item.GetDisplayY()) + " " + std::to_string(item.GetRawDx()) + "," +
             std::to_string(item.GetRawDy()) + " src " + std::to_string(event->GetSourceType()));
    }
    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    void Note(const std::string& what) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(what);
    }
    mutable std::mutex mutex_;
    mutable std::vector<std::string> events_;
};

InputDeviceInfo Device(const std::string& name)
{
    InputDeviceInfo device;
    device.name = name;
    device.vendor = 0x1a2b;
    device.phys = "p";
    device.isPointer = true;
    return device;
}

}  // namespace

TEST(InputService, ListenersCatchUpAndMonitorsSeeInjectedEvents)
{
    MIVO::testing::TempDir dir("input_svc_test");
    setenv("MIVO_IPC_DIR", dir.path().c_str(), 1);
    pid_t registry = SpawnChild({IPC_REGISTRYD_PATH});
    pid_t service = SpawnChild({INPUT_SVC_PATH});
    ASSERT_TRUE(WaitUntil([] {
        auto manager = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
        return manager != nullptr && manager->GetSystemAbility(INPUT_SERVICE_ID) != nullptr;
    }));
    InputManager* input = InputManager::GetInstance();
    int32_t first = input->AddDevice(Device("first"));
    ASSERT_GT(first, 0);
    auto recorder = std::make_shared<Recorder>();
    ASSERT_EQ(input->RegisterDeviceListener(recorder), 0);
    // The present device arrived before the registration returned.
    EXPECT_EQ(recorder->Events(), (std::vector<std::string>{"+" + std::to_string(first) + " first"}));
    int32_t second = input->AddDevice(Device("second"));
    EXPECT_EQ(input->RemoveDevice(first), 0);
    EXPECT_EQ(input->RemoveDevice(first), -1);
    std::vector<InputDeviceInfo> devices;
    ASSERT_EQ(input->GetDevices(devices), 0);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].id, second);
    EXPECT_EQ(devices[0].vendor, 0x1a2b);
    EXPECT_TRUE(devices[0].isPointer);
    EXPECT_EQ(recorder->Events(),
              (std::vector<std::string>{"+" + std::to_string(first) + " first", "+" + std::to_string(second) + " second",
                                        "-" + std::to_string(first)}));

    auto monitor = std::make_shared<Recorder>();
    EXPECT_GT(input->AddMonitor(monitor), 0);
    PointerEvent pointer;
    pointer.SetSourceType(PointerEvent::SOURCE_TYPE_MOUSE);
    PointerEvent::PointerItem item;
    item.SetDisplayX(-7);
    item.SetDisplayY(2140);
    item.SetRawDx(-3);
    item.SetRawDy(1);
    pointer.AddPointerItem(item);
    EXPECT_EQ(input->InjectPointerEvent(pointer), 1);
    KeyEvent key;
    key.SetKeyCode(2017);
    key.SetKeyAction(KeyEvent::KEY_ACTION_DOWN);
    EXPECT_EQ(input->InjectKeyEvent(key), 1);
    EXPECT_EQ(monitor->Events(), (std::vector<std::string>{"pointer 1 -7,2140 -3,1 src 1", "key 2017 2"}));

    // A keyboard interceptor takes keys, not pointer events; a key that
    // carries the no-intercept flag (a re-injection) passes it and is no
    // device's own event, so the reader does not see it.
    auto reader = std::make_shared<Recorder>();
    ASSERT_EQ(input->AddDeviceReader(reader), 0);
    auto interceptor = std::make_shared<Recorder>();
    int32_t intercepting = input->AddInterceptor(interceptor, 499, DEVICE_TAG_KEYBOARD);
    ASSERT_GT(intercepting, 0);
    EXPECT_EQ(input->InjectKeyEvent(key), 0);
    EXPECT_EQ(input->InjectPointerEvent(pointer), 1);
    KeyEvent power;
    power.SetKeyCode(KeyEvent::KEYCODE_POWER);
    power.SetKeyAction(KeyEvent::KEY_ACTION_DOWN);
    power.AddFlag(InputEvent::EVENT_FLAG_NO_INTERCEPT);
    EXPECT_EQ(input->InjectKeyEvent(power), 1);
    input->RemoveInterceptor(intercepting);
    EXPECT_EQ(input->InjectKeyEvent(key), 1);
    EXPECT_EQ(interceptor->Events(), (std::vector<std::string>{"key 2017 2"}));
    EXPECT_EQ(monitor->Events(),
              (std::vector<std::string>{"pointer 1 -7,2140 -3,1 src 1", "key 2017 2", "pointer 1 -7,2140 -3,1 src 1",
                                        "key 18 2", "key 2017 2"}));
    EXPECT_EQ(reader->Events(),
              (std::vector<std::string>{"key 2017 2", "pointer 1 -7,2140 -3,1 src 1", "key 2017 2"}));

    StopChild(service, SIGTERM);
    StopChild(registry, SIGTERM);
    EXPECT_LT(input->AddDevice(Device("late")), 0);
}
