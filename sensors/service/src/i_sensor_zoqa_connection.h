// A connection to sensors: the hardware interface, the mock generator, or
// the selector over both. Results are SR_ codes, SR_OK on success.
#ifndef MIVO_SENSORS_I_SENSOR_ZOQA_CONNECTION_H
#define MIVO_SENSORS_I_SENSOR_ZOQA_CONNECTION_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "report_data_callback.h"
#include "sensor.h"

namespace MIVO {
namespace Sensors {

class ISensorZoqaConnection {
public:
    ISensorZoqaConnection() = default;
    virtual ~ISensorZoqaConnection() = default;
    ISensorZoqaConnection(const ISensorZoqaConnection&) = delete;
    ISensorZoqaConnection& operator=(const ISensorZoqaConnection&) = delete;

    virtual int32_t ConnectZoqa() = 0;
    // Appends the connection's sensors to sensorList.
    virtual int32_t GetSensorList(std::vector<Sensor>& sensorList) = 0;
    virtual int32_t EnableSensor(int32_t sensorId) = 0;
    virtual int32_t DisableSensor(int32_t sensorId) = 0;
    virtual int32_t SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval) = 0;
    virtual int32_t SetMode(int32_t sensorId, int32_t mode) = 0;
    virtual int32_t RegisterDataReport(ReportDataCb cb, sptr<ReportDataCallback> reportDataCallback) = 0;
    virtual int32_t DestroyZoqaConnection() = 0;

    // Every producer reports an event under dataMutex_ and then wakes one
    // waiter of dataCondition_: the data thread.
    static std::mutex& dataMutex_;
    static std::condition_variable& dataCondition_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
