// One subscription: sampling period, maximum report delay, whether it is
// switched on and whether the client may receive the data.
#ifndef MIVO_SENSORS_SENSOR_BASIC_INFO_H
#define MIVO_SENSORS_SENSOR_BASIC_INFO_H

#include <cstdint>

namespace MIVO {
namespace Sensors {

class SensorBasicInfo {
public:
    int64_t GetSamplingPeriodNs() const { return samplingPeriodNs_; }
    void SetSamplingPeriodNs(int64_t value) { samplingPeriodNs_ = value; }
    int64_t GetMaxReportDelayNs() const { return maxReportDelayNs_; }
    void SetMaxReportDelayNs(int64_t value) { maxReportDelayNs_ = value; }
    bool GetSensorState() const { return sensorState_; }
    void SetSensorState(bool value) { sensorState_ = value; }
    bool GetPermState() const { return permState_; }
    void SetPermState(bool value) { permState_ = value; }

private:
    int64_t samplingPeriodNs_ = 0;
    int64_t maxReportDelayNs_ = 0;
    bool sensorState_ = false;
    bool permState_ = true;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
