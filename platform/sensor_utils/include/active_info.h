// One active subscription as reported to native callers. Parcel form:
// int32 pid, int32 sensor id, int64 sampling period, int64 report delay.
#ifndef MIVO_SENSORS_ACTIVE_INFO_H
#define MIVO_SENSORS_ACTIVE_INFO_H

#include <cstdint>
#include <memory>

#include "parcel.h"

namespace MIVO {
namespace Sensors {

class ActiveInfo {
public:
    ActiveInfo() = default;
    ActiveInfo(int32_t pid, int32_t sensorId, int64_t samplingPeriodNs, int64_t maxReportDelayNs)
        : pid_(pid), sensorId_(sensorId), samplingPeriodNs_(samplingPeriodNs), maxReportDelayNs_(maxReportDelayNs)
    {
    }

    int32_t GetPid() const { return pid_; }
    int32_t GetSensorId() const { return sensorId_; }
    int64_t GetSamplingPeriodNs() const { return samplingPeriodNs_; }
    int64_t GetMaxReportDelayNs() const { return maxReportDelayNs_; }

    bool Marshalling(Parcel& parcel) const;
    // Null when the parcel ends early.
    static std::unique_ptr<ActiveInfo> Unmarshalling(Parcel& parcel);

private:
    int32_t pid_ = 0;
    int32_t sensorId_ = 0;
    int64_t samplingPeriodNs_ = 0;
    int64_t maxReportDelayNs_ = 0;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
