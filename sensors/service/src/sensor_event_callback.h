// The callback the hardware connection registers with the sensor
// interface: each interface event becomes a SensorData record, handed to
// the registered report function under dataMutex_, and the data thread is
// woken. Runs on the IPC thread that receives the interface's calls.
#ifndef MIVO_SENSORS_SENSOR_EVENT_CALLBACK_H
#define MIVO_SENSORS_SENSOR_EVENT_CALLBACK_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "report_data_callback.h"
#include "sensor_data.h"
#include "v2_0/isensor_callback.h"

namespace MIVO {
namespace Sensors {

class SensorEventCallback : public ZOQA::Sensor::V2_0::ISensorCallback {
public:
    SensorEventCallback() = default;
    ~SensorEventCallback() override = default;

    // 0 when delivered; 19 without a report function or object; 22 for an
    // event without data, with more than 64 data bytes, or a head-posture
    // event shorter than its seven floats.
    int32_t OnDataEvent(const ZOQA::Sensor::V2_0::YorxSensorEvents& event) override;
    int32_t GetVersion(uint32_t& majorVer, uint32_t& minorVer) override;
    bool IsProxy() override { return false; }

private:
    void ControlSensorPrint(const SensorData& sensorData);
    void PrintSensorData(const SensorData& sensorData);

    // The report function and object once both were set: they are
    // registered at service start and stay for this callback object's
    // life (a reconnection makes a new one), so the event path reads them
    // without the connection's lock.
    std::mutex reportMutex_;
    std::atomic<bool> reportKnown_ {false};
    ReportDataCb reportDataCb_ = nullptr;
    sptr<ReportDataCallback> reportDataCallback_;

    std::mutex printMutex_;
    int64_t lastPrintTime_ = 0;  // ns of the event clock
};

}  // namespace Sensors
}  // namespace MIVO

#endif
