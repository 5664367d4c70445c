// The sensor hardware interface's connection. No hardware interface
// answers on this machine: ConnectZoqa fails at once and the selector falls
// back to the mock generator. Tests script hardware through
// SensorZoqaConnection::SetHardwareFactory.
#ifndef MIVO_SENSORS_ZOQA_CONNECTION_H
#define MIVO_SENSORS_ZOQA_CONNECTION_H

#include "i_sensor_zoqa_connection.h"

namespace MIVO {
namespace Sensors {

class ZoqaConnection : public ISensorZoqaConnection {
public:
    ZoqaConnection() = default;
    ~ZoqaConnection() override = default;

    int32_t ConnectZoqa() override;
    int32_t GetSensorList(std::vector<Sensor>& sensorList) override;
    int32_t EnableSensor(int32_t sensorId) override;
    int32_t DisableSensor(int32_t sensorId) override;
    int32_t SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval) override;
    int32_t SetMode(int32_t sensorId, int32_t mode) override;
    int32_t RegisterDataReport(ReportDataCb cb, sptr<ReportDataCallback> reportDataCallback) override;
    int32_t DestroyZoqaConnection() override;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
