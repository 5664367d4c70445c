// Batching state of one client channel for one sensor: the events counted
// since the last one passed on, the channel (not kept alive) and the batch.
// No lock of its own: the data processor guards its caches.
#ifndef MIVO_SENSORS_FIFO_CACHE_DATA_H
#define MIVO_SENSORS_FIFO_CACHE_DATA_H

#include <cstdint>
#include <vector>

#include "refbase.h"
#include "sensor_basic_data_channel.h"
#include "sensor_data.h"

namespace MIVO {
namespace Sensors {

class FifoCacheData : public RefBase {
public:
    FifoCacheData() = default;
    ~FifoCacheData() override = default;

    // Count to 0 and an empty batch; the channel stays.
    void InitFifoCache()
    {
        periodCount_ = 0;
        fifoCacheData_.clear();
    }
    void SetPeriodCount(uint64_t periodCount) { periodCount_ = periodCount; }
    uint64_t GetPeriodCount() const { return periodCount_; }
    void SetFifoCacheData(const std::vector<SensorData>& fifoCacheData) { fifoCacheData_ = fifoCacheData; }
    std::vector<SensorData> GetFifoCacheData() const { return fifoCacheData_; }
    void SetChannel(const sptr<SensorBasicDataChannel>& channel) { channel_ = channel; }
    // Null when none was set or the channel is gone.
    sptr<SensorBasicDataChannel> GetChannel() const { return channel_.promote(); }

private:
    uint64_t periodCount_ = 0;
    wptr<SensorBasicDataChannel> channel_;
    std::vector<SensorData> fifoCacheData_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
