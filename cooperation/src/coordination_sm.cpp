/*
 * Keeps a device in one of three states (free, in while a peer's input drives it, out while its
 * own input drives a peer) and moves between them as starts, stops and lost peers are reported.
 * Client calls go to the current state object, and isStarting_ or isStopping_ stays set until the
 * matching result arrives. Input hooks post their events to the event handler, whose tasks may end
 * the session or reinject a key. mutex_ guards the session and is not recursive; memberMutex_
 * guards small shared members and is the inner lock, so nothing may take mutex_ while holding it.
 */
#include "coordination_sm.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "coordination_device_manager.h"
#include "coordination_dfx.h"
#include "coordination_event_manager.h"
#include "coordination_hot_area.h"
#include "coordination_mestrel_adapter.h"
#include "coordination_state_free.h"
#include "coordination_state_in.h"
#include "coordination_state_out.h"
#include "coordination_util.h"
#include "device_profile_adapter.h"
#include "devicestatus_define.h"
#include "display_manager.h"
#include "distributed_file_daemon_manager.h"
#include "distributed_input_adapter.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, COOPERATION_LOG_DOMAIN, "CoordinationSM"};
// Log lines carry this many leading characters of a network id.
constexpr size_t SHORT_ID_LENGTH = 6;
constexpr int32_t INIT_TIMER_INTERVAL_MS = 2000;
constexpr int32_t INTERCEPTOR_PRIORITY = 499;
constexpr uint32_t TAGS_KEYBOARD = 1;
// The tags are bits: 3 is the keyboard bit 1 together with the pointer bit 2. The incoming side
// intercepts keys alone, the outgoing side both.
constexpr uint32_t TAGS_KEYBOARD_AND_POINTER = 3;
constexpr int32_t FILTER_PRIORITY = 220;
constexpr uint32_t FILTER_TAGS_POINTER = 2;
constexpr int32_t POINTER_SOURCE_MOUSE = 1;
// The input service's pointer action that a held button starts with.
constexpr int32_t POINTER_ACTION_FILTERED_DOWN = 8;
constexpr uint32_t EVENT_FLAG_NO_INTERCEPT = 1;
constexpr uint32_t SESSION_STATUS_CLOSED = 1;
constexpr double PERCENT_MAX = 100.0;
constexpr double PERCENT_MID = 50.0;
// Marks a monitor being added, so a second PrepareCoordination waits its turn.
constexpr int32_t MONITOR_ADDING = std::numeric_limits<int32_t>::min();
const std::string PKG_NAME = "mivo.kovra.crossglide";

// An id shorter than the limit comes back whole and an empty one stays empty, since substr from
// position 0 cannot throw. For example, "a1b2c3d4" gives "a1b2c3".
std::string Short(const std::string& networkId)
{
    return networkId.substr(0, SHORT_ID_LENGTH);
}

// Tells a real hook id from the markers held in the same atomic: -1 for none, a failed add's zero
// or negative result, and MONITOR_ADDING, which is the int32 minimum. The int32 maximum is turned
// down too.
bool Installed(int32_t id)
{
    return id > 0 && id < std::numeric_limits<int32_t>::max();
}

const char* Flag(bool value)
{
    return value ? "true" : "false";
}

// The scan stops at the array's end as well as at a zero byte, so an id that fills the whole field
// without a terminator is still read within bounds.
std::string NetworkIdOf(const DistributedHardware::DmDeviceInfo& info)
{
    size_t length = 0;
    while (length < DistributedHardware::DM_MAX_DEVICE_ID_LEN && info.networkId[length] != '\0') {
        ++length;
    }
    return std::string(info.networkId, length);
}

// A zeroed record with the network id; false (and the field left empty)
// when the id does not fit.
bool MakeDeviceInfo(const std::string& networkId, DistributedHardware::DmDeviceInfo& info)
{
    std::memset(&info, 0, sizeof(info));
    // An id as long as the field is refused too: one byte must stay zero so that the copied id
    // ends with a terminator.
    if (networkId.size() >= DistributedHardware::DM_MAX_DEVICE_ID_LEN) {
        return false;
    }
    std::memcpy(info.networkId, networkId.data(), networkId.size());
    return true;
}

// Brings a percentage from the peer into 0..100, both ends included: 130 becomes 100, -5 becomes 0
// and 100 stays. The log text names StartRemoteCoordinationResult, so a call from elsewhere would
// be logged under the wrong name.
int32_t ClampPercent(int32_t value, const char* name)
{
    if (value < 0 || value > static_cast<int32_t>(PERCENT_MAX)) {
        VuviewDFX::VuLog::Warn(LABEL, "in %{public}s, %{public}s:%{public}d out of 0..100, clamped",
                               "StartRemoteCoordinationResult", name, value);
        return std::clamp(value, 0, static_cast<int32_t>(PERCENT_MAX));
    }
    return value;
}

// Swallows one pointer-down and then has itself removed. The filter id is known only after the
// filter has been added, so it is handed over later through UpdateCurrentFilterId; until then it
// is -1 and a down passes through.
class PointerFilter : public ZOD::IInputEventFilter {
public:
    ~PointerFilter() override = default;
    bool OnInputEvent(std::shared_ptr<ZOD::KeyEvent> keyEvent) const override
    {
        (void)keyEvent;
        return false;
    }
    bool OnInputEvent(std::shared_ptr<ZOD::PointerEvent> pointerEvent) const override;
    void UpdateCurrentFilterId(int32_t filterId) { filterId_ = filterId; }

private:
    // Mutable because OnInputEvent is const yet has to claim the id, and atomic because the id is
    // set by the adding thread while events may already be arriving.
    mutable std::atomic<int32_t> filterId_{-1};
};

bool PointerFilter::OnInputEvent(std::shared_ptr<ZOD::PointerEvent> pointerEvent) const
{
    FI_LOGD("PointerFilter OnInputEvent enter");
    CHKPF(pointerEvent);
    if (pointerEvent->GetPointerAction() != POINTER_ACTION_FILTERED_DOWN) {
        return false;
    }
    FI_LOGI("Current event is down");
    auto* context = CoordinationEventManager::GetInstance()->GetIContext();
    CHKPF(context);
    // Taking the id and leaving -1 is one atomic step, so two downs cannot both queue a removal
    // for the same id.
    int32_t id = filterId_.exchange(-1);
    if (id < 0) {
        // Only one down goes: a second one while the removal is queued passes.
        return false;
    }
    // The removal is queued instead of being made here, inside the input service's own call into
    // the filter. The task captures the id by value and so does not depend on this filter object.
    int32_t ret = context->GetDelegateTasks().PostAsyncTask([id] {
        ZOD::InputManager::GetInstance()->RemoveInputEventFilter(id);
        return 0;
    });
    if (ret != 0) {
        FI_LOGE("Posting async task failed");
    }
    return true;
}

}  // namespace

// ---- nested classes -------------------------------------------------------

void CoordinationSM::DeviceInitCallBack::OnRemoteDied()
{
    CALL_INFO_TRACE;
}

void CoordinationSM::DmDeviceStateCallback::OnDeviceOnline(const DistributedHardware::DmDeviceInfo& deviceInfo)
{
    CALL_INFO_TRACE;
    CooSM->OnDeviceOnline(NetworkIdOf(deviceInfo));
}

void CoordinationSM::DmDeviceStateCallback::OnDeviceOffline(const DistributedHardware::DmDeviceInfo& deviceInfo)
{
    CALL_INFO_TRACE;
    CooSM->OnDeviceOffline(NetworkIdOf(deviceInfo));
}

void CoordinationSM::DmDeviceStateCallback::OnDeviceChanged(const DistributedHardware::DmDeviceInfo& deviceInfo)
{
    CALL_INFO_TRACE;
    (void)deviceInfo;
}

void CoordinationSM::DmDeviceStateCallback::OnDeviceReady(const DistributedHardware::DmDeviceInfo& deviceInfo)
{
    CALL_INFO_TRACE;
    (void)deviceInfo;
}

void CoordinationSM::MonitorConsumer::OnInputEvent(std::shared_ptr<ZOD::KeyEvent> keyEvent) const
{
    (void)keyEvent;
}

// Takes mouse events only. The stored callback runs first and records the event for the hot area;
// after that the event is queued for the state check in OnPostMonitorInputEvent.
void CoordinationSM::MonitorConsumer::OnInputEvent(std::shared_ptr<ZOD::PointerEvent> pointerEvent) const
{
    CHKPV(pointerEvent);
    if (pointerEvent->GetSourceType() != POINTER_SOURCE_MOUSE) {
        FI_LOGD("Not mouse event, skip");
        return;
    }
    if (callback_) {
        callback_(pointerEvent);
    }
    CooSM->OnMonitorInputEvent(pointerEvent);
}

void CoordinationSM::InterceptorConsumer::OnInputEvent(std::shared_ptr<ZOD::KeyEvent> keyEvent) const
{
    CooSM->OnInterceptorInputEvent(keyEvent);
}

void CoordinationSM::InterceptorConsumer::OnInputEvent(std::shared_ptr<ZOD::PointerEvent> pointerEvent) const
{
    CooSM->OnInterceptorInputEvent(pointerEvent);
}

// ---- set-up and tear-down -------------------------------------------------

CoordinationSM::~CoordinationSM()
{
    RemoveMonitor();
    RemoveInterceptor();
}

