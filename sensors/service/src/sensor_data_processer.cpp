#include "sensor_data_processer.h"

#include <sys/prctl.h>

#include <cinttypes>

#include "i_sensor_zoqa_connection.h"
#include "sensors_errors.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "SensorDataProcesser"};
constexpr const char* DATA_THREAD_NAME = "OS_SenProducer";
}  // namespace

SensorDataProcesser::SensorDataProcesser(const std::unordered_map<int32_t, Sensor>& sensorMap)
{
    sensorMap_.max_load_factor(1.0f);
    channelFifoMap_.max_load_factor(1.0f);
    sensorMap_.insert(sensorMap.begin(), sensorMap.end());
    SEN_LOGD("sensorMap_.size:%{public}d", static_cast<int32_t>(sensorMap_.size()));
}

size_t SensorDataProcesser::SensorCount()
{
    std::lock_guard<std::mutex> lock(sensorMapLock_);
    return sensorMap_.size();
}

int32_t SensorDataProcesser::DataThread(sptr<SensorDataProcesser> dataProcesser, sptr<ReportDataCallback> dataCallback)
{
    SEN_LOGD("enter");
    prctl(PR_SET_NAME, DATA_THREAD_NAME);
    while (true) {
        if (dataProcesser == nullptr || dataCallback == nullptr) {
            SEN_LOGE("dataProcesser or dataCallback is nullptr");
            break;
        }
        if (dataProcesser->ProcessEvents(dataCallback) == SR_NULL_REMOTE) {
            SEN_LOGE("Callback cannot be null");
            break;
        }
    }
    SEN_LOGD("leave");
    return SR_NULL_REMOTE;
}

int32_t SensorDataProcesser::ProcessEvents(sptr<ReportDataCallback> dataCallback)
{
    CHKPR(dataCallback, SR_NULL_REMOTE);
    std::unique_lock<std::mutex> lock(ISensorZoqaConnection::dataMutex_);
    CircularEventBuf& eventsBuf = dataCallback->GetEventData();
    ISensorZoqaConnection::dataCondition_.wait(lock, [&eventsBuf] { return eventsBuf.eventNum > 0; });
    if (eventsBuf.circularBuf == nullptr) {
        SEN_LOGE("Event buffer cannot be null");
        eventsBuf.eventNum = 0;
        return SR_OK;
    }
    int32_t eventNum = eventsBuf.eventNum;
    for (int32_t i = 0; i < eventNum; ++i) {
        EventFilter(eventsBuf);
        eventsBuf.readPos = (eventsBuf.readPos + 1) % CIRCULAR_BUF_LEN;
        eventsBuf.eventNum--;
    }
    return SR_OK;
}

void SensorDataProcesser::EventFilter(CircularEventBuf& eventsBuf)
{
    // A corrupted read position must not index outside the ring.
    if (eventsBuf.readPos < 0 || eventsBuf.readPos >= CIRCULAR_BUF_LEN) {
        SEN_LOGE("Read position is invalid, readPos:%{public}d", eventsBuf.readPos);
        eventsBuf.readPos = 0;
    }
    SensorData& event = eventsBuf.circularBuf[eventsBuf.readPos];
    std::vector<sptr<SensorBasicDataChannel>> channels = clientInfo_.GetSensorChannel(event.sensorTypeId);
    for (auto& channel : channels) {
        if (channel != nullptr && channel->GetSensorStatus()) {
            SendEvents(channel, event);
        }
    }
}

int32_t SensorDataProcesser::SendEvents(sptr<SensorBasicDataChannel>& channel, SensorData& data)
{
    CHKPR(channel, SR_NULL_REMOTE);
    clientInfo_.UpdateDataQueue(data.sensorTypeId, data);
    if (!channel->GetDataCacheBuf().empty()) {
        CacheSensorEvent(data, channel);
    } else {
        ReportData(channel, data);
    }
    clientInfo_.StoreEvent(data);
    return SR_OK;
}

