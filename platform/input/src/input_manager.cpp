#include "input_manager.h"

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <string>

#include "call_journal.h"
#include "ipc_object_stub.h"
#include "iservice_registry.h"

namespace MIVO {
namespace ZOD {
namespace {

const std::u16string SERVICE_DESCRIPTOR = u"mivo.zod.InputService";
const std::u16string LISTENER_DESCRIPTOR = u"mivo.zod.InputListener";
constexpr uint32_t MAX_DEVICES = 4096;

sptr<IRemoteObject> Service()
{
    sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    return registry == nullptr ? nullptr : registry->GetSystemAbility(INPUT_SERVICE_ID);
}

// Sends one request and reads the int32 answer; negative on any failure.
// The rest of the answer stays in reply.
int32_t Call(InputServiceCode code, MessageParcel& data, MessageParcel& reply)
{
    sptr<IRemoteObject> service = Service();
    if (service == nullptr) {
        return -1;
    }
    MessageOption option;
    if (service->SendRequest(static_cast<uint32_t>(code), data, reply, option) != 0) {
        return -1;
    }
    int32_t result = -1;
    if (!reply.ReadInt32(result)) {
        return -1;
    }
    return result;
}

class ListenerStub : public IPCObjectStub {
public:
    ListenerStub(std::shared_ptr<IInputDeviceListener> devices, std::shared_ptr<IInputEventConsumer> events)
        : IPCObjectStub(LISTENER_DESCRIPTOR), devices_(std::move(devices)), events_(std::move(events))
    {
    }

    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        if (data.ReadInterfaceToken() != LISTENER_DESCRIPTOR) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        switch (static_cast<InputListenerCode>(code)) {
            case InputListenerCode::ON_DEVICE_ADDED:
            case InputListenerCode::ON_DEVICE_REMOVED: {
                InputDeviceInfo device;
                if (devices_ == nullptr || !device.ReadFromParcel(data)) {
                    return ERR_INVALID_DATA;
                }
                if (static_cast<InputListenerCode>(code) == InputListenerCode::ON_DEVICE_ADDED) {
                    devices_->OnDeviceAdded(device);
                } else {
                    devices_->OnDeviceRemoved(device);
                }
                return 0;
            }
            case InputListenerCode::ON_POINTER_EVENT: {
                auto event = PointerEvent::Create();
                if (events_ == nullptr || !event->ReadFromParcel(data)) {
                    return ERR_INVALID_DATA;
                }
                events_->OnInputEvent(event);
                return 0;
            }
            case InputListenerCode::ON_KEY_EVENT: {
                auto event = KeyEvent::Create();
                if (events_ == nullptr || !event->ReadFromParcel(data)) {
                    return ERR_INVALID_DATA;
                }
                events_->OnInputEvent(event);
                return 0;
            }
            default:
                return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
    }

private:
    std::shared_ptr<IInputDeviceListener> devices_;
    std::shared_ptr<IInputEventConsumer> events_;
};

}  // namespace

bool InputDeviceInfo::Marshalling(Parcel& parcel) const
{
    return parcel.WriteInt32(id) && parcel.WriteString(name) && parcel.WriteInt32(product) &&
           parcel.WriteInt32(vendor) && parcel.WriteString(phys) && parcel.WriteString(uniq) &&
           parcel.WriteInt32(keyboardType) && parcel.WriteBool(isPointer) && parcel.WriteBool(isKeyboard);
}

bool InputDeviceInfo::ReadFromParcel(Parcel& parcel)
{
    return parcel.ReadInt32(id) && parcel.ReadString(name) && parcel.ReadInt32(product) &&
           parcel.ReadInt32(vendor) && parcel.ReadString(phys) && parcel.ReadString(uniq) &&
           parcel.ReadInt32(keyboardType) && parcel.ReadBool(isPointer) && parcel.ReadBool(isKeyboard);
}

InputManager* InputManager::GetInstance()
{
    static InputManager instance;
    return &instance;
}

int32_t InputManager::AddDevice(const InputDeviceInfo& device)
{
    MessageParcel data;
    data.WriteInterfaceToken(SERVICE_DESCRIPTOR);
    device.Marshalling(data);
    MessageParcel reply;
    return Call(InputServiceCode::ADD_DEVICE, data, reply);
}

int32_t InputManager::RemoveDevice(int32_t id)
{
    MessageParcel data;
    data.WriteInterfaceToken(SERVICE_DESCRIPTOR);
    data.WriteInt32(id);
    MessageParcel reply;
    return Call(InputServiceCode::REMOVE_DEVICE, data, reply);
}

int32_t InputManager::GetDevices(std::vector<InputDeviceInfo>& devices)
{
    MessageParcel data;
    data.WriteInterfaceToken(SERVICE_DESCRIPTOR);
    MessageParcel reply;
    int32_t result = Call(InputServiceCode::GET_DEVICES, data, reply);
    if (result != 0) {
        return result;
    }
    uint32_t count = 0;
    if (!reply.ReadUint32(count) || count > MAX_DEVICES) {
        return -1;
    }
    devices.clear();
    for (uint32_t i = 0; i < count; ++i) {
        InputDeviceInfo device;
        if (!device.ReadFromParcel(reply)) {
            return -1;
        }
        devices.push_back(device);
    }
    return 0;
}

int32_t InputManager::RegisterDeviceListener(std::shared_ptr<IInputDeviceListener> listener)
{
    if (listener == nullptr) {
        return -1;
    }
    MessageParcel data;
    data.WriteInterfaceToken(SERVICE_DESCRIPTOR);
    data.WriteRemoteObject(sptr<IRemoteObject>(new ListenerStub(listener, nullptr)));
    MessageParcel reply;
    return Call(InputServiceCode::REGISTER_DEVICE_LISTENER, data, reply);
}

int32_t InputManager::AddDeviceReader(std::shared_ptr<IInputEventConsumer> reader)
{
    if (reader == nullptr) {
        return -1;
    }
    MessageParcel data;
    data.WriteInterfaceToken(SERVICE_DESCRIPTOR);
    data.WriteRemoteObject(sptr<IRemoteObject>(new ListenerStub(nullptr, reader)));
    MessageParcel reply;
    return Call(InputServiceCode::ADD_READER, data, reply);
}

int32_t InputManager::InjectPointerEvent(const PointerEvent& event)
{
    MessageParcel data;
    data.WriteInterfaceToken(SERVICE_DESCRIPTOR);
    event.WriteToParcel(data);
    MessageParcel reply;
    return Call(InputServiceCode::INJECT_POINTER_EVENT, data, reply);
}

int32_t InputManager::InjectKeyEvent(const KeyEvent& event)
{
    MessageParcel data;
    data.WriteInterfaceToken(SERVICE_DESCRIPTOR);
    event.WriteToParcel(data);
    MessageParcel reply;
    return Call(InputServiceCode::INJECT_KEY_EVENT, data, reply);
}

namespace {

// The hooks of this process; the consumers run without its mutex.
struct Hooks {
    struct Entry {
        int32_t priority = 0;
        uint32_t deviceTags = 0;
        std::shared_ptr<IInputEventConsumer> consumer;
        std::shared_ptr<IInputEventFilter> filter;
        int32_t serviceId = 0;  // an interceptor's id at the service, 0 when it has none
    };
    std::mutex mutex;
    int32_t nextId = 1;
    std::map<int32_t, Entry> monitors;
    std::map<int32_t, Entry> interceptors;
    std::map<int32_t, Entry> filters;
};

Hooks& TheHooks()
{
    static Hooks* hooks = new Hooks;
    return *hooks;
}

void Journal(const std::string& call)
{
    CallJournal::Record("input", call);
}

int32_t AddHook(std::map<int32_t, Hooks::Entry> Hooks::*table, Hooks::Entry entry)
{
    Hooks& hooks = TheHooks();
    std::lock_guard<std::mutex> lock(hooks.mutex);
    if (hooks.nextId == std::numeric_limits<int32_t>::max()) {
        return -1;
    }
    int32_t id = hooks.nextId++;
    (hooks.*table)[id] = std::move(entry);
    return id;
}

bool RemoveHook(std::map<int32_t, Hooks::Entry> Hooks::*table, int32_t id)
{
    Hooks& hooks = TheHooks();
    std::lock_guard<std::mutex> lock(hooks.mutex);
    return (hooks.*table).erase(id) > 0;
}

// Highest priority first, then in order of addition.
std::vector<Hooks::Entry> Ordered(std::map<int32_t, Hooks::Entry> Hooks::*table, uint32_t tag)
{
    Hooks& hooks = TheHooks();
    std::vector<Hooks::Entry> entries;
    {
        std::lock_guard<std::mutex> lock(hooks.mutex);
        for (const auto& [id, entry] : hooks.*table) {
            if ((entry.deviceTags & tag) != 0) {
                entries.push_back(entry);
            }
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Hooks::Entry& a, const Hooks::Entry& b) { return a.priority > b.priority; });
    return entries;
}

constexpr uint32_t ALL_TAGS = ~0U;

template <typename Event>
bool DispatchLocal(const std::shared_ptr<Event>& event, uint32_t tag)
{
    for (const auto& entry : Ordered(&Hooks::filters, tag)) {
        if (entry.filter->OnInputEvent(event)) {
            return false;
        }
    }
    if (!event->HasFlag(InputEvent::EVENT_FLAG_NO_INTERCEPT)) {
        auto interceptors = Ordered(&Hooks::interceptors, tag);
        if (!interceptors.empty()) {
            for (const auto& entry : interceptors) {
                entry.consumer->OnInputEvent(event);
            }
            return false;
        }
    }
    for (const auto& entry : Ordered(&Hooks::monitors, ALL_TAGS)) {
        entry.consumer->OnInputEvent(event);
    }
    return true;
}

}  // namespace

// Monitors are kept here as well, so a process sees its own simulated
// events; with a service they also hear of every injected event.
int32_t InputManager::AddMonitor(std::shared_ptr<IInputEventConsumer> consumer)
{
    if (consumer == nullptr) {
        return -1;
    }
    int32_t scripted = CallJournal::IntValue("input_add_monitor_result", 0);
    if (scripted < 0) {
        Journal("AddMonitor " + std::to_string(scripted));
        return scripted;
    }
    if (Service() != nullptr) {
        MessageParcel data;
        data.WriteInterfaceToken(SERVICE_DESCRIPTOR);
        data.WriteRemoteObject(sptr<IRemoteObject>(new ListenerStub(nullptr, consumer)));
        MessageParcel reply;
        if (Call(InputServiceCode::ADD_MONITOR, data, reply) < 0) {
            Journal("AddMonitor -1");
            return -1;
        }
    }
    int32_t id = AddHook(&Hooks::monitors, {0, ALL_TAGS, consumer, nullptr});
    Journal("AddMonitor " + std::to_string(id));
    return id;
}

void InputManager::RemoveMonitor(int32_t monitorId)
{
    Journal("RemoveMonitor " + std::to_string(monitorId));
    RemoveHook(&Hooks::monitors, monitorId);
}

int32_t InputManager::AddInterceptor(std::shared_ptr<IInputEventConsumer> interceptor, int32_t priority,
                                     uint32_t deviceTags)
{
    int32_t id = CallJournal::IntValue("input_add_interceptor_result", 0);
    if (interceptor == nullptr) {
        id = -1;
    } else if (id >= 0) {
        int32_t serviceId = 0;
        if (Service() != nullptr) {
            MessageParcel data;
            data.WriteInterfaceToken(SERVICE_DESCRIPTOR);
            data.WriteRemoteObject(sptr<IRemoteObject>(new ListenerStub(nullptr, interceptor)));
            data.WriteInt32(priority);
            data.WriteUint32(deviceTags);
            MessageParcel reply;
            serviceId = Call(InputServiceCode::ADD_INTERCEPTOR, data, reply);
        }
        id = serviceId < 0 ? -1
                           : AddHook(&Hooks::interceptors, {priority, deviceTags, std::move(interceptor), nullptr, serviceId});
    }
    Journal("AddInterceptor " + std::to_string(priority) + " " + std::to_string(deviceTags) + " " +
            std::to_string(id));
    return id;
}

void InputManager::RemoveInterceptor(int32_t interceptorId)
{
    Journal("RemoveInterceptor " + std::to_string(interceptorId));
    int32_t serviceId = 0;
    {
        Hooks& hooks = TheHooks();
        std::lock_guard<std::mutex> lock(hooks.mutex);
        auto found = hooks.interceptors.find(interceptorId);
        if (found == hooks.interceptors.end()) {
            return;
        }
        serviceId = found->second.serviceId;
        hooks.interceptors.erase(found);
    }
    if (serviceId <= 0) {
        return;
    }
    MessageParcel data;
    data.WriteInterfaceToken(SERVICE_DESCRIPTOR);
    data.WriteInt32(serviceId);
    MessageParcel reply;
    Call(InputServiceCode::REMOVE_INTERCEPTOR, data, reply);
}

int32_t InputManager::AddInputEventFilter(std::shared_ptr<IInputEventFilter> filter, int32_t priority,
                                          uint32_t deviceTags)
{
    int32_t id = CallJournal::IntValue("input_add_filter_result", 0);
    if (filter == nullptr) {
        id = -1;
    } else if (id >= 0) {
        id = AddHook(&Hooks::filters, {priority, deviceTags, nullptr, std::move(filter)});
    }
    Journal("AddInputEventFilter " + std::to_string(priority) + " " + std::to_string(deviceTags) + " " +
            std::to_string(id));
    return id;
}

int32_t InputManager::RemoveInputEventFilter(int32_t filterId)
{
    Journal("RemoveInputEventFilter " + std::to_string(filterId));
    return RemoveHook(&Hooks::filters, filterId) ? 0 : -1;
}

void InputManager::SimulateInputEvent(std::shared_ptr<KeyEvent> keyEvent)
{
    if (keyEvent == nullptr) {
        return;
    }
    Journal("SimulateInputEvent key " + std::to_string(keyEvent->GetKeyCode()) + " " +
            std::to_string(keyEvent->GetKeyAction()) + " flags " + std::to_string(keyEvent->GetFlags()));
    if (DispatchLocal(keyEvent, DEVICE_TAG_KEYBOARD) && Service() != nullptr) {
        InjectKeyEvent(*keyEvent);
    }
}

void InputManager::SimulateInputEvent(std::shared_ptr<PointerEvent> pointerEvent)
{
    if (pointerEvent == nullptr) {
        return;
    }
    Journal("SimulateInputEvent pointer " + std::to_string(pointerEvent->GetPointerAction()) + " flags " +
            std::to_string(pointerEvent->GetFlags()));
    if (DispatchLocal(pointerEvent, DEVICE_TAG_POINTER) && Service() != nullptr) {
        InjectPointerEvent(*pointerEvent);
    }
}

void InputManager::EnableInputDevice(bool enable)
{
    Journal(std::string("EnableInputDevice ") + (enable ? "true" : "false"));
}

void InputManager::SetPointerVisible(bool visible)
{
    Journal(std::string("SetPointerVisible ") + (visible ? "true" : "false"));
}

void InputManager::SetPointerLocation(int32_t x, int32_t y)
{
    Journal("SetPointerLocation " + std::to_string(x) + " " + std::to_string(y));
}

}  // namespace ZOD
}  // namespace MIVO
