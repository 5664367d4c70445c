// The device service's battery status from the platform battery adapter.
#ifndef MIVO_PORT_BATTERY_STATUS_MANAGER_MIVO_H
#define MIVO_PORT_BATTERY_STATUS_MANAGER_MIVO_H

#include <memory>

#include "battery_mgr_client_adapter.h"
#include "services/device/device_providers.h"

namespace device {

// The status the kit sends for a battery-information object.
BatteryStatus BatteryStatusFromInfo(MIVO::Pexa::BatteryInfo& info);

class BatteryStatusManagerMivo : public BatteryStatusManager {
public:
    explicit BatteryStatusManagerMivo(BatteryUpdateCallback callback);
    ~BatteryStatusManagerMivo() override;
    bool StartListeningBatteryChange() override;
    void StopListeningBatteryChange() override;

    // The kit's factory on this platform.
    static std::unique_ptr<BatteryStatusManager> Create(BatteryUpdateCallback callback);

private:
    class BatteryListener;
    std::shared_ptr<BatteryListener> listener_;
};

}  // namespace device

#endif
