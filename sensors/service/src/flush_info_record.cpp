#include "flush_info_record.h"

#include "sensors_errors.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "FlushInfoRecord"};
}  // namespace

int32_t FlushInfoRecord::SetFlushInfo(int32_t sensorId, const sptr<SensorBasicDataChannel>& channel,
                                      bool isFirstFlush)
{
    SEN_LOGD("sensorId:%{public}u", static_cast<uint32_t>(sensorId));
    CHKPR(channel, SR_NULL_REMOTE);
    std::lock_guard<std::mutex> lock(flushInfoMutex_);
    flushInfoMap_[sensorId].emplace_back(channel, isFirstFlush);
    return SR_OK;
}

std::unordered_map<int32_t, std::vector<FlushInfo>> FlushInfoRecord::GetFlushInfo()
{
    std::lock_guard<std::mutex> lock(flushInfoMutex_);
    return flushInfoMap_;
}

void FlushInfoRecord::ClearFlushInfoItem(int32_t sensorId)
{
    std::lock_guard<std::mutex> lock(flushInfoMutex_);
    auto it = flushInfoMap_.find(sensorId);
    if (it != flushInfoMap_.end() && !it->second.empty()) {
        it->second.erase(it->second.begin());
    }
}

bool FlushInfoRecord::IsFlushChannelValid(const std::vector<sptr<SensorBasicDataChannel>>& currChannelList,
                                          const sptr<SensorBasicDataChannel>& flushChannel)
{
    SEN_LOGD("Channel list size:%{public}u", static_cast<uint32_t>(currChannelList.size()));
    for (const auto& channel : currChannelList) {
        if (channel == flushChannel) {
            return true;
        }
    }
    return false;
}

int32_t FlushInfoRecord::GetFlushChannelIndex(const std::vector<FlushInfo>& flushInfoList,
                                              const sptr<SensorBasicDataChannel>& channel)
{
    for (size_t i = 0; i < flushInfoList.size(); ++i) {
        if (flushInfoList[i].flushChannel.promote() == channel) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t FlushInfoRecord::FlushProcess(int32_t sensorId, uint32_t flag, int32_t pid, bool isEnableFlush)
{
    static_cast<void>(flag);
    static_cast<void>(isEnableFlush);
    sptr<SensorBasicDataChannel> channel = clients_.GetSensorChannelByPid(pid);
    CHKPR(channel, -1);
    int32_t ret = SetFlushInfo(sensorId, channel, false);
    if (ret != SR_OK) {
        SEN_LOGE("Set flush info failed");
    }
    return ret;
}

}  // namespace Sensors
}  // namespace MIVO
