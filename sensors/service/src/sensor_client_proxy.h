// Proxy of a client's callback object; the service only keeps it and
// watches its death.
#ifndef MIVO_SENSORS_SENSOR_CLIENT_PROXY_H
#define MIVO_SENSORS_SENSOR_CLIENT_PROXY_H

#include "iremote_proxy.h"
#include "sensor_service/i_sensor_service.h"

namespace MIVO {
namespace Sensors {

class SensorClientProxy : public IRemoteProxy<ISensorClient> {
public:
    explicit SensorClientProxy(const sptr<IRemoteObject>& impl) : IRemoteProxy<ISensorClient>(impl) {}
    ~SensorClientProxy() override = default;
    SensorClientProxy(const SensorClientProxy&) = delete;
    SensorClientProxy& operator=(const SensorClientProxy&) = delete;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
