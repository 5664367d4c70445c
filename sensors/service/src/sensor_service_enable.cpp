// Enabling and disabling: subscriptions, the first and last user switching
// the hardware, the stored value for a new user of an on-change sensor,
// the enable and disable system events, the permission-change listener and
// the active-info reports.
#include <cinttypes>

#include "sensor_power_policy.h"
#include "sensor_service.h"
#include "sensors_errors.h"
#include "vusysevent/vusysevent.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "SensorService"};
constexpr int64_t MAX_EVENT_COUNT = 1000;
constexpr uint32_t ON_CHANGE_MODE_BIT = 2;
constexpr int32_t SYS_EVENT_LEVEL = 4;
const std::vector<int32_t> PERM_WATCHED_SENSORS = {265, 266, 278};
const std::vector<std::string> PERM_WATCHED_NAMES = {"mivo.permission.ACTIVITY_MOTION",
                                                     "mivo.permission.READ_HEALTH_DATA"};
std::atomic_bool g_permCallbackRegistered {false};
}  // namespace

using Security::AccessToken::AccessTokenKit;

bool SensorService::CheckSensorId(int32_t sensorId)
{
    std::lock_guard<std::mutex> lock(sensorMapLock_);
    if (sensorMap_.find(sensorId) == sensorMap_.end()) {
        SEN_LOGE("Invalid sensorId, sensorId:%{public}d", sensorId);
        return false;
    }
    return true;
}

int32_t SensorService::EnableSensor(int32_t sensorId, int64_t samplingPeriodNs, int64_t maxReportDelayNs)
{
    CALL_LOG_ENTER;
    if (!CheckSensorId(sensorId) ||
        (samplingPeriodNs != 0 && maxReportDelayNs / samplingPeriodNs > MAX_EVENT_COUNT)) {
        SEN_LOGE("sensorId is invalid or maxReportDelayNs exceeded the maximum value");
        return SR_INVALID;
    }
    int32_t pid = GetCallingPid();
    std::lock_guard<std::mutex> enableLock(enableLock_);
    if (clients_.GetSensorState(sensorId)) {
        SEN_LOGW("Sensor has been enabled already");
        int32_t ret = SaveSubscriber(sensorId, samplingPeriodNs, maxReportDelayNs);
        if (ret != SR_OK) {
            SEN_LOGE("SaveSubscriber failed");
            return ret;
        }
        ReportSensorSysEvent(sensorId, true, pid);
        ReportOnChangeData(sensorId);
    } else {
        int32_t ret = SaveSubscriber(sensorId, samplingPeriodNs, maxReportDelayNs);
        if (ret != SR_OK) {
            SEN_LOGE("SaveSubscriber failed");
            clients_.RemoveSubscriber(sensorId, static_cast<uint32_t>(pid));
            return ret;
        }
        if (connection_.EnableSensor(sensorId) != SR_OK) {
            SEN_LOGE("EnableSensor failed");
            clients_.RemoveSubscriber(sensorId, static_cast<uint32_t>(pid));
            return SR_ENABLE_FAILED;
        }
        if (!g_permCallbackRegistered && RegisterPermCallback(sensorId)) {
            g_permCallbackRegistered = true;
        }
        ReportSensorSysEvent(sensorId, true, pid);
    }
    if (activeInfoReporting_) {
        ReportActiveInfo(sensorId, pid);
    }
    return SR_OK;
}

int32_t SensorService::SaveSubscriber(int32_t sensorId, int64_t samplingPeriodNs, int64_t maxReportDelayNs)
{
    int32_t pid = GetCallingPid();
    if (!manager_.SaveSubscriber(sensorId, static_cast<uint32_t>(pid), samplingPeriodNs, maxReportDelayNs)) {
        SEN_LOGE("SaveSubscriber failed");
        return SR_SUBSCRIBE_FAILED;
    }
    manager_.StartDataReportThread();
    SensorBasicInfo info = clients_.GetCurPidSensorInfo(sensorId, pid);
    if (!manager_.SetBestSensorParams(sensorId, info.GetSamplingPeriodNs(), info.GetMaxReportDelayNs())) {
        SEN_LOGE("SetBestSensorParams failed");
        clients_.RemoveSubscriber(sensorId, static_cast<uint32_t>(pid));
        return SR_SET_PARAMS_FAILED;
    }
    return SR_OK;
}

int32_t SensorService::DisableSensor(int32_t sensorId)
{
    CALL_LOG_ENTER;
    return DisableSensor(sensorId, GetCallingPid());
}

int32_t SensorService::DisableSensor(int32_t sensorId, int32_t pid)
{
    CALL_LOG_ENTER;
    if (!CheckSensorId(sensorId)) {
        SEN_LOGE("sensorId is invalid");
        return SR_INVALID;
    }
    if (pid < 0) {
        SEN_LOGE("pid is invalid, pid:%{public}d", pid);
        return SR_BAD_PID;
    }
    ReportSensorSysEvent(sensorId, false, pid);
    std::lock_guard<std::mutex> enableLock(enableLock_);
    if (manager_.IsOtherClientUsingSensor(sensorId, pid)) {
        SEN_LOGW("Other client is using this sensor now, can't disable");
        return SR_OK;
    }
    if (connection_.DisableSensor(sensorId) != SR_OK) {
        SEN_LOGE("DisableSensor is failed");
        return SR_DISABLE_FAILED;
    }
    clients_.DestroyCmd(clients_.GetUidByPid(pid));
    clients_.ClearDataQueue(sensorId);
    return manager_.AfterDisableSensor(sensorId);
}

