// The sensor manager: best parameters per sensor and the data-report
// thread. Built by the sensor data processing work; until then its
// operations log one line and refuse.
#ifndef MIVO_SENSORS_SENSOR_MANAGER_H
#define MIVO_SENSORS_SENSOR_MANAGER_H

#include <string>
#include <unordered_map>

#include "client_info.h"
#include "report_data_callback.h"
#include "sensor.h"
#include "sensor_data_processer.h"
#include "sensor_zoqa_connection.h"
#include "singleton.h"

namespace MIVO {
namespace Sensors {

class SensorManager : public Singleton<SensorManager> {
public:
    void InitSensorMap(const std::unordered_map<int32_t, Sensor>& sensorMap, sptr<SensorDataProcesser> dataProcesser,
                       sptr<ReportDataCallback> dataCallback);
    std::string GetPackageName(uint32_t tokenId);

private:
    SensorZoqaConnection& sensorZoqaConnection_ = SensorZoqaConnection::GetInstance();
    ClientInfo& clientInfo_ = ClientInfo::GetInstance();
};

}  // namespace Sensors
}  // namespace MIVO

#endif
