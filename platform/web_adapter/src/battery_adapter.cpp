// The battery over a power-supply directory: attribute files read on each
// query, the "uevent" file that closes every update watched with inotify.
#include "battery_mgr_client_adapter.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>

#include "factories.h"
#include "hooks.h"
#include "log_adapter.h"
#include "settings.h"
#include "worker.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr const char* TAG = "WebAdapter";
// Infinity equals itself, so two states whose times are both unknown still compare equal; a NaN
// here would make every comparison report a change.
constexpr double UNKNOWN = std::numeric_limits<double>::infinity();

std::string Directory()
{
    return Settings::Get("MIVO_WEB_POWER_SUPPLY_DIR", Settings::DevicePath("/sys/class/power_supply/battery"));
}

// The attribute's first line, "" when missing.
std::string Attribute(const std::string& directory, const char* name)
{
    std::ifstream file(directory + "/" + name);
    std::string line;
    std::getline(file, line);
    return line;
}

// Accepts text only if the whole of it is one decimal number within low and high: "85" passes,
// "85%" fails because strtol stops at the percent sign. The value may be written even when the
// result is false, so callers use it only after true.
bool ToNumber(const std::string& text, long low, long high, long& value)
{
    // strtol turns empty text into 0 with end on the terminator, so without this test a missing
    // file would read as a valid 0.
    if (text.empty() || text.size() > 12) {
        return false;
    }
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an earlier error would
    // otherwise fail a good number.
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

struct BatteryState {
    double level = 1.0;
    bool charging = true;
    double chargingTime = UNKNOWN;
    double dischargingTime = UNKNOWN;
    bool operator==(const BatteryState& other) const
    {
        return level == other.level && charging == other.charging && chargingTime == other.chargingTime &&
               dischargingTime == other.dischargingTime;
    }
};

// Capacity and status are required, the two times optional. Both required values are checked
// before the first assignment, so a false result leaves the caller's state untouched.
bool ReadState(const std::string& directory, BatteryState& state)
{
    long capacity = 0;
    if (!ToNumber(Attribute(directory, "capacity"), 0, 100, capacity)) {
        return false;
    }
    std::string status = Attribute(directory, "status");
    if (status != "Charging" && status != "Discharging" && status != "Full" && status != "Not charging" &&
        status != "Unknown") {
        return false;
    }
    // A percentage becomes a fraction: "85" gives 0.85.
    state.level = static_cast<double>(capacity) / 100;
    // A full battery counts as charging; "Not charging", "Discharging" and "Unknown" do not.
    state.charging = status == "Charging" || status == "Full";
    long seconds = 0;
    // A missing, negative or malformed time becomes UNKNOWN rather than failing the whole read.
    state.chargingTime = ToNumber(Attribute(directory, "time_to_full_now"), 0, 1L << 30, seconds) ? seconds : UNKNOWN;
    state.dischargingTime =
        ToNumber(Attribute(directory, "time_to_empty_now"), 0, 1L << 30, seconds) ? seconds : UNKNOWN;
    return true;
}

// A snapshot: the state is copied in, so later changes to the attribute files do not show through
// it.
class Battery : public BatteryInfo {
public:
    explicit Battery(const BatteryState& state) : state_(state) {}
    double GetLevel() override { return state_.level; }
    bool IsCharging() override { return state_.charging; }
    double GetChargingTime() override { return state_.chargingTime; }
    double GetDisChargingTime() override { return state_.dischargingTime; }

private:
    BatteryState state_;
};

class BatteryClientAdapterImpl : public BatteryMgrClientAdapter {
public:
    // The watcher's lambda holds this object's address, so the watch is stopped before the members
    // go.
    ~BatteryClientAdapterImpl() override { StopBatteryWatch(); }

    void SetBatteryCallback(BatteryEventCallback&& eventCallback) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        callback_ = std::move(eventCallback);
    }

    bool StartBatteryWatch() override
    {
        std::lock_guard<std::mutex> lock(watchMutex_);
        // A second start while a watch runs succeeds and keeps the existing watcher.
        if (watcher_ != nullptr) {
            return true;
        }
        std::string directory = Directory();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The baseline is taken before the watcher starts, so the first event is compared with
            // the state at the start of the watch. If the battery is unreadable now, haveLast_ is
            // false and the first readable state counts as a change.
            haveLast_ = ReadState(directory, last_);
        }
        watcher_ = std::make_unique<FileWatcher>(directory + "/uevent", [this, directory] { Changed(directory); });
        if (!watcher_->Start()) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "battery directory cannot be watched");
            // Dropping the failed watcher lets a later call try again instead of returning true
            // above.
            watcher_.reset();
            return false;
        }
        Hooks::Record("battery.watch");
        return true;
    }

    void StopBatteryWatch() override
    {
        std::unique_ptr<FileWatcher> watcher;
        {
            std::lock_guard<std::mutex> lock(watchMutex_);
            // The watcher is moved out under the lock and stopped after the lock is released, so
            // nothing Stop waits for can be blocked on watchMutex_. A second stop finds null and
            // does nothing.
            watcher.swap(watcher_);
        }
        if (watcher != nullptr) {
            watcher->Stop();
        }
    }

    std::unique_ptr<BatteryInfo> QueryBatteryInfo() override
    {
        BatteryState state;
        if (!ReadState(Directory(), state)) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "no readable battery");
            return nullptr;
        }
        return std::make_unique<Battery>(state);
    }

private:
    // On the watcher's thread; a rewrite that changes nothing is not a change.
    void Changed(const std::string& directory)
    {
        BatteryState state;
        if (!ReadState(directory, state)) {
            return;
        }
        BatteryEventCallback callback;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (haveLast_ && state == last_) {
                return;
            }
            haveLast_ = true;
            last_ = state;
            // The callback is copied and run without the lock, so it may call SetBatteryCallback
            // without deadlocking on mutex_.
            callback = callback_;
        }
        if (callback) {
            // This object lives on the stack, so the callback must not keep a reference to it
            // after returning.
            Battery info(state);
            callback(info);
        }
    }

    // Guards watcher_, while mutex_ guards the callback and the last state. StartBatteryWatch
    // takes both, this one first; keep that order.
    std::mutex watchMutex_;
    std::unique_ptr<FileWatcher> watcher_;
    std::mutex mutex_;
    BatteryEventCallback callback_;
    bool haveLast_ = false;
    BatteryState last_;
};

}  // namespace

std::unique_ptr<BatteryMgrClientAdapter> MakeBatteryClientAdapter()
{
    return std::make_unique<BatteryClientAdapterImpl>();
}

}  // namespace Pexa
}  // namespace MIVO
