// sensor_hal_sim --sensors LIST [--config FILE]
//
// Serves the sensor hardware interface 2.0 under
// "mivo.zoqa.sensor.v2_0.ISensorInterface" from simulated sensors (the
// config's format: sim_config.h). Each enabled sensor has its own timerfd
// at its batched interval (200 ms before any SetBatch) and sends a simple
// signal to the callbacks of group 0: gravity with noise for 1, a proximity
// toggling between 0 and 5 for 12, seven floats for 268, an event counter
// for any other id; a scripted sensor sends its script instead.
//
// Standard output gets one line per interface call: local time, the call
// with its arguments and the result ("12:00:01.250 SetBatch(1, 200000000,
// 0) = 0"), and a line for every event a callback refuses. Exits 0 on
// SIGTERM or after exit-after, 1 when it cannot register, 2 for a bad
// command line or config.
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "ipc_types.h"
#include "iservice_registry.h"
#include "sim_config.h"
#include "string_ex.h"
#include "v2_0/isensor_interface.h"
#include "zoqa/zoqa_object.h"
#include "zoqa/zoqa_service_manager.h"

using namespace MIVO;
using namespace MIVO::ZOQA;
using namespace MIVO::ZOQA::Sensor::V2_0;

namespace {

// Simulated sensors are served by two kinds of threads: interface calls change the state, and the
// main thread sits in an epoll loop that turns timer expiries into events. An enabled sensor owns
// a timerfd whose epoll entry carries the sensor id, which leads the loop back to its state. One
// mutex guards the sensor states, callback groups, fault counters and random generator, and it is
// released before callbacks run. Methods with Locked in their name expect the caller to hold it.
// The main function builds the configuration, registers the service and then stays in the loop
// until the process exits.
constexpr int64_t DEFAULT_INTERVAL_NS = 200000000;
constexpr int64_t SHORTEST_INTERVAL_NS = 100000;
constexpr int32_t EVENT_GROUP = 0;

// Formats the message first and prints the line with a single printf, so that lines from different
// threads do not mix. A message longer than 511 characters is cut.
void LogLine(const char* format, ...)
{
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local {};
    localtime_r(&now.tv_sec, &local);
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Nanoseconds are cut down to milliseconds: 250999999 prints as 250.
    printf("%02d:%02d:%02d.%03ld %s\n", local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 1000000, text);
    // The process ends through _exit, which does not flush stdio, so a line still in the buffer
    // would be lost.
    fflush(stdout);
}

// CLOCK_BOOTTIME keeps counting while the system is suspended, unlike the CLOCK_MONOTONIC the
// timers run on. The result is for event timestamps, not for arming timers.
int64_t BootTimeNs()
{
    struct timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Sets the first expiry and the repeat separately; an intervalNs of 0 makes the timer fire once.
// Arming again replaces the earlier setting. An interval of 1500000000 splits into 1 s and
// 500000000 ns.
void ArmTimer(int fd, int64_t firstNs, int64_t intervalNs)
{
    struct itimerspec spec {};
    // An it_value of zero disarms a timerfd, so a scripted delay of 0 ms is raised to 1 ns and
    // fires at once.
    firstNs = std::max<int64_t>(firstNs, 1);
    spec.it_value.tv_sec = firstNs / 1000000000;
    spec.it_value.tv_nsec = firstNs % 1000000000;
    spec.it_interval.tv_sec = intervalNs / 1000000000;
    spec.it_interval.tv_nsec = intervalNs % 1000000000;
    timerfd_settime(fd, 0, &spec, nullptr);
}

// The simulated hardware. Apart from the fault counters, config_ does not change after
// construction, which is why sensors and scripts can be read without copying them.
class SimSensorInterface : public ISensorInterface {
public:
    SimSensorInterface(sensor_sim::SimConfig config, int epollFd) : config_(std::move(config)), epollFd_(epollFd)
    {
        for (const auto& sensor : config_.sensors) {
            states_[sensor.sensorId].known = true;
        }
    }

    // Fault takes and releases the mutex itself. The sensor list is then copied without the lock,
    // which relies on nothing changing it after construction. On a fault info is left as the
    // caller passed it.
    int32_t GetAllSensorInfo(std::vector<YorxSensorInformation>& info) override
    {
        int32_t result = Fault("GetAllSensorInfo");
        if (result == 0) {
            info = config_.sensors;
        }
        LogLine("GetAllSensorInfo() = %d (%zu sensors)", result, result == 0 ? info.size() : 0);
        return result;
    }

    // Creates the sensor's timer, adds it to the epoll set and starts it. Enabling a sensor that
    // is already on succeeds and changes nothing. After a Disable, the script starts again at its
    // first event and the counter at 0, while the interval from the last SetBatch stays in force.
    int32_t Enable(int32_t sensorId) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The fault is looked up before the sensor id, so a call with an unknown id also uses up
        // one of a limited number of faults. The other calls that take an id do the same.
        int32_t result = FaultLocked("Enable");
        State* state = Find(sensorId);
        if (result == 0 && state == nullptr) {
            result = SENSOR_NOT_SUPPORT;
        }
        if (result == 0 && state->timerFd < 0) {
            state->timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
            state->scriptPosition = 0;
            state->count = 0;
            struct epoll_event ev {};
            ev.events = EPOLLIN;
            // Going through uint32_t keeps the upper half of the 64-bit field zero, and Run's cast
            // brings the id back: -1 is stored as 4294967295 and read as -1 again.
            ev.data.u64 = static_cast<uint32_t>(sensorId);
            epoll_ctl(epollFd_, EPOLL_CTL_ADD, state->timerFd, &ev);
            ArmLocked(sensorId, *state);
        }
        LogLine("Enable(%d) = %d", sensorId, result);
        return result;
    }

    int32_t Disable(int32_t sensorId) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int32_t result = FaultLocked("Disable");
        State* state = Find(sensorId);
        if (result == 0 && state == nullptr) {
            result = SENSOR_NOT_SUPPORT;
        }
        if (result == 0 && state->timerFd >= 0) {
            close(state->timerFd);  // leaves the epoll set with it
            // A timerFd of -1 is the mark of a disabled sensor. Fire tests for it, so an expiry
            // that epoll had already reported is dropped.
            state->timerFd = -1;
        }
        LogLine("Disable(%d) = %d", sensorId, result);
        return result;
    }

