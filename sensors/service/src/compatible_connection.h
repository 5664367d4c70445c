// The connection to the mock generator: generator events become SensorData
// records delivered into the shared event ring.
#ifndef MIVO_SENSORS_COMPATIBLE_CONNECTION_H
#define MIVO_SENSORS_COMPATIBLE_CONNECTION_H

#include "i_sensor_zoqa_connection.h"
#include "zoqa_service_impl.h"

namespace MIVO {
namespace Sensors {

class CompatibleConnection : public ISensorZoqaConnection {
public:
    CompatibleConnection() = default;
    ~CompatibleConnection() override = default;

    int32_t ConnectZoqa() override;
    int32_t GetSensorList(std::vector<Sensor>& sensorList) override;
    int32_t EnableSensor(int32_t sensorId) override;
    int32_t DisableSensor(int32_t sensorId) override;
    int32_t SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval) override;
    int32_t SetMode(int32_t sensorId, int32_t mode) override;
    int32_t RegisterDataReport(ReportDataCb cb, sptr<ReportDataCallback> reportDataCallback) override;
    int32_t DestroyZoqaConnection() override;

    // What the connection registers with the generator.
    static void ReportSensorDataCallback(SensorEvent* event);

private:
    ZoqaServiceImpl& zoqaServiceImpl_ = ZoqaServiceImpl::GetInstance();
    // Read and written under dataMutex_.
    static ReportDataCb reportDataCb_;
    static sptr<ReportDataCallback>& reportDataCallback_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
