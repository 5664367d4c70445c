#include "zoqa_connection.h"

#include <chrono>
#include <map>
#include <thread>

#include "sensor_basic_info.h"
#include "sensor_event_callback.h"
#include "sensors_errors.h"
#include "vusysevent/vusysevent.h"
#include "zoqa/zoqa_object.h"
#include "zoqa/zoqa_service_manager.h"

namespace MIVO {
namespace Sensors {
using ZOQA::Sensor::V2_0::ISensorCallback;
using ZOQA::Sensor::V2_0::ISensorInterface;
using ZOQA::Sensor::V2_0::YorxSensorInformation;

namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "ZoqaConnection"};
constexpr int32_t GET_ZOQA_SERVICE_COUNT = 5;
constexpr auto WAIT_MS = std::chrono::milliseconds(200);
// As long as the connect attempts together.
constexpr auto RESTART_WAIT = std::chrono::seconds(1);
constexpr size_t MAX_SENSOR_COUNT = 200;
constexpr int32_t HEAD_POSTURE_SENSOR_ID = 268;
constexpr int32_t HEAD_POSTURE_FIFO_COUNT = 5;
constexpr int32_t CALLBACK_GROUP_ID = 0;

// Process-wide state of the hardware connection. Never destroyed: IPC
// threads may still deliver events while the process exits.
struct SharedState {
    std::mutex handleMutex;  // g_sensorInterface, g_eventCallback, the getter
    sptr<ISensorInterface> sensorInterface;
    sptr<ISensorCallback> eventCallback;
    ZoqaConnection::InterfaceGetter getter;
    std::mutex basicInfoMutex;
    std::map<int32_t, SensorBasicInfo> basicInfoMap;
};

SharedState& Shared()
{
    static SharedState* state = new SharedState();
    return *state;
}

sptr<ISensorInterface> SensorInterface()
{
    std::lock_guard<std::mutex> lock(Shared().handleMutex);
    return Shared().sensorInterface;
}

sptr<ISensorCallback> EventCallback()
{
    std::lock_guard<std::mutex> lock(Shared().handleMutex);
    return Shared().eventCallback;
}

// The old handles are released after the lock.
void SetSensorInterface(sptr<ISensorInterface> sensorInterface)
{
    std::lock_guard<std::mutex> lock(Shared().handleMutex);
    std::swap(Shared().sensorInterface, sensorInterface);
}

void SetEventCallback(sptr<ISensorCallback> callback)
{
    std::lock_guard<std::mutex> lock(Shared().handleMutex);
    std::swap(Shared().eventCallback, callback);
}

sptr<ISensorInterface> LookUpInterface()
{
    ZoqaConnection::InterfaceGetter getter;
    {
        std::lock_guard<std::mutex> lock(Shared().handleMutex);
        getter = Shared().getter;
    }
    return getter ? getter() : ISensorInterface::Get(false);
}

void WriteFault(const std::string& operation, int32_t errorCode)
{
    VuviewDFX::VuSysEvent::Write("SENSOR", "YORX_SERVICE_EXCEPTION", VuviewDFX::VuSysEvent::FAULT, "PKG_NAME",
                                 operation, "ERROR_CODE", errorCode);
}

sptr<IRemoteObject> RemoteOf(const sptr<ISensorInterface>& sensorInterface)
{
    return ZOQA::ZoqaObjCast<ISensorInterface>(sensorInterface);
}
}  // namespace

// Never destroyed: the data thread waits on them for the life of the
// process, and destroying a condition variable with a waiter blocks exit.
std::mutex& ISensorZoqaConnection::dataMutex_ = *new std::mutex();
std::condition_variable& ISensorZoqaConnection::dataCondition_ = *new std::condition_variable();

ReportDataCb ZoqaConnection::reportDataCb_ = nullptr;
sptr<ReportDataCallback>& ZoqaConnection::reportDataCallback_ = *new sptr<ReportDataCallback>();

void ZoqaConnection::SetInterfaceGetter(InterfaceGetter getter)
{
    std::lock_guard<std::mutex> lock(Shared().handleMutex);
    Shared().getter = std::move(getter);
}

ZoqaConnection::~ZoqaConnection()
{
    sptr<DeathRecipientTemplate<ZoqaConnection>> observer;
    {
        std::lock_guard<std::mutex> lock(observerMutex_);
        observer = zoqaDeathObserver_;
    }
    if (observer == nullptr) {
        return;
    }
    sptr<IRemoteObject> remote = RemoteOf(SensorInterface());
    if (remote != nullptr) {
        remote->RemoveDeathRecipient(observer);
    }
}

