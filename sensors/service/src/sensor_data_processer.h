// The data dispatcher: the data thread takes each cycle's events off the
// ring under dataMutex_ and sends them to the subscribed channels, down-
// sampled per channel, batched when the channel asked for a report delay,
// with a one-record-per-sensor retry cache for writes that failed.
#ifndef MIVO_SENSORS_SENSOR_DATA_PROCESSER_H
#define MIVO_SENSORS_SENSOR_DATA_PROCESSER_H

#include <mutex>
#include <unordered_map>
#include <vector>

#include "client_info.h"
#include "fifo_cache_data.h"
#include "flush_info_record.h"
#include "refbase.h"
#include "report_data_callback.h"
#include "sensor.h"
#include "sensor_basic_data_channel.h"
#include "sensor_data.h"

namespace MIVO {
namespace Sensors {

class SensorDataProcesser : public RefBase {
public:
    // Mode bit of an event that is not continuous: sent at once.
    static constexpr int32_t NOT_CONTINUOUS_MODE_BIT = 2;

    explicit SensorDataProcesser(const std::unordered_map<int32_t, Sensor>& sensorMap);
    ~SensorDataProcesser() override = default;

    static int32_t DataThread(sptr<SensorDataProcesser> dataProcesser, sptr<ReportDataCallback> dataCallback);
    // One cycle: waits for at least one event, then delivers all there are.
    int32_t ProcessEvents(sptr<ReportDataCallback> dataCallback);
    void EventFilter(CircularEventBuf& eventsBuf);
    int32_t SendEvents(sptr<SensorBasicDataChannel>& channel, SensorData& data);
    size_t SensorCount();

private:
    using DataCache = std::unordered_map<int32_t, SensorData>;

    void ReportData(sptr<SensorBasicDataChannel>& channel, SensorData& data);
    bool ReportNotContinuousData(DataCache& cacheBuf, sptr<SensorBasicDataChannel>& channel, SensorData& data);
    int32_t CacheSensorEvent(const SensorData& data, sptr<SensorBasicDataChannel>& channel);
    void SendRawData(DataCache& cacheBuf, sptr<SensorBasicDataChannel> channel, std::vector<SensorData> events);
    void SendNoneFifoCacheData(DataCache& cacheBuf, sptr<SensorBasicDataChannel>& channel, SensorData& data,
                               uint64_t periodCount);
    void SendFifoCacheData(DataCache& cacheBuf, sptr<SensorBasicDataChannel>& channel, SensorData& data,
                           uint64_t periodCount, uint64_t fifoCount);

    ClientInfo& clientInfo_ = ClientInfo::GetInstance();
    FlushInfoRecord& flushInfo_ = FlushInfoRecord::GetInstance();
    std::mutex channelFifoLock_;
    std::unordered_map<int32_t, std::vector<sptr<FifoCacheData>>> channelFifoMap_;
    std::mutex sensorMapLock_;
    std::unordered_map<int32_t, Sensor> sensorMap_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
