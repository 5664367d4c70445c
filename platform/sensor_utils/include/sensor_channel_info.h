// One line of the channel listing of the dump.
#ifndef MIVO_SENSORS_SENSOR_CHANNEL_INFO_H
#define MIVO_SENSORS_SENSOR_CHANNEL_INFO_H

#include <cstdint>
#include <string>
#include <vector>

namespace MIVO {
namespace Sensors {

// Passes plain values from whoever fills a listing entry to whoever prints it. The setters check
// and convert nothing, so any range rule is up to the caller. The package name and the command
// list are copied in and handed out by const reference: such a reference is valid only while the
// object lives, and a later set changes what it shows.
class SensorChannelInfo {
public:
    int32_t GetUid() const { return uid_; }
    void SetUid(int32_t value) { uid_ = value; }
    int32_t GetSensorId() const { return sensorId_; }
    void SetSensorId(int32_t value) { sensorId_ = value; }
    const std::string& GetPackageName() const { return packageName_; }
    void SetPackageName(const std::string& value) { packageName_ = value; }
    int64_t GetSamplingPeriodNs() const { return samplingPeriodNs_; }
    void SetSamplingPeriodNs(int64_t value) { samplingPeriodNs_ = value; }
    uint32_t GetFifoCount() const { return fifoCount_; }
    void SetFifoCount(uint32_t value) { fifoCount_ = value; }
    const std::vector<int32_t>& GetCmdType() const { return cmdType_; }
    void SetCmdType(const std::vector<int32_t>& value) { cmdType_ = value; }

private:
    int32_t uid_ = 0;
    int32_t sensorId_ = 0;
    std::string packageName_;
    int64_t samplingPeriodNs_ = 0;
    uint32_t fifoCount_ = 0;
    std::vector<int32_t> cmdType_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
