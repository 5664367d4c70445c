// vibrator_hal_sim: serves the vibrator interface 1.2 under
// "mivo.zoqa.vibrator.v1_2.IVibratorInterface" from a motor model. The motor
// runs for the started length (StartOnce's duration, an effect's length, a
// composite list's delays, a packet's last event end) or until a Stop of
// the mode it was started in.
//
//   vibrator_hal_sim --capacity hd|preset|time|none [--trace FILE]
//                    [--register-delay-ms N] [--fail CALL=CODE]...
//                    [--exit-after-ms N]
//
// --trace appends one CSV row per call: monotonic ms, call, arguments,
// motor state after the call ("running" or "idle"). A composite effect's
// arguments are "TYPE COUNT delays=D;D... ids=I;I..." (times= for type 0). --fail makes CALL
// (StartOnce, Start, Stop, EnableCompositeEffect, GetEffectInfo,
// PlayHapticPattern, GetHapticCapacity, GetHapticStartUpTime) answer CODE.
// "registered pid N" on stdout once the interface is registered.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "iservice_registry.h"
#include "string_ex.h"
#include "v1_2/ivibrator_interface.h"
#include "zoqa/zoqa_object.h"
#include "zoqa/zoqa_service_manager.h"

namespace {
using namespace MIVO;
using namespace MIVO::ZOQA;
using namespace MIVO::ZOQA::Vibrator;
using Clock = std::chrono::steady_clock;

// Lengths are in milliseconds. Start and GetEffectInfo both look names up here, so adding an entry
// makes an effect supported in both at once. The table is built on first use and not changed
// afterwards, so it can be searched without the mutex.
const std::map<std::string, int32_t>& EffectLengths()
{
    static const std::map<std::string, int32_t> lengths = {
        {"haptic.clock.timer", 2000},       {"haptic.default.effect", 804},    {"haptic.fail", 60},
        {"haptic.charging", 100},           {"haptic.threshold", 42},          {"haptic.slide.light", 10},
        {"haptic.long_press.light", 80},    {"haptic.long_press.medium", 80},  {"haptic.long_press.heavy", 80},
    };
    return lengths;
}

// The motor has no timer or thread: it counts as running while the clock is before end_. mutex_
// guards mode_ and end_ and keeps trace rows whole, since calls may come in on several threads.
// The start calls go through Motor, while the others take the lock themselves and use TraceLocked.
class SimVibrator : public V1_2::IVibratorInterface {
public:
    SimVibrator(V1_2::HapticCapacity capacity, FILE* trace, std::map<std::string, int32_t> failures)
        : capacity_(capacity), trace_(trace), failures_(std::move(failures))
    {
    }