void SensorService::ReportOnChangeData(int32_t sensorId)
{
    std::lock_guard<std::mutex> lock(sensorMapLock_);
    if (sensorMap_.find(sensorId) == sensorMap_.end()) {
        SEN_LOGE("sensorId is invalid");
        return;
    }
    // The service's records carry no event modes: the stored event's mode
    // tells whether the sensor reports on change.
    SensorData data {};
    if (clients_.GetStoreEvent(sensorId, data) != SR_OK) {
        SEN_LOGE("There is no data to be reported");
        return;
    }
    if ((static_cast<uint32_t>(data.mode) & ON_CHANGE_MODE_BIT) == 0) {
        SEN_LOGW("The data has not changed , no need to report");
        return;
    }
    sptr<SensorBasicDataChannel> channel = clients_.GetSensorChannelByPid(GetCallingPid());
    CHKPV(channel);
    if (channel->SendData(&data, sizeof(data)) != SR_OK) {
        SEN_LOGE("Send data failed");
    }
}

void SensorService::ReportSensorSysEvent(int32_t sensorId, bool enable, int32_t pid)
{
    static VuviewDFX::VuSysEvent::WriteController enableControl({5, 100});
    static VuviewDFX::VuSysEvent::WriteController disableControl({5, 100});
    std::string packageName;
    manager_.GetPackageName(clients_.GetTokenIdByPid(pid), packageName);
    int32_t uid = clients_.GetUidByPid(pid);
    VuviewDFX::VuSysEvent::WriteController& control = enable ? enableControl : disableControl;
    if (!control.CanWrite()) {
        return;
    }
    VuviewDFX::VuSysEvent::Write("SENSOR", enable ? "ENABLE_SENSOR" : "DISABLE_SENSOR",
                                 VuviewDFX::VuSysEvent::STATISTIC, "LEVEL", SYS_EVENT_LEVEL, "UID", uid, "PKG_NAME",
                                 packageName, "TYPE", sensorId);
}

bool SensorService::RegisterPermCallback(int32_t sensorId)
{
    CALL_LOG_ENTER;
    if (std::find(PERM_WATCHED_SENSORS.begin(), PERM_WATCHED_SENSORS.end(), sensorId) ==
        PERM_WATCHED_SENSORS.end()) {
        SEN_LOGD("No need listen for the sensor permission changes");
        return false;
    }
    Security::AccessToken::PermStateChangeScope scope;
    scope.permList = PERM_WATCHED_NAMES;
    permStateChangeCb_ = std::make_shared<PermStateChangeCb>(scope, this);
    int32_t ret = AccessTokenKit::RegisterPermStateChangeCallback(permStateChangeCb_);
    if (ret != 0) {
        SEN_LOGE("RegisterPermStateChangeCallback fail");
    }
    return ret == 0;
}

void SensorService::UnregisterPermCallback()
{
    CALL_LOG_ENTER;
    std::lock_guard<std::mutex> enableLock(enableLock_);
    CHKPV(permStateChangeCb_);
    if (AccessTokenKit::UnRegisterPermStateChangeCallback(permStateChangeCb_) != 0) {
        SEN_LOGE("UnregisterPermStateChangeCallback fail");
        return;
    }
    g_permCallbackRegistered = false;
}

void SensorService::PermStateChangeCb::PermStateChangeCallback(Security::AccessToken::PermStateChangeInfo& result)
{
    CALL_LOG_ENTER;
    CHKPV(server_);
    server_->clients_.ChangeSensorPerm(result.tokenID, result.permissionName, result.permStateChangeType != 0);
}

int32_t SensorService::EnableActiveInfoCB()
{
    CALL_LOG_ENTER;
    activeInfoReporting_ = true;
    return clients_.AddActiveInfoCBPid(GetCallingPid());
}

int32_t SensorService::DisableActiveInfoCB()
{
    CALL_LOG_ENTER;
    activeInfoReporting_ = false;
    return clients_.DelActiveInfoCBPid(GetCallingPid());
}

void SensorService::ReportActiveInfo(int32_t sensorId, int32_t pid)
{
    CALL_LOG_ENTER;
    std::vector<std::shared_ptr<StreamSession>> sessions;
    for (int32_t listener : clients_.GetActiveInfoCBPid()) {
        std::shared_ptr<StreamSession> session = GetSessionByPid(listener);
        if (session != nullptr) {
            sessions.push_back(session);
        }
    }
    SensorBasicInfo info = clients_.GetCurPidSensorInfo(sensorId, pid);
    ActiveInfo active(pid, sensorId, info.GetSamplingPeriodNs(), info.GetMaxReportDelayNs());
    SensorPowerPolicy::GetInstance().ReportActiveInfo(active, sessions);
}

}  // namespace Sensors
}  // namespace MIVO
