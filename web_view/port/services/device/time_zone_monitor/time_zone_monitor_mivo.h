// The device service's time-zone monitor, fed by the platform's
// date-time-format adapter.
#ifndef MIVO_PORT_TIME_ZONE_MONITOR_MIVO_H
#define MIVO_PORT_TIME_ZONE_MONITOR_MIVO_H

#include <memory>

#include "services/device/device_providers.h"

namespace device {

class TimeZoneMonitorMivoImpl : public TimeZoneMonitor {
public:
    // On the sequence that notifies the clients.
    TimeZoneMonitorMivoImpl();
    ~TimeZoneMonitorMivoImpl() override;

    // The kit's factory on this platform.
    static std::unique_ptr<TimeZoneMonitor> Create();

private:
    class TimeZoneListener;
    std::shared_ptr<TimeZoneListener> listener_;
};

}  // namespace device

#endif