// Builds the state objects, puts off the device manager set-up to a timer and creates the handler
// that the input hooks post to. Until it has run, GetCurrentState finds no state object and
// EventHandler returns null, so requests fail and hooked events are dropped.
void CoordinationSM::Init()
{
    CALL_INFO_TRACE;
    // Runner, timer and input threads may still reach the instance and the
    // singletons its tasks use while the process exits: once set up, none
    // of them is destroyed.
    struct KeepAlive {
        std::shared_ptr<CoordinationSM> sm = CooSM;
        std::shared_ptr<CoordinationDeviceManager> devices = CooDevMgr;
        std::shared_ptr<CoordinationEventManager> events = CoordinationEventManager::GetInstance();
        std::shared_ptr<CoordinationHotArea> hotArea = HotAreaMgr;
        std::shared_ptr<DistributedInputAdapter> dinput = DInputAdapter;
        std::shared_ptr<DeviceProfileAdapter> profile = DProfileAdapter;
        std::shared_ptr<CoordinationMestrelAdapter> link = CoordinationMestrelAdapter::GetInstance();
    };
    // A function-local static is initialised once, so a second Init does not create another
    // holder.
    static auto* keepAlive = new KeepAlive;
    static_cast<void>(keepAlive);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        preparedDevices_ = {"", ""};
        // emplace keeps an entry that already exists, so a repeated Init would not replace the
        // state objects.
        coordinationStates_.emplace(CoordinationState::STATE_FREE, std::make_shared<CoordinationStateFree>());
        coordinationStates_.emplace(CoordinationState::STATE_IN,
                                    std::make_shared<CoordinationStateIn>(startDeviceDhid_));
        coordinationStates_.emplace(CoordinationState::STATE_OUT,
                                    std::make_shared<CoordinationStateOut>(startDeviceDhid_));
    }
    auto* context = CoordinationEventManager::GetInstance()->GetIContext();
    // Without a context the function ends here, before the device manager's Init and before the
    // event handler exists.
    CHKPV(context);
    context->GetTimerManager().AddTimer(INIT_TIMER_INTERVAL_MS, 1, [] {
        CooSM->InitDeviceManager();
        CoordinationMestrelAdapter::GetInstance()->Init();
    });
    CooDevMgr->Init();
    auto runner = MIVO::Ravelkit::EventRunner::Create("coordination_sm");
    if (runner == nullptr) {
        FI_LOGW("CHKPL(%{public}s) is null, do nothing", "runner_");
    }
    auto handler = std::make_shared<CoordinationEventHandler>(runner);
    // Runner and handler are published together under memberMutex_, the lock EventHandler() reads
    // under, so a hook thread sees either no handler or a finished one.
    std::lock_guard<std::mutex> lock(memberMutex_);
    runner_ = runner;
    eventHandler_ = handler;
}

// The state callback is registered only after the device manager has accepted the package name.
// Both callback objects are kept in members. A failure is logged and returned, but the timer task
// that calls this does not look at the result.
bool CoordinationSM::InitDeviceManager()
{
    CALL_DEBUG_ENTER;
    initCallback_ = std::make_shared<DeviceInitCallBack>();
    int32_t ret = DistributedHardware::DeviceManager::GetInstance().InitDeviceManager(PKG_NAME, initCallback_);
    if (ret != 0) {
        FI_LOGE("Init device manager failed, ret:%{public}d", ret);
        return false;
    }
    stateCallback_ = std::make_shared<DmDeviceStateCallback>();
    ret = DistributedHardware::DeviceManager::GetInstance().RegisterDevStateCallback(PKG_NAME, "", stateCallback_);
    if (ret != 0) {
        FI_LOGE("Register devStateCallback failed, ret:%{public}d", ret);
        return false;
    }
    return true;
}

// ---- client requests ------------------------------------------------------

void CoordinationSM::PrepareCoordination()
{
    CALL_INFO_TRACE;
    auto display = Tolvan::DisplayManager::GetInstance().GetDefaultDisplay();
    CHKPV(display);
    HotAreaMgr->SetWidth(display->GetWidth());
    HotAreaMgr->SetHeight(display->GetHeight());
    int32_t current = monitorId_.load();
    // The slot goes from -1 to MONITOR_ADDING to the real id. Only the thread that wins the first
    // exchange adds a monitor; one that finds MONITOR_ADDING or a positive id skips the block.
    if (current <= 0 && current != MONITOR_ADDING && monitorId_.compare_exchange_strong(current, MONITOR_ADDING)) {
        auto consumer = std::make_shared<MonitorConsumer>(
            [](std::shared_ptr<ZOD::PointerEvent> event) { CooSM->UpdateLastPointerEventCallback(event); });
        int32_t id = ZOD::InputManager::GetInstance()->AddMonitor(consumer);
        if (id <= 0) {
            CoordinationDFX::WritePrepare(id, 1);
            FI_LOGE("Failed to add monitor, error code:%{public}d", id);
            // compare_exchange_strong overwrites its first argument when it fails, so each
            // exchange gets a fresh local holding the marker. If RemoveMonitor has already put -1
            // in the slot, the exchange fails and changes nothing.
            int32_t adding = MONITOR_ADDING;
            monitorId_.compare_exchange_strong(adding, -1);
            return;
        }
        int32_t adding = MONITOR_ADDING;
        // RemoveMonitor may swap the marker for -1 while AddMonitor is still running, and it has
        // no id to remove then. This exchange fails in that case, which leaves the new monitor to
        // be taken off right here.
        if (!monitorId_.compare_exchange_strong(adding, id)) {
            // Removed while it was being added.
            ZOD::InputManager::GetInstance()->RemoveMonitor(id);
        }
    }
    if (DProfileAdapter->UpdateCrossingSwitchState(true) != 0) {
        CoordinationDFX::WritePrepare(monitorId_.load(), 1);
    }
}

void CoordinationSM::UnprepareCoordination()
{
    CALL_INFO_TRACE;
    if (DProfileAdapter->UpdateCrossingSwitchState(false) != 0) {
        CoordinationDFX::WriteUnprepare(1);
    }
    // Called without mutex_ held, because OnCloseCoordination takes it. Passing true makes a
    // running session end whichever side this device is on.
    OnCloseCoordination(COORDINATION::GetLocalNetworkId(), true);
    RemoveMonitor();
    DInputAdapter->UnregisterSessionStateCb();
}

// Begins a session towards a peer. A return of 0 means only that the state object accepted the
// request; isStarting_ then stays true until OnStartFinish or a Reset, and a further request is
// refused meanwhile. On failure after the flag is set, each exit must clear it again, or no later
// start would get through.
int32_t CoordinationSM::ActivateCoordination(const std::string& remoteNetworkId, int32_t startDeviceId)
{
    CALL_INFO_TRACE;
    std::lock_guard<std::mutex> guard(mutex_);
    if (isStarting_) {
        FI_LOGE("In transition state, not process");
        return COOPERATION_FAIL;
    }
    // The callback answers through its bool argument, which starts as true, so a callback that
    // leaves it alone allows the start. It runs with mutex_ held and therefore must not call a
    // method here that takes mutex_.
    auto dragAllowed = Copy(dragAllowedCallback_);
    if (dragAllowed) {
        bool allowed = true;
        dragAllowed(allowed);
        if (!allowed) {
            FI_LOGE("Current resource disallowed to dragged across devices");
            return DRAG_NOT_ALLOWED;
        }
    }
    // Fixes the pointer position as percentages now, for NotifyRemoteStartSuccess to send later.
    // If no usable display is found, the values of the previous call stay in place.
    UpdateMouseLocation();
    // The link is opened before isStarting_ is set, so this failure can return without undoing
    // anything.
    if (CoordinationMestrelAdapter::GetInstance()->OpenInputMestrel(remoteNetworkId) != 0) {
        FI_LOGE("Open input mestrel failed");
        return COOPERATION_FAIL;
    }
    isStarting_ = true;
    SetSinkNetworkId(remoteNetworkId);
    auto state = GetCurrentState();
    if (state == nullptr) {
        FI_LOGE("CHKPR(%{public}s) is null, return value is %{public}d", "state", ERROR_NULL_POINTER);
        isStarting_ = false;
        return ERROR_NULL_POINTER;
    }
    // Runs under mutex_. OnStartFinish takes the same lock, so the result must not be delivered on
    // this thread before the call returns.
    int32_t ret = state->ActivateCoordination(remoteNetworkId, startDeviceId);
    if (ret != 0) {
        FI_LOGE("Start remote input failed");
        isStarting_ = false;
        return ret;
    }
    // Recorded only when starting from free. In the other states remoteNetworkId_ still names the
    // peer of the running session, which Reset and the stop path compare against.
    if (currentState_ == CoordinationState::STATE_FREE) {
        remoteNetworkId_ = remoteNetworkId;
    }
    return 0;
}

int32_t CoordinationSM::DeactivateCoordination(bool isUnchained)
{
    CALL_INFO_TRACE;
    std::lock_guard<std::mutex> guard(mutex_);
    return DeactivateCoordinationLocked(isUnchained);
}

