#include "sensor.h"

#include "active_info.h"

namespace MIVO {
namespace Sensors {

bool Sensor::Marshalling(Parcel& parcel) const
{
    return parcel.WriteInt32(sensorId_) && parcel.WriteInt32(sensorTypeId_) && parcel.WriteString(sensorName_) &&
           parcel.WriteString(vendorName_) && parcel.WriteString(firmwareVersion_) &&
           parcel.WriteString(hardwareVersion_) && parcel.WriteFloat(maxRange_) && parcel.WriteFloat(resolution_) &&
           parcel.WriteFloat(power_) && parcel.WriteInt64(minSamplePeriodNs_) &&
           parcel.WriteInt64(maxSamplePeriodNs_) && parcel.WriteInt32(fifoMaxEventCount_) &&
           parcel.WriteUint32(flags_);
}

std::unique_ptr<Sensor> Sensor::Unmarshalling(Parcel& parcel)
{
    auto sensor = std::make_unique<Sensor>();
    auto text = [&parcel](std::string& out) { return parcel.ReadString(out) && out.size() <= MAX_TEXT_LENGTH; };
    if (!parcel.ReadInt32(sensor->sensorId_) || !parcel.ReadInt32(sensor->sensorTypeId_) ||
        !text(sensor->sensorName_) || !text(sensor->vendorName_) || !text(sensor->firmwareVersion_) ||
        !text(sensor->hardwareVersion_) || !parcel.ReadFloat(sensor->maxRange_) ||
        !parcel.ReadFloat(sensor->resolution_) || !parcel.ReadFloat(sensor->power_) ||
        !parcel.ReadInt64(sensor->minSamplePeriodNs_) || !parcel.ReadInt64(sensor->maxSamplePeriodNs_) ||
        !parcel.ReadInt32(sensor->fifoMaxEventCount_) || !parcel.ReadUint32(sensor->flags_)) {
        return nullptr;
    }
    return sensor;
}

bool Sensor::operator==(const Sensor& other) const
{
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
    if (!parcel.ReadInt32(info->pid_) || !parcel.ReadInt32(info->sensorId_) ||
        !parcel.ReadInt64(info->samplingPeriodNs_) || !parcel.ReadInt64(info->maxReportDelayNs_)) {
        return nullptr;
    }
    return info;
}

}  // namespace Sensors
}  // namespace MIVO
