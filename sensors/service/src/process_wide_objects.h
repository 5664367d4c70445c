// The service's remaining process-wide objects, each built on first use:
// the flush record (keeps the registry), the dump (keeps the registry) and
// the power policy. Their work comes with the sensor data processing.
#ifndef MIVO_SENSORS_PROCESS_WIDE_OBJECTS_H
#define MIVO_SENSORS_PROCESS_WIDE_OBJECTS_H

#include "client_info.h"
#include "singleton.h"

namespace MIVO {
namespace Sensors {

class FlushInfoRecord : public Singleton<FlushInfoRecord> {
private:
    ClientInfo& clientInfo_ = ClientInfo::GetInstance();
};

class SensorDump : public Singleton<SensorDump> {
private:
    ClientInfo& clientInfo_ = ClientInfo::GetInstance();
};

class SensorPowerPolicy : public Singleton<SensorPowerPolicy> {};

}  // namespace Sensors
}  // namespace MIVO

#endif