int32_t ZoqaConnection::ConnectZoqa()
{
    for (int32_t retry = 1; retry <= GET_ZOQA_SERVICE_COUNT; ++retry) {
        sptr<ISensorInterface> sensorInterface = LookUpInterface();
        SetSensorInterface(sensorInterface);
        if (sensorInterface == nullptr) {
            SEN_LOGW("Connect zoqa service failed, retry:%{public}d", retry);
            std::this_thread::sleep_for(WAIT_MS);
            continue;
        }
        SEN_LOGI("Connect V2_0 zoqa success");
        sptr<ISensorCallback> callback(new (std::nothrow) SensorEventCallback());
        SetEventCallback(callback);
        if (callback == nullptr) {
            SEN_LOGE("CHKPR(%{public}s) is null, return value is %{public}d", "g_eventCallback", SR_INVALID);
            return SR_INVALID;
        }
        RegisterZoqaDeathRecipient();
        return SR_OK;
    }
    WriteFault("ConnectZoqa", SR_CONNECT_FAILED);
    SEN_LOGE("Connect V2_0 zoqa failed");
    return SR_INVALID;
}

int32_t ZoqaConnection::GetSensorList(std::vector<Sensor>& sensorList)
{
    sptr<ISensorInterface> g_sensorInterface = SensorInterface();
    CHKPR(g_sensorInterface, SR_INVALID);
    std::vector<YorxSensorInformation> sensorInfos;
    int32_t ret = g_sensorInterface->GetAllSensorInfo(sensorInfos);
    if (ret != 0) {
        WriteFault("GetSensorList", ret);
        SEN_LOGE("Get sensor list failed");
        return ret;
    }
    size_t count = sensorInfos.size();
    if (count > MAX_SENSOR_COUNT) {
        SEN_LOGD("SensorInfos size:%{public}zu", count);
        count = MAX_SENSOR_COUNT;
    }
    for (size_t i = 0; i < count; ++i) {
        const YorxSensorInformation& info = sensorInfos[i];
        Sensor sensor;
        sensor.SetSensorId(info.sensorId);
        sensor.SetSensorTypeId(info.sensorId);
        sensor.SetFirmwareVersion(info.firmwareVersion);
        sensor.SetHardwareVersion(info.hardwareVersion);
        sensor.SetMaxRange(info.maxRange);
        sensor.SetSensorName(info.sensorName);
        sensor.SetVendorName(info.vendorName);
        sensor.SetResolution(info.accuracy);
        sensor.SetPower(info.power);
        sensor.SetMinSamplePeriodNs(info.minDelay);
        sensor.SetMaxSamplePeriodNs(info.maxDelay);
        if (info.sensorId == HEAD_POSTURE_SENSOR_ID) {
            sensor.SetFifoMaxEventCount(HEAD_POSTURE_FIFO_COUNT);
        }
        sensorList.push_back(sensor);
    }
    return SR_OK;
}

int32_t ZoqaConnection::EnableSensor(int32_t sensorId)
{
    sptr<ISensorInterface> g_sensorInterface = SensorInterface();
    CHKPR(g_sensorInterface, SR_INVALID);
    int32_t ret = g_sensorInterface->Enable(sensorId);
    if (ret != 0) {
        WriteFault("EnableSensor", ret);
        SEN_LOGE("Connect V2_0 zoqa enable failed, sensorId:%{public}d, ret:%{public}d", sensorId, ret);
        return ret;
    }
    SetSensorBasicInfoState(sensorId, true);
    return SR_OK;
}

int32_t ZoqaConnection::DisableSensor(int32_t sensorId)
{
    sptr<ISensorInterface> g_sensorInterface = SensorInterface();
    CHKPR(g_sensorInterface, SR_INVALID);
    int32_t ret = g_sensorInterface->Disable(sensorId);
    if (ret != 0) {
        WriteFault("DisableSensor", ret);
        SEN_LOGE("Disable is failed");
        return ret;
    }
    DeleteSensorBasicInfoState(sensorId);
    return SR_OK;
}

int32_t ZoqaConnection::SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval)
{
    sptr<ISensorInterface> g_sensorInterface = SensorInterface();
    CHKPR(g_sensorInterface, SR_INVALID);
    int32_t ret = g_sensorInterface->SetBatch(sensorId, samplingInterval, reportInterval);
    if (ret != 0) {
        WriteFault("SetBatch", ret);
        SEN_LOGE("SetBatch is failed");
        return ret;
    }
    UpdateSensorBasicInfo(sensorId, samplingInterval, reportInterval);
    return SR_OK;
}

