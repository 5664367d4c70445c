// The 96-byte sensor event record, written raw to data channels (a batch is
// records back to back). Offsets: type id 0, version 4, timestamp 8,
// option 16, mode 20, data 24 (64 bytes), data length 88, zero 92.
#ifndef MIVO_SENSORS_SENSOR_DATA_H
#define MIVO_SENSORS_SENSOR_DATA_H

#include <cstddef>
#include <cstdint>

namespace MIVO {
namespace Sensors {

constexpr size_t SENSOR_DATA_LENGTH = 64;

struct SensorData {
    int32_t sensorTypeId;
    int32_t version;
    int64_t timestamp;  // ns
    uint32_t option;
    int32_t mode;
    uint8_t data[SENSOR_DATA_LENGTH];
    uint32_t dataLen;  // bytes of data in use
    uint32_t reserved;  // always 0
};

static_assert(sizeof(SensorData) == 96, "SensorData is 96 bytes");
static_assert(offsetof(SensorData, sensorTypeId) == 0, "layout");
static_assert(offsetof(SensorData, version) == 4, "layout");
static_assert(offsetof(SensorData, timestamp) == 8, "layout");
static_assert(offsetof(SensorData, option) == 16, "layout");
static_assert(offsetof(SensorData, mode) == 20, "layout");
static_assert(offsetof(SensorData, data) == 24, "layout");
static_assert(offsetof(SensorData, dataLen) == 88, "layout");
static_assert(offsetof(SensorData, reserved) == 92, "layout");

}  // namespace Sensors
}  // namespace MIVO

#endif