// The caller must hold mutex_. After success isStopping_ remains set until OnStopFinish, or until
// a Reset clears it; after a failure both flags are cleared so that a new stop can be tried.
int32_t CoordinationSM::DeactivateCoordinationLocked(bool isUnchained)
{
    if (isStopping_) {
        VuviewDFX::VuLog::Error(LABEL, "in %{public}s, In transition state, not process", "DeactivateCoordination");
        return -1;
    }
    isStopping_ = true;
    std::string stopNetworkId;
    // The peer to stop depends on the side: going out it is the device being driven, coming in it
    // is the device that owns the starting mouse, and when free it is the peer of the latest start
    // request, whose session may not have formed yet.
    switch (currentState_.load()) {
        case CoordinationState::STATE_OUT:
            stopNetworkId = remoteNetworkId_;
            break;
        case CoordinationState::STATE_IN:
            stopNetworkId = CooDevMgr->GetOriginNetworkId(startDeviceDhid_);
            break;
        default:
            stopNetworkId = sinkNetworkId_;
            break;
    }
    isUnchained_ = isUnchained;
    VuviewDFX::VuLog::Debug(LABEL, "in %{public}s, isUnchained_:%{public}d, stopNetworkId:%{public}s",
                            "DeactivateCoordination", isUnchained, Short(stopNetworkId).c_str());
    auto state = GetCurrentState();
    if (state == nullptr) {
        VuviewDFX::VuLog::Error(LABEL, "in %{public}s, CHKPR(%{public}s) is null, return value is %{public}d",
                                "DeactivateCoordination", "state", ERROR_NULL_POINTER);
        // Nothing was started, so nothing will end this stop.
        isStopping_ = false;
        isUnchained_ = false;
        return ERROR_NULL_POINTER;
    }
    int32_t ret = state->DeactivateCoordination(stopNetworkId, isUnchained, preparedDevices_);
    if (ret != 0) {
        VuviewDFX::VuLog::Error(LABEL, "in %{public}s, Stop input device coordination failed",
                                "DeactivateCoordination");
        isStopping_ = false;
        isUnchained_ = false;
    }
    // The drag is cancelled whether or not the state object accepted the stop. The callback runs
    // with mutex_ held, so it must not come back into a method that locks it.
    auto dragCancel = Copy(notifyDragCancelCallback_);
    if (dragCancel) {
        dragCancel();
    } else {
        // The stop itself goes on: its result reaches the requester later.
        VuviewDFX::VuLog::Error(LABEL, "in %{public}s, CHKPV(%{public}s) is null", "DeactivateCoordination",
                                "notifyDragCancelCallback_");
    }
    return ret;
}

// The switch state is delivered through the event manager, not by the return value, which is 0
// whenever an id was given. An empty id is refused before the profile is asked.
int32_t CoordinationSM::GetCoordinationState(const std::string& networkId)
{
    CALL_INFO_TRACE;
    if (networkId.empty()) {
        FI_LOGE("Transfer network id is empty");
        return PARAM_INVALID;
    }
    bool state = DProfileAdapter->GetCrossingSwitchState(networkId);
    CoordinationEventManager::GetInstance()->OnGetCrossingSwitchState(state);
    return 0;
}

// Cleans up after a client whose session has gone: its listener entry is removed, then the hooks,
// then a session that is still running. It must be called without mutex_, since both the state
// query and DeactivateCoordination take it.
void CoordinationSM::OnSessionLost(std::shared_ptr<StreamSession> session)
{
    CALL_INFO_TRACE;
    CHKPV(session);
    sptr<CoordinationEventManager::EventInfo> event = new (std::nothrow) CoordinationEventManager::EventInfo();
    CHKPV(event);
    event->type = CoordinationEventManager::EVENT_LISTENER;
    event->session = session;
    CoordinationEventManager::GetInstance()->RemoveCoordinationEvent(event);
    RemoveMonitor();
    RemoveInterceptor();
    if (GetCurrentCoordinationState() != CoordinationState::STATE_FREE) {
        DeactivateCoordination(isUnchained_);
    }
    DInputAdapter->UnregisterSessionStateCb();
}

// Swaps the id for -1 before calling the input manager, so of several threads only the one that
// made the swap removes the monitor. If an add is still under way, only the marker is swapped and
// PrepareCoordination removes the monitor itself.
void CoordinationSM::RemoveMonitor()
{
    int32_t id = monitorId_.load();
    while (Installed(id) || id == MONITOR_ADDING) {
        // The weak exchange may fail without cause. Either way it reloads id, and the loop
        // condition then decides again whether something is left to remove.
        if (monitorId_.compare_exchange_weak(id, -1)) {
            if (Installed(id)) {
                ZOD::InputManager::GetInstance()->RemoveMonitor(id);
            }
            return;
        }
    }
}

// Same swap-then-remove scheme as RemoveMonitor, without an adding marker. Reset calls it each
// time, and a slot of -1 or a failed add's id makes it do nothing.
void CoordinationSM::RemoveInterceptor()
{
    int32_t id = interceptorId_.load();
    while (Installed(id)) {
        if (interceptorId_.compare_exchange_weak(id, -1)) {
            ZOD::InputManager::GetInstance()->RemoveInterceptor(id);
            return;
        }
    }
}

// ---- peers of the device network --------------------------------------------

void CoordinationSM::OnDeviceOnline(const std::string& networkId)
{
    std::string local = COORDINATION::GetLocalNetworkId();
    FI_LOGI("Online device networkId:%{public}s, localNetworkId:%{public}s", Short(networkId).c_str(),
            Short(local).c_str());
    std::lock_guard<std::mutex> guard(mutex_);
    // No check for duplicates: an id reported online twice is stored twice, and one offline report
    // takes out one entry.
    onlineDevice_.push_back(networkId);
    auto sm = CooSM;
    // The listener holds its own shared pointer to the state machine. It reaches
    // OnCoordinationChanged, which takes mutex_ when the switch is closed, so it must not be run
    // on this thread during registration.
    DProfileAdapter->RegisterCrossingStateListener(
        networkId, [sm](const std::string& id, bool isOpen) { sm->OnCoordinationChanged(id, isOpen); });
    CoordinationMestrelAdapter::GetInstance()->Init();
}

void CoordinationSM::OnDeviceOffline(const std::string& networkId)
{
    CALL_INFO_TRACE;
    std::string local = COORDINATION::GetLocalNetworkId();
    std::string sink;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        sink = sinkNetworkId_;
    }
    FI_LOGI("Local device networkId:%{public}s, remote device networkId:%{public}s,offline device "
            "networkId:%{public}s",
            Short(local).c_str(), Short(sink).c_str(), Short(networkId).c_str());
    // Called outside mutex_, with the lock taken again afterwards for the list alone.
    DProfileAdapter->UnregisterCrossingStateListener(networkId);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = std::find(onlineDevice_.begin(), onlineDevice_.end(), networkId);
        if (it != onlineDevice_.end()) {
            onlineDevice_.erase(it);
        }
    }
    // Goes on only if the lost device is the sink or this device itself and a session is running;
    // the loss of another device changes nothing but the list and the listener.
    if ((networkId != sink && networkId != local) || currentState_ == CoordinationState::STATE_FREE) {
        FI_LOGI("Other device offline");
        return;
    }
    // The argument is a std::string, which selects the overload that checks the peer and takes
    // mutex_. It must therefore be called between the two locked blocks, not inside one.
    Reset(networkId);
    bool notify = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        preparedDevices_ = {"", ""};
        CoordinationState state = currentState_;
        notify = (state == CoordinationState::STATE_IN && networkId == sinkNetworkId_) ||
                 (state == CoordinationState::STATE_OUT && networkId == remoteNetworkId_);
    }
    if (notify) {
        CoordinationEventManager::GetInstance()->OnCoordinationMessage(CoordinationMessage::SESSION_CLOSED, "");
    }
}

// Reports the peer's switch change to the event manager from a queued task. A closed switch also
// ends what was prepared with that peer, and this happens even if the report could not be queued.
void CoordinationSM::OnCoordinationChanged(const std::string& networkId, bool isOpen)
{
    CALL_INFO_TRACE;
    auto* context = CoordinationEventManager::GetInstance()->GetIContext();
    CHKPV(context);
    auto eventManager = CoordinationEventManager::GetInstance();
    CoordinationMessage msg = isOpen ? CoordinationMessage::PREPARE : CoordinationMessage::UNPREPARE;
    int32_t ret = context->GetDelegateTasks().PostAsyncTask([eventManager, networkId, msg] {
        return eventManager->OnCoordinationMessage(msg, networkId);
    });
    if (ret != 0) {
        FI_LOGE("Posting async task failed");
    }
    if (!isOpen) {
        OnCloseCoordination(networkId, false);
    }
}