    // Stores the interval even while the sensor is off, for the next Enable to use. The report
    // interval is only logged; events are not held back in batches.
    int32_t SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int32_t result = FaultLocked("SetBatch");
        State* state = Find(sensorId);
        if (result == 0 && state == nullptr) {
            result = SENSOR_NOT_SUPPORT;
        }
        if (result == 0 && samplingInterval < 0) {
            result = SENSOR_INVALID_PARAM;
        }
        if (result == 0) {
            // Short intervals are raised to the minimum: both 0 and 50000 become 100000 ns, so the
            // repeating timer never gets an interval of zero.
            state->intervalNs = samplingInterval < SHORTEST_INTERVAL_NS ? SHORTEST_INTERVAL_NS : samplingInterval;
            // A running sensor changes its pace at once, the new interval counting from now. A
            // scripted sensor is left alone, because arming its timer here would replace the delay
            // of its next event.
            if (state->timerFd >= 0 && config_.scripts.count(sensorId) == 0) {
                ArmTimer(state->timerFd, state->intervalNs, state->intervalNs);
            }
        }
        LogLine("SetBatch(%d, %lld, %lld) = %d", sensorId, static_cast<long long>(samplingInterval),
                static_cast<long long>(reportInterval), result);
        return result;
    }

    int32_t SetMode(int32_t sensorId, int32_t mode) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int32_t result = FaultLocked("SetMode");
        if (result == 0 && Find(sensorId) == nullptr) {
            result = SENSOR_NOT_SUPPORT;
        }
        LogLine("SetMode(%d, %d) = %d", sensorId, mode, result);
        return result;
    }

    // Adds a callback to the group's list. Callbacks are told apart by the remote object obtained
    // from the cast, and the same key is used for removal. Any group id is accepted, but events go
    // only to EVENT_GROUP.
    int32_t Register(int32_t groupId, const sptr<ISensorCallback>& callbackObj) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int32_t result = FaultLocked("Register");
        sptr<IRemoteObject> key = ZoqaObjCast<ISensorCallback>(callbackObj);
        if (result == 0 && key == nullptr) {
            result = SENSOR_NULL_PTR;
        }
        if (result == 0) {
            // The same object registered twice is kept once.
            auto& group = callbacks_[groupId];
            bool known = false;
            for (const auto& entry : group) {
                known = known || entry.first == key;
            }
            if (!known) {
                group.emplace_back(key, callbackObj);
            }
        }
        LogLine("Register(%d) = %d", groupId, result);
        return result;
    }

    // Takes the callback out of this one group. SENSOR_FAILURE means that nothing matched, which
    // is seen from the unchanged size of the list. A delivery that has already copied its targets
    // can still reach the callback after this returns.
    int32_t Unregister(int32_t groupId, const sptr<ISensorCallback>& callbackObj) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int32_t result = FaultLocked("Unregister");
        sptr<IRemoteObject> key = ZoqaObjCast<ISensorCallback>(callbackObj);
        if (result == 0) {
            auto& group = callbacks_[groupId];
            size_t before = group.size();
            for (auto it = group.begin(); it != group.end();) {
                it = it->first == key ? group.erase(it) : it + 1;
            }
            result = group.size() == before ? SENSOR_FAILURE : 0;
        }
        LogLine("Unregister(%d) = %d", groupId, result);
        return result;
    }

    // The event loop: timer expiries become events.
    void Run()
    {
        for (;;) {
            struct epoll_event ev {};
            int n = epoll_wait(epollFd_, &ev, 1, -1);
            // An interrupted wait returns -1 and is simply tried again. The loop has no exit of
            // its own.
            if (n <= 0) {
                continue;
            }
            Fire(static_cast<int32_t>(ev.data.u64));
        }
    }

