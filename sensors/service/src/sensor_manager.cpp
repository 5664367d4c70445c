#include "sensor_manager.h"

#include <cinttypes>
#include <limits>

#include "accesstoken_kit.h"
#include "sensors_errors.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "SensorManager"};
constexpr int32_t INVALID_SENSOR_ID = -1;
constexpr int64_t MAX_NS = std::numeric_limits<int64_t>::max();
}  // namespace

using Security::AccessToken::AccessTokenKit;

SensorManager::~SensorManager()
{
    // The thread keeps its own references; it must never be joined here.
    if (dataThread_.joinable()) {
        dataThread_.detach();
    }
}

void SensorManager::InitSensorMap(const std::unordered_map<int32_t, Sensor>& sensorMap,
                                  sptr<SensorDataProcesser> dataProcesser, sptr<ReportDataCallback> dataCallback)
{
    std::lock_guard<std::mutex> lock(sensorMapMutex_);
    for (const auto& entry : sensorMap) {
        sensorMap_.insert(entry);
    }
    sensorDataProcesser_ = dataProcesser;
    reportDataCallback_ = dataCallback;
    SEN_LOGD("Begin sensorMap_.size:%{public}zu", sensorMap_.size());
}

bool SensorManager::SaveSubscriber(int32_t sensorId, uint32_t pid, int64_t samplingPeriodNs, int64_t maxReportDelayNs)
{
    SensorBasicInfo info = GetSensorInfo(sensorId, samplingPeriodNs, maxReportDelayNs);
    if (!clients_.UpdateSensorInfo(sensorId, static_cast<int32_t>(pid), info)) {
        SEN_LOGE("UpdateSensorInfo is failed");
        return false;
    }
    return true;
}

SensorBasicInfo SensorManager::GetSensorInfo(int32_t sensorId, int64_t samplingPeriodNs, int64_t maxReportDelayNs)
{
    SensorBasicInfo info;
    std::lock_guard<std::mutex> lock(sensorMapMutex_);
    auto it = sensorMap_.find(sensorId);
    if (it == sensorMap_.end()) {
        info.SetSamplingPeriodNs(samplingPeriodNs);
        info.SetMaxReportDelayNs(maxReportDelayNs);
        info.SetSensorState(true);
        SEN_LOGE("sensorId is invalid");
        return info;
    }
    const Sensor& sensor = it->second;
    int64_t period = samplingPeriodNs;
    if (samplingPeriodNs < sensor.GetMinSamplePeriodNs()) {
        period = sensor.GetMinSamplePeriodNs();
    } else if (sensor.GetMaxSamplePeriodNs() != 0 && samplingPeriodNs > sensor.GetMaxSamplePeriodNs()) {
        period = sensor.GetMaxSamplePeriodNs();
    }
    int64_t count = sensor.GetFifoMaxEventCount();
    // A negative period would make the product below meaningless as well.
    if (samplingPeriodNs <= 0 || MAX_NS / samplingPeriodNs < count) {
        SEN_LOGE("Failed, samplingPeriodNs overflow");
        return info;
    }
    info.SetSamplingPeriodNs(period);
    info.SetMaxReportDelayNs(std::min(maxReportDelayNs, samplingPeriodNs * count));
    info.SetSensorState(true);
    return info;
}

bool SensorManager::SetBestSensorParams(int32_t sensorId, int64_t samplingPeriodNs, int64_t maxReportDelayNs)
{
    if (sensorId == INVALID_SENSOR_ID) {
        SEN_LOGE("sensorId is invalid");
        return false;
    }
    SensorBasicInfo best = clients_.GetBestSensorInfo(sensorId);
    int64_t bestPeriod = best.GetSamplingPeriodNs();
    int64_t bestDelay = best.GetMaxReportDelayNs();
    if (bestPeriod < samplingPeriodNs && bestDelay < maxReportDelayNs) {
        SEN_LOGD("No need to reset sensor params");
        return true;
    }
    bestPeriod = std::min(bestPeriod, samplingPeriodNs);
    bestDelay = std::min(bestDelay, maxReportDelayNs);
    SEN_LOGD("bestSamplingPeriodNs : %{public}" PRId64, bestPeriod);
    if (connection_.SetBatch(sensorId, bestPeriod, bestDelay) != SR_OK) {
        SEN_LOGE("SetBatch is failed");
        return false;
    }
    return true;
}

