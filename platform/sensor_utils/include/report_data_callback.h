// The event ring the hardware and mock connections report into: 1024
// SensorData slots with a read position, a write position (the next slot to
// fill) and a count. Callers hold ISensorZoqaConnection::dataMutex_.
//
// When the ring is full a new event overwrites the oldest one: the read
// position moves on with it and the count stays 1024, so a reader never
// sees an overwritten slot twice. Overwrites are logged at most once a
// second.
#ifndef MIVO_SENSORS_REPORT_DATA_CALLBACK_H
#define MIVO_SENSORS_REPORT_DATA_CALLBACK_H

#include <chrono>
#include <cstdint>

#include "refbase.h"
#include "sensor_data.h"

namespace MIVO {
namespace Sensors {

constexpr int32_t CIRCULAR_BUF_LEN = 1024;

struct CircularEventBuf {
    SensorData* circularBuf = nullptr;
    int32_t readPos = 0;
    int32_t writePosition = 0;
    int32_t eventNum = 0;
};

class ReportDataCallback : public RefBase {
public:
    ReportDataCallback();
    ~ReportDataCallback() override;
    ReportDataCallback(const ReportDataCallback&) = delete;
    ReportDataCallback& operator=(const ReportDataCallback&) = delete;

    // Copies *event into the ring. 0, or 22 for a null event or callback.
    int32_t ReportEventCallback(SensorData* event, sptr<ReportDataCallback> cb);
    CircularEventBuf& GetEventData() { return eventsBuf_; }

private:
    CircularEventBuf eventsBuf_;
    std::chrono::steady_clock::time_point lastOverwriteLog_;
    uint64_t overwritten_ = 0;
};

using ReportDataCb = int32_t (ReportDataCallback::*)(SensorData*, sptr<ReportDataCallback>);

}  // namespace Sensors
}  // namespace MIVO

#endif