private:
    // What is kept for one sensor id. A count and script position run from one Enable to the next.
    struct State {
        bool known = false;
        int timerFd = -1;
        int64_t intervalNs = DEFAULT_INTERVAL_NS;
        size_t scriptPosition = 0;
        uint64_t count = 0;
    };
    using Callbacks = std::vector<std::pair<sptr<IRemoteObject>, sptr<ISensorCallback>>>;

    // Null for an id that was not in the configuration. The pointer leads into states_, so the
    // caller must hold the mutex while using it.
    State* Find(int32_t sensorId)
    {
        auto it = states_.find(sensorId);
        return it == states_.end() || !it->second.known ? nullptr : &it->second;
    }

    // For callers that do not hold the mutex. Calling it with the mutex held would deadlock, since
    // std::mutex is not recursive.
    int32_t Fault(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return FaultLocked(call);
    }

    // Gives the configured error code for a call, or 0 to let it proceed. A positive remaining is
    // counted down: with 2, two calls fail and the third goes through. A negative one is never
    // changed, so the call keeps failing.
    int32_t FaultLocked(const std::string& call)
    {
        auto it = config_.faults.find(call);
        if (it == config_.faults.end() || it->second.remaining == 0) {
            return 0;
        }
        if (it->second.remaining > 0) {
            --it->second.remaining;
        }
        return it->second.code;
    }

    // An unscripted sensor gets a repeating timer. A scripted one gets a single shot for its next
    // event, and Fire calls this again after taking that event. Past the end of the script nothing
    // is armed and the sensor stays silent.
    void ArmLocked(int32_t sensorId, State& state)
    {
        auto script = config_.scripts.find(sensorId);
        if (script == config_.scripts.end()) {
            ArmTimer(state.timerFd, state.intervalNs, state.intervalNs);
        } else if (state.scriptPosition < script->second.size()) {
            ArmTimer(state.timerFd, script->second[state.scriptPosition].delayMs * 1000000, 0);
        }
    }

    // Builds the made-up reading for one tick. Fire calls it with the mutex held, which also
    // covers random_. Sensor 12 follows the parity of count: 0 gives 0.0, 1 gives 5.0, 2 gives 0.0
    // again.
    YorxSensorEvents Signal(int32_t sensorId, uint64_t count)
    {
        YorxSensorEvents event;
        event.sensorId = sensorId;
        event.version = 1;
        event.timestamp = BootTimeNs();
        std::vector<float> values;
        if (sensorId == 1) {
            std::normal_distribution<float> noise(0.0f, 0.02f);
            values = {noise(random_), noise(random_), 9.80665f + noise(random_)};
        } else if (sensorId == 12) {
            values = {count % 2 == 0 ? 0.0f : 5.0f};
        } else if (sensorId == 268) {
            values = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
        } else {
            values = {static_cast<float>(count)};
        }
        // The floats are copied as raw bytes in the host's byte order, so three values make 12
        // bytes, and dataLen is set to match.
        event.data.resize(values.size() * sizeof(float));
        memcpy(event.data.data(), values.data(), event.data.size());
        event.dataLen = static_cast<uint32_t>(event.data.size());
        return event;
    }

    // Prepares one event under the lock, then delivers it without the lock.
    void Fire(int32_t sensorId)
    {
        YorxSensorEvents event;
        Callbacks targets;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            State* state = Find(sensorId);
            uint64_t expirations = 0;
            if (state == nullptr || state->timerFd < 0 ||
                read(state->timerFd, &expirations, sizeof(expirations)) != sizeof(expirations)) {
                return;
            }
            auto script = config_.scripts.find(sensorId);
            if (script == config_.scripts.end()) {
                event = Signal(sensorId, state->count++);
            } else {
                if (state->scriptPosition >= script->second.size()) {
                    return;
                }
                const sensor_sim::ScriptedEvent& scripted = script->second[state->scriptPosition++];
                event = scripted.event;
                if (!scripted.hasTimestamp) {
                    event.timestamp = BootTimeNs();
                }
                // Arming before delivery means the next delay does not wait for slow callbacks.
                ArmLocked(sensorId, *state);
            }
            // Copying the list lets the callbacks run unlocked. One that calls back into this
            // interface, for example to disable the sensor, would otherwise deadlock, and Register
            // or Unregister may change the group during delivery.
            targets = callbacks_[EVENT_GROUP];
        }
        for (const auto& target : targets) {
            int32_t result = target.second->OnDataEvent(event);
            if (result == ERR_DEAD_OBJECT) {
                // A callback whose process has died leaves every group, so later events skip it.
                // Delivery continues, since the loop walks its own copy.
                Forget(target.first);
            }
            if (result != 0) {
                LogLine("OnDataEvent(%d, %zu bytes, len %u) = %d", event.sensorId, event.data.size(), event.dataLen,
                        result);
            }
        }
    }

    void Forget(const sptr<IRemoteObject>& key)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& group : callbacks_) {
            for (auto it = group.second.begin(); it != group.second.end();) {
                it = it->first == key ? group.second.erase(it) : it + 1;
            }
        }
    }

    sensor_sim::SimConfig config_;
    const int epollFd_;
    std::mutex mutex_;
    std::map<int32_t, State> states_;
    std::map<int32_t, Callbacks> callbacks_;
    // The fixed seed makes the noise follow the same sequence in each run.
    std::mt19937 random_{12345};
};

