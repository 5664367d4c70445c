// A sensor's description as the service lists it. Parcel form (Marshalling,
// Unmarshalling): int32 id, int32 type id, strings name, vendor, firmware
// version, hardware version, floats maximum range, resolution, power, int64
// smallest and largest sampling period (ns), int32 FIFO depth, uint32 flags.
#ifndef MIVO_SENSORS_SENSOR_H
#define MIVO_SENSORS_SENSOR_H

#include <cstdint>
#include <memory>
#include <string>

#include "parcel.h"

namespace MIVO {
namespace Sensors {

class Sensor {
public:
    // Bit of GetFlags: the sensor reports only on change.
    static constexpr uint32_t SENSOR_FLAG_ON_CHANGE = 2;
    // Longest text a record read from a parcel may carry.
    static constexpr size_t MAX_TEXT_LENGTH = 128;

    int32_t GetSensorId() const { return sensorId_; }
    void SetSensorId(int32_t value) { sensorId_ = value; }
    int32_t GetSensorTypeId() const { return sensorTypeId_; }
    void SetSensorTypeId(int32_t value) { sensorTypeId_ = value; }
    const std::string& GetSensorName() const { return sensorName_; }
    void SetSensorName(const std::string& value) { sensorName_ = value; }
    const std::string& GetVendorName() const { return vendorName_; }
    void SetVendorName(const std::string& value) { vendorName_ = value; }
    const std::string& GetFirmwareVersion() const { return firmwareVersion_; }
    void SetFirmwareVersion(const std::string& value) { firmwareVersion_ = value; }
    const std::string& GetHardwareVersion() const { return hardwareVersion_; }
    void SetHardwareVersion(const std::string& value) { hardwareVersion_ = value; }
    float GetMaxRange() const { return maxRange_; }
    void SetMaxRange(float value) { maxRange_ = value; }
    float GetResolution() const { return resolution_; }
    void SetResolution(float value) { resolution_ = value; }
    float GetPower() const { return power_; }
    void SetPower(float value) { power_ = value; }
    int64_t GetMinSamplePeriodNs() const { return minSamplePeriodNs_; }
    void SetMinSamplePeriodNs(int64_t value) { minSamplePeriodNs_ = value; }
    // 0: no limit.
    int64_t GetMaxSamplePeriodNs() const { return maxSamplePeriodNs_; }
    void SetMaxSamplePeriodNs(int64_t value) { maxSamplePeriodNs_ = value; }
    int32_t GetFifoMaxEventCount() const { return fifoMaxEventCount_; }
    void SetFifoMaxEventCount(int32_t value) { fifoMaxEventCount_ = value; }
    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t value) { flags_ = value; }

    // False on the first write the parcel refuses.
    bool Marshalling(Parcel& parcel) const;
    // The bytes Marshalling writes: lets a writer of many records reserve
    // once.
    size_t MarshalledSize() const;
    // Null when the parcel ends early or a text is longer than
    // MAX_TEXT_LENGTH; the read position is then unspecified.
    static std::unique_ptr<Sensor> Unmarshalling(Parcel& parcel);

    bool operator==(const Sensor& other) const;

private:
    int32_t sensorId_ = 0;
    int32_t sensorTypeId_ = 0;
    std::string sensorName_;
    std::string vendorName_;
    std::string firmwareVersion_;
    std::string hardwareVersion_;
    float maxRange_ = 0.0f;
    float resolution_ = 0.0f;
    float power_ = 0.0f;
    int64_t minSamplePeriodNs_ = 0;
    int64_t maxSamplePeriodNs_ = 0;
    int32_t fifoMaxEventCount_ = 0;
    uint32_t flags_ = 0;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
