#include "input_manager.h"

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

int32_t InputManager::AddMonitor(std::shared_ptr<IInputEventConsumer> consumer)
{
    if (consumer == nullptr) {
        return -1;
    }
    MessageParcel data;
    data.WriteInterfaceToken(SERVICE_DESCRIPTOR);
    data.WriteRemoteObject(sptr<IRemoteObject>(new ListenerStub(nullptr, consumer)));
    MessageParcel reply;
    return Call(InputServiceCode::ADD_MONITOR, data, reply);
}

}  // namespace ZOD
}  // namespace MIVO
