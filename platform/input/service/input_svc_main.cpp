// input_svc: the multimodal input service of one device (id 3101). Keeps
// the device's input devices, tells registered listeners of every change
// (the present devices first) and dispatches injected events: readers see
// what the devices produce (as a reader of the device nodes would), then
// interceptors take what matches their device tags unless the event
// carries the no-intercept flag, else monitors get it. Devices and events
// come from input_inject; only callers of the service's own uid may change
// them, read them raw or intercept them. Every dispatch is journalled
// ("input_svc ..."). Serves until SIGTERM.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "call_journal.h"
#include "input_device_info.h"
#include "input_manager.h"
#include "ipc_object_stub.h"
#include "ipc_skeleton.h"
#include "iservice_registry.h"
#include "pointer_event.h"
#include "stop_signals.h"
#include "vulog/log.h"

namespace {

using namespace MIVO;
using namespace MIVO::ZOD;

constexpr VuviewDFX::VuLogLabel LABEL = {3, 0xD002800, "InputServiceStandIn"};
const std::u16string SERVICE_DESCRIPTOR = u"mivo.zod.InputService";
const std::u16string LISTENER_DESCRIPTOR = u"mivo.zod.InputListener";

class InputService : public IPCObjectStub {
public:
    InputService() : IPCObjectStub(SERVICE_DESCRIPTOR) {}

    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        if (code < static_cast<uint32_t>(InputServiceCode::ADD_DEVICE) ||
            code > static_cast<uint32_t>(InputServiceCode::ADD_READER)) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        if (data.ReadInterfaceToken() != SERVICE_DESCRIPTOR) {
            VuviewDFX::VuLog::Error(LABEL, "request %{public}u without the interface token", code);
            return ERR_INVALID_DATA;
        }
        auto request = static_cast<InputServiceCode>(code);
        bool changes = request == InputServiceCode::ADD_DEVICE || request == InputServiceCode::REMOVE_DEVICE ||
                       request == InputServiceCode::INJECT_POINTER_EVENT ||
                       request == InputServiceCode::INJECT_KEY_EVENT ||
                       request == InputServiceCode::ADD_INTERCEPTOR ||
                       request == InputServiceCode::REMOVE_INTERCEPTOR || request == InputServiceCode::ADD_READER;
        // Anyone else could forge devices and input for every listener.
        if (changes && IPCSkeleton::GetCallingUid() != static_cast<int32_t>(getuid())) {
            VuviewDFX::VuLog::Error(LABEL, "request %{public}u refused for uid %{public}d", code,
                                    IPCSkeleton::GetCallingUid());
            return reply.WriteInt32(-1) ? 0 : ERR_INVALID_DATA;
        }
        switch (request) {
            case InputServiceCode::ADD_DEVICE:
                return AddDevice(data, reply);
            case InputServiceCode::REMOVE_DEVICE:
                return RemoveDevice(data, reply);
            case InputServiceCode::GET_DEVICES:
                return GetDevices(reply);
            case InputServiceCode::REGISTER_DEVICE_LISTENER:
                return Register(data, reply, listeners_, true);
            case InputServiceCode::ADD_MONITOR:
                return Register(data, reply, monitors_, false);
            case InputServiceCode::ADD_READER:
                return Register(data, reply, readers_, false);
            case InputServiceCode::ADD_INTERCEPTOR:
                return AddInterceptor(data, reply);
            case InputServiceCode::REMOVE_INTERCEPTOR:
                return RemoveInterceptor(data, reply);
            default:
                return Inject(request, data, reply);
        }
    }

private:
    // Sends one call to each live target, forgetting the dead ones; under
    // mutex_, so every target sees changes in the order they happened.
    template <typename Write>
    int32_t Broadcast(std::vector<sptr<IRemoteObject>>& targets, InputListenerCode code, Write write)
    {
        int32_t reached = 0;
        std::vector<sptr<IRemoteObject>> alive;
        for (const auto& target : targets) {
            MessageParcel note;
            MessageParcel ignored;
            MessageOption option;
            note.WriteInterfaceToken(LISTENER_DESCRIPTOR);
            write(note);
            int32_t result = target->SendRequest(static_cast<uint32_t>(code), note, ignored, option);
            if (result == ERR_DEAD_OBJECT || target->IsObjectDead()) {
                continue;
            }
            alive.push_back(target);
            reached += result == 0 ? 1 : 0;
        }
        targets.swap(alive);
        return reached;
    }

