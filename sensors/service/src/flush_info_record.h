// Flush requests per sensor: the channels that asked, oldest first. Nothing
// in the service calls it yet; a flush request is built on it.
#ifndef MIVO_SENSORS_FLUSH_INFO_RECORD_H
#define MIVO_SENSORS_FLUSH_INFO_RECORD_H

#include <mutex>
#include <unordered_map>
#include <vector>

#include "client_info.h"
#include "sensor_basic_data_channel.h"
#include "singleton.h"

namespace MIVO {
namespace Sensors {

struct FlushInfo {
    wptr<SensorBasicDataChannel> flushChannel;
    bool flushFromEnable = false;
    FlushInfo(const sptr<SensorBasicDataChannel>& channel, bool flag) : flushChannel(channel), flushFromEnable(flag) {}
};

class FlushInfoRecord : public Singleton<FlushInfoRecord> {
public:
    FlushInfoRecord() = default;
    virtual ~FlushInfoRecord() = default;

    int32_t SetFlushInfo(int32_t sensorId, const sptr<SensorBasicDataChannel>& channel, bool isFirstFlush);
    std::unordered_map<int32_t, std::vector<FlushInfo>> GetFlushInfo();
    void ClearFlushInfoItem(int32_t sensorId);
    bool IsFlushChannelValid(const std::vector<sptr<SensorBasicDataChannel>>& currChannelList,
                             const sptr<SensorBasicDataChannel>& flushChannel);
    int32_t GetFlushChannelIndex(const std::vector<FlushInfo>& flushInfoList,
                                 const sptr<SensorBasicDataChannel>& channel);
    int32_t FlushProcess(int32_t sensorId, uint32_t flag, int32_t pid, bool isEnableFlush);

private:
    ClientInfo& clients_ = ClientInfo::GetInstance();
    std::unordered_map<int32_t, std::vector<FlushInfo>> flushInfoMap_;
    std::mutex flushInfoMutex_;
};

}  // namespace Sensors
}  // namespace MIVO

#endif