bool SensorManager::ResetBestSensorParams(int32_t sensorId)
{
    if (sensorId == INVALID_SENSOR_ID) {
        SEN_LOGE("sensorId is invalid");
        return false;
    }
    SensorBasicInfo best = clients_.GetBestSensorInfo(sensorId);
    if (connection_.SetBatch(sensorId, best.GetSamplingPeriodNs(), best.GetMaxReportDelayNs()) != SR_OK) {
        SEN_LOGE("SetBatch is failed");
        return false;
    }
    return true;
}

void SensorManager::StartDataReportThread()
{
    std::lock_guard<std::mutex> threadLock(dataThreadMutex_);
    if (dataThreadStarted_) {
        return;
    }
    sptr<SensorDataProcesser> processer;
    sptr<ReportDataCallback> callback;
    {
        std::lock_guard<std::mutex> lock(sensorMapMutex_);
        processer = sensorDataProcesser_;
        callback = reportDataCallback_;
    }
    SEN_LOGW("dataThread_ started");
    try {
        dataThread_ = std::thread(SensorDataProcesser::DataThread, processer, callback);
    } catch (const std::system_error&) {
        SEN_LOGE("Create data thread failed");
        return;
    }
    dataThread_.detach();
    dataThreadStarted_ = true;
}

bool SensorManager::DataThreadStarted()
{
    std::lock_guard<std::mutex> threadLock(dataThreadMutex_);
    return dataThreadStarted_;
}

bool SensorManager::IsOtherClientUsingSensor(int32_t sensorId, int32_t pid)
{
    if (clients_.OnlyCurPidSensorEnabled(sensorId, pid)) {
        SEN_LOGD("Only current client using this sensor");
        return false;
    }
    clients_.ClearCurPidSensorInfo(sensorId, pid);
    if (!ResetBestSensorParams(sensorId)) {
        SEN_LOGW("ResetBestSensorParams is failed");
    }
    SEN_LOGD("Other client is using this sensor");
    return true;
}

int32_t SensorManager::AfterDisableSensor(int32_t sensorId)
{
    clients_.ClearSensorInfo(sensorId);
    SensorData data {};
    if (sensorId == PROXIMITY_SENSOR_ID && clients_.GetStoreEvent(sensorId, data) == SR_OK) {
        SEN_LOGD("Change the default state is far");
        data.data[0] = PROXIMITY_FAR;
        clients_.StoreEvent(data);
    }
    return SR_OK;
}

void SensorManager::GetPackageName(uint32_t tokenId, std::string& packageName)
{
    int32_t type = AccessTokenKit::GetTokenTypeFlag(tokenId);
    switch (type) {
        case Security::AccessToken::TOKEN_HAP: {
            Security::AccessToken::VexaTokenInfo info;
            if (AccessTokenKit::GetVexaTokenInfo(tokenId, info) != 0) {
                SEN_LOGE("Get vexa token info fail");
                return;
            }
            packageName = info.bundleName;
            return;
        }
        case Security::AccessToken::TOKEN_NATIVE:
        case Security::AccessToken::TOKEN_SHELL: {
            Security::AccessToken::NativeTokenInfo info;
            if (AccessTokenKit::GetNativeTokenInfo(tokenId, info) != 0) {
                SEN_LOGE("Get native token info fail");
                return;
            }
            packageName = info.processName;
            return;
        }
        default:
            SEN_LOGW("Token type not match");
            return;
    }
}

}  // namespace Sensors
}  // namespace MIVO