int32_t SensorDataProcesser::CacheSensorEvent(const SensorData& data, sptr<SensorBasicDataChannel>& channel)
{
    CHKPR(channel, SR_NULL_REMOTE);
    DataCache& cacheBuf = channel->GetDataCacheBuf();
    auto it = cacheBuf.find(data.sensorTypeId);
    int32_t ret = SR_OK;
    if (it != cacheBuf.end()) {
        ret = channel->SendData(&it->second, sizeof(SensorData));
        if (ret != SR_OK) {
            SEN_LOGE("retry send cache data failed, ret:%{public}d, sensorId:%{public}d, timestamp:%{public}" PRId64,
                     ret, it->second.sensorTypeId, it->second.timestamp);
        }
        ret = channel->SendData(&data, sizeof(SensorData));
        if (ret != SR_OK) {
            SEN_LOGE("retry send data failed, ret:%{public}d, sensorId:%{public}d, timestamp:%{public}" PRId64, ret,
                     data.sensorTypeId, data.timestamp);
            it->second = data;
            return ret;
        }
        cacheBuf.erase(it);
        return SR_OK;
    }
    ret = channel->SendData(&data, sizeof(SensorData));
    if (ret != SR_OK) {
        SEN_LOGE("directly retry failed, ret:%{public}d, sensorId:%{public}d, timestamp:%{public}" PRId64, ret,
                 data.sensorTypeId, data.timestamp);
        cacheBuf[data.sensorTypeId] = data;
        return ret;
    }
    return SR_OK;
}

void SensorDataProcesser::ReportData(sptr<SensorBasicDataChannel>& channel, SensorData& data)
{
    CHKPV(channel);
    DataCache& cacheBuf = channel->GetDataCacheBuf();
    if (ReportNotContinuousData(cacheBuf, channel, data)) {
        return;
    }
    uint64_t periodCount = clientInfo_.ComputeBestPeriodCount(data.sensorTypeId, channel);
    if (periodCount == 0) {
        return;
    }
    uint64_t fifoCount = clientInfo_.ComputeBestFifoCount(data.sensorTypeId, channel);
    if (fifoCount > 1) {
        SendFifoCacheData(cacheBuf, channel, data, periodCount, fifoCount);
    } else {
        SendNoneFifoCacheData(cacheBuf, channel, data, periodCount);
    }
}

bool SensorDataProcesser::ReportNotContinuousData(DataCache& cacheBuf, sptr<SensorBasicDataChannel>& channel,
                                                  SensorData& data)
{
    std::lock_guard<std::mutex> lock(sensorMapLock_);
    auto it = sensorMap_.find(data.sensorTypeId);
    if (it == sensorMap_.end()) {
        SEN_LOGE("Data's sensorId is not supported");
        return false;
    }
    it->second.SetFlags(static_cast<uint32_t>(data.mode));
    if ((it->second.GetFlags() & NOT_CONTINUOUS_MODE_BIT) != 0) {
        SendRawData(cacheBuf, channel, {data});
        return true;
    }
    return false;
}

void SensorDataProcesser::SendRawData(DataCache& cacheBuf, sptr<SensorBasicDataChannel> channel,
                                      std::vector<SensorData> events)
{
    CHKPV(channel);
    if (events.empty()) {
        return;
    }
    int32_t ret = channel->SendData(events.data(), events.size() * sizeof(SensorData));
    if (ret != SR_OK) {
        const SensorData& last = events.back();
        SEN_LOGE("Send data failed, ret:%{public}d, sensorId:%{public}d, timestamp:%{public}" PRId64, ret,
                 last.sensorTypeId, last.timestamp);
        cacheBuf[last.sensorTypeId] = last;
    }
}