// Takes down the prepared pair and then the session. For a running session the order is stop the
// remote input, unprepare it, close the P2P connection, and only then forget the ids, because each
// of those calls reads preparedDevices_.
void CoordinationSM::OnCloseCoordination(const std::string& networkId, bool isLocal)
{
    CALL_INFO_TRACE;
    std::lock_guard<std::mutex> guard(mutex_);
    if (!preparedDevices_.first.empty() && !preparedDevices_.second.empty() &&
        (networkId == preparedDevices_.first || networkId == preparedDevices_.second)) {
        if (currentState_ != CoordinationState::STATE_FREE) {
            DInputAdapter->StopRemoteInput(preparedDevices_.first, preparedDevices_.second,
                                           CooDevMgr->GetCoordinationDhids(startDeviceDhid_, false),
                                           [](bool isSuccess) {
                                               if (!isSuccess) {
                                                   VuviewDFX::VuLog::Info(LABEL, "in %{public}s, Failed to stop remote",
                                                                          "operator()");
                                               }
                                           });
        }
        DInputAdapter->UnPrepareRemoteInput(preparedDevices_.first, preparedDevices_.second, [](bool) {});
        CloseP2PConnection(preparedDevices_.first);
    }
    preparedDevices_ = {"", ""};
    // From here on only a running session matters; when free there is no interceptor or peer to
    // reset.
    if (currentState_ == CoordinationState::STATE_FREE) {
        return;
    }
    // If this side closed, or the driven peer did, the pointer is put back in the middle of the
    // screen. If the peer that drives this device closed, the pointer stays where it was. Closing
    // by an unrelated device leaves the session alone.
    if (isLocal || networkId == remoteNetworkId_) {
        Reset(true);
        SetPointerVisible();
    } else if (networkId == CooDevMgr->GetOriginNetworkId(startDeviceDhid_)) {
        Reset(false);
        SetPointerVisible();
    }
}

void CoordinationSM::CloseP2PConnection(const std::string& networkId)
{
    DistributedHardware::DmDeviceInfo info;
    if (!MakeDeviceInfo(networkId, info)) {
        FI_LOGW("Invalid networkid");
    }
    int32_t status = Storage::DistributedFile::DistributedFileDaemonManager::GetInstance().CloseP2PConnection(info);
    if (status != 0) {
        FI_LOGW("CloseP2PConnection, status:%{public}d.", status);
    }
}

void CoordinationSM::OpenP2PConnection(const std::string& networkId)
{
    DistributedHardware::DmDeviceInfo info;
    if (!MakeDeviceInfo(networkId, info)) {
        FI_LOGW("Invalid networkid");
    }
    int32_t status = Storage::DistributedFile::DistributedFileDaemonManager::GetInstance().OpenP2PConnection(info);
    if (status != 0) {
        FI_LOGW("OpenP2PConnection, status:%{public}d.", status);
    }
}

void CoordinationSM::OnMestrelSessionClosed(const std::string& networkId)
{
    CALL_INFO_TRACE;
    auto eventHandler = EventHandler();
    if (eventHandler == nullptr) {
        FI_LOGE("CHKPV(%{public}s) is null", "eventHandler_");
        return;
    }
    // The reset is queued, so the thread that reports the closed link does not wait for mutex_.
    // The id is captured by value because the reference may be gone when the task runs.
    eventHandler->ProxyPostTask([networkId] { CooSM->OnReset(networkId); }, "process_coordinition_reset", 0);
}

void CoordinationSM::OnReset(const std::string& networkId)
{
    CALL_INFO_TRACE;
    Reset(networkId);
}

// Resets the session only if networkId is its peer: the mouse's owner when coming in, the driven
// device when going out. When free the id is not checked, so a start that is still pending is
// dropped too. Pass a real std::string: a string literal would convert to bool and pick the other
// overload, which neither locks nor compares.
void CoordinationSM::Reset(const std::string& networkId)
{
    CALL_INFO_TRACE;
    std::lock_guard<std::mutex> guard(mutex_);
    bool reset = false;
    switch (currentState_.load()) {
        case CoordinationState::STATE_IN:
            reset = networkId == CooDevMgr->GetOriginNetworkId(startDeviceDhid_);
            break;
        case CoordinationState::STATE_OUT:
            reset = networkId == remoteNetworkId_;
            break;
        default:
            reset = true;
            break;
    }
    if (reset) {
        Reset(true);
        SetPointerVisible();
    }
}

// Puts the session back to free; the callers here hold mutex_. Clearing both flags makes a start
// or stop result that arrives later be ignored. The sink id, the prepared pair and isUnchained_
// are left as they are, so a caller that needs them cleared does so itself.
void CoordinationSM::Reset(bool adjustAbsolutionLocation)
{
    CALL_INFO_TRACE;
    SetStartDeviceDhid("");
    remoteNetworkId_.clear();
    // Has to come before the state is set to free, as the test reads the old state. When called by
    // UpdateState the state is already free, so the pointer is not moved.
    if (adjustAbsolutionLocation && currentState_ != CoordinationState::STATE_FREE) {
        SetAbsolutionLocation(PERCENT_MID, PERCENT_MID);
    }
    currentState_ = CoordinationState::STATE_FREE;
    isStarting_ = false;
    isStopping_ = false;
    RemoveInterceptor();
}

// Shows the pointer if a local pointer device exists and hides it otherwise, so a device without a
// mouse does not keep a pointer after a session.
void CoordinationSM::SetPointerVisible()
{
    CALL_INFO_TRACE;
    bool hasPointer = CooDevMgr->HasLocalPointerDevice();
    FI_LOGI("hasPointer:%{public}s", Flag(hasPointer));
    ZOD::InputManager::GetInstance()->SetPointerVisible(hasPointer);
}

// Turns percentages of the default display into pixels. On a 1920 by 1080 screen, 50 and 50 give
// 960 and 540; 2 percent of the width is 38.4 and is cut to 38.
void CoordinationSM::SetAbsolutionLocation(double xPercent, double yPercent)
{
    CALL_INFO_TRACE;
    auto display = Tolvan::DisplayManager::GetInstance().GetDefaultDisplay();
    CHKPV(display);
    int32_t width = display->GetWidth();
    int32_t height = display->GetHeight();
    // Callers pass 0..100, so the products fit in int32.
    double x = static_cast<double>(width) * xPercent / PERCENT_MAX;
    double y = static_cast<double>(height) * yPercent / PERCENT_MAX;
    auto toInt = [](double value) {
        // The negated comparison also catches NaN, for which every ordered comparison is false;
        // converting NaN or an out-of-range double to int32_t is undefined.
        if (!(value > std::numeric_limits<int32_t>::min())) {
            return std::numeric_limits<int32_t>::min();
        }
        if (!(value < std::numeric_limits<int32_t>::max())) {
            return std::numeric_limits<int32_t>::max();
        }
        return static_cast<int32_t>(value);
    };
    int32_t physicalX = toInt(x);
    int32_t physicalY = toInt(y);
    FI_LOGD("width:%{public}d, height:%{public}d, physicalX:%{public}d, physicalY:%{public}d", width, height,
            physicalX, physicalY);
    ZOD::InputManager::GetInstance()->SetPointerLocation(physicalX, physicalY);
}

// ---- local input devices ------------------------------------------------------

void CoordinationSM::OnKeyboardOnline(const std::string& dhid)
{
    CALL_INFO_TRACE;
    std::lock_guard<std::mutex> guard(mutex_);
    auto state = GetCurrentState();
    CHKPV(state);
    state->OnKeyboardOnline(dhid, preparedDevices_);
}

void CoordinationSM::OnPointerOffline(const std::string& dhid, const std::vector<std::string>& inputDeviceDhids)
{
    CALL_INFO_TRACE;
    std::lock_guard<std::mutex> guard(mutex_);
    switch (currentState_.load()) {
        case CoordinationState::STATE_OUT:
            if (dhid == startDeviceDhid_) {
                // Copied before Reset clears remoteNetworkId_. When no peer is recorded yet, the
                // first id of the prepared pair is used instead.
                std::string remote = remoteNetworkId_.empty() ? preparedDevices_.first : remoteNetworkId_;
                DInputAdapter->StopRemoteInput(remote, COORDINATION::GetLocalNetworkId(), inputDeviceDhids,
                                               [](bool) {});
                Reset(true);
                SetPointerVisible();
            }
            break;
        case CoordinationState::STATE_IN:
            // Losing a device other than the one that started the session does not end it.
            if (dhid == startDeviceDhid_) {
                Reset(true);
                SetPointerVisible();
            }
            break;
        default:
            FI_LOGI("Current state:free");
            break;
    }
}

// Withdraws this one keyboard from the peer and leaves the session running, unlike the loss of the
// starting mouse. In the other states no local keyboard is being sent out, so there is nothing to
// stop.
void CoordinationSM::OnKeyboardOffline(const std::string& dhid)
{
    CALL_INFO_TRACE;
    std::lock_guard<std::mutex> guard(mutex_);
    if (currentState_ != CoordinationState::STATE_OUT) {
        return;
    }
    std::string remote = remoteNetworkId_.empty() ? preparedDevices_.first : remoteNetworkId_;
    DInputAdapter->StopRemoteInput(remote, COORDINATION::GetLocalNetworkId(), {dhid}, [](bool) {});
}

// ---- start and stop -------------------------------------------------------------

void CoordinationSM::OnStartFinish(bool isSuccess, const std::string& networkId, int32_t startDeviceId)
{
    CALL_INFO_TRACE;
    std::lock_guard<std::mutex> guard(mutex_);
    if (!isStarting_) {
        FI_LOGE("Not in starting");
        return;
    }
    if (isSuccess) {
        OnStartFinishSuccess(networkId, startDeviceId);
    } else {
        CoordinationDFX::WriteActivateResult(networkId, false);
        FI_LOGE("Start distributed failed, startDevice:%{public}d", startDeviceId);
        NotifyRemoteStartFail(networkId);
    }
    isStarting_ = false;
}

