// Battery state from a power-supply directory (README.md): level, charging
// and the estimated times, queried or watched.
#ifndef MIVO_PEXA_BATTERY_MGR_CLIENT_ADAPTER_H
#define MIVO_PEXA_BATTERY_MGR_CLIENT_ADAPTER_H

#include <cstdint>
#include <functional>
#include <memory>

namespace MIVO {
namespace Pexa {

class BatteryInfo {
public:
    virtual ~BatteryInfo() = default;
    // 0.0 to 1.0.
    virtual double GetLevel() = 0;
    // True while charging, and when full on the charger.
    virtual bool IsCharging() = 0;
    // Seconds until full or empty; positive infinity when unknown.
    virtual double GetChargingTime() = 0;
    virtual double GetDisChargingTime() = 0;
};

using BatteryEventCallback = std::function<void(BatteryInfo&)>;

// Owned by the caller; destroying it stops the watch.
class BatteryMgrClientAdapter {
public:
    virtual ~BatteryMgrClientAdapter() = default;
    // Runs on the adapter's thread after each change of the battery state.
    virtual void SetBatteryCallback(BatteryEventCallback&& eventCallback) = 0;
    // False when the directory cannot be watched.
    virtual bool StartBatteryWatch() = 0;
    // No callback starts once it returns (unless called from one).
    virtual void StopBatteryWatch() = 0;
    // Null when the directory holds no readable battery.
    virtual std::unique_ptr<BatteryInfo> QueryBatteryInfo() = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_BATTERY_MGR_CLIENT_ADAPTER_H