    int32_t StartOnce(uint32_t duration) override
    {
        return Motor("StartOnce", std::to_string(duration), V1_1::YORX_VIBRATOR_MODE_ONCE,
                     static_cast<int64_t>(duration));
    }
    int32_t Start(const std::string& effectType) override
    {
        auto it = EffectLengths().find(effectType);
        // An unknown name leaves mode_ and end_ alone, so a vibration already under way goes on.
        // The lock is not held here, which is why this uses Trace and not TraceLocked.
        if (it == EffectLengths().end()) {
            Trace("Start", effectType + " unsupported");
            return -2;
        }
        return Motor("Start", effectType, V1_1::YORX_VIBRATOR_MODE_PRESET, it->second);
    }
    int32_t Stop(V1_1::YorxVibratorMode mode) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int32_t failure = Failure("Stop");
        // A Stop of the other mode still answers 0 but changes nothing: after StartOnce(500), Stop
        // with the preset mode leaves the motor running for the rest of its 500 ms.
        if (failure == 0 && mode == mode_) {
            // The trace below reads a clock no earlier than this one, so its row says "idle".
            end_ = Clock::now();
        }
        TraceLocked("Stop", std::to_string(mode));
        return failure;
    }
    int32_t EnableCompositeEffect(const V1_1::YorxCompositeEffect& effect) override
    {
        int64_t length = 0;
        // Elements play one after another, so lengths add up. Time effects (delay 0, time 100) and
        // (delay 50, time 200) give 350 ms; primitives with delays 0 and 100 give 100 ms, as their
        // own length is not counted. The sum is 64-bit, so a long list cannot overflow it.
        for (const auto& element : effect.compositeEffects) {
            length += element.timeEffect.delay;
            if (effect.type == V1_1::YORX_EFFECT_TYPE_TIME) {
                length += element.timeEffect.time;
            }
        }
        // "TYPE COUNT delays=D;D... ids=I;I..." (times= for time effects).
        std::string delays;
        // Holds times or effect ids: both are the second word of the union, so reading
        // timeEffect.time below yields effectId for primitives.
        std::string values;
        for (const auto& element : effect.compositeEffects) {
            delays += (delays.empty() ? "" : ";") + std::to_string(element.timeEffect.delay);
            values += (values.empty() ? "" : ";") + std::to_string(element.timeEffect.time);
        }
        // Lists are joined with semicolons so that the arguments stay in one CSV column. Two
        // primitives with ids 3 and 4 and delays 0 and 100 give "1 2 delays=0;100 ids=3;4".
        return Motor("EnableCompositeEffect",
                     std::to_string(effect.type) + " " + std::to_string(effect.compositeEffects.size()) + " delays=" +
                         delays + (effect.type == V1_1::YORX_EFFECT_TYPE_TIME ? " times=" : " ids=") + values,
                     V1_1::YORX_VIBRATOR_MODE_PRESET, length);
    }
    int32_t GetEffectInfo(const std::string& effectType, V1_1::EffectInfo& effectInfo) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = EffectLengths().find(effectType);
        // An unknown effect is no error: the call answers 0 with isSupported false and duration 0,
        // unlike Start, which answers -2.
        effectInfo.isSupported = it != EffectLengths().end();
        effectInfo.duration = effectInfo.isSupported ? it->second : 0;
        TraceLocked("GetEffectInfo", effectType);
        // The outputs are filled before the configured failure is looked up, so a forced code
        // comes back together with valid data.
        return Failure("GetEffectInfo");
    }
    int32_t IsVibratorRunning(bool& state) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A pure clock comparison; a vibration that has run its length turns idle without any call
        // having to end it.
        state = Clock::now() < end_;
        TraceLocked("IsVibratorRunning", "");
        return 0;
    }
    int32_t PlayHapticPattern(const V1_2::HapticPaket& pkg) override
    {
        int64_t length = 0;
        for (const auto& event : pkg.events) {
            // The last event end counts, not the sum, because events may overlap: (time 0,
            // duration 100) and (time 50, duration 200) give 250 ms. The cast comes before the
            // addition so that two large int32 values cannot overflow. A packet without events
            // gives 0, which leaves the motor idle.
            length = std::max<int64_t>(length, static_cast<int64_t>(event.time) + event.duration);
        }
        // The packet's own time and eventNum only go into the trace; the motor length comes from
        // the events alone.
        return Motor("PlayHapticPattern",
                     std::to_string(pkg.time) + " " + std::to_string(pkg.eventNum) + " " +
                         std::to_string(pkg.events.size()),
                     V1_1::YORX_VIBRATOR_MODE_PRESET, length);
    }
    int32_t GetHapticCapacity(V1_2::HapticCapacity& capacity) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        capacity = capacity_;
        TraceLocked("GetHapticCapacity", "");
        return Failure("GetHapticCapacity");
    }
    int32_t GetHapticStartUpTime(int32_t mode, int32_t& startUpTime) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The start-up time depends on the capacity alone, 20 with "time" and 0 otherwise; mode is
        // only traced.
        startUpTime = capacity_.isSupportTimeDelay ? 20 : 0;
        TraceLocked("GetHapticStartUpTime", std::to_string(mode));
        return Failure("GetHapticStartUpTime");
    }

private:
    // Common path of the calls that start the motor. A configured failure leaves mode_ and end_ as
    // they were, so its row can still say "running" from an earlier start. A successful start
    // replaces the earlier one: StartOnce(1000) followed at once by StartOnce(100) ends after
    // about 100 ms. Must be called without mutex_ held.
    int32_t Motor(const char* call, const std::string& arguments, V1_1::YorxVibratorMode mode, int64_t lengthMs)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int32_t failure = Failure(call);
        if (failure == 0) {
            mode_ = mode;
            end_ = Clock::now() + std::chrono::milliseconds(lengthMs);
        }
        TraceLocked(call, arguments);
        return failure;
    }
    // Gives the code set for this call name, or 0 for none. The map is const after construction,
    // so this needs no lock.
    int32_t Failure(const std::string& call) const
    {
        auto it = failures_.find(call);
        return it == failures_.end() ? 0 : it->second;
    }
    // For callers that do not hold mutex_; the mutex is not recursive, so calling this with it
    // held would deadlock.
    void Trace(const char* call, const std::string& arguments)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        TraceLocked(call, arguments);
    }
    // The caller must hold mutex_, as this reads end_ and writes to the shared file. Call it after
    // any state change, since the row shows the motor as the call left it.
    void TraceLocked(const char* call, const std::string& arguments)
    {
        if (trace_ == nullptr) {
            return;
        }
        auto now = Clock::now();
        long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
        // The state is judged at the same instant as the printed time, so the two columns of a row
        // agree.
        fprintf(trace_, "%lld,%s,%s,%s\n", ms, call, arguments.c_str(), now < end_ ? "running" : "idle");
        // The process ends through _exit, which does not flush stdio buffers, so rows not flushed
        // here would be lost.
        fflush(trace_);
    }

    std::mutex mutex_;
    const V1_2::HapticCapacity capacity_;
    FILE* trace_;
    const std::map<std::string, int32_t> failures_;
    V1_1::YorxVibratorMode mode_ = V1_1::YORX_VIBRATOR_MODE_ONCE;
    // An end at construction time means the motor starts out idle.
    Clock::time_point end_ = Clock::now();
};