// Moves the state on after a start from this side. From free it goes to out, since local input now
// drives the peer. From in it goes to free, since this device takes control back. From out it
// stays out. The caller holds mutex_.
void CoordinationSM::OnStartFinishSuccess(const std::string& remoteNetworkId, int32_t startDeviceId)
{
    CALL_INFO_TRACE;
    SetStartDeviceDhid(CooDevMgr->GetDhid(startDeviceId));
    CoordinationState state = currentState_;
    if (state == CoordinationState::STATE_IN) {
        std::string origin = CooDevMgr->GetOriginNetworkId(startDeviceId);
        // Example: A drives this device and this device starts towards C. A is then told that C is
        // involved, so that it does not go on with the old peer. Nothing is sent if the origin is
        // unknown or is the target itself.
        if (!origin.empty() && origin != remoteNetworkId) {
            CoordinationMestrelAdapter::GetInstance()->StartCoordinationOtherResult(origin, remoteNetworkId);
        }
        SetPointerVisible();
    } else if (state == CoordinationState::STATE_FREE) {
        auto eventHandler = EventHandler();
        if (eventHandler != nullptr) {
            // Queued so that opening the connection does not hold up the start, which runs under
            // mutex_.
            eventHandler->ProxyPostTask([remoteNetworkId] { CooSM->OpenP2PConnection(remoteNetworkId); },
                                        "open_p2p_connection", 0);
        }
    }
    // Must come before UpdateState: moving to free runs Reset, which clears startDeviceDhid_, and
    // the peer would then be sent an empty id.
    NotifyRemoteStartSuccess(remoteNetworkId, startDeviceDhid_);
    state = currentState_;
    if (state == CoordinationState::STATE_IN) {
        UpdateState(CoordinationState::STATE_FREE);
        CoordinationDFX::WriteCooperateDrag(remoteNetworkId, CoordinationState::STATE_IN,
                                            CoordinationState::STATE_FREE);
    } else if (state == CoordinationState::STATE_FREE) {
        UpdateState(CoordinationState::STATE_OUT);
        CoordinationDFX::WriteCooperateDrag(remoteNetworkId, CoordinationState::STATE_FREE,
                                            CoordinationState::STATE_OUT);
    } else {
        CoordinationDFX::WriteCooperateDrag(remoteNetworkId, CoordinationState::STATE_OUT);
        FI_LOGI("Current state is out");
    }
}

// Sends the percentages taken by UpdateMouseLocation at the start request, so the peer can place
// its pointer at the matching height and the opposite side.
void CoordinationSM::NotifyRemoteStartSuccess(const std::string& remoteNetworkId, const std::string& startDeviceDhid)
{
    CALL_DEBUG_ENTER;
    CoordinationMestrelAdapter::GetInstance()->StartRemoteCoordinationResult(remoteNetworkId, true, startDeviceDhid,
                                                                            physicalX_, physicalY_);
    CoordinationEventManager::GetInstance()->OnStart(CoordinationMessage::INFO_SUCCESS, "");
    CoordinationEventManager::GetInstance()->OnCoordinationMessage(CoordinationMessage::COORDINATION_SUCCESS, "");
}

void CoordinationSM::NotifyRemoteStartFail(const std::string& remoteNetworkId)
{
    CALL_DEBUG_ENTER;
    CoordinationMestrelAdapter::GetInstance()->StartRemoteCoordinationResult(remoteNetworkId, false, "", 0, 0);
    CoordinationEventManager::GetInstance()->OnStart(CoordinationMessage::INFO_FAIL, "");
}

void CoordinationSM::NotifyRemoteStopFinish(bool isSuccess, const std::string& remoteNetworkId)
{
    CALL_DEBUG_ENTER;
    CoordinationMestrelAdapter::GetInstance()->StopRemoteCoordinationResult(remoteNetworkId, isSuccess);
    CoordinationEventManager::GetInstance()->OnStop(
        isSuccess ? CoordinationMessage::DEACTIVATE_SUCCESS : CoordinationMessage::DEACTIVATE_FAIL, "");
}

// Receives the result of DeactivateCoordination. The peer and the client are told in either case,
// but only a success changes the state. Unchaining is tried next if it was asked for, whether or
// not the stop succeeded, and the flags are cleared last.
void CoordinationSM::OnStopFinish(bool isSuccess, const std::string& remoteNetworkId)
{
    CALL_INFO_TRACE;
    std::lock_guard<std::mutex> guard(mutex_);
    if (!isStopping_) {
        FI_LOGE("Not in stopping");
        return;
    }
    NotifyRemoteStopFinish(isSuccess, remoteNetworkId);
    if (isSuccess) {
        if (CooDevMgr->HasLocalPointerDevice()) {
            ZOD::InputManager::GetInstance()->SetPointerVisible(true);
            // The pointer is centred here because UpdateState resets without moving it.
            SetAbsolutionLocation(PERCENT_MID, PERCENT_MID);
        }
        if (currentState_ == CoordinationState::STATE_IN || currentState_ == CoordinationState::STATE_OUT) {
            // This already clears isStopping_ through Reset, but not isUnchained_, which the steps
            // below still need.
            UpdateState(CoordinationState::STATE_FREE);
        } else {
            FI_LOGI("Current state is free");
        }
    }
    if (!preparedDevices_.first.empty() && !preparedDevices_.second.empty() && isUnchained_) {
        FI_LOGI("The local preparedNetworkId isn't empty, first:%{public}s, second:%{public}s",
                Short(preparedDevices_.first).c_str(), Short(preparedDevices_.second).c_str());
        if (UnchainCoordination(preparedDevices_.first, preparedDevices_.second)) {
            NotifyChainRemoved();
            std::string localNetworkId = COORDINATION::GetLocalNetworkId();
            FI_LOGD("localNetworkId:%{public}s", Short(localNetworkId).c_str());
            CoordinationMestrelAdapter::GetInstance()->NotifyUnchainedResult(localNetworkId, remoteNetworkId, true);
        } else {
            FI_LOGE("Failed to unchain coordination");
        }
    }
    // A plain stop closes the link at once. When unchaining, the link stays open so that the
    // unchained result can travel over it; NotifyUnchainedResult closes it.
    if (!isUnchained_) {
        CoordinationMestrelAdapter::GetInstance()->CloseInputMestrel(remoteNetworkId);
    }
    SetPointerVisible();
    isUnchained_ = false;
    isStopping_ = false;
}

// Sets the state and makes the input service match it. The callers in this code hold mutex_.
// Entering in or out hides the pointer and adds an interceptor, so a caller that wants the pointer
// visible must show it after this call.
void CoordinationSM::UpdateState(CoordinationState state)
{
    FI_LOGI("state:%{public}d", static_cast<int32_t>(state));
    currentState_ = state;
    auto* input = ZOD::InputManager::GetInstance();
    switch (state) {
        case CoordinationState::STATE_FREE: {
            Reset(false);
            input->EnableInputDevice(false);
            break;
        }
        case CoordinationState::STATE_IN: {
            input->SetPointerVisible(false);
            input->EnableInputDevice(true);
            auto stateObject = GetCurrentState();
            CHKPV(stateObject);
            stateObject->SetStartDeviceDhid(startDeviceDhid_);
            int32_t id = input->AddInterceptor(std::make_shared<InterceptorConsumer>(), INTERCEPTOR_PRIORITY,
                                               TAGS_KEYBOARD);
            // Stored even if the add failed: a zero or negative id is not taken for an installed
            // interceptor, so a later RemoveInterceptor leaves it alone.
            interceptorId_ = id;
            if (id <= 0) {
                FI_LOGE("Failed to add interceptor, error code:%{public}d", id);
                PostStop();
                return;
            }
            // The accepting side starts with no prepared pair of its own; the going-out branch
            // keeps the pair it prepared.
            preparedDevices_ = {"", ""};
            RegisterSessionCallback();
            break;
        }
        case CoordinationState::STATE_OUT: {
            input->SetPointerVisible(false);
            int32_t id = input->AddInterceptor(std::make_shared<InterceptorConsumer>(), INTERCEPTOR_PRIORITY,
                                               TAGS_KEYBOARD_AND_POINTER);
            interceptorId_ = id;
            auto stateObject = GetCurrentState();
            CHKPV(stateObject);
            stateObject->SetStartDeviceDhid(startDeviceDhid_);
            if (id <= 0) {
                FI_LOGE("Failed to add interceptor, error code:%{public}d", id);
                PostStop();
                return;
            }
            RegisterSessionCallback();
            break;
        }
        default:
            break;
    }
}

// Stops the session from a queued task. UpdateState runs with mutex_ held and
// DeactivateCoordination takes it, so a direct call would deadlock; the task waits until the start
// has released the lock.
void CoordinationSM::PostStop()
{
    auto eventHandler = EventHandler();
    CHKPV(eventHandler);
    eventHandler->ProxyPostTask(
        [] {
            auto sm = CooSM;
            sm->DeactivateCoordination(sm->isUnchained_);
        },
        "process_interceptor_failed_stop", 0);
}

