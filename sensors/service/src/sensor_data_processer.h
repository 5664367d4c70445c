// The data dispatcher: takes events off the ring and sends them to the
// clients' channels. Built by the sensor data processing work; until then
// it only keeps the sensor map it was made with.
#ifndef MIVO_SENSORS_SENSOR_DATA_PROCESSER_H
#define MIVO_SENSORS_SENSOR_DATA_PROCESSER_H

#include <unordered_map>

#include "refbase.h"
#include "sensor.h"

namespace MIVO {
namespace Sensors {

class SensorDataProcesser : public RefBase {
public:
    explicit SensorDataProcesser(const std::unordered_map<int32_t, Sensor>& sensorMap) : sensorMap_(sensorMap) {}
    ~SensorDataProcesser() override = default;
    size_t SensorCount() const { return sensorMap_.size(); }

private:
    std::unordered_map<int32_t, Sensor> sensorMap_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
