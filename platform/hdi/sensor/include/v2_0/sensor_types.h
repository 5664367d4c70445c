// Records of the sensor hardware interface 2.0 and their parcel forms
// (../../FORMAT.md).
#ifndef MIVO_PLATFORM_ZOQA_SENSOR_V2_0_SENSOR_TYPES_H
#define MIVO_PLATFORM_ZOQA_SENSOR_V2_0_SENSOR_TYPES_H

#include <cstdint>
#include <string>
#include <vector>

#include "message_parcel.h"

namespace MIVO {
namespace ZOQA {
namespace Sensor {
namespace V2_0 {

// One sensor as the hardware lists it.
struct YorxSensorInformation {
    std::string sensorName;
    std::string vendorName;
    std::string firmwareVersion;
    std::string hardwareVersion;
    int32_t sensorTypeId = 0;
    int32_t sensorId = 0;
    float maxRange = 0.0f;
    float accuracy = 0.0f;
    float power = 0.0f;
    int64_t minDelay = 0;  // ns
    int64_t maxDelay = 0;  // ns
    uint32_t fifoMaxEventCount = 0;
};

// One event. dataLen is the hardware's own length field: nothing ties it
// to data.size().
struct YorxSensorEvents {
    int32_t sensorId = 0;
    int32_t version = 0;
    int64_t timestamp = 0;  // ns
    uint32_t option = 0;
    int32_t mode = 0;
    std::vector<uint8_t> data;
    uint32_t dataLen = 0;
};

// Most records one list may carry; a longer list does not read.
constexpr uint32_t MAX_SENSOR_INFO_COUNT = 4096;

bool YorxSensorInformationBlockMarshalling(MessageParcel& parcel, const YorxSensorInformation& info);
// False, with a log line, for a cut or malformed record.
bool YorxSensorInformationBlockUnmarshalling(MessageParcel& parcel, YorxSensorInformation& info);
bool YorxSensorInformationListMarshalling(MessageParcel& parcel, const std::vector<YorxSensorInformation>& list);
// Replaces list; false for a count above MAX_SENSOR_INFO_COUNT or a record
// that does not read (list is then empty).
bool YorxSensorInformationListUnmarshalling(MessageParcel& parcel, std::vector<YorxSensorInformation>& list);

bool YorxSensorEventsBlockMarshalling(MessageParcel& parcel, const YorxSensorEvents& event);
bool YorxSensorEventsBlockUnmarshalling(MessageParcel& parcel, YorxSensorEvents& event);

}  // namespace V2_0
}  // namespace Sensor
}  // namespace ZOQA
}  // namespace MIVO

#endif