// The peer announces that it is starting towards this device. Sets isStarting_, without which
// StartRemoteCoordinationResult would ignore the peer's result, and enables the input devices
// ahead of it.
void CoordinationSM::StartRemoteCoordination(const std::string& remoteNetworkId, bool buttonIsPressed)
{
    CALL_INFO_TRACE;
    std::lock_guard<std::mutex> guard(mutex_);
    auto* context = CoordinationEventManager::GetInstance()->GetIContext();
    CHKPV(context);
    SetSinkNetworkId(remoteNetworkId);
    FI_LOGD("The remoteNetworkId:%{public}s", Short(remoteNetworkId).c_str());
    auto eventManager = CoordinationEventManager::GetInstance();
    int32_t ret = context->GetDelegateTasks().PostAsyncTask([eventManager, remoteNetworkId] {
        return eventManager->OnCoordinationMessage(CoordinationMessage::INFO_START, remoteNetworkId);
    });
    if (ret != 0) {
        FI_LOGE("Posting async task failed");
    }
    isStarting_ = true;
    ZOD::InputManager::GetInstance()->EnableInputDevice(true);
    if (!CooDevMgr->HasLocalPointerDevice()) {
        ZOD::InputManager::GetInstance()->SetPointerVisible(false);
    }
    // With a button already held on the peer, a filter is added to swallow the first pointer-down
    // here, and the peer is told that the filter is in place.
    if (buttonIsPressed) {
        StartPointerEventFilter();
        CoordinationMestrelAdapter::GetInstance()->NotifyFilterAdded(sinkNetworkId_);
    }
    auto callback = Copy(remoteNetworkIdCallback_);
    if (callback) {
        callback(remoteNetworkId);
    }
}

// The peer's result for the start it announced. On success a free device becomes the driven one,
// and a device that was driving the peer becomes free again, because control has come back to it.
// Results without a start in progress are ignored.
void CoordinationSM::StartRemoteCoordinationResult(bool isSuccess, const std::string& startDeviceDhid,
                                                   int32_t xPercent, int32_t yPercent)
{
    CALL_INFO_TRACE;
    std::lock_guard<std::mutex> guard(mutex_);
    if (!isStarting_) {
        FI_LOGI("Not in starting");
        return;
    }
    SetStartDeviceDhid(startDeviceDhid);
    auto* context = CoordinationEventManager::GetInstance()->GetIContext();
    CHKPV(context);
    auto eventManager = CoordinationEventManager::GetInstance();
    CoordinationMessage msg = isSuccess ? CoordinationMessage::INFO_SUCCESS : CoordinationMessage::INFO_FAIL;
    int32_t ret = context->GetDelegateTasks().PostAsyncTask(
        [eventManager, msg] { return eventManager->OnCoordinationMessage(msg, ""); });
    if (ret != 0) {
        FI_LOGE("Posting async task failed");
    }
    // The peer's numbers: kept to the screen before they become a position.
    int32_t x = ClampPercent(xPercent, "pointer_x");
    int32_t y = ClampPercent(yPercent, "pointer_y");
    if (isSuccess) {
        auto mouseLocation = Copy(mouseLocationCallback_);
        // The pointer leaves one screen at one side and enters the other at the opposite side. A
        // peer position of 98 gives 100 - 98 = 2, which is pixel 38 on a screen 1920 wide; the
        // height is not mirrored.
        float mirroredX = static_cast<float>(PERCENT_MAX) - static_cast<float>(x);
        switch (currentState_.load()) {
            case CoordinationState::STATE_FREE:
                if (mouseLocation) {
                    mouseLocation(x, y);
                }
                // UpdateState hides the pointer on the way in, so placing and showing it have to
                // follow.
                UpdateState(CoordinationState::STATE_IN);
                SetAbsolutionLocation(mirroredX, y);
                ZOD::InputManager::GetInstance()->SetPointerVisible(true);
                break;
            case CoordinationState::STATE_OUT:
                if (mouseLocation) {
                    mouseLocation(x, y);
                }
                // The position is set before the state goes to free. The Reset inside UpdateState
                // does not centre the pointer, so the mirrored position is kept.
                SetAbsolutionLocation(mirroredX, y);
                ZOD::InputManager::GetInstance()->SetPointerVisible(true);
                UpdateState(CoordinationState::STATE_FREE);
                break;
            default:
                break;
        }
    }
    isStarting_ = false;
}

// The peer announces a stop. It records whether the pair is to be unchained as well, and
// StopRemoteCoordinationResult acts only if isStopping_ was set here or by a local stop.
void CoordinationSM::StopRemoteCoordination(bool isUnchained)
{
    CALL_INFO_TRACE;
    std::lock_guard<std::mutex> guard(mutex_);
    isStopping_ = true;
    isUnchained_ = isUnchained;
}

void CoordinationSM::StopRemoteCoordinationResult(bool isSuccess)
{
    CALL_INFO_TRACE;
    std::function<void(void)> dragCancel;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!isStopping_) {
            FI_LOGI("Not in stopping");
            return;
        }
        if (isSuccess) {
            // Clears isStopping_ and the session but leaves preparedDevices_ and isUnchained_,
            // which the unchaining step below depends on.
            Reset(true);
            SetPointerVisible();
        }
        if (!preparedDevices_.first.empty() && !preparedDevices_.second.empty() && isUnchained_) {
            FI_LOGI("The sink preparedNetworkId isn't empty, first:%{public}s, second:%{public}s",
                    Short(preparedDevices_.first).c_str(), Short(preparedDevices_.second).c_str());
            if (UnchainCoordination(preparedDevices_.first, preparedDevices_.second)) {
                NotifyChainRemoved();
                std::string localNetworkId = COORDINATION::GetLocalNetworkId();
                FI_LOGD("localNetworkId:%{public}s", Short(localNetworkId).c_str());
                CoordinationMestrelAdapter::GetInstance()->NotifyUnchainedResult(localNetworkId, sinkNetworkId_, true);
            } else {
                FI_LOGE("Failed to unchain coordination");
            }
            isUnchained_ = false;
        }
        // Needed for the failed case, in which no Reset has cleared the flag.
        isStopping_ = false;
        dragCancel = Copy(notifyDragCancelCallback_);
        if (!dragCancel) {
            FI_LOGE("CHKPV(%{public}s) is null", "notifyDragCancelCallback_");
            return;
        }
        // Still inside the locked block, so the callback must not call a method that takes mutex_.
        dragCancel();
    }
}

// Reached when the driven device has moved on to another one: the recorded peer is replaced, so
// later stops and resets compare against the new id.
void CoordinationSM::StartCoordinationOtherResult(const std::string& remoteNetworkId)
{
    CALL_INFO_TRACE;
    std::lock_guard<std::mutex> guard(mutex_);
    remoteNetworkId_ = remoteNetworkId;
}

void CoordinationSM::RegisterSessionCallback()
{
    CALL_DEBUG_ENTER;
    // The callback takes mutex_, while UpdateState registers it with mutex_ already held; the
    // adapter must not call it on the same thread during registration. It looks up the state
    // machine when it runs, so no pointer to it is captured.
    DInputAdapter->RegisterSessionStateCb([](uint32_t status) {
        VuviewDFX::VuLog::Info(LABEL, "in %{public}s, Recv session callback status:%{public}u", "operator()",
                               status);
        if (status != SESSION_STATUS_CLOSED) {
            return;
        }
        auto sm = CooSM;
        std::lock_guard<std::mutex> guard(sm->mutex_);
        sm->preparedDevices_ = {"", ""};
        CoordinationEventManager::GetInstance()->OnCoordinationMessage(CoordinationMessage::SESSION_CLOSED, "");
        // The pointer is not centred when the session closes from outside. The event above is sent
        // with mutex_ still held.
        sm->Reset(false);
    });
}

// ---- small members ------------------------------------------------------------

std::pair<std::string, std::string> CoordinationSM::GetPreparedDevices() const
{
    CALL_DEBUG_ENTER;
    std::lock_guard<std::mutex> guard(mutex_);
    return preparedDevices_;
}

// The order counts: the first id is the peer and the second the origin of the input.
// StopRemoteInput and UnPrepareRemoteInput are given them in this order, and the first is the one
// whose P2P connection is closed.
void CoordinationSM::UpdatePreparedDevices(const std::string& remoteNetworkId, const std::string& originNetworkId)
{
    CALL_DEBUG_ENTER;
    std::lock_guard<std::mutex> guard(mutex_);
    preparedDevices_ = {remoteNetworkId, originNetworkId};
}

bool CoordinationSM::IsStarting() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return isStarting_;
}

bool CoordinationSM::IsStopping() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return isStopping_;
}

// Takes mutex_, so a method that already holds it must read currentState_ directly.
CoordinationState CoordinationSM::GetCurrentCoordinationState() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return currentState_;
}

// Takes no lock itself; the map is filled in Init. Null means that no object is registered for the
// state, and callers have to handle that.
std::shared_ptr<ICoordinationState> CoordinationSM::GetCurrentState()
{
    CoordinationState state = currentState_;
    VuviewDFX::VuLog::Info(LABEL, "in %{public}s, Current state:%{public}d", "GetCurrentState",
                           static_cast<int32_t>(state));
    auto it = coordinationStates_.find(state);
    if (it == coordinationStates_.end()) {
        VuviewDFX::VuLog::Error(LABEL, "in %{public}s, currentState_ not found", "GetCurrentState");
        return nullptr;
    }
    return it->second;
}

void CoordinationSM::SetSinkNetworkId(const std::string& networkId)
{
    sinkNetworkId_ = networkId;
}

// Takes memberMutex_ even though the callers here hold mutex_, because StartDeviceDhid() is read
// by the interceptor task without mutex_. Code that holds mutex_ may read the member directly.
void CoordinationSM::SetStartDeviceDhid(const std::string& dhid)
{
    std::lock_guard<std::mutex> lock(memberMutex_);
    startDeviceDhid_ = dhid;
}