void SensorDataProcesser::SendNoneFifoCacheData(DataCache& cacheBuf, sptr<SensorBasicDataChannel>& channel,
                                                SensorData& data, uint64_t periodCount)
{
    std::lock_guard<std::mutex> lock(channelFifoLock_);
    auto entry = channelFifoMap_.find(data.sensorTypeId);
    if (entry == channelFifoMap_.end()) {
        sptr<FifoCacheData> fifoCacheData = new (std::nothrow) FifoCacheData();
        CHKPV(fifoCacheData);
        fifoCacheData->SetChannel(channel);
        channelFifoMap_.emplace(data.sensorTypeId, std::vector<sptr<FifoCacheData>> {fifoCacheData});
        SendRawData(cacheBuf, channel, {data});
        return;
    }
    std::vector<sptr<FifoCacheData>>& caches = entry->second;
    for (auto it = caches.begin(); it != caches.end();) {
        const sptr<FifoCacheData>& fifoCacheData = *it;
        if (fifoCacheData == nullptr) {
            SEN_LOGW("CHKPC(%{public}s) is null, skip then continue", "fifoCacheData");
            ++it;
            continue;
        }
        sptr<SensorBasicDataChannel> owner = fifoCacheData->GetChannel();
        if (owner == nullptr) {
            it = caches.erase(it);
            continue;
        }
        if (owner != channel) {
            ++it;
            continue;
        }
        uint64_t count = fifoCacheData->GetPeriodCount() + 1;
        fifoCacheData->SetPeriodCount(count);
        if (periodCount != 0 && count % periodCount != 0) {
            return;
        }
        SendRawData(cacheBuf, channel, {data});
        fifoCacheData->SetPeriodCount(0);
        return;
    }
    sptr<FifoCacheData> fifoCacheData = new (std::nothrow) FifoCacheData();
    CHKPV(fifoCacheData);
    fifoCacheData->SetChannel(channel);
    caches.push_back(fifoCacheData);
    SendRawData(cacheBuf, channel, {data});
}

void SensorDataProcesser::SendFifoCacheData(DataCache& cacheBuf, sptr<SensorBasicDataChannel>& channel,
                                            SensorData& data, uint64_t periodCount, uint64_t fifoCount)
{
    std::lock_guard<std::mutex> lock(channelFifoLock_);
    auto entry = channelFifoMap_.find(data.sensorTypeId);
    if (entry == channelFifoMap_.end()) {
        sptr<FifoCacheData> fifoCacheData = new (std::nothrow) FifoCacheData();
        CHKPV(fifoCacheData);
        fifoCacheData->SetChannel(channel);
        channelFifoMap_.emplace(data.sensorTypeId, std::vector<sptr<FifoCacheData>> {fifoCacheData});
        return;
    }
    std::vector<sptr<FifoCacheData>>& caches = entry->second;
    for (auto it = caches.begin(); it != caches.end();) {
        const sptr<FifoCacheData>& fifoData = *it;
        if (fifoData == nullptr) {
            SEN_LOGW("CHKPC(%{public}s) is null, skip then continue", "fifoData");
            ++it;
            continue;
        }
        sptr<SensorBasicDataChannel> owner = fifoData->GetChannel();
        if (owner == nullptr) {
            it = caches.erase(it);
            continue;
        }
        if (owner != channel) {
            ++it;
            continue;
        }
        uint64_t count = fifoData->GetPeriodCount() + 1;
        fifoData->SetPeriodCount(count);
        if (count % periodCount != 0) {
            return;
        }
        fifoData->SetPeriodCount(0);
        std::vector<SensorData> batch = fifoData->GetFifoCacheData();
        batch.push_back(data);
        if (batch.size() >= fifoCount) {
            SendRawData(cacheBuf, channel, batch);
            fifoData->InitFifoCache();
        } else {
            fifoData->SetFifoCacheData(batch);
        }
        return;
    }
    sptr<FifoCacheData> fifoCacheData = new (std::nothrow) FifoCacheData();
    CHKPV(fifoCacheData);
    fifoCacheData->SetChannel(channel);
    caches.push_back(fifoCacheData);
}

}  // namespace Sensors
}  // namespace MIVO
