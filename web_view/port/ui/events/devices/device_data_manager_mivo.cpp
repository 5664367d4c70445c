/*
 * Keeps the mouse, touchpad and keyboard lists in step with the platform's input adapter and tells
 * observers when a list changes. Reports come in through adapter callbacks, in the constructor or
 * the Listener, and are posted as tasks to the manager's runner, where OnDeviceRecord and
 * OnDeviceRemoved edit the lists. Each task carries a weak Anchor, so one that runs after the
 * manager is gone does nothing. Lists and observers have no lock; they rely on being touched on
 * that one thread.
 */
#include "port/ui/events/devices/device_data_manager_mivo.h"

#include <algorithm>
#include <utility>

#include "base/logging.h"
#include "mivo_adapter_helper.h"

namespace ui_mivo {

using MIVO::Pexa::InputDeviceInfo;

// Tasks hold the anchor weakly; the manager clears it on its own thread
// before it goes, so a task that runs later finds no manager.
struct DeviceDataManager::Anchor {
    DeviceDataManager* manager;
};

namespace {

// Posts a copy of the record to the manager's thread.
void PostRecord(const std::shared_ptr<base::TaskRunner>& runner, std::weak_ptr<DeviceDataManager::Anchor> anchor,
                const std::shared_ptr<InputDeviceInfo>& info, void (*handle)(DeviceDataManager::Anchor*, InputDeviceInfo))
{
    if (!info) return;  // the device went before its record was read
    if (!runner) {
        LOG(ERROR) << "DeviceDataManager ctor sequenced_task_runner is null";
        return;
    }
    // The task gets its own copy, so nothing of the adapter's shared record is read later on the
    // manager's thread.
    InputDeviceInfo copy = *info;
    runner->PostTask([anchor, copy, handle]() {
        if (auto alive = anchor.lock()) handle(alive.get(), copy);
    });
}

}  // namespace

// Receives the adapter's change reports. It keeps its own adapter for queries and reaches the
// manager only through the anchor.
class DeviceDataManager::Listener : public MIVO::Pexa::DeviceListenerAdapter {
public:
    Listener(std::shared_ptr<base::TaskRunner> runner, std::weak_ptr<Anchor> anchor)
        : adapter_(MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreateZODAdapter()), runner_(std::move(runner)),
          anchor_(std::move(anchor))
    {
    }

    void OnDeviceAdded(int32_t id, const std::string&) override
    {
        if (anchor_.expired() || !adapter_) return;
        if (!runner_) {
            LOG(ERROR) << "OnDeviceAdded sequenced_task_runner is null";
            return;
        }
        // A report brings only the id; capabilities and name have to be queried before the device
        // can be sorted into lists.
        adapter_->QueryDevice(id, [this](std::shared_ptr<InputDeviceInfo> info) {
            PostRecord(runner_, anchor_, info, &Listener::Handle);
        });
    }

    void OnDeviceRemoved(int32_t id, const std::string&) override
    {
        if (anchor_.expired()) return;
        if (!runner_) {
            LOG(ERROR) << "OnDeviceRemoved sequenced_task_runner is null";
            return;
        }
        // The task captures a local copy of the anchor rather than this, so it does not depend on
        // the listener still existing when it runs.
        std::weak_ptr<Anchor> anchor = anchor_;
        runner_->PostTask([anchor, id]() {
            if (auto alive = anchor.lock()) alive->manager->OnDeviceRemoved(id);
        });
    }