std::string CoordinationSM::StartDeviceDhid() const
{
    std::lock_guard<std::mutex> lock(memberMutex_);
    return startDeviceDhid_;
}

std::shared_ptr<CoordinationEventHandler> CoordinationSM::EventHandler() const
{
    std::lock_guard<std::mutex> lock(memberMutex_);
    return eventHandler_;
}

// ---- unchaining -----------------------------------------------------------------

bool CoordinationSM::UnchainCoordination(const std::string& localNetworkId, const std::string& remoteNetworkId)
{
    CALL_INFO_TRACE;
    if (DInputAdapter->UnPrepareRemoteInput(localNetworkId, remoteNetworkId, [](bool) {}) != 0) {
        FI_LOGE("Failed to call distributed UnprepareRemoteInput");
        return false;
    }
    CloseP2PConnection(localNetworkId);
    preparedDevices_ = {"", ""};
    sinkNetworkId_.clear();
    return true;
}

// The message is queued, not sent directly, because callers may hold mutex_ and listeners then run
// outside it.
void CoordinationSM::NotifyChainRemoved()
{
    CALL_DEBUG_ENTER;
    auto* context = CoordinationEventManager::GetInstance()->GetIContext();
    CHKPV(context);
    auto eventManager = CoordinationEventManager::GetInstance();
    int32_t ret = context->GetDelegateTasks().PostAsyncTask(
        [eventManager] { return eventManager->OnCoordinationMessage(CoordinationMessage::SESSION_CLOSED, ""); });
    if (ret != 0) {
        FI_LOGE("Posting async task failed");
    }
}

void CoordinationSM::SetUnchainStatus(bool isUnchained)
{
    CALL_DEBUG_ENTER;
    isUnchained_ = isUnchained;
    isStopping_ = false;
}

// The peer reports the end of the unchaining. Clients hear of it only on success, but the local
// flags and ids are cleared and the link closed in both cases, so a failed unchain does not leave
// this side stopping for good.
void CoordinationSM::NotifyUnchainedResult(const std::string& remoteNetworkId, bool isSuccess)
{
    CALL_INFO_TRACE;
    FI_LOGD("Notify unchained result, isSuccess:%{public}d", isSuccess);
    if (isSuccess) {
        NotifyChainRemoved();
    }
    std::lock_guard<std::mutex> guard(mutex_);
    isUnchained_ = false;
    isStopping_ = false;
    preparedDevices_ = {"", ""};
    sinkNetworkId_.clear();
    CoordinationMestrelAdapter::GetInstance()->CloseInputMestrel(remoteNetworkId);
}

// ---- read-outs --------------------------------------------------------------------

std::string CoordinationSM::GetDeviceCoordinationState(CoordinationState value) const
{
    switch (value) {
        case CoordinationState::STATE_FREE:
            return "free";
        case CoordinationState::STATE_IN:
            return "in";
        case CoordinationState::STATE_OUT:
            return "out";
        default:
            FI_LOGW("Coordination status unknown");
            return "unknown";
    }
}

// Writes a snapshot to fd while holding mutex_. An interceptorId or monitorId of -1 means that
// none is installed, and the int32 minimum as monitorId means that one is just being added.
void CoordinationSM::Dump(int32_t fd)
{
    CALL_DEBUG_ENTER;
    std::lock_guard<std::mutex> guard(mutex_);
    dprintf(fd, "Coordination information:\n");
    dprintf(fd,
            "coordinationState:%s | startDeviceDhid:%s | remoteNetworkId:%s | isStarting:%s | isStopping:%s\n"
            "physicalX:%d | physicalY:%d | displayX:%d | displayY:%d | interceptorId:%d | monitorId:%d | "
            "filterId:%d\n",
            GetDeviceCoordinationState(currentState_).c_str(), startDeviceDhid_.c_str(),
            Short(remoteNetworkId_).c_str(), Flag(isStarting_), Flag(isStopping_), physicalX_, physicalY_,
            displayX_.load(), displayY_.load(), interceptorId_.load(), monitorId_.load(), filterId_.load());
    if (onlineDevice_.empty()) {
        dprintf(fd, "onlineDevice:%s\n", "None");
        return;
    }
    for (const auto& id : onlineDevice_) {
        dprintf(fd, "onlineDevice:%s\n", id.c_str());
    }
}

// Null until the monitor has seen a first mouse event. The caller shares the event object with the
// other holders and does not get a copy of it.
std::shared_ptr<ZOD::PointerEvent> CoordinationSM::GetLastPointerEvent() const
{
    std::lock_guard<std::mutex> lock(memberMutex_);
    return lastPointerEvent_;
}

// ---- input hooks ------------------------------------------------------------------

void CoordinationSM::UpdateLastPointerEventCallback(std::shared_ptr<ZOD::PointerEvent> pointerEvent)
{
    {
        std::lock_guard<std::mutex> lock(memberMutex_);
        lastPointerEvent_ = pointerEvent;
    }
    CHKPV(pointerEvent);
    auto* context = CoordinationEventManager::GetInstance()->GetIContext();
    CHKPV(context);
    auto hotArea = HotAreaMgr;
    // The task keeps its own references to the hot area and the event, so both outlive this call
    // from the monitor.
    int32_t ret = context->GetDelegateTasks().PostAsyncTask([hotArea, pointerEvent] {
        hotArea->ProcessData(pointerEvent);
        return 0;
    });
    if (ret != 0) {
        FI_LOGE("Posting async task failed");
    }
}

// Runs on the input service's thread, so it only queues the event; the work that may wait for
// mutex_ is done in OnPostMonitorInputEvent.
void CoordinationSM::OnMonitorInputEvent(std::shared_ptr<ZOD::PointerEvent> pointerEvent)
{
    auto eventHandler = EventHandler();
    CHKPV(eventHandler);
    CHKPV(pointerEvent);
    eventHandler->ProxyPostTask([pointerEvent] { CooSM->OnPostMonitorInputEvent(pointerEvent); },
                                "process_monitor_pointerevent", 0);
}

void CoordinationSM::OnPostMonitorInputEvent(std::shared_ptr<ZOD::PointerEvent> pointerEvent)
{
    CALL_DEBUG_ENTER;
    CHKPV(pointerEvent);
    ZOD::PointerEvent::PointerItem item;
    pointerEvent->GetPointerItem(pointerEvent->GetPointerId(), item);
    // The latest position, which UpdateMouseLocation turns into percentages when a session starts.
    displayX_ = item.GetDisplayX();
    displayY_ = item.GetDisplayY();
    int32_t deviceId = pointerEvent->GetDeviceId();
    // While a peer drives this device, an event from a mouse that is not remote means the local
    // user has taken over, so the session is stopped. The state query releases mutex_ before
    // DeactivateCoordination takes it again.
    if (GetCurrentCoordinationState() == CoordinationState::STATE_IN && !CooDevMgr->IsRemote(deviceId)) {
        FI_LOGI("Remote device id:%{public}d", deviceId);
        DeactivateCoordination(isUnchained_);
    }
}

void CoordinationSM::OnInterceptorInputEvent(std::shared_ptr<ZOD::PointerEvent> pointerEvent)
{
    auto eventHandler = EventHandler();
    CHKPV(eventHandler);
    CHKPV(pointerEvent);
    eventHandler->ProxyPostTask([pointerEvent] { CooSM->OnPostInterceptorPointerEvent(pointerEvent); },
                                "process_interceptor_pointerevent", 0);
}

void CoordinationSM::OnInterceptorInputEvent(std::shared_ptr<ZOD::KeyEvent> keyEvent)
{
    auto eventHandler = EventHandler();
    CHKPV(eventHandler);
    CHKPV(keyEvent);
    eventHandler->ProxyPostTask([keyEvent] { CooSM->OnPostInterceptorKeyEvent(keyEvent); },
                                "process_interceptor_keyevent", 0);
}

// While input goes out, only the mouse that started the session may carry on; an event from a
// mouse with another dhid stops it. Events still queued after the session has left the out state
// are ignored.
void CoordinationSM::OnPostInterceptorPointerEvent(std::shared_ptr<ZOD::PointerEvent> pointerEvent)
{
    CALL_DEBUG_ENTER;
    CHKPV(pointerEvent);
    if (pointerEvent->GetSourceType() != POINTER_SOURCE_MOUSE) {
        FI_LOGD("Not mouse event, skip");
        return;
    }
    if (GetCurrentCoordinationState() != CoordinationState::STATE_OUT) {
        return;
    }
    std::string dhid = CooDevMgr->GetDhid(pointerEvent->GetDeviceId());
    std::string startDhid = StartDeviceDhid();
    FI_LOGI("Start coordination device dhid:\"%{public}s\", Now device dhid:\"%{public}s\"", startDhid.c_str(),
            dhid.c_str());
    if (startDhid != dhid) {
        FI_LOGI("Move other mouse, stop input device coordination");
        DeactivateCoordination(isUnchained_);
    }
}