int32_t ZoqaConnection::SetMode(int32_t sensorId, int32_t mode)
{
    sptr<ISensorInterface> g_sensorInterface = SensorInterface();
    CHKPR(g_sensorInterface, SR_INVALID);
    int32_t ret = g_sensorInterface->SetMode(sensorId, mode);
    if (ret != 0) {
        WriteFault("SetMode", ret);
        SEN_LOGE("SetMode is failed");
        return ret;
    }
    return SR_OK;
}

int32_t ZoqaConnection::RegisterDataReport(ReportDataCb cb, sptr<ReportDataCallback> reportDataCallback)
{
    CHKPR(reportDataCallback, SR_INVALID);
    sptr<ISensorInterface> g_sensorInterface = SensorInterface();
    CHKPR(g_sensorInterface, SR_INVALID);
    int32_t ret = g_sensorInterface->Register(CALLBACK_GROUP_ID, EventCallback());
    if (ret != 0) {
        WriteFault("RegisterDataReport", ret);
        SEN_LOGE("Register is failed");
        return ret;
    }
    std::lock_guard<std::mutex> lock(Shared().handleMutex);
    reportDataCb_ = cb;
    reportDataCallback_ = reportDataCallback;
    return SR_OK;
}

int32_t ZoqaConnection::DestroyZoqaConnection()
{
    sptr<ISensorInterface> g_sensorInterface = SensorInterface();
    CHKPR(g_sensorInterface, SR_INVALID);
    int32_t ret = g_sensorInterface->Unregister(CALLBACK_GROUP_ID, EventCallback());
    if (ret != 0) {
        WriteFault("DestroyZoqaConnection", ret);
        SEN_LOGE("Unregister is failed");
        return ret;
    }
    SetEventCallback(nullptr);
    UnregisterZoqaDeathRecipient();
    return SR_OK;
}

ReportDataCb ZoqaConnection::GetReportDataCb()
{
    ReportDataCb cb = nullptr;
    {
        std::lock_guard<std::mutex> lock(Shared().handleMutex);
        cb = reportDataCb_;
    }
    if (cb == nullptr) {
        SEN_LOGE("reportDataCb_ cannot be null");
    }
    return cb;
}

sptr<ReportDataCallback> ZoqaConnection::GetReportDataCallback()
{
    sptr<ReportDataCallback> callback;
    {
        std::lock_guard<std::mutex> lock(Shared().handleMutex);
        callback = reportDataCallback_;
    }
    if (callback == nullptr) {
        SEN_LOGE("reportDataCallback_ cannot be null");
    }
    return callback;
}

void ZoqaConnection::GetReportData(ReportDataCb& cb, sptr<ReportDataCallback>& callback)
{
    {
        std::lock_guard<std::mutex> lock(Shared().handleMutex);
        cb = reportDataCb_;
        callback = reportDataCallback_;
    }
    if (cb == nullptr) {
        SEN_LOGE_AS("GetReportDataCb", "reportDataCb_ cannot be null");
    }
    if (callback == nullptr) {
        SEN_LOGE_AS("GetReportDataCallback", "reportDataCallback_ cannot be null");
    }
}

void ZoqaConnection::RegisterZoqaDeathRecipient()
{
    sptr<ISensorInterface> g_sensorInterface = SensorInterface();
    CHKPV(g_sensorInterface);
    sptr<DeathRecipientTemplate<ZoqaConnection>> observer;
    {
        std::lock_guard<std::mutex> lock(observerMutex_);
        if (zoqaDeathObserver_ == nullptr) {
            zoqaDeathObserver_ = new (std::nothrow) DeathRecipientTemplate<ZoqaConnection>(*this);
        }
        observer = zoqaDeathObserver_;
    }
    if (observer == nullptr) {
        SEN_LOGE("CHKPV(%{public}s) is null", "zoqaDeathObserver_");
        return;
    }
    sptr<IRemoteObject> remote = RemoteOf(g_sensorInterface);
    CHKPV(remote);
    remote->AddDeathRecipient(observer);
}

void ZoqaConnection::UnregisterZoqaDeathRecipient()
{
    sptr<ISensorInterface> g_sensorInterface = SensorInterface();
    CHKPV(g_sensorInterface);
    sptr<DeathRecipientTemplate<ZoqaConnection>> observer;
    {
        std::lock_guard<std::mutex> lock(observerMutex_);
        observer = zoqaDeathObserver_;
    }
    if (observer == nullptr) {
        SEN_LOGE("CHKPV(%{public}s) is null", "zoqaDeathObserver_");
        return;
    }
    sptr<IRemoteObject> remote = RemoteOf(g_sensorInterface);
    CHKPV(remote);
    remote->RemoveDeathRecipient(observer);
}

