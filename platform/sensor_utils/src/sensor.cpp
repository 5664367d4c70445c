/*
 * Turns sensor and active-subscription records into parcel bytes and back. Each Marshalling has an
 * Unmarshalling that reads the same fields in the same order, so a field added or moved on one
 * side must follow on the other. For sensors, MarshalledSize and operator== have to follow too.
 */
#include "sensor.h"

#include <cstring>

#include "active_info.h"

namespace MIVO {
namespace Sensors {

namespace {
// Appends value's bytes at *at and moves *at past them.
template <typename T>
void Put(uint8_t** at, T value)
{
    // Copied bytewise because the target may be unaligned: in the tail the first int64_t starts at
    // offset 12, after three floats.
    memcpy(*at, &value, sizeof(T));
    *at += sizeof(T);
}
}  // namespace

bool Sensor::Marshalling(Parcel& parcel) const
{
    // The scalars around the strings go as two blocks: the same bytes as a
    // write per field (scalars are stored unpadded, in native order), with
    // two writes in place of nine.
    uint8_t head[2 * sizeof(int32_t)];
    uint8_t* at = head;
    Put(&at, sensorId_);
    Put(&at, sensorTypeId_);
    // 12 + 16 + 4 + 4 = 36 bytes, a multiple of 4 like the 8-byte head.
    uint8_t tail[3 * sizeof(float) + 2 * sizeof(int64_t) + sizeof(int32_t) + sizeof(uint32_t)];
    at = tail;
    Put(&at, maxRange_);
    Put(&at, resolution_);
    Put(&at, power_);
    Put(&at, minSamplePeriodNs_);
    Put(&at, maxSamplePeriodNs_);
    Put(&at, fifoMaxEventCount_);
    Put(&at, flags_);
    return parcel.WriteBuffer(head, sizeof(head)) && parcel.WriteString(sensorName_) &&
           parcel.WriteString(vendorName_) && parcel.WriteString(firmwareVersion_) &&
           parcel.WriteString(hardwareVersion_) && parcel.WriteBuffer(tail, sizeof(tail));
}

// Must equal the byte count Marshalling produces. For the 11-character name "sensor_test" the text
// part is 4 + ((11 + 4) & ~3) = 16 bytes, and an empty string still takes 8.
size_t Sensor::MarshalledSize() const
{
    // A string is its length word, its bytes and a zero, padded to 4.
    auto text = [](const std::string& value) { return sizeof(int32_t) + ((value.size() + 1 + 3) & ~size_t{3}); };
    return 2 * sizeof(int32_t) + text(sensorName_) + text(vendorName_) + text(firmwareVersion_) +
           text(hardwareVersion_) + 3 * sizeof(float) + 2 * sizeof(int64_t) + sizeof(int32_t) + sizeof(uint32_t);
}

std::unique_ptr<Sensor> Sensor::Unmarshalling(Parcel& parcel)
{
    auto sensor = std::make_unique<Sensor>();
    // The limit is applied only on reading; Marshalling writes a longer text without complaint. A
    // text of exactly MAX_TEXT_LENGTH passes.
    auto text = [&parcel](std::string& out) { return parcel.ReadString(out) && out.size() <= MAX_TEXT_LENGTH; };
    if (!parcel.ReadInt32(sensor->sensorId_) || !parcel.ReadInt32(sensor->sensorTypeId_) ||
        !text(sensor->sensorName_) || !text(sensor->vendorName_) || !text(sensor->firmwareVersion_) ||
        !text(sensor->hardwareVersion_) || !parcel.ReadFloat(sensor->maxRange_) ||
        !parcel.ReadFloat(sensor->resolution_) || !parcel.ReadFloat(sensor->power_) ||
        !parcel.ReadInt64(sensor->minSamplePeriodNs_) || !parcel.ReadInt64(sensor->maxSamplePeriodNs_) ||
        !parcel.ReadInt32(sensor->fifoMaxEventCount_) || !parcel.ReadUint32(sensor->flags_)) {
        // The half-filled record is dropped, so a caller gets a complete sensor or null.
        return nullptr;
    }
    return sensor;
}

bool Sensor::operator==(const Sensor& other) const
{
    // Exact float comparison works for a record that went through a parcel, since the bits are
    // carried over unchanged.
    return sensorId_ == other.sensorId_ && sensorTypeId_ == other.sensorTypeId_ &&
           sensorName_ == other.sensorName_ && vendorName_ == other.vendorName_ &&
           firmwareVersion_ == other.firmwareVersion_ && hardwareVersion_ == other.hardwareVersion_ &&
           maxRange_ == other.maxRange_ && resolution_ == other.resolution_ && power_ == other.power_ &&
           minSamplePeriodNs_ == other.minSamplePeriodNs_ && maxSamplePeriodNs_ == other.maxSamplePeriodNs_ &&
           fifoMaxEventCount_ == other.fifoMaxEventCount_ && flags_ == other.flags_;
}

bool ActiveInfo::Marshalling(Parcel& parcel) const
{
    return parcel.WriteInt32(pid_) && parcel.WriteInt32(sensorId_) && parcel.WriteInt64(samplingPeriodNs_) &&
           parcel.WriteInt64(maxReportDelayNs_);
}

std::unique_ptr<ActiveInfo> ActiveInfo::Unmarshalling(Parcel& parcel)
{
    auto info = std::make_unique<ActiveInfo>();
    // Consumes 4 + 4 + 8 + 8 = 24 bytes on success.
    if (!parcel.ReadInt32(info->pid_) || !parcel.ReadInt32(info->sensorId_) ||
        !parcel.ReadInt64(info->samplingPeriodNs_) || !parcel.ReadInt64(info->maxReportDelayNs_)) {
        return nullptr;
    }
    return info;
}

}  // namespace Sensors
}  // namespace MIVO