// Decides whether an intercepted key is given back to this device. Without reinjection the key has
// no effect here, since the interceptor has already taken it.
void CoordinationSM::OnPostInterceptorKeyEvent(std::shared_ptr<ZOD::KeyEvent> keyEvent)
{
    CALL_DEBUG_ENTER;
    CHKPV(keyEvent);
    int32_t keyCode = keyEvent->GetKeyCode();
    CoordinationState state = GetCurrentCoordinationState();
    int32_t deviceId = keyEvent->GetDeviceId();
    bool reinject = false;
    // These keys act on the device whose keyboard was pressed: they are given back when going out,
    // or when the keyboard is not remote. A peer's volume key is therefore not replayed here.
    if (keyCode == ZOD::KeyEvent::KEYCODE_BACK || keyCode == ZOD::KeyEvent::KEYCODE_VOLUME_UP ||
        keyCode == ZOD::KeyEvent::KEYCODE_VOLUME_DOWN || keyCode == ZOD::KeyEvent::KEYCODE_POWER) {
        reinject = state == CoordinationState::STATE_OUT || !CooDevMgr->IsRemote(deviceId);
    } else if (state == CoordinationState::STATE_OUT) {
        // Going out, a key is given back locally only if the adapter says that the local device
        // has to filter it out of what is sent.
        reinject = IsNeedFilterOut(COORDINATION::GetLocalNetworkId(), keyEvent);
    } else if (state == CoordinationState::STATE_IN) {
        // Coming in, local keys always go back. For a remote keyboard the test is reversed: a key
        // that its origin filters out is kept there, so it is not replayed here. The origin is
        // looked up only for remote devices.
        reinject = !CooDevMgr->IsRemote(deviceId) ||
                   !IsNeedFilterOut(CooDevMgr->GetOriginNetworkId(deviceId), keyEvent);
    }
    if (reinject) {
        // Marks the simulated event so that it bypasses interception; otherwise it would return to
        // this method and be injected again.
        keyEvent->AddFlag(EVENT_FLAG_NO_INTERCEPT);
        ZOD::InputManager::GetInstance()->SimulateInputEvent(keyEvent);
    }
}

// Packs the key, its action and the keys held at that moment into the adapter's event, so that the
// adapter can judge combinations as well as single keys.
bool CoordinationSM::IsNeedFilterOut(const std::string& networkId, const std::shared_ptr<ZOD::KeyEvent>& keyEvent)
{
    CALL_DEBUG_ENTER;
    DistributedInputAdapter::BusinessEvent businessEvent;
    for (const auto& item : keyEvent->GetKeyItems()) {
        businessEvent.pressedKeys.push_back(item.GetKeyCode());
    }
    businessEvent.keyCode = keyEvent->GetKeyCode();
    businessEvent.keyAction = keyEvent->GetKeyAction();
    FI_LOGI("businessEvent.keyCode:%{public}d, keyAction:%{public}d", businessEvent.keyCode, businessEvent.keyAction);
    for (int32_t key : businessEvent.pressedKeys) {
        FI_LOGI("pressedKeys:%{public}d", key);
    }
    return DInputAdapter->IsNeedFilterOut(networkId, businessEvent);
}

void CoordinationSM::StartPointerEventFilter()
{
    CALL_INFO_TRACE;
    auto filter = std::make_shared<PointerFilter>();
    FI_LOGE("touchtags:%{public}d", static_cast<int32_t>(FILTER_TAGS_POINTER));
    auto* input = ZOD::InputManager::GetInstance();
    // At most one filter id is tracked, so the earlier filter is taken off before its id is
    // overwritten.
    if (filterId_ >= 0) {
        input->RemoveInputEventFilter(filterId_);
    }
    filterId_ = input->AddInputEventFilter(filter, FILTER_PRIORITY, FILTER_TAGS_POINTER);
    if (filterId_ < 0) {
        FI_LOGE("Add Event Filter failed");
    }
    // A failed add passes on a negative id, with which the filter treats itself as not armed.
    filter->UpdateCurrentFilterId(filterId_);
}

// Turns the last monitored position into whole percentages of the default display. A size of 0 is
// refused because it would be divided by; physicalX_ and physicalY_ then keep their old values.
bool CoordinationSM::UpdateMouseLocation()
{
    CALL_DEBUG_ENTER;
    auto display = Tolvan::DisplayManager::GetInstance().GetDefaultDisplay();
    CHKPF(display);
    int32_t width = display->GetWidth();
    int32_t height = display->GetHeight();
    if (width == 0 || height == 0) {
        FI_LOGE("display width or height is 0");
        return false;
    }
    int32_t displayX = displayX_;
    int32_t displayY = displayY_;
    // In single precision as the peer computes it; kept inside int32.
    auto percent = [](int32_t position, int32_t size) {
        // Multiplies before dividing and cuts the fraction: 1536 on a width of 1920 gives 80, and
        // 1000 gives 52.08, so 52. A position outside the display may fall outside 0..100; the
        // receiving side clamps it.
        float value = static_cast<float>(position) * 100.0F / static_cast<float>(size);
        if (!(value > static_cast<float>(std::numeric_limits<int32_t>::min()))) {
            return std::numeric_limits<int32_t>::min();
        }
        // The int32 maximum rounds up to 2147483648 as a float, so this strict comparison lets
        // through only values that the conversion below can hold.
        if (!(value < static_cast<float>(std::numeric_limits<int32_t>::max()))) {
            return std::numeric_limits<int32_t>::max();
        }
        return static_cast<int32_t>(value);
    };
    int32_t x = percent(displayX, width);
    int32_t y = percent(displayY, height);
    FI_LOGI("displayWidth:%{public}d, displayHeight:%{public}d, physicalX:%{public}d, physicalY:%{public}d,", width,
            height, displayX, displayY);
    physicalX_ = x;
    physicalY_ = y;
    return true;
}

// ---- callbacks of the host's other modules ---------------------------------------------

void CoordinationSM::RegisterStateChange(CooStateChangeType type,
                                         std::function<void(CoordinationState, CoordinationState)> callback)
{
    CALL_DEBUG_ENTER;
    CHKPV(callback);
    std::lock_guard<std::mutex> lock(memberMutex_);
    stateChangedCallbacks_[type] = std::move(callback);
}

void CoordinationSM::RegisterRemoteNetworkId(std::function<void(std::string)> callback)
{
    CALL_DEBUG_ENTER;
    CHKPV(callback);
    std::lock_guard<std::mutex> lock(memberMutex_);
    remoteNetworkIdCallback_ = std::move(callback);
}

void CoordinationSM::RegisterMouseLocation(std::function<void(int32_t, int32_t)> callback)
{
    CALL_DEBUG_ENTER;
    CHKPV(callback);
    std::lock_guard<std::mutex> lock(memberMutex_);
    mouseLocationCallback_ = std::move(callback);
}

void CoordinationSM::RegisterNotifyDragCancel(std::function<void(void)> callback)
{
    CALL_DEBUG_ENTER;
    CHKPV(callback);
    std::lock_guard<std::mutex> lock(memberMutex_);
    notifyDragCancelCallback_ = std::move(callback);
}

void CoordinationSM::RegisterNotifyDragAllowed(std::function<void(bool&)> callback)
{
    CALL_DEBUG_ENTER;
    CHKPV(callback);
    std::lock_guard<std::mutex> lock(memberMutex_);
    dragAllowedCallback_ = std::move(callback);
}

// Translates a pair of states into a change type. Changes between in and out, and calls with equal
// states, have no type and notify nobody.
void CoordinationSM::StateChangedNotify(CoordinationState oldState, CoordinationState newState)
{
    CALL_DEBUG_ENTER;
    using S = CoordinationState;
    if (oldState == S::STATE_FREE && newState == S::STATE_IN) {
        ChangeNotify(CooStateChangeType::STATE_FREE_TO_IN, oldState, newState);
    } else if (oldState == S::STATE_FREE && newState == S::STATE_OUT) {
        ChangeNotify(CooStateChangeType::STATE_FREE_TO_OUT, oldState, newState);
    } else if (oldState == S::STATE_IN && newState == S::STATE_FREE) {
        ChangeNotify(CooStateChangeType::STATE_IN_TO_FREE, oldState, newState);
    } else if (oldState == S::STATE_OUT && newState == S::STATE_FREE) {
        ChangeNotify(CooStateChangeType::STATE_OUT_TO_FREE, oldState, newState);
    }
}

// Copies the callback under memberMutex_ and runs it after the lock is released, so the callback
// may register another one or read a guarded member without deadlock. Types without a registration
// are skipped.
void CoordinationSM::ChangeNotify(CooStateChangeType type, CoordinationState oldState, CoordinationState newState)
{
    std::function<void(CoordinationState, CoordinationState)> callback;
    {
        std::lock_guard<std::mutex> lock(memberMutex_);
        auto it = stateChangedCallbacks_.find(type);
        if (it != stateChangedCallbacks_.end()) {
            callback = it->second;
        }
    }
    if (callback) {
        callback(oldState, newState);
    }
}

// Takes no mutex_ around the callback, unlike StartRemoteCoordination, which calls the same one
// with the lock held. A callback registered here must therefore cope with both.
void CoordinationSM::NotifyRemoteNetworkId(const std::string& remoteNetworkId)
{
    auto callback = Copy(remoteNetworkIdCallback_);
    if (callback) {
        callback(remoteNetworkId);
    }
}

void CoordinationSM::NotifyMouseLocation(int32_t x, int32_t y)
{
    auto callback = Copy(mouseLocationCallback_);
    if (callback) {
        callback(x, y);
    }
}

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO
