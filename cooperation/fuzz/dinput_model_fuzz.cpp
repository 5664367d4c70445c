// Fuzzer-chosen interleavings of distributed-input requests (taken or
// refused), kit answers (current, stale or future sequence numbers, any
// status) and watch-timer ticks, against a model of the adapter: every
// request completes at most once, with the model's value, and a request
// that was refused or replaced never completes.
//
// Input: triples of bytes (operation, argument, argument).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "coordination_event_manager.h"
#include "dinput_kit_program.h"
#include "distributed_input_adapter.h"
#include "host_context.h"

using namespace MIVO::Kovra::DeviceStatus;
using namespace MIVO::DistributedHardware::DistributedInput;
using Type = DistributedInputAdapter::CallbackType;

namespace {

// Timers that fire only when the fuzzer says so.
class ManualTimers : public ITimerManager {
public:
    int32_t AddTimer(int32_t intervalMs, int32_t repeatCount, std::function<void()> callback) override
    {
        // The model below counts ticks on the assumption that each timer is the adapter's request
        // watch, so a timer with any other interval or repeat count stops the run.
        if (intervalMs != DistributedInputAdapter::WATCH_INTERVAL_MS ||
            repeatCount != DistributedInputAdapter::WATCH_REPEAT_TIMES) {
            __builtin_trap();
        }
        // The first member of the pair is the number of ticks left, counted down by Tick.
        timers_[nextId_] = {repeatCount, std::move(callback)};
        return nextId_++;
    }
    int32_t RemoveTimer(int32_t timerId) override { return timers_.erase(timerId) == 1 ? 0 : -1; }
    void Tick(int32_t timerId)
    {
        auto it = timers_.find(timerId);
        if (it == timers_.end()) {
            return;
        }
        // The callback is copied out and the entry updated before the call, because the callback
        // may remove its own timer and destroy the stored function. With a repeat count of 2, the
        // first tick leaves 1 and the second erases the entry, then runs the callback.
        auto callback = it->second.second;
        if (--it->second.first <= 0) {
            timers_.erase(it);
        }
        callback();
    }
    size_t Active() const { return timers_.size(); }
    void Clear() { timers_.clear(); }
    // The id that the next AddTimer will hand out. Clear does not rewind it, so ids are not reused
    // from one input to the next.
    int32_t NextId() const { return nextId_; }

private:
    std::map<int32_t, std::pair<int32_t, std::function<void()>>> timers_;
    int32_t nextId_ = 0;
};

// Everything comes from the real host context except the timers, which the fuzz loop drives
// directly.
class FuzzContext : public IContext {
public:
    IDelegateTasks& GetDelegateTasks() override { return host_.GetDelegateTasks(); }
    IDeviceManager& GetDeviceManager() override { return host_.GetDeviceManager(); }
    ITimerManager& GetTimerManager() override { return timers; }
    ManualTimers timers;

private:
    HostContext host_;
};

// The model's record of one issued request. The callback writes completions and value, the loop
// writes the other fields, and the check after each step compares the two sides. A ticks value of
// -100 marks a request the model regards as completed.
struct Request {
    Type type;
    uint64_t sequence;
    int32_t timerId;
    bool live = true;  // may still complete
    int ticks = 0;
    int completions = 0;
    bool expected = false;
    bool value = false;
};

// TYPES, CALLS and the cases of Issue share one index and must be changed together. Index 2, for
// example, is the stop without a first network id: it has its own callback type but the same kit
// call name as index 1.
const Type TYPES[] = {Type::StartDInputCallbackSink, Type::StopDInputCallbackSink, Type::StopDInputCallbackDHIds,
                      Type::PrepareStartDInputCallbackSink, Type::UnPrepareStopDInputCallbackSink,
                      Type::PrepareStartDInputCallback, Type::UnPrepareStopDInputCallback};
const char* CALLS[] = {"StartRemoteInput", "StopRemoteInput", "StopRemoteInput", "PrepareRemoteInput",
                       "UnprepareRemoteInput", "PrepareRemoteInput", "UnprepareRemoteInput"};

int32_t Issue(DistributedInputAdapter& adapter, int which, DistributedInputAdapter::DInputCallback done)
{
    switch (which) {
        case 0:
            return adapter.StartRemoteInput("R", "O", {"d"}, done);
        case 1:
            return adapter.StopRemoteInput("R", "O", {"d"}, done);
        case 2:
            return adapter.StopRemoteInput("O", {"d"}, done);
        case 3:
            return adapter.PrepareRemoteInput("R", "O", done);
        case 4:
            return adapter.UnPrepareRemoteInput("R", "O", done);
        case 5:
            return adapter.PrepareRemoteInput("R", done);
        default:
            return adapter.UnPrepareRemoteInput("R", done);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built once and never freed, since the event manager is given the raw pointer and serves
    // every later input.
    static FuzzContext* context = [] {
        auto* made = new FuzzContext();
        CooEvent->SetIContext(made);
        return made;
    }();
    KitProgram::Reset();
    // Timers left by the previous input would otherwise be counted in the comparison at the end.
    context->timers.Clear();
    // A fresh adapter for each input lets the model number requests from 1.
    auto adapter = std::make_shared<DistributedInputAdapter>();
    std::vector<std::unique_ptr<Request>> requests;
    std::map<Type, Request*> pending;
    uint64_t sequence = 0;

    // One or two trailing bytes are ignored: 7 bytes make two steps. The request limit bounds the
    // check after each step, which walks the whole list.
    for (size_t at = 0; at + 3 <= size && requests.size() < 256; at += 3) {
        uint8_t op = data[at] % 3;
        uint8_t a = data[at + 1];
        uint8_t b = data[at + 2];
        if (op == 0) {
            int which = a % 7;
            bool refuse = (b & 1) != 0;
            // The kit's behaviour has to be set before Issue, which makes the kit call.
            KitProgram::Set(CALLS[which], refuse ? KitAnswer{KitAnswer::REFUSE, 0, 3} : KitAnswer{KitAnswer::NEVER, 0, 0});
            auto request = std::make_unique<Request>();
            request->type = TYPES[which];
            // A refused request uses up a sequence number as well, so the count advances before
            // the outcome is known.
            request->sequence = ++sequence;
            request->timerId = context->timers.NextId();
            // The pointer stays valid as the vector grows, because only the unique_ptr moves and
            // not the Request it owns.
            Request* r = request.get();
            requests.push_back(std::move(request));
            int32_t ret = Issue(*adapter, which, [r](bool value) {
                ++r->completions;
                r->value = value;
            });
            if ((ret != 0) != refuse) {
                __builtin_trap();
            }
            // The new request replaces what was pending of its kind; a
            // refused one leaves nothing pending.
            auto it = pending.find(r->type);
            if (it != pending.end()) {
                it->second->live = false;
                pending.erase(it);
            }
            if (refuse) {
                r->live = false;
            } else {
                pending[r->type] = r;
            }
        } else if (op == 1) {
            Type type = TYPES[a % 7];
            // Yields 1 to sequence + 1. With four requests issued, b = 7 answers number 3, and b =
            // 9 answers number 5, which has not been issued yet.
            uint64_t answered = sequence == 0 ? 1 : 1 + (b % (sequence + 1));
            // A set high bit means success. Otherwise b itself is the status, so b = 0 is a
            // success too.
            int32_t status = (b & 0x80) != 0 ? 0 : static_cast<int32_t>(b);
            adapter->ProcessDInputCallback(type, answered, status);
            auto it = pending.find(type);
            // Only the number of the request now pending for this type completes it; a stale or
            // future number must change nothing.
            if (it != pending.end() && it->second->sequence == answered) {
                it->second->expected = status == 0;
                it->second->live = false;
                it->second->ticks = -100;  // completed
                pending.erase(it);
            }
        } else if (!requests.empty()) {
            Request* r = requests[a % requests.size()].get();
            // The request may be long finished; Tick does nothing when its timer is gone.
            context->timers.Tick(r->timerId);
            auto it = pending.find(r->type);
            // The count rises only while this request is still the pending one. Its first tick
            // changes nothing, and the second completes it with false.
            if (it != pending.end() && it->second == r && ++r->ticks == 2) {
                r->expected = false;
                r->live = false;
                r->ticks = -100;  // completed
                pending.erase(it);
            }
        }
        // All requests are checked after each step, so a late callback to a replaced or finished
        // one is caught at the step that caused it.
        for (const auto& request : requests) {
            bool completed = request->ticks == -100;
            if (request->completions > 1 || (request->completions == 1) != completed ||
                (completed && request->value != request->expected)) {
                __builtin_trap();
            }
        }
    }
    // Everything still pending has exactly its own timer.
    if (context->timers.Active() != pending.size()) {
        __builtin_trap();
    }
    return 0;
}
