// coop_host [--network-id ID] [--drag-allowed true|false] [--drag-cancel]
// The device-status host: loads the cooperation plug-in by its library
// name, hands it the host context through CreateICoordination, sets up its
// state machine and turns every client request into a call of the plug-in.
// The state machine's and the hot area's members are reached through the
// names the plug-in exports; nothing of the plug-in is linked in.
//
// --network-id sets this device's network id (MIVO_MESTREL_NETWORK_ID) before
// the plug-in loads. --drag-allowed registers a drag-allowed callback that
// answers the given value; --drag-cancel registers a drag-cancel callback
// that logs "drag cancelled". Without them no drag callback is registered.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "coop_host.h"
#include "coordination_hot_area.h"
#include "i_coordination.h"
#include "vulog/log.h"

namespace {

using namespace MIVO;
using namespace MIVO::Kovra;
using namespace MIVO::Kovra::DeviceStatus;

constexpr VuviewDFX::VuLogLabel LABEL = {3, 0xD002220, "DeviceStatusHost"};
constexpr int32_t BAD_REQUEST = -22;
constexpr const char* PLUGIN_NAME = "libcrossdev_input_share.so";

// The plug-in's exported names.
constexpr const char* SM_INSTANCE = "_ZN4MIVO16DelayedSingletonINS_5Kovra12DeviceStatus14CoordinationSMEE9instance_E";
constexpr const char* SM_MUTEX = "_ZN4MIVO16DelayedSingletonINS_5Kovra12DeviceStatus14CoordinationSMEE6mutex_E";
constexpr const char* HOT_AREA_INSTANCE =
    "_ZN4MIVO16DelayedSingletonINS_5Kovra12DeviceStatus19CoordinationHotAreaEE9instance_E";
constexpr const char* HOT_AREA_MUTEX =
    "_ZN4MIVO16DelayedSingletonINS_5Kovra12DeviceStatus19CoordinationHotAreaEE6mutex_E";
constexpr const char* SM_INIT = "_ZN4MIVO5Kovra12DeviceStatus14CoordinationSM4InitEv";
constexpr const char* SM_SESSION_LOST =
    "_ZN4MIVO5Kovra12DeviceStatus14CoordinationSM13OnSessionLostESt10shared_ptrINS1_13StreamSessionEE";
constexpr const char* SM_DRAG_CANCEL =
    "_ZN4MIVO5Kovra12DeviceStatus14CoordinationSM24RegisterNotifyDragCancelESt8functionIFvvEE";
constexpr const char* SM_DRAG_ALLOWED =
    "_ZN4MIVO5Kovra12DeviceStatus14CoordinationSM25RegisterNotifyDragAllowedESt8functionIFvRbEE";
constexpr const char* HOT_AREA_ADD =
    "_ZN4MIVO5Kovra12DeviceStatus19CoordinationHotArea18AddHotAreaListenerENS_4sptrINS2_11HotAreaInfoEEE";
constexpr const char* HOT_AREA_REMOVE =
    "_ZN4MIVO5Kovra12DeviceStatus19CoordinationHotArea21RemoveHotAreaListenerENS_4sptrINS2_11HotAreaInfoEEE";

// The state machine stays opaque here: only its exported members are
// called, with the object as their first argument.
class CoordinationSMOpaque;
using HotAreaInfo = CoordinationHotArea::HotAreaInfo;

struct Options {
    bool dragAllowedSet = false;
    bool dragAllowed = true;
    bool dragCancel = false;
};

template <typename T>
T Symbol(void* handle, const char* name)
{
    void* address = dlsym(handle, name);
    if (address == nullptr) {
        VuviewDFX::VuLog::Error(LABEL, "in %{public}s, the plug-in lacks \"%{public}s\"", "Symbol", name);
    }
    return reinterpret_cast<T>(address);
}

// A process-wide object of the plug-in, read as its template does.
template <typename T>
std::shared_ptr<T> Instance(void* slot, void* mutex)
{
    if (slot == nullptr || mutex == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(*static_cast<std::mutex*>(mutex));
    return std::atomic_load(static_cast<std::shared_ptr<T>*>(slot));
}

bool ReadBool(const std::string& text, bool& value)
{
    if (text == "true" || text == "false") {
        value = text == "true";
        return true;
    }
    return false;
}

class PluginHost : public IHostPlugin {
public:
    explicit PluginHost(const Options& options) : options_(options) {}

    // False when the plug-in cannot be used; the host then does not run.
    bool Load()
    {
        handle_ = dlopen(PLUGIN_NAME, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            fprintf(stderr, "coop_host: cannot load %s: %s\n", PLUGIN_NAME, dlerror());
            return false;
        }
        create_ = Symbol<Create>(handle_, "CreateICoordination");
        smInstance_ = dlsym(handle_, SM_INSTANCE);
        smMutex_ = dlsym(handle_, SM_MUTEX);
        hotAreaInstance_ = dlsym(handle_, HOT_AREA_INSTANCE);
        hotAreaMutex_ = dlsym(handle_, HOT_AREA_MUTEX);
        init_ = Symbol<Init>(handle_, SM_INIT);
        sessionLost_ = Symbol<SessionLost>(handle_, SM_SESSION_LOST);
        dragCancel_ = Symbol<DragCancel>(handle_, SM_DRAG_CANCEL);
        dragAllowed_ = Symbol<DragAllowed>(handle_, SM_DRAG_ALLOWED);
        hotAreaAdd_ = Symbol<HotAreaCall>(handle_, HOT_AREA_ADD);
        hotAreaRemove_ = Symbol<HotAreaCall>(handle_, HOT_AREA_REMOVE);
        bool complete = create_ != nullptr && smInstance_ != nullptr && smMutex_ != nullptr &&
                        hotAreaInstance_ != nullptr && hotAreaMutex_ != nullptr && init_ != nullptr &&
                        sessionLost_ != nullptr && dragCancel_ != nullptr && dragAllowed_ != nullptr &&
                        hotAreaAdd_ != nullptr && hotAreaRemove_ != nullptr;
        if (!complete) {
            fprintf(stderr, "coop_host: %s lacks a name the host calls\n", PLUGIN_NAME);
        }
        return complete;
    }

    void Start(HostContext& context) override
    {
        coordination_.reset(create_(&context));
        sm_ = Instance<CoordinationSMOpaque>(smInstance_, smMutex_);
        if (coordination_ == nullptr || sm_ == nullptr) {
            VuviewDFX::VuLog::Error(LABEL, "in %{public}s, the plug-in gave no coordination", "Start");
            return;
        }
        init_(sm_.get());
        if (options_.dragCancel) {
            dragCancel_(sm_.get(), [] { VuviewDFX::VuLog::Info(LABEL, "in %{public}s, drag cancelled", "DragCancel"); });
        }
        if (options_.dragAllowedSet) {
            bool allowed = options_.dragAllowed;
            dragAllowed_(sm_.get(), [allowed](bool& answer) { answer = allowed; });
        }
        hotArea_ = Instance<CoordinationHotArea>(hotAreaInstance_, hotAreaMutex_);
    }

    int32_t OnRequest(const std::shared_ptr<StreamSession>& session, NetPacket& request, std::string& text) override
    {
        if (coordination_ == nullptr) {
            text = "error: no plug-in";
            return BAD_REQUEST;
        }
        if (request.GetMsgId() != MessageId::MSG_CTL_COMMAND) {
            clients_.insert(session.get());
        }
        switch (request.GetMsgId()) {
            case MessageId::MSG_REGISTER_COORDINATION_LISTENER:
                return coordination_->RegisterCoordinationListener(session);
            case MessageId::MSG_UNREGISTER_COORDINATION_LISTENER:
                return coordination_->UnregisterCoordinationListener(session);
            case MessageId::MSG_COORDINATION_REQUEST:
                return Request(session, request, text);
            case MessageId::MSG_REGISTER_HOT_AREA_LISTENER:
            case MessageId::MSG_UNREGISTER_HOT_AREA_LISTENER: {
                if (hotArea_ == nullptr) {
                    text = "error: no hot areas";
                    return BAD_REQUEST;
                }
                sptr<HotAreaInfo> info = new HotAreaInfo();
                info->session = session;
                info->messageId = MessageId::MSG_HOT_AREA;
                auto call = request.GetMsgId() == MessageId::MSG_REGISTER_HOT_AREA_LISTENER ? hotAreaAdd_
                                                                                           : hotAreaRemove_;
                call(hotArea_.get(), info);
                return 0;
            }
            case MessageId::MSG_CTL_COMMAND:
                return Command(request, text);
            default:
                text = "error: unknown message " + std::to_string(static_cast<int32_t>(request.GetMsgId()));
                return BAD_REQUEST;
        }
    }

    // Only sessions that asked the plug-in something are its clients: a
    // coop_ctl step going is no lost client.
    void OnSessionLost(const std::shared_ptr<StreamSession>& session) override
    {
        if (clients_.erase(session.get()) == 0) {
            return;
        }
        if (sm_ != nullptr) {
            sessionLost_(sm_.get(), session);
        }
        if (hotArea_ != nullptr) {
            sptr<HotAreaInfo> info = new HotAreaInfo();
            info->session = session;
            hotAreaRemove_(hotArea_.get(), info);
        }
    }

private:
    using Create = ICoordination* (*)(IContext*);
    using Init = void (*)(CoordinationSMOpaque*);
    using SessionLost = void (*)(CoordinationSMOpaque*, std::shared_ptr<StreamSession>);
    using DragCancel = void (*)(CoordinationSMOpaque*, std::function<void()>);
    using DragAllowed = void (*)(CoordinationSMOpaque*, std::function<void(bool&)>);
    using HotAreaCall = void (*)(CoordinationHotArea*, sptr<HotAreaInfo>);

    // Body: int32 type, int32 user data, then by type: 1 bool prepare,
    // 2 string network id and int32 start device id, 3 bool unchained,
    // 4 string network id (FORMAT.md).
    int32_t Request(const std::shared_ptr<StreamSession>& session, NetPacket& request, std::string& text)
    {
        int32_t type = 0;
        int32_t userData = 0;
        request >> type >> userData;
        int32_t result = BAD_REQUEST;
        bool flag = false;
        std::string networkId;
        int32_t deviceId = -1;
        switch (type) {
            case 1:
                request >> flag;
                if (!request.ChkRWError()) {
                    flag ? coordination_->PrepareCoordination() : coordination_->UnprepareCoordination();
                    result = 0;
                }
                break;
            case 2:
                request >> networkId >> deviceId;
                if (!request.ChkRWError()) {
                    result = coordination_->ActivateCoordination(session, userData, networkId, deviceId);
                }
                break;
            case 3:
                request >> flag;
                if (!request.ChkRWError()) {
                    result = coordination_->DeactivateCoordination(session, userData, flag);
                }
                break;
            case 4:
                request >> networkId;
                if (!request.ChkRWError()) {
                    result = coordination_->GetCoordinationState(session, userData, networkId);
                }
                break;
            default:
                break;
        }
        if (request.ChkRWError() || type < 1 || type > 4) {
            VuviewDFX::VuLog::Error(LABEL, "in %{public}s, malformed request of type %{public}d from pid %{public}d",
                                    "Request", type, session->GetPid());
            text = "error: bad request";
            return BAD_REQUEST;
        }
        text = std::to_string(result);
        return result;
    }

    // Steps of coop_ctl: "dump" prints the plug-in's dump.
    int32_t Command(NetPacket& request, std::string& text)
    {
        uint32_t count = 0;
        std::string word;
        request >> count >> word;
        if (request.ChkRWError() || count != 1 || word != "dump") {
            text = "error: unknown step";
            return BAD_REQUEST;
        }
        char name[] = "/tmp/coop_host_dump.XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) {
            text = "error: no scratch file";
            return BAD_REQUEST;
        }
        unlink(name);
        coordination_->Dump(fd);
        lseek(fd, 0, SEEK_SET);
        char buffer[4096];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof(buffer))) > 0) {
            text.append(buffer, static_cast<size_t>(got));
        }
        close(fd);
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return 0;
    }

    Options options_;
    void* handle_ = nullptr;
    Create create_ = nullptr;
    void* smInstance_ = nullptr;
    void* smMutex_ = nullptr;
    void* hotAreaInstance_ = nullptr;
    void* hotAreaMutex_ = nullptr;
    Init init_ = nullptr;
    SessionLost sessionLost_ = nullptr;
    DragCancel dragCancel_ = nullptr;
    DragAllowed dragAllowed_ = nullptr;
    HotAreaCall hotAreaAdd_ = nullptr;
    HotAreaCall hotAreaRemove_ = nullptr;
    std::unique_ptr<ICoordination> coordination_;
    std::shared_ptr<CoordinationSMOpaque> sm_;
    std::shared_ptr<CoordinationHotArea> hotArea_;
    // Touched only on the host's session thread.
    std::set<const StreamSession*> clients_;
};

int Usage()
{
    fprintf(stderr, "usage: coop_host [--network-id ID] [--drag-allowed true|false] [--drag-cancel]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--network-id" && i + 1 < argc && argv[i + 1][0] != '\0') {
            setenv("MIVO_MESTREL_NETWORK_ID", argv[++i], 1);
        } else if (arg == "--drag-allowed" && i + 1 < argc && ReadBool(argv[i + 1], options.dragAllowed)) {
            options.dragAllowedSet = true;
            ++i;
        } else if (arg == "--drag-cancel") {
            options.dragCancel = true;
        } else {
            return Usage();
        }
    }
    static PluginHost host(options);
    if (!host.Load()) {
        return 1;
    }
    return RunCoopHost(host);
}
