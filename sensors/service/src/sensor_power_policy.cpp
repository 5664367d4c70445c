#include "sensor_power_policy.h"

#include "sensors_errors.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "SensorPowerPolicy"};
constexpr int32_t INVALID_SENSOR_ID = -1;
constexpr int64_t MAX_EVENT_COUNT = 1000;
constexpr int32_t PEDOMETER_DETECTION_ID = 265;
constexpr int32_t PEDOMETER_ID = 266;
}  // namespace

bool SensorPowerPolicy::CheckFreezingSensor(int32_t sensorId)
{
    return sensorId == PEDOMETER_DETECTION_ID || sensorId == PEDOMETER_ID;
}

int32_t SensorPowerPolicy::SuspendSensors(int32_t pid)
{
    std::vector<int32_t> sensorIdList = clientInfo_.GetSensorIdByPid(pid);
    if (sensorIdList.empty()) {
        SEN_LOGI("Suspend sensors failed, sensorIdList is empty, pid:%{public}d", pid);
        return SR_SUSPEND_FAILED;
    }
    std::lock_guard<std::mutex> lock(suspendedMutex_);
    auto it = suspendedPidSensors_.find(pid);
    if (it != suspendedPidSensors_.end()) {
        if (Suspend(pid, sensorIdList, it->second)) {
            SEN_LOGI("Suspend sensors success, pid:%{public}d", pid);
            return SR_OK;
        }
        SEN_LOGE("Suspend part sensors, but some failed, pid:%{public}d", pid);
        return SR_SUSPEND_FAILED;
    }
    std::unordered_map<int32_t, SensorBasicInfo> pidSensorInfoMap;
    bool ok = Suspend(pid, sensorIdList, pidSensorInfoMap);
    suspendedPidSensors_.emplace(pid, std::move(pidSensorInfoMap));
    if (ok) {
        SEN_LOGI("Suspend sensors success, pid:%{public}d", pid);
        return SR_OK;
    }
    SEN_LOGE("Suspend all sensors, but some failed, pid:%{public}d", pid);
    return SR_SUSPEND_FAILED;
}

bool SensorPowerPolicy::Suspend(int32_t pid, const std::vector<int32_t>& sensorIdList,
                                std::unordered_map<int32_t, SensorBasicInfo>& pidSensorInfoMap)
{
    bool ok = true;
    for (int32_t sensorId : sensorIdList) {
        if (CheckFreezingSensor(sensorId)) {
            SEN_LOGD("Current sensor is pedometer detection or pedometer, can not suspend");
            continue;
        }
        SensorBasicInfo own = clientInfo_.GetCurPidSensorInfo(sensorId, pid);
        if (sensorManager_.IsOtherClientUsingSensor(sensorId, pid)) {
            SEN_LOGD("Other client is using this sensor now, cannot suspend, sensorId:%{public}d", sensorId);
            pidSensorInfoMap.emplace(sensorId, own);
            continue;
        }
        int32_t ret = connection_.DisableSensor(sensorId);
        if (ret != SR_OK) {
            SEN_LOGE("Zoqa disable sensor failed, sensorId:%{public}d, ret:%{public}d", sensorId, ret);
            ok = false;
        }
        pidSensorInfoMap.emplace(sensorId, own);
        sensorManager_.AfterDisableSensor(sensorId);
    }
    return ok;
}

int32_t SensorPowerPolicy::ResumeSensors(int32_t pid)
{
    std::lock_guard<std::mutex> lock(suspendedMutex_);
    auto it = suspendedPidSensors_.find(pid);
    if (it == suspendedPidSensors_.end()) {
        SEN_LOGI("Resume sensors failed, please suspend sensors first, pid:%{public}d", pid);
        return SR_RESUME_FAILED;
    }
    bool ok = true;
    std::unordered_map<int32_t, SensorBasicInfo> saved = it->second;
    for (const auto& [sensorId, info] : saved) {
        if (!Resume(pid, sensorId, info.GetSamplingPeriodNs(), info.GetMaxReportDelayNs())) {
            SEN_LOGE("Resume sensor failed, sensorId:%{public}d", sensorId);
            ok = false;
        }
    }
    if (ok) {
        suspendedPidSensors_.erase(it);
        SEN_LOGI("Resume sensors success, pid:%{public}d", pid);
        return SR_OK;
    }
    SEN_LOGE("Resume all sensors, but some failed, pid:%{public}d", pid);
    return SR_RESUME_FAILED;
}