int Usage()
{
    fprintf(stderr,
            "usage: vibrator_hal_sim --capacity hd|preset|time|none [--trace FILE] [--register-delay-ms N]"
            " [--fail CALL=CODE]... [--exit-after-ms N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string capacityName;
    std::string tracePath;
    long registerDelayMs = 0;
    long exitAfterMs = -1;
    std::map<std::string, int32_t> failures;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Each option takes a value, so a last argument standing alone is a usage error whatever
        // it is.
        if (i + 1 >= argc) {
            return Usage();
        }
        std::string value = argv[++i];
        if (arg == "--capacity") {
            capacityName = value;
        } else if (arg == "--trace") {
            tracePath = value;
        } else if (arg == "--register-delay-ms") {
            registerDelayMs = std::strtol(value.c_str(), nullptr, 10);
        } else if (arg == "--exit-after-ms") {
            exitAfterMs = std::strtol(value.c_str(), nullptr, 10);
        } else if (arg == "--fail") {
            size_t equals = value.find('=');
            if (equals == std::string::npos) {
                return Usage();
            }
            // "Stop=-5" stores -5 under "Stop". A repeated option for the same call replaces the
            // earlier code, and the name is not checked against the known calls.
            failures[value.substr(0, equals)] = static_cast<int32_t>(std::strtol(value.c_str() + equals + 1, nullptr, 10));
        } else {
            return Usage();
        }
    }
    V1_2::HapticCapacity capacity;
    if (capacityName == "hd") {
        capacity.isSupportHdHaptic = true;
    } else if (capacityName == "preset") {
        capacity.isSupportPresetMapping = true;
    } else if (capacityName == "time") {
        capacity.isSupportTimeDelay = true;
    } else if (capacityName != "none") {
        // Also reached when --capacity is not given, since the name is then empty; the option is
        // therefore required.
        return Usage();
    }
    FILE* trace = nullptr;
    if (!tracePath.empty()) {
        // Append mode keeps the rows of earlier runs in the same file.
        trace = fopen(tracePath.c_str(), "a");
        if (trace == nullptr) {
            fprintf(stderr, "vibrator_hal_sim: cannot open %s\n", tracePath.c_str());
            return 2;
        }
    }
    // _exit may be called from a signal handler, unlike exit. The handler is set before the delay
    // below, so a SIGTERM during that wait also ends the process with status 0.
    signal(SIGTERM, [](int) { _exit(0); });
    if (registerDelayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(registerDelayMs));
    }
    sptr<SimVibrator> sim(new SimVibrator(capacity, trace, failures));
    sptr<IRemoteObject> stub = ZoqaObjCast<V1_2::IVibratorInterface>(sptr<V1_2::IVibratorInterface>(sim.GetRefPtr()));
    std::string name = Str16ToStr8(V1_2::IVibratorInterface::GetDescriptor());
    int32_t added = ZoqaServiceManager::AddServiceWhenFree(name, stub);
    if (added != 0) {
        fprintf(stderr, "vibrator_hal_sim: cannot register: %d\n", added);
        return 1;
    }
    printf("registered pid %d\n", static_cast<int>(getpid()));
    // Without the flush the line would stay in the buffer when stdout is a pipe, and a parent
    // waiting for it would hang.
    fflush(stdout);
    // The default of -1 means run until a signal; 0 exits right after registering. The time counts
    // from registration, not from process start.
    if (exitAfterMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(exitAfterMs));
        _exit(0);
    }
    for (;;) {
        // pause returns after a handled signal, hence the loop; the main thread does nothing more
        // than keep the process alive.
        pause();
    }
}