    static void Handle(Anchor* anchor, InputDeviceInfo info) { anchor->manager->OnDeviceRecord(info); }

private:
    std::unique_ptr<MIVO::Pexa::ZODAdapter> adapter_;
    std::shared_ptr<base::TaskRunner> runner_;
    std::weak_ptr<Anchor> anchor_;
};

DeviceDataManager::DeviceDataManager()
    : runner_(base::GetCurrentTaskRunner()), anchor_(std::make_shared<Anchor>(Anchor {this}))
{
    adapter_ = MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreateZODAdapter();
    if (!adapter_) {
        LOG(ERROR) << "DeviceDataManager zod_adapter_ is nullptr";
        return;
    }
    // Listening starts before the present devices are listed, so one plugged in between is not
    // missed. A device seen both ways yields two equal records, and OnDeviceRecord drops the
    // second without a notification.
    listener_ = std::make_shared<Listener>(runner_, anchor_);
    adapter_->RegisterDeviceListener("change", listener_);
    std::vector<int32_t> ids;
    adapter_->ListDeviceIds([&ids](std::vector<int32_t>& present) { ids = present; });
    for (int32_t id : ids) {
        adapter_->QueryDevice(id, [this](std::shared_ptr<InputDeviceInfo> info) {
            PostRecord(runner_, anchor_, info, &Listener::Handle);
        });
    }
}

DeviceDataManager::~DeviceDataManager()
{
    // The anchor goes first: tasks still queued, and reports that arrive before the unregistering
    // is done, then find it expired and leave the manager alone.
    anchor_.reset();
    if (adapter_) adapter_->UnregisterDevListener("change");
}

void DeviceDataManager::AddObserver(InputDeviceObserver* observer)
{
    // Null and repeated registrations are ignored, so an observer gets one call per change.
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void DeviceDataManager::RemoveObserver(InputDeviceObserver* observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void DeviceDataManager::OnDeviceRecord(const InputDeviceInfo& info)
{
    InputDevice device {info.id, 1, info.name};
    auto add = [&](std::vector<InputDevice>& list, const char* what, void (InputDeviceObserver::*notify)()) {
        // Equality covers id, type and name, so a repeated record neither grows the list nor wakes
        // the observers.
        if (std::find(list.begin(), list.end(), device) != list.end()) return;
        list.push_back(device);
        LOG(DEBUG) << "DeviceDataManager add " << what << " device id: " << info.id;
        // Iterates over a copy so that an observer may add or remove registrations from inside its
        // callback; such changes count from the next notification.
        for (InputDeviceObserver* observer : std::vector<InputDeviceObserver*>(observers_)) (observer->*notify)();
    };
    // The bits are tested independently, as one device can be several things: capabilities 10 (2 +
    // 8) puts it in both the keyboard and touchpad lists, with one notification for each.
    if (info.capabilities & kMouseBit) add(mice_, "mouse", &InputDeviceObserver::OnMouseDevicesChanged);
    if (info.capabilities & kTouchpadBit) add(touchpads_, "touchpad", &InputDeviceObserver::OnTouchpadDevicesChanged);
    if (info.capabilities & kKeyboardBit) add(keyboards_, "keyboard", &InputDeviceObserver::OnKeyboardDevicesChanged);
}

void DeviceDataManager::OnDeviceRemoved(int32_t id)
{
    auto remove = [&](std::vector<InputDevice>& list, const char* what, void (InputDeviceObserver::*notify)()) {
        auto gone = std::remove_if(list.begin(), list.end(), [id](const InputDevice& d) { return d.id == id; });
        if (gone == list.end()) return;
        list.erase(gone, list.end());
        LOG(DEBUG) << "DeviceDataManager remove " << what << " device id: " << id;
        for (InputDeviceObserver* observer : std::vector<InputDeviceObserver*>(observers_)) (observer->*notify)();
    };
    // A removal carries no capabilities, so all three lists are searched by id; those without a
    // match stay silent.
    remove(mice_, "mouse", &InputDeviceObserver::OnMouseDevicesChanged);
    remove(touchpads_, "touchpad", &InputDeviceObserver::OnTouchpadDevicesChanged);
    remove(keyboards_, "keyboard", &InputDeviceObserver::OnKeyboardDevicesChanged);
}

}  // namespace ui_mivo
