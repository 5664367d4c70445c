#include "distributed_input_adapter.h"

#include <new>

#include "coordination_dfx.h"
#include "coordination_event_manager.h"
#include "devicestatus_define.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, COOPERATION_LOG_DOMAIN, "DistributedInputAdapter"};
constexpr int32_t MISSING_OBJECT = 60948483;
constexpr size_t SHORT_ID_LENGTH = 6;

using namespace ::MIVO::DistributedHardware::DistributedInput;

std::string ShortId(const std::string& networkId)
{
    return networkId.substr(0, SHORT_ID_LENGTH);
}

ITimerManager* TimerManagerOfHost()
{
    IContext* context = CooEvent->GetIContext();
    return context == nullptr ? nullptr : &context->GetTimerManager();
}

}  // namespace

// Answers of the start and stop requests.
template <DistributedInputAdapter::CallbackType kind>
class DistributedInputAdapter::DhidsCallback : public StartStopDInputsCallbackStub {
public:
    explicit DhidsCallback(uint64_t sequence) : sequence_(sequence) {}
    void OnResultDhids(const std::string& devId, const int32_t& status) override
    {
        static_cast<void>(devId);
        auto adapter = DInputAdapter;
        CHKPV(adapter);
        adapter->ProcessDInputCallback(kind, sequence_, status);
    }

private:
    uint64_t sequence_;
};

template <DistributedInputAdapter::CallbackType kind>
class DistributedInputAdapter::PrepareCallback : public PrepareDInputCallbackStub {
public:
    explicit PrepareCallback(uint64_t sequence) : sequence_(sequence) {}
    void OnResult(const std::string& devId, const int32_t& status) override
    {
        static_cast<void>(devId);
        auto adapter = DInputAdapter;
        CHKPV(adapter);
        adapter->ProcessDInputCallback(kind, sequence_, status);
    }

private:
    uint64_t sequence_;
};

template <DistributedInputAdapter::CallbackType kind>
class DistributedInputAdapter::UnprepareCallback : public UnprepareDInputCallbackStub {
public:
    explicit UnprepareCallback(uint64_t sequence) : sequence_(sequence) {}
    void OnResult(const std::string& devId, const int32_t& status) override
    {
        static_cast<void>(devId);
        auto adapter = DInputAdapter;
        CHKPV(adapter);
        adapter->ProcessDInputCallback(kind, sequence_, status);
    }

private:
    uint64_t sequence_;
};

class DistributedInputAdapter::SessionStateCallbackImpl : public RegisterSessionStateCallbackStub {
public:
    explicit SessionStateCallbackImpl(SessionStateCallback callback) : callback_(std::move(callback)) {}
    void OnResult(const std::string& devId, const uint32_t status) override
    {
        static_cast<void>(devId);
        if (!callback_) {
            FI_LOGE("CHKPV(%{public}s) is null", "callback_");
            return;
        }
        callback_(status);
    }

private:
    SessionStateCallback callback_;
};

DistributedInputAdapter::~DistributedInputAdapter()
{
    CALL_INFO_TRACE;
    // Outstanding timers find nothing: their handlers hold only a weak
    // reference, and the host may already be gone.
    std::lock_guard<std::mutex> guard(mutex_);
    pending_.clear();
}

bool DistributedInputAdapter::IsNeedFilterOut(const std::string& networkId, const BusinessEvent& event)
{
    CALL_INFO_TRACE;
    return DistributedInputKit::IsNeedFilterOut(networkId, event);
}

uint64_t DistributedInputAdapter::NextSequence()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return ++nextSequence_;
}

int32_t DistributedInputAdapter::StartRemoteInput(const std::string& remoteNetworkId,
                                                  const std::string& originNetworkId,
                                                  const std::vector<std::string>& inputDeviceDhids,
                                                  DInputCallback callback)
{
    CALL_INFO_TRACE;
    constexpr CallbackType type = CallbackType::StartDInputCallbackSink;
    uint64_t sequence = NextSequence();
    sptr<IStartStopDInputsCallback> cb = new (std::nothrow) DhidsCallback<type>(sequence);
    CHKPR(cb, MISSING_OBJECT);
    SaveCallback(type, sequence, std::move(callback));
    int32_t ret = DistributedInputKit::StartRemoteInput(remoteNetworkId, originNetworkId, inputDeviceDhids, cb);
    if (ret != 0) {
        CoordinationDFX::WriteInputFunc(D_INPUT_START_REMOTE_INPUT, "remoteNetworkId", ShortId(remoteNetworkId),
                                        "originNetworkId", ShortId(originNetworkId));
        DropRequest(type, sequence);
    }
    return ret;
}

