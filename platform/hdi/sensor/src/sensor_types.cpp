/*
 * Converts sensor records and events to and from parcels for both ends of the sensor IPC. Parcels
 * carry no field names, so each writer and its reader must list the same fields in the same order
 * and change together. Lists are a count followed by that many records, built on the single-record
 * functions. Failures come back as false, and a parcel or record may then be partly filled.
 */
#include "v2_0/sensor_types.h"

#include "sensor_log.h"

namespace MIVO {
namespace ZOQA {
namespace Sensor {
namespace V2_0 {

// Stops at the first write that fails. What was written before it stays in the parcel, so the
// caller has to give up the whole parcel.
bool YorxSensorInformationBlockMarshalling(MessageParcel& parcel, const YorxSensorInformation& info)
{
    return parcel.WriteString(info.sensorName) && parcel.WriteString(info.vendorName) &&
           parcel.WriteString(info.firmwareVersion) && parcel.WriteString(info.hardwareVersion) &&
           parcel.WriteInt32(info.sensorTypeId) && parcel.WriteInt32(info.sensorId) &&
           parcel.WriteFloat(info.maxRange) && parcel.WriteFloat(info.accuracy) && parcel.WriteFloat(info.power) &&
           parcel.WriteInt64(info.minDelay) && parcel.WriteInt64(info.maxDelay) &&
           parcel.WriteUint32(info.fifoMaxEventCount);
}

bool YorxSensorInformationBlockUnmarshalling(MessageParcel& parcel, YorxSensorInformation& info)
{
    // Fields read before a failure keep their new values, so info is usable only when this returns
    // true.
    if (!parcel.ReadString(info.sensorName) || !parcel.ReadString(info.vendorName) ||
        !parcel.ReadString(info.firmwareVersion) || !parcel.ReadString(info.hardwareVersion) ||
        !parcel.ReadInt32(info.sensorTypeId) || !parcel.ReadInt32(info.sensorId) ||
        !parcel.ReadFloat(info.maxRange) || !parcel.ReadFloat(info.accuracy) || !parcel.ReadFloat(info.power) ||
        !parcel.ReadInt64(info.minDelay) || !parcel.ReadInt64(info.maxDelay) ||
        !parcel.ReadUint32(info.fifoMaxEventCount)) {
        ZOQA_SENSOR_LOGE("sensor information record is cut or malformed");
        return false;
    }
    return true;
}

bool YorxSensorInformationListMarshalling(MessageParcel& parcel, const std::vector<YorxSensorInformation>& list)
{
    // The limit is the same one the reader applies, so a list that is written here is not refused
    // there for its length. An empty list is valid and consists of a count of 0.
    if (list.size() > MAX_SENSOR_INFO_COUNT || !parcel.WriteUint32(static_cast<uint32_t>(list.size()))) {
        return false;
    }
    for (const auto& info : list) {
        if (!YorxSensorInformationBlockMarshalling(parcel, info)) {
            return false;
        }
    }
    return true;
}

bool YorxSensorInformationListUnmarshalling(MessageParcel& parcel, std::vector<YorxSensorInformation>& list)
{
    // Old entries go first, so the result holds only what the parcel contains and is empty after
    // any failure.
    list.clear();
    uint32_t count = 0;
    if (!parcel.ReadUint32(count)) {
        ZOQA_SENSOR_LOGE("sensor information list without a count");
        return false;
    }
    // Checked before the loop, so a corrupt count cannot make it build a huge list.
    if (count > MAX_SENSOR_INFO_COUNT) {
        ZOQA_SENSOR_LOGE("sensor information list of %{public}u records refused", count);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        YorxSensorInformation info;
        if (!YorxSensorInformationBlockUnmarshalling(parcel, info)) {
            // Drops the records already read; otherwise a list cut in its second record would look
            // like a complete list of one.
            list.clear();
            return false;
        }
        list.push_back(std::move(info));
    }
    return true;
}

bool YorxSensorEventsBlockMarshalling(MessageParcel& parcel, const YorxSensorEvents& event)
{
    // dataLen is sent as a word of its own and is not derived from the vector. The two can differ,
    // for example 5 bytes of data with a dataLen of 64.
    return parcel.WriteInt32(event.sensorId) && parcel.WriteInt32(event.version) &&
           parcel.WriteInt64(event.timestamp) && parcel.WriteUint32(event.option) && parcel.WriteInt32(event.mode) &&
           parcel.WriteUInt8Vector(event.data) && parcel.WriteUint32(event.dataLen);
}

bool YorxSensorEventsBlockUnmarshalling(MessageParcel& parcel, YorxSensorEvents& event)
{
    // No comparison of dataLen with data.size() is made here, so code that walks the bytes has to
    // take its bound from the vector.
    if (!parcel.ReadInt32(event.sensorId) || !parcel.ReadInt32(event.version) ||
        !parcel.ReadInt64(event.timestamp) || !parcel.ReadUint32(event.option) || !parcel.ReadInt32(event.mode) ||
        !parcel.ReadUInt8Vector(&event.data) || !parcel.ReadUint32(event.dataLen)) {
        ZOQA_SENSOR_LOGE("sensor event record is cut or malformed");
        return false;
    }
    return true;
}

}  // namespace V2_0
}  // namespace Sensor
}  // namespace ZOQA
}  // namespace MIVO