    int AddDevice(MessageParcel& data, MessageParcel& reply)
    {
        InputDeviceInfo device;
        if (!device.ReadFromParcel(data)) {
            VuviewDFX::VuLog::Error(LABEL, "malformed device");
            return ERR_INVALID_DATA;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (nextId_ == INT32_MAX) {
            return reply.WriteInt32(-1) ? 0 : ERR_INVALID_DATA;
        }
        device.id = nextId_++;
        devices_[device.id] = device;
        VuviewDFX::VuLog::Info(LABEL, "device %{public}d added: %{public}s", device.id, device.name.c_str());
        Broadcast(listeners_, InputListenerCode::ON_DEVICE_ADDED, [&device](MessageParcel& note) {
            device.Marshalling(note);
        });
        return reply.WriteInt32(device.id) ? 0 : ERR_INVALID_DATA;
    }

    int RemoveDevice(MessageParcel& data, MessageParcel& reply)
    {
        int32_t id = -1;
        if (!data.ReadInt32(id)) {
            VuviewDFX::VuLog::Error(LABEL, "device removal without an id");
            return ERR_INVALID_DATA;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = devices_.find(id);
        if (found == devices_.end()) {
            return reply.WriteInt32(-1) ? 0 : ERR_INVALID_DATA;
        }
        InputDeviceInfo device = found->second;
        devices_.erase(found);
        VuviewDFX::VuLog::Info(LABEL, "device %{public}d removed", id);
        Broadcast(listeners_, InputListenerCode::ON_DEVICE_REMOVED, [&device](MessageParcel& note) {
            device.Marshalling(note);
        });
        return reply.WriteInt32(0) ? 0 : ERR_INVALID_DATA;
    }

    int GetDevices(MessageParcel& reply)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bool written = reply.WriteInt32(0) && reply.WriteUint32(static_cast<uint32_t>(devices_.size()));
        for (const auto& entry : devices_) {
            written = written && entry.second.Marshalling(reply);
        }
        return written ? 0 : ERR_INVALID_DATA;
    }

    int Register(MessageParcel& data, MessageParcel& reply, std::vector<sptr<IRemoteObject>>& targets, bool replay)
    {
        sptr<IRemoteObject> object = data.ReadRemoteObject();
        if (object == nullptr) {
            VuviewDFX::VuLog::Error(LABEL, "registration without an object");
            return ERR_INVALID_DATA;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (replay) {
            std::vector<sptr<IRemoteObject>> one = {object};
            for (const auto& entry : devices_) {
                Broadcast(one, InputListenerCode::ON_DEVICE_ADDED, [&entry](MessageParcel& note) {
                    entry.second.Marshalling(note);
                });
            }
        }
        targets.push_back(object);
        return reply.WriteInt32(0) ? 0 : ERR_INVALID_DATA;
    }

    int AddInterceptor(MessageParcel& data, MessageParcel& reply)
    {
        sptr<IRemoteObject> object = data.ReadRemoteObject();
        Interceptor interceptor;
        if (object == nullptr || !data.ReadInt32(interceptor.priority) || !data.ReadUint32(interceptor.deviceTags)) {
            VuviewDFX::VuLog::Error(LABEL, "malformed interceptor");
            return ERR_INVALID_DATA;
        }
        interceptor.target = object;
        std::lock_guard<std::mutex> lock(interceptorMutex_);
        if (nextInterceptorId_ == INT32_MAX) {
            return reply.WriteInt32(-1) ? 0 : ERR_INVALID_DATA;
        }
        int32_t id = nextInterceptorId_++;
        interceptors_[id] = interceptor;
        return reply.WriteInt32(id) ? 0 : ERR_INVALID_DATA;
    }

    int RemoveInterceptor(MessageParcel& data, MessageParcel& reply)
    {
        int32_t id = -1;
        if (!data.ReadInt32(id)) {
            VuviewDFX::VuLog::Error(LABEL, "interceptor removal without an id");
            return ERR_INVALID_DATA;
        }
        std::lock_guard<std::mutex> lock(interceptorMutex_);
        return reply.WriteInt32(interceptors_.erase(id) > 0 ? 0 : -1) ? 0 : ERR_INVALID_DATA;
    }

    // The live interceptors of tag, highest priority first; the dead ones
    // are forgotten.
    std::vector<sptr<IRemoteObject>> InterceptorsLocked(uint32_t tag)
    {
        std::lock_guard<std::mutex> lock(interceptorMutex_);
        std::vector<std::pair<int32_t, sptr<IRemoteObject>>> found;
        for (auto it = interceptors_.begin(); it != interceptors_.end();) {
            if (it->second.target->IsObjectDead()) {
                it = interceptors_.erase(it);
                continue;
            }
            if ((it->second.deviceTags & tag) != 0) {
                found.emplace_back(it->second.priority, it->second.target);
            }
            ++it;
        }
        std::stable_sort(found.begin(), found.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<sptr<IRemoteObject>> targets;
        for (auto& entry : found) {
            targets.push_back(entry.second);
        }
        return targets;
    }

    // The journal's copy in the process is read by nobody here: without a
    // journal file every event would only grow it.
    static void Journal(const std::string& line)
    {
        static const bool journalled = getenv("MIVO_CALL_JOURNAL_DIR") != nullptr;
        if (journalled) {
            MIVO::CallJournal::Record("input_svc", line);
        }
    }

    template <typename Event>
    int32_t Dispatch(const std::shared_ptr<Event>& event, InputListenerCode code, uint32_t tag,
                     const std::string& what)
    {
        auto write = [&event](MessageParcel& note) { event->WriteToParcel(note); };
        bool reinjected = event->HasFlag(InputEvent::EVENT_FLAG_NO_INTERCEPT);
        if (!reinjected) {
            Broadcast(readers_, code, write);
        }
        std::string line = what + " device " + std::to_string(event->GetDeviceId()) + " flags " +
                           std::to_string(event->GetFlags());
        std::vector<sptr<IRemoteObject>> interceptors;
        if (!reinjected) {
            interceptors = InterceptorsLocked(tag);
        }
        if (!interceptors.empty()) {
            Broadcast(interceptors, code, write);
            Journal(line + " intercepted");
            return 0;
        }
        int32_t reached = Broadcast(monitors_, code, write);
        Journal(line + " monitors " + std::to_string(reached));
        return reached;
    }

    int Inject(InputServiceCode request, MessageParcel& data, MessageParcel& reply)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int32_t reached = 0;
        if (request == InputServiceCode::INJECT_POINTER_EVENT) {
            auto event = PointerEvent::Create();
            if (!event->ReadFromParcel(data)) {
                VuviewDFX::VuLog::Error(LABEL, "malformed pointer event");
                return ERR_INVALID_DATA;
            }
            reached = Dispatch(event, InputListenerCode::ON_POINTER_EVENT, DEVICE_TAG_POINTER,
                               "pointer " + std::to_string(event->GetPointerAction()));
        } else {
            auto event = KeyEvent::Create();
            if (!event->ReadFromParcel(data)) {
                VuviewDFX::VuLog::Error(LABEL, "malformed key event");
                return ERR_INVALID_DATA;
            }
            reached = Dispatch(event, InputListenerCode::ON_KEY_EVENT, DEVICE_TAG_KEYBOARD,
                               "key " + std::to_string(event->GetKeyCode()) + " " +
                                   std::to_string(event->GetKeyAction()));
        }
        return reply.WriteInt32(reached) ? 0 : ERR_INVALID_DATA;
    }

    struct Interceptor {
        int32_t priority = 0;
        uint32_t deviceTags = 0;
        sptr<IRemoteObject> target;
    };

    std::mutex mutex_;
    int32_t nextId_ = 1;
    std::map<int32_t, InputDeviceInfo> devices_;
    std::vector<sptr<IRemoteObject>> listeners_;
    std::vector<sptr<IRemoteObject>> monitors_;
    std::vector<sptr<IRemoteObject>> readers_;
    // Apart from mutex_, which is held while listeners are called: a
    // listener may remove its interceptor while it hears of a change.
    std::mutex interceptorMutex_;
    int32_t nextInterceptorId_ = 1;
    std::map<int32_t, Interceptor> interceptors_;
};

}  // namespace

int main()
{
    MIVO::ipc::StopSignals stop;
    IPCSkeleton::SetMaxWorkThreadNum(8);
    sptr<InputService> service(new InputService());
    // Started beside the registry: give it a few seconds to come up.
    sptr<ISystemAbilityManager> registry;
    for (int attempt = 0; attempt < 100 && registry == nullptr; ++attempt) {
        registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
        if (registry == nullptr) {
            usleep(50 * 1000);
        }
    }
    int32_t added = registry == nullptr ? -1 : registry->AddSystemAbility(INPUT_SERVICE_ID, service);
    if (added != 0) {
        fprintf(stderr, "input_svc: cannot publish service %d: %d\n", INPUT_SERVICE_ID, added);
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    stop.Wait();
    fflush(nullptr);
    // Serving threads may still run: leave without static destructors.
    _exit(0);
}