int Usage()
{
    fprintf(stderr, "usage: sensor_hal_sim --sensors LIST [--config FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string sensorList;
    std::string configPath;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option given last, without a value, falls through to the usage message.
        if ((arg == "--sensors" || arg == "--config") && i + 1 < argc) {
            (arg == "--sensors" ? sensorList : configPath) = argv[++i];
        } else {
            return Usage();
        }
    }
    if (sensorList.empty()) {
        return Usage();
    }
    sensor_sim::SimConfig config;
    std::vector<int32_t> ids;
    std::string error;
    if (!sensor_sim::ParseSensorList(sensorList, ids, error)) {
        fprintf(stderr, "sensor_hal_sim: %s\n", error.c_str());
        return 2;
    }
    // The listed sensors go in before the config file is read, so its sensor lines can change them
    // or add more.
    for (int32_t id : ids) {
        config.sensors.push_back(sensor_sim::DefaultSensor(id));
    }
    if (!configPath.empty()) {
        std::ifstream file(configPath);
        std::stringstream text;
        text << file.rdbuf();
        // The file's own state tells a file that cannot be opened from one that does not parse. An
        // empty file passes and leaves the configuration as it is.
        if (!file || !sensor_sim::ParseConfig(text.str(), config, error)) {
            fprintf(stderr, "sensor_hal_sim: %s: %s\n", configPath.c_str(), file ? error.c_str() : "cannot read");
            return 2;
        }
    }
    // Has to be read before config is moved into the simulator below.
    int64_t exitAfter = config.exitAfterSeconds;
    int epollFd = epoll_create1(EPOLL_CLOEXEC);
    sptr<SimSensorInterface> sim(new SimSensorInterface(std::move(config), epollFd));
    sptr<IRemoteObject> stub = ZoqaObjCast<ISensorInterface>(sptr<ISensorInterface>(sim.GetRefPtr()));
    std::u16string descriptor = ISensorInterface::GetDescriptor();
    int32_t added = ZoqaServiceManager::AddServiceWhenFree(Str16ToStr8(descriptor), stub);
    if (added != 0) {
        fprintf(stderr, "sensor_hal_sim: cannot register: %d\n", added);
        return 1;
    }
    LogLine("registered pid %d", static_cast<int>(getpid()));
    // A negative value means no time limit. The thread is detached because the main thread never
    // leaves Run to join it.
    if (exitAfter >= 0) {
        std::thread([exitAfter] {
            std::this_thread::sleep_for(std::chrono::seconds(exitAfter));
            LogLine("exit after %lld s", static_cast<long long>(exitAfter));
            _exit(0);
        }).detach();
    }
    // A signal handler may call only async-signal-safe functions; _exit is one, exit is not.
    signal(SIGTERM, [](int) { _exit(0); });
    sim->Run();
    return 0;
}