void ZoqaConnection::ProcessDeathObserver(const wptr<IRemoteObject>& object)
{
    CALL_LOG_ENTER;
    sptr<IRemoteObject> zoqaService = object.promote();
    CHKPV(zoqaService);
    sptr<DeathRecipientTemplate<ZoqaConnection>> observer;
    {
        std::lock_guard<std::mutex> lock(observerMutex_);
        observer = zoqaDeathObserver_;
    }
    if (observer == nullptr) {
        SEN_LOGE("CHKPV(%{public}s) is null", "zoqaDeathObserver_");
        return;
    }
    zoqaService->RemoveDeathRecipient(observer);
    SetEventCallback(nullptr);
    WaitForRestart(zoqaService);
    Reconnect();
}

// A dead interface service is usually started again at once, but it is
// looked up before it has registered: the first attempt would fail and pay
// its pause. Waiting for its registration lets that attempt find it; a
// service that is not back within the wait leaves the attempts as they are.
void ZoqaConnection::WaitForRestart(const sptr<IRemoteObject>& dead)
{
    {
        std::lock_guard<std::mutex> lock(Shared().handleMutex);
        if (Shared().getter) {
            return;  // a test's interface, not the registry's
        }
    }
    ZOQA::ZoqaServiceManager::WaitForService(Str16ToStr8(ISensorInterface::GetDescriptor()), RESTART_WAIT, dead);
}

void ZoqaConnection::Reconnect()
{
    int32_t ret = ConnectZoqa();
    if (ret != 0) {
        SEN_LOGE("Failed to get an instance of zoqa service");
        return;
    }
    sptr<ISensorInterface> g_sensorInterface = SensorInterface();
    CHKPV(g_sensorInterface);
    ret = g_sensorInterface->Register(CALLBACK_GROUP_ID, EventCallback());
    if (ret != 0) {
        SEN_LOGE("Register callback fail");
        return;
    }
    std::vector<Sensor> sensorList;
    ret = GetSensorList(sensorList);
    if (ret != 0) {
        SEN_LOGE("Get sensor list fail");
        return;
    }
    std::lock_guard<std::mutex> lock(Shared().basicInfoMutex);
    for (const auto& entry : Shared().basicInfoMap) {
        int32_t sensorTypeId = entry.first;
        const SensorBasicInfo& info = entry.second;
        if (!info.GetSensorState()) {
            SEN_LOGE("sensorTypeId:%{public}d don't need enable sensor", sensorTypeId);
            continue;
        }
        ret = g_sensorInterface->SetBatch(sensorTypeId, info.GetSamplingPeriodNs(), info.GetMaxReportDelayNs());
        if (ret != 0) {
            SEN_LOGE("sensorTypeId:%{public}d set batch fail, error:%{public}d", sensorTypeId, ret);
            continue;
        }
        ret = g_sensorInterface->Enable(sensorTypeId);
        if (ret != 0) {
            SEN_LOGE("Enable sensor fail, sensorTypeId:%{public}d, error:%{public}d", sensorTypeId, ret);
        }
    }
}

void ZoqaConnection::SetSensorBasicInfoState(int32_t sensorId, bool state)
{
    std::lock_guard<std::mutex> lock(Shared().basicInfoMutex);
    auto it = Shared().basicInfoMap.find(sensorId);
    if (it == Shared().basicInfoMap.end()) {
        SEN_LOGW("Should set batch first");
        return;
    }
    it->second.SetSensorState(state);
}

void ZoqaConnection::DeleteSensorBasicInfoState(int32_t sensorId)
{
    std::lock_guard<std::mutex> lock(Shared().basicInfoMutex);
    Shared().basicInfoMap.erase(sensorId);
}

void ZoqaConnection::UpdateSensorBasicInfo(int32_t sensorId, int64_t samplingPeriodNs, int64_t maxReportDelayNs)
{
    std::lock_guard<std::mutex> lock(Shared().basicInfoMutex);
    // A new batch for a sensor that is on keeps it on: only the periods
    // change, so a reconnection still re-enables it.
    SensorBasicInfo& info = Shared().basicInfoMap[sensorId];
    info.SetSamplingPeriodNs(samplingPeriodNs);
    info.SetMaxReportDelayNs(maxReportDelayNs);
}

}  // namespace Sensors
}  // namespace MIVO
