#include "sensor_service.h"

#include "permission_util.h"
#include "flush_info_record.h"
#include "sensor_dump.h"
#include "sensor_power_policy.h"
#include "sensors_errors.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "SensorService"};

// The one service object, made and registered while the library loads.
const sptr<SensorService> g_sensorService = SensorDelayedSpSingleton<SensorService>::GetInstance();
const bool G_REGISTER_RESULT = SystemAbility::MakeAndRegisterAbility(g_sensorService.GetRefPtr());
}  // namespace

SensorService::SensorService() : SystemAbility(SENSOR_SERVICE_ABILITY_ID, true)
{
    // The process-wide objects the service reaches by GetInstance exist
    // from here on.
    static_cast<void>(FlushInfoRecord::GetInstance());
    static_cast<void>(SensorDump::GetInstance());
    static_cast<void>(SensorPowerPolicy::GetInstance());
    static_cast<void>(PermissionUtil::GetInstance());
    VuviewDFX::VuLog::Debug(LABEL, "in %{public}s, Add SystemAbility", "SensorService");
}

SensorService::~SensorService() = default;

void SensorService::OnDump()
{
    SEN_LOGI("OnDump");
}

void SensorService::OnStart()
{
    CALL_LOG_ENTER;
    if (serviceState_ == SensorServiceState::RUNNING) {
        SEN_LOGW("SensorService has already started");
        return;
    }
    if (!InitInterface()) {
        SEN_LOGE("Init interface error");
    }
    if (!InitDataCallback()) {
        SEN_LOGE("Init data callback error");
    }
    if (!InitSensorList()) {
        SEN_LOGE("Init sensor list error");
    }
    {
        // The data thread, started once, keeps serving the processor and
        // event ring of the first start: a restart keeps both.
        std::lock_guard<std::mutex> lock(sensorMapLock_);
        if (sensorDataProcesser_ == nullptr) {
            sensorDataProcesser_ = new (std::nothrow) SensorDataProcesser(sensorMap_);
        }
    }
    CHKPV(sensorDataProcesser_);
    InitSensorPolicy();
    if (!Publish(SensorDelayedSpSingleton<SensorService>::GetInstance())) {
        SEN_LOGE("Publish SensorService error");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(sensorMapLock_);
        manager_.InitSensorMap(sensorMap_, sensorDataProcesser_, reportDataCallback_);
    }
    serviceState_ = SensorServiceState::RUNNING;
}

bool SensorService::InitInterface()
{
    if (connection_.ConnectZoqa() != SR_OK) {
        SEN_LOGE("Connect zoqa failed");
        return false;
    }
    return true;
}

bool SensorService::InitDataCallback()
{
    if (reportDataCallback_ == nullptr) {
        reportDataCallback_ = new (std::nothrow) ReportDataCallback();
    }
    CHKPF(reportDataCallback_);
    if (connection_.RegisterDataReport(&ReportDataCallback::ReportEventCallback, reportDataCallback_) != SR_OK) {
        SEN_LOGE("RegisterDataReport failed");
        return false;
    }
    return true;
}

bool SensorService::InitSensorList()
{
    std::lock_guard<std::mutex> listLock(sensorListLock_);
    // Taken whatever the version: every record goes through the map.
    sensorListVersion_ = 0;
    sensorListReply_.clear();
    if (connection_.GetSensorList(sensorList_, sensorListVersion_) != SR_OK) {
        SEN_LOGE("GetSensorList is failed");
        return false;
    }
    std::lock_guard<std::mutex> mapLock(sensorMapLock_);
    for (const auto& sensor : sensorList_) {
        if (!sensorMap_.emplace(sensor.GetSensorId(), sensor).second) {
            SEN_LOGW("sensorMap_ insert failed");
        }
    }
    return true;
}

bool SensorService::InitSensorPolicy()
{
    return true;
}

std::vector<Sensor> SensorService::GetSensorList()
{
    std::lock_guard<std::mutex> listLock(sensorListLock_);
    RefreshSensorList("GetSensorList");
    return sensorList_;
}

int32_t SensorService::WriteSensorList(MessageParcel& reply)
{
    std::lock_guard<std::mutex> listLock(sensorListLock_);
    RefreshSensorList("GetSensorList");
    // The list changes only at connects: later replies repeat the bytes of
    // the first one written from it.
    if (RewriteSensorRecords(sensorListReply_, sensorList_.size(), reply)) {
        return SR_OK;
    }
    size_t start = reply.GetDataSize();
    int32_t ret = WriteSensorRecords(sensorList_, reply);
    if (ret == SR_OK && start == 0) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(reply.GetData());
        sensorListReply_.assign(bytes, bytes + reply.GetDataSize());
    }
    return ret;
}

void SensorService::RefreshSensorList(const char* caller)
{
    uint64_t version = sensorListVersion_;
    if (connection_.GetSensorList(sensorList_, sensorListVersion_) != SR_OK) {
        SEN_LOGE_AS(caller, "GetSensorList is failed");
        return;
    }
    if (version == sensorListVersion_) {
        // The same list as last time: its ids are in the map already.
        return;
    }
    sensorListReply_.clear();
    // One lock for the walk: nothing else is taken inside it.
    std::lock_guard<std::mutex> mapLock(sensorMapLock_);
    for (const auto& sensor : sensorList_) {
        // Looked up first: emplace would copy the record even for a known
        // id.
        if (sensorMap_.find(sensor.GetSensorId()) == sensorMap_.end()) {
            sensorMap_.emplace(sensor.GetSensorId(), sensor);
        }
    }
}

std::unordered_map<int32_t, Sensor> SensorService::AcceptedSensors()
{
    std::lock_guard<std::mutex> lock(sensorMapLock_);
    return sensorMap_;
}

void SensorService::OnStop()
{
    CALL_LOG_ENTER;
    if (serviceState_ == SensorServiceState::NOT_STARTED) {
        SEN_LOGW("Already stopped");
        return;
    }
    serviceState_ = SensorServiceState::NOT_STARTED;
    if (connection_.DestroyZoqaConnection() != SR_OK) {
        SEN_LOGE("Destroy zoqa connect fail");
    }
    UnregisterPermCallback();
}

}  // namespace Sensors
}  // namespace MIVO