bool SensorPowerPolicy::Resume(int32_t pid, int32_t sensorId, int64_t samplingPeriodNs, int64_t maxReportDelayNs)
{
    if (sensorId == INVALID_SENSOR_ID || samplingPeriodNs < 1 || maxReportDelayNs / samplingPeriodNs > MAX_EVENT_COUNT) {
        SEN_LOGE("sensorId is invalid or maxReportDelayNs exceed the maximum value");
        return false;
    }
    if (clientInfo_.GetSensorState(sensorId)) {
        SEN_LOGD("Sensor is enable, sensorId:%{public}d", sensorId);
        int32_t ret = RestoreSensorInfo(pid, sensorId, samplingPeriodNs, maxReportDelayNs);
        if (ret != SR_OK) {
            SEN_LOGE("Restore sensor info failed, ret:%{public}d", ret);
            return false;
        }
        return true;
    }
    int32_t ret = RestoreSensorInfo(pid, sensorId, samplingPeriodNs, maxReportDelayNs);
    if (ret != SR_OK) {
        SEN_LOGE("Restore sensor info failed, ret:%{public}d", ret);
        return false;
    }
    ret = connection_.EnableSensor(sensorId);
    if (ret != SR_OK) {
        SEN_LOGE("Zoqa enable sensor failed, sensorId:%{public}d, ret:%{public}d", sensorId, ret);
        clientInfo_.RemoveSubscriber(sensorId, static_cast<uint32_t>(pid));
        return false;
    }
    return true;
}

int32_t SensorPowerPolicy::RestoreSensorInfo(int32_t pid, int32_t sensorId, int64_t samplingPeriodNs,
                                             int64_t maxReportDelayNs)
{
    if (!sensorManager_.SaveSubscriber(sensorId, static_cast<uint32_t>(pid), samplingPeriodNs, maxReportDelayNs)) {
        SEN_LOGE("SaveSubscriber failed");
        return SR_SUBSCRIBE_FAILED;
    }
    sensorManager_.StartDataReportThread();
    if (!sensorManager_.SetBestSensorParams(sensorId, samplingPeriodNs, maxReportDelayNs)) {
        SEN_LOGE("SetBestSensorParams failed");
        clientInfo_.RemoveSubscriber(sensorId, static_cast<uint32_t>(pid));
        return SR_SET_PARAMS_FAILED;
    }
    return SR_OK;
}

std::vector<int32_t> SensorPowerPolicy::GetSuspendPidList()
{
    std::lock_guard<std::mutex> lock(suspendedMutex_);
    std::vector<int32_t> pids;
    for (const auto& entry : suspendedPidSensors_) {
        pids.push_back(entry.first);
    }
    return pids;
}

void SensorPowerPolicy::DeleteSuspendedPid(int32_t pid)
{
    std::lock_guard<std::mutex> lock(suspendedMutex_);
    suspendedPidSensors_.erase(pid);
}

int32_t SensorPowerPolicy::ResetSensors()
{
    std::vector<int32_t> pids = GetSuspendPidList();
    bool ok = true;
    for (int32_t pid : pids) {
        if (ResumeSensors(pid) != SR_OK) {
            SEN_LOGE("Reset pid sensors failed, pid:%{public}d", pid);
            ok = false;
        }
    }
    if (!ok) {
        return SR_RESET_FAILED;
    }
    SEN_LOGI("Reset sensors success");
    return SR_OK;
}

std::vector<ActiveInfo> SensorPowerPolicy::GetActiveInfoList(int32_t pid)
{
    std::vector<ActiveInfo> activeInfoList;
    std::vector<int32_t> sensorIdList = clientInfo_.GetSensorIdByPid(pid);
    for (int32_t sensorId : sensorIdList) {
        SensorBasicInfo own = clientInfo_.GetCurPidSensorInfo(sensorId, pid);
        activeInfoList.emplace_back(pid, sensorId, own.GetSamplingPeriodNs(), own.GetMaxReportDelayNs());
    }
    if (activeInfoList.empty()) {
        SEN_LOGW("activeInfoList is empty");
    } else {
        SEN_LOGI("Get active info list success, pid:%{public}d", pid);
    }
    return activeInfoList;
}

std::unique_ptr<NetPacket> SensorPowerPolicy::BuildActiveInfoPacket(const ActiveInfo& activeInfo)
{
    auto packet = std::make_unique<NetPacket>(ACTIVE_INFO_MSG_ID);
    *packet << activeInfo.GetPid() << activeInfo.GetSensorId() << activeInfo.GetSamplingPeriodNs()
            << activeInfo.GetMaxReportDelayNs();
    return packet;
}

void SensorPowerPolicy::ReportActiveInfo(const ActiveInfo& activeInfo,
                                         const std::vector<std::shared_ptr<StreamSession>>& sessions)
{
    if (activeInfo.GetPid() < 0 || activeInfo.GetSensorId() < 0) {
        SEN_LOGE("Invalid activeInfo");
        return;
    }
    std::unique_ptr<NetPacket> packet = BuildActiveInfoPacket(activeInfo);
    if (packet->ChkRWError()) {
        SEN_LOGE("Packet write data failed");
        return;
    }
    for (const auto& session : sessions) {
        if (session == nullptr || !session->SendMsg(*packet)) {
            SEN_LOGE("Packet send failed");
        }
    }
}

}  // namespace Sensors
}  // namespace MIVO