int32_t DistributedInputAdapter::StopRemoteInput(const std::string& remoteNetworkId,
                                                 const std::string& originNetworkId,
                                                 const std::vector<std::string>& inputDeviceDhids,
                                                 DInputCallback callback)
{
    CALL_INFO_TRACE;
    constexpr CallbackType type = CallbackType::StopDInputCallbackSink;
    uint64_t sequence = NextSequence();
    sptr<IStartStopDInputsCallback> cb = new (std::nothrow) DhidsCallback<type>(sequence);
    CHKPR(cb, MISSING_OBJECT);
    SaveCallback(type, sequence, std::move(callback));
    int32_t ret = DistributedInputKit::StopRemoteInput(remoteNetworkId, originNetworkId, inputDeviceDhids, cb);
    if (ret != 0) {
        CoordinationDFX::WriteInputFunc(D_INPUT_STOP_REMOTE_INPUT_O, "remoteNetworkId", ShortId(remoteNetworkId),
                                        "originNetworkId", ShortId(originNetworkId));
        DropRequest(type, sequence);
    }
    return ret;
}

int32_t DistributedInputAdapter::StopRemoteInput(const std::string& originNetworkId,
                                                 const std::vector<std::string>& inputDeviceDhids,
                                                 DInputCallback callback)
{
    CALL_INFO_TRACE;
    constexpr CallbackType type = CallbackType::StopDInputCallbackDHIds;
    uint64_t sequence = NextSequence();
    sptr<IStartStopDInputsCallback> cb = new (std::nothrow) DhidsCallback<type>(sequence);
    CHKPR(cb, MISSING_OBJECT);
    SaveCallback(type, sequence, std::move(callback));
    int32_t ret = DistributedInputKit::StopRemoteInput(originNetworkId, inputDeviceDhids, cb);
    if (ret != 0) {
        CoordinationDFX::WriteInputFunc(D_INPUT_STOP_REMOTE_INPUT_T, "originNetworkId", ShortId(originNetworkId));
        DropRequest(type, sequence);
    }
    return ret;
}

int32_t DistributedInputAdapter::PrepareRemoteInput(const std::string& remoteNetworkId,
                                                    const std::string& originNetworkId, DInputCallback callback)
{
    CALL_INFO_TRACE;
    constexpr CallbackType type = CallbackType::PrepareStartDInputCallbackSink;
    uint64_t sequence = NextSequence();
    sptr<IPrepareDInputCallback> cb = new (std::nothrow) PrepareCallback<type>(sequence);
    CHKPR(cb, MISSING_OBJECT);
    SaveCallback(type, sequence, std::move(callback));
    int32_t ret = DistributedInputKit::PrepareRemoteInput(remoteNetworkId, originNetworkId, cb);
    if (ret != 0) {
        CoordinationDFX::WriteInputFunc(D_INPUT_PREPARE_REMOTE_INPUT_T, "remoteNetworkId", ShortId(remoteNetworkId),
                                        "originNetworkId", ShortId(originNetworkId));
        DropRequest(type, sequence);
    }
    return ret;
}

int32_t DistributedInputAdapter::UnPrepareRemoteInput(const std::string& remoteNetworkId,
                                                      const std::string& originNetworkId, DInputCallback callback)
{
    CALL_INFO_TRACE;
    constexpr CallbackType type = CallbackType::UnPrepareStopDInputCallbackSink;
    uint64_t sequence = NextSequence();
    sptr<IUnprepareDInputCallback> cb = new (std::nothrow) UnprepareCallback<type>(sequence);
    CHKPR(cb, MISSING_OBJECT);
    SaveCallback(type, sequence, std::move(callback));
    int32_t ret = DistributedInputKit::UnprepareRemoteInput(remoteNetworkId, originNetworkId, cb);
    if (ret != 0) {
        CoordinationDFX::WriteInputFunc(D_INPUT_UNPREPARE_REMOTE_INPUT_T, "remoteNetworkId",
                                        ShortId(remoteNetworkId), "originNetworkId", ShortId(originNetworkId));
        DropRequest(type, sequence);
    }
    return ret;
}

int32_t DistributedInputAdapter::PrepareRemoteInput(const std::string& remoteNetworkId, DInputCallback callback)
{
    CALL_INFO_TRACE;
    constexpr CallbackType type = CallbackType::PrepareStartDInputCallback;
    uint64_t sequence = NextSequence();
    sptr<IPrepareDInputCallback> cb = new (std::nothrow) PrepareCallback<type>(sequence);
    CHKPR(cb, MISSING_OBJECT);
    SaveCallback(type, sequence, std::move(callback));
    int32_t ret = DistributedInputKit::PrepareRemoteInput(remoteNetworkId, cb);
    if (ret != 0) {
        CoordinationDFX::WriteInputFunc(D_INPUT_PREPARE_REMOTE_INPUT_O, "remoteNetworkId", ShortId(remoteNetworkId));
        DropRequest(type, sequence);
    }
    return ret;
}

int32_t DistributedInputAdapter::UnPrepareRemoteInput(const std::string& remoteNetworkId, DInputCallback callback)
{
    CALL_INFO_TRACE;
    constexpr CallbackType type = CallbackType::UnPrepareStopDInputCallback;
    uint64_t sequence = NextSequence();
    sptr<IUnprepareDInputCallback> cb = new (std::nothrow) UnprepareCallback<type>(sequence);
    CHKPR(cb, MISSING_OBJECT);
    SaveCallback(type, sequence, std::move(callback));
    int32_t ret = DistributedInputKit::UnprepareRemoteInput(remoteNetworkId, cb);
    if (ret != 0) {
        CoordinationDFX::WriteInputFunc(D_INPUT_UNPREPARE_REMOTE_INPUT_O, "remoteNetworkId",
                                        ShortId(remoteNetworkId));
        DropRequest(type, sequence);
    }
    return ret;
}

int32_t DistributedInputAdapter::RegisterSessionStateCb(SessionStateCallback callback)
{
    CALL_INFO_TRACE;
    if (!callback) {
        FI_LOGE("CHKPR(%{public}s) is null, return value is %{public}d", "callback", MISSING_OBJECT);
        return MISSING_OBJECT;
    }
    sptr<ISessionStateCallback> cb = new (std::nothrow) SessionStateCallbackImpl(std::move(callback));
    CHKPR(cb, MISSING_OBJECT);
    return DistributedInputKit::RegisterSessionStateCb(cb);
}

int32_t DistributedInputAdapter::UnregisterSessionStateCb()
{
    CALL_INFO_TRACE;
    return DistributedInputKit::UnregisterSessionStateCb();
}

void DistributedInputAdapter::SaveCallback(CallbackType type, uint64_t sequence, DInputCallback callback)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (!callback) {
        FI_LOGE("CHKPV(%{public}s) is null", "callback");
        return;
    }
    auto it = pending_.find(type);
    if (it != pending_.end()) {
        FI_LOGW("Request of callback type:%{public}d replaced", static_cast<int32_t>(type));
        RemoveTimerLocked(type, it->second);
    }
    Pending& pending = pending_[type];
    pending = Pending();
    pending.sequence = sequence;
    pending.callback = std::move(callback);
    AddTimerLocked(type, pending);
}

void DistributedInputAdapter::AddTimerLocked(CallbackType type, Pending& pending)
{
    FI_LOGD("AddTimer callback type:%{public}d", static_cast<int32_t>(type));
    ITimerManager* timers = TimerManagerOfHost();
    if (timers == nullptr) {
        FI_LOGE("CHKPV(%{public}s) is null", "context");
        return;
    }
    std::weak_ptr<DistributedInputAdapter> weak = weak_from_this();
    uint64_t sequence = pending.sequence;
    int32_t timerId = timers->AddTimer(WATCH_INTERVAL_MS, WATCH_REPEAT_TIMES, [weak, type, sequence] {
        if (auto self = weak.lock()) {
            self->OnWatchTick(type, sequence);
        }
    });
    if (timerId < 0) {
        FI_LOGE("Failed to add timer, timeId:%{public}d", timerId);
        return;
    }
    pending.timerId = timerId;
    pending.times = 0;
}

void DistributedInputAdapter::RemoveTimerLocked(CallbackType type, Pending& pending)
{
    FI_LOGD("Remove timer callback type:%{public}d", static_cast<int32_t>(type));
    if (pending.timerId < 0) {
        return;
    }
    ITimerManager* timers = TimerManagerOfHost();
    if (timers == nullptr) {
        FI_LOGE("CHKPV(%{public}s) is null", "context");
        return;
    }
    timers->RemoveTimer(pending.timerId);
    pending.timerId = -1;
}

void DistributedInputAdapter::OnWatchTick(CallbackType type, uint64_t sequence)
{
    DInputCallback callback;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = pending_.find(type);
        if (it == pending_.end() || it->second.sequence != sequence) {
            FI_LOGE("Callback or watchings is not exist");
            return;
        }
        if (it->second.times == 0) {
            FI_LOGI("The callback will be retried next time");
            it->second.times = 1;
            return;
        }
        callback = std::move(it->second.callback);
        pending_.erase(it);
    }
    callback(false);
}

void DistributedInputAdapter::ProcessDInputCallback(CallbackType type, uint64_t sequence, int32_t status)
{
    CALL_INFO_TRACE;
    DInputCallback callback;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = pending_.find(type);
        if (it == pending_.end() || it->second.sequence != sequence) {
            FI_LOGI("Dinput callback not exist");
            return;
        }
        RemoveTimerLocked(type, it->second);
        callback = std::move(it->second.callback);
        pending_.erase(it);
    }
    callback(status == 0);
}

void DistributedInputAdapter::DropRequest(CallbackType type, uint64_t sequence)
{
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = pending_.find(type);
    if (it == pending_.end() || it->second.sequence != sequence) {
        return;
    }
    RemoveTimerLocked(type, it->second);
    pending_.erase(it);
}

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO
