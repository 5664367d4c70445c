// Interleavings of peer commands, start and stop completions, kit answers,
// timer ticks, session status, client requests and pointer positions
// against the state machine, with display sizes and positions at the int32
// extremes. The host's timers run only when the input ticks them, on this
// thread; at the end of a run every timer left runs out, as it would once
// their time passed.
//
// A model of the state and its two flags follows every synchronous step
// (the transition table: which results move which state, which requests
// are refused) and must agree with the machine after it. There is no peer
// link here, so no activation or deactivation is accepted. The kit holds
// every request; once a held request is answered or a session state comes
// in, work runs on other threads and the model stops predicting for the
// rest of the run; so it does after a timer's last tick (the first tick of
// a request's watch changes nothing). Every requester gets at most one
// answer, and a reset at the end leaves both flags clear.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "call_journal.h"
#include "dinput_kit_program.h"
#include "session_pair.h"
#include "coordination.h"
#include "coordination_device_manager.h"
#include "coordination_event_manager.h"
#include "coordination_sm.h"
#include "fuzz_input.h"
#include "host_context.h"

using namespace MIVO::Kovra::DeviceStatus;

namespace {

ICoordination* g_coordination = nullptr;

// Timers that run only when ticked, on the ticking thread.
class ManualTimers : public ITimerManager {
public:
    int32_t AddTimer(int32_t intervalMs, int32_t repeatCount, std::function<void()> callback) override
    {
        if (!callback || intervalMs < 0 || repeatCount < 1) {
            return -1;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        int32_t id = nextId_++;
        timers_[id] = {repeatCount, std::make_shared<std::function<void()>>(std::move(callback))};
        return id;
    }

    int32_t RemoveTimer(int32_t timerId) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return timers_.erase(timerId) > 0 ? 0 : -1;
    }

    // One tick of the pick-th timer in id order, its handler run without the
    // lock; false when there is none. last: it was the timer's last tick.
    bool Tick(uint32_t pick, bool& last)
    {
        std::shared_ptr<std::function<void()>> callback;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (timers_.empty()) {
                return false;
            }
            auto timer = std::next(timers_.begin(), static_cast<long>(pick % timers_.size()));
            callback = timer->second.callback;
            last = --timer->second.remaining <= 0;
            if (last) {
                timers_.erase(timer);
            }
        }
        (*callback)();
        return true;
    }

private:
    struct Timer {
        int32_t remaining = 0;
        std::shared_ptr<std::function<void()>> callback;
    };
    std::mutex mutex_;
    int32_t nextId_ = 0;
    std::map<int32_t, Timer> timers_;
};

// The host with its delegate thread and device manager, and timers the
// fuzzer drives.
class FuzzContext : public IContext {
public:
    IDelegateTasks& GetDelegateTasks() override { return host_.GetDelegateTasks(); }
    IDeviceManager& GetDeviceManager() override { return host_.GetDeviceManager(); }
    ITimerManager& GetTimerManager() override { return timers_; }
    ManualTimers& Timers() { return timers_; }

private:
    HostContext host_;
    ManualTimers timers_;
};

FuzzContext* Setup()
{
    static FuzzContext* context = [] {
        setenv("MIVO_MESTREL_NETWORK_ID", "LOCALNET", 1);
        auto* made = new FuzzContext;
        g_coordination = CreateICoordination(made);
        CooSM->Init();
        CooSM->RegisterNotifyDragCancel([] {});
        HostDeviceInfo mouse;
        mouse.id = 1;
        mouse.name = "mouse";
        mouse.phys = "m1";
        mouse.isPointer = true;
        CooDevMgr->OnDeviceAdded(std::make_shared<HostDevice>(mouse));
        HostDeviceInfo remote;
        remote.id = 3;
        remote.name = "DistributedInput mouse";
        remote.phys = "x|ORIGIN|dhmouse";
        remote.isPointer = true;
        CooDevMgr->OnDeviceAdded(std::make_shared<HostDevice>(remote));
        return made;
    }();
    return context;
}

std::shared_ptr<MIVO::ZOD::PointerEvent> Mouse(int32_t device, int32_t x, int32_t y)
{
    auto event = MIVO::ZOD::PointerEvent::Create();
    event->SetDeviceId(device);
    event->SetSourceType(MIVO::ZOD::PointerEvent::SOURCE_TYPE_MOUSE);
    MIVO::ZOD::PointerEvent::PointerItem item;
    item.SetDisplayX(x);
    item.SetDisplayY(y);
    event->AddPointerItem(item);
    return event;
}

}  // namespace

namespace {

using S = CoordinationState;
using namespace ::MIVO::DistributedHardware::DistributedInput;

// The machine as the transition table has it.
struct Model {
    S state = S::STATE_FREE;
    bool starting = false;
    bool stopping = false;
    bool known = true;  // false once other threads may change the machine

    void StartResult(bool success, bool local)
    {
        if (!starting) {
            return;
        }
        if (success) {
            if (state == S::STATE_FREE) {
                state = local ? S::STATE_OUT : S::STATE_IN;
            } else if ((local && state == S::STATE_IN) || (!local && state == S::STATE_OUT)) {
                state = S::STATE_FREE;
            }
        }
        starting = false;
    }
    // The peer's success resets, which ends a start as well; this device's
    // own moves IN or OUT to FREE.
    void StopResult(bool success, bool byReset)
    {
        if (!stopping) {
            return;
        }
        if (success) {
            state = S::STATE_FREE;
            starting = byReset ? false : starting;
        }
        stopping = false;
    }
};

const char* Name(S state)
{
    return state == S::STATE_FREE ? "free" : state == S::STATE_IN ? "in" : "out";
}

void Check(const Model& model, const std::shared_ptr<CoordinationSM>& sm, int step, uint32_t op)
{
    if (!model.known) {
        return;
    }
    if (sm->GetCurrentCoordinationState() != model.state || sm->IsStarting() != model.starting ||
        sm->IsStopping() != model.stopping) {
        fprintf(stderr, "step %d (op %u): the machine is %s starting=%d stopping=%d, the model %s %d %d\n", step, op,
                Name(sm->GetCurrentCoordinationState()), sm->IsStarting(), sm->IsStopping(), Name(model.state),
                model.starting, model.stopping);
        abort();
    }
}

// At most one answer per request: result and state packets counted per
// requester session.
void CheckAnswers(std::vector<std::unique_ptr<MIVO::testing::SessionPair>>& requesters)
{
    for (auto& pair : requesters) {
        int answers = 0;
        for (auto& packet : pair->Drain()) {
            answers += packet.GetMsgId() == MIVO::Kovra::MSG_COORDINATION_RESULT ||
                       packet.GetMsgId() == MIVO::Kovra::MSG_COORDINATION_STATE;
        }
        if (answers > 1) {
            fprintf(stderr, "a requester got %d answers\n", answers);
            abort();
        }
    }
}

// Work of a run that went to other threads is let finish before the next
// run starts from a known machine: until the journal stayed still for a
// while.
void Settle()
{
    size_t lines = MIVO::CallJournal::Lines().size();
    for (int quiet = 0, round = 0; quiet < 4 && round < 100; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        size_t now = MIVO::CallJournal::Lines().size();
        quiet = now == lines ? quiet + 1 : 0;
        lines = now;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ManualTimers& timers = Setup()->Timers();
    FuzzInput in(data, size);
    auto sm = CooSM;
    const std::vector<std::string> peers = {"ORIGIN", "PEERNET01", ""};
    const std::vector<std::string> calls = {"PrepareRemoteInput", "StartRemoteInput", "StopRemoteInput",
                                            "UnprepareRemoteInput"};
    for (const auto& call : calls) {
        KitProgram::Set(call, KitAnswer{KitAnswer::NEVER, 0, 0});
    }
    // Each run starts from the reset of the previous one.
    Model model;
    model.known = sm->GetCurrentCoordinationState() == S::STATE_FREE && !sm->IsStarting() && !sm->IsStopping();
    std::vector<std::unique_ptr<MIVO::testing::SessionPair>> requesters;
    auto requester = [&requesters] {
        requesters.push_back(std::make_unique<MIVO::testing::SessionPair>());
        return requesters.back()->session;
    };
    for (int step = 0; step < 64; ++step) {
        int32_t op = in.Int32();
        if (op == 0 && step > 0) {
            break;
        }
        int32_t a = in.Int32();
        int32_t b = in.Int32();
        const std::string& peer = peers[static_cast<uint32_t>(a) % peers.size()];
        bool flag = (b & 1) != 0;
        uint32_t kind = static_cast<uint32_t>(op) % 21;
        switch (kind) {
            case 0:
                sm->StartRemoteCoordination(peer, flag);
                model.starting = true;
                break;
            case 1:
                sm->StartRemoteCoordinationResult(flag, CooDevMgr->GetDhid(3), a, b);
                model.StartResult(flag, false);
                break;
            case 2:
                // The peer's stop: the in and out states post their own
                // stop, which may end on the runner at once.
                sm->StopRemoteCoordination(flag);
                model.stopping = true;
                model.known = model.known && model.state == S::STATE_FREE;
                break;
            case 3:
                sm->StopRemoteCoordinationResult(flag);
                model.StopResult(flag, true);
                break;
            case 4: sm->StartCoordinationOtherResult(peer); break;
            case 5:
                sm->OnStartFinish(flag, peer, (a & 1) != 0 ? 1 : 3);
                model.StartResult(flag, true);
                break;
            case 6:
                sm->OnStopFinish(flag, peer);
                model.StopResult(flag, false);
                break;
            case 7: {
                // Without a peer link no stop can be sent: refused, and a
                // refusal that is no "in transition" clears the flag.
                int32_t ret = sm->DeactivateCoordination(flag);
                if (model.known && ret == 0) {
                    fprintf(stderr, "step %d: a stop was accepted without a peer link\n", step);
                    abort();
                }
                break;
            }
            case 8: sm->GetCoordinationState(peer); break;
            case 9: sm->UpdatePreparedDevices(peer, "LOCALNET"); break;
            case 10:
                MIVO::CallJournal::Script("display_width", std::to_string(a));
                MIVO::CallJournal::Script("display_height", std::to_string(b));
                break;
            case 11:
                sm->OnPostMonitorInputEvent(Mouse(1 + (a & 2), a, b));
                sm->UpdateMouseLocation();
                break;
            case 12: sm->SetAbsolutionLocation(static_cast<double>(a), static_cast<double>(b)); break;
            case 13:
                // The peer's unchaining ends a stop, whatever its result.
                sm->NotifyUnchainedResult(peer, flag);
                model.stopping = false;
                break;
            case 14: {
                // A client's start: refused (no link, or one in progress).
                int32_t ret = g_coordination->ActivateCoordination(requester(), a, peer, (b & 2) != 0 ? 1 : 3);
                if (model.known && ret == 0) {
                    fprintf(stderr, "step %d: a start was accepted without a peer link\n", step);
                    abort();
                }
                break;
            }
            case 15: g_coordination->DeactivateCoordination(requester(), a, flag); break;
            case 16: g_coordination->GetCoordinationState(requester(), a, peer); break;
            case 17:
                // A held kit request answered: its completion runs on the
                // kit's thread and posts to the state's runner.
                if (KitProgram::AnswerHeld(calls[static_cast<uint32_t>(a) % calls.size()], flag ? 0 : 5)) {
                    model.known = false;
                }
                break;
            case 18:
                KitProgram::SendSessionState(peer, 1);
                model.known = false;
                break;
            case 20: {
                // A watch timer's first tick only notes it; a last tick
                // completes what the timer watches, which may post work.
                bool last = false;
                if (timers.Tick(static_cast<uint32_t>(a), last) && last) {
                    model.known = false;
                }
                break;
            }
            default:
                sm->OnMestrelSessionClosed(peer);
                model.known = false;
                break;
        }
        if (kind != 7 && kind != 15) {
            Check(model, sm, step, kind);
        } else if (model.known) {
            // A refused stop clears the flag unless one was running.
            if (sm->IsStopping() != model.stopping || sm->GetCurrentCoordinationState() != model.state) {
                fprintf(stderr, "step %d: a refused stop changed the machine\n", step);
                abort();
            }
        }
    }
    // A local close asks the kit to stop and unprepare the prepared pair;
    // the kit holds those as well. Then the time of every timer left
    // passes: each runs out, the watches completing what is still held.
    sm->OnCloseCoordination("LOCALNET", true);
    bool last = false;
    int ticks = 0;
    while (ticks < 1000 && timers.Tick(0, last)) {
        ++ticks;
    }
    KitProgram::Reset();
    if (ticks > 0 || !model.known) {
        Settle();
    }
    sm->OnCloseCoordination("LOCALNET", true);
    sm->Reset(std::string(""));
    if (sm->IsStarting() || sm->IsStopping()) {
        abort();
    }
    CheckAnswers(requesters);
    MIVO::CallJournal::Reset();
    return 0;
}
