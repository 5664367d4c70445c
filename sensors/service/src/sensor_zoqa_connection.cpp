#include "sensor_zoqa_connection.h"

#include "compatible_connection.h"
#include "sensors_errors.h"
#include "vutrace/vutrace_meter.h"
#include "zoqa_connection.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "SensorZoqaConnection"};
constexpr uint64_t SENSOR_TRACE_LABEL = 0x80000000000ULL;
constexpr int32_t COLOR_ID = 14;
constexpr int32_t SAR_ID = 15;
constexpr int32_t HEAD_POSTURE_ID = 268;
const char* const G_GENERATED_VERSION = "1.0.1";

const std::unordered_set<int32_t>& MockSensorIds()
{
    static const std::unordered_set<int32_t> ids = {COLOR_ID, SAR_ID, HEAD_POSTURE_ID};
    return ids;
}

Sensor GeneratedSensor(int32_t id, const char* name, const char* vendor)
{
    Sensor sensor;
    sensor.SetSensorId(id);
    sensor.SetSensorTypeId(id);
    sensor.SetFirmwareVersion(G_GENERATED_VERSION);
    sensor.SetHardwareVersion(G_GENERATED_VERSION);
    sensor.SetMaxRange(9999.0f);
    sensor.SetSensorName(name);
    sensor.SetVendorName(vendor);
    sensor.SetResolution(0.000001f);
    sensor.SetPower(20.0f);
    sensor.SetMinSamplePeriodNs(100000000);
    sensor.SetMaxSamplePeriodNs(1000000000);
    return sensor;
}

// Closes the trace section it opened.
class TraceSection {
public:
    explicit TraceSection(const char* name) { StartTrace(SENSOR_TRACE_LABEL, name, -1.0f); }
    ~TraceSection() { FinishTrace(SENSOR_TRACE_LABEL); }
    TraceSection(const TraceSection&) = delete;
    TraceSection& operator=(const TraceSection&) = delete;
};
}  // namespace

SensorZoqaConnection::SensorZoqaConnection()
{
    sensorSet_.max_load_factor(1.0f);
    mockSet_.max_load_factor(1.0f);
}

void SensorZoqaConnection::SetHardwareFactory(HardwareFactory factory)
{
    std::lock_guard<std::mutex> lock(factoryMutex_);
    hardwareFactory_ = std::move(factory);
}

std::shared_ptr<ISensorZoqaConnection> SensorZoqaConnection::Main()
{
    std::lock_guard<std::mutex> lock(sensorMutex_);
    return iSensorZoqaConnection_;
}

std::shared_ptr<ISensorZoqaConnection> SensorZoqaConnection::Compatible()
{
    std::lock_guard<std::mutex> lock(sensorMutex_);
    return iSensorCompatibleZoqaConnection_;
}

int32_t SensorZoqaConnection::ConnectZoqa()
{
    std::lock_guard<std::mutex> connectLock(connectMutex_);
    // On every way out, after every change this connect made: a copy taken
    // while it ran is taken again.
    struct ListChanged {
        SensorZoqaConnection& self;
        ~ListChanged()
        {
            std::lock_guard<std::mutex> lock(self.sensorMutex_);
            ++self.listVersion_;
        }
    } listChanged {*this};
    std::shared_ptr<ISensorZoqaConnection> hardware;
    {
        std::lock_guard<std::mutex> lock(factoryMutex_);
        hardware = hardwareFactory_ ? hardwareFactory_() : std::make_shared<ZoqaConnection>();
    }
    {
        // A reconnect starts from an empty list: the old records would be
        // listed twice.
        std::lock_guard<std::mutex> lock(sensorMutex_);
        sensorList_.clear();
        sensorSet_.clear();
        mockSet_.clear();
        iSensorZoqaConnection_ = hardware;
        ++listVersion_;
    }
    int32_t ret = ConnectZoqaService();
    if (ret == SR_OK) {
        zoqaConnectionStatus_.store(true);
    } else {
        SEN_LOGE("Connect zoqa service failed, try to connect compatible connection, ret:%{public}d", ret);
        {
            std::lock_guard<std::mutex> lock(sensorMutex_);
            sensorList_.clear();
            sensorSet_.clear();
            iSensorZoqaConnection_ = std::make_shared<CompatibleConnection>();
        }
        ret = ConnectZoqaService();
        if (ret != SR_OK) {
            SEN_LOGE("Connect compatible connection failed, ret:%{public}d", ret);
            return ret;
        }
        zoqaConnectionStatus_.store(false);
    }
    if (!zoqaConnectionStatus_.load()) {
        return SR_OK;
    }
    if (FindAllInSensorSet(MockSensorIds())) {
        return SR_OK;
    }
    SEN_LOGD("SensorList not contain all mock sensors, connect mock sensors compatible connection");
    ret = ConnectCompatibleZoqa();
    if (ret != SR_OK) {
        SEN_LOGE("Connect mock sensors compatible connection failed, ret:%{public}d", SR_CONNECT_FAILED);
        return SR_CONNECT_FAILED;
    }
    return SR_OK;
}

int32_t SensorZoqaConnection::ConnectZoqaService()
{
    std::shared_ptr<ISensorZoqaConnection> connection = Main();
    CHKPR(connection, SR_CONNECT_FAILED);
    if (connection->ConnectZoqa() != SR_OK) {
        SEN_LOGE("Connect zoqa service failed");
        return SR_CONNECT_FAILED;
    }
    std::lock_guard<std::mutex> lock(sensorMutex_);
    if (connection->GetSensorList(sensorList_) != SR_OK) {
        SEN_LOGE("Get sensor list failed");
        return SR_SENSOR_LIST_FAILED;
    }
    for (const auto& sensor : sensorList_) {
        sensorSet_.insert(sensor.GetSensorId());
    }
    return SR_OK;
}

bool SensorZoqaConnection::FindAllInSensorSet(const std::unordered_set<int32_t>& sensors)
{
    bool result = true;
    std::lock_guard<std::mutex> lock(sensorMutex_);
    for (int32_t sensorId : sensors) {
        if (sensorSet_.find(sensorId) == sensorSet_.end()) {
            mockSet_.insert(sensorId);
            result = false;
        }
    }
    return result;
}

int32_t SensorZoqaConnection::ConnectCompatibleZoqa()
{
    std::shared_ptr<ISensorZoqaConnection> compatible;
    {
        std::lock_guard<std::mutex> lock(sensorMutex_);
        if (iSensorCompatibleZoqaConnection_ == nullptr) {
            iSensorCompatibleZoqaConnection_ = std::make_shared<CompatibleConnection>();
        }
        compatible = iSensorCompatibleZoqaConnection_;
    }
    if (compatible->ConnectZoqa() != SR_OK) {
        SEN_LOGE("Connect zoqa compatible service failed");
        return SR_CONNECT_FAILED;
    }
    return SR_OK;
}

bool SensorZoqaConnection::FindOneInMockSet(int32_t sensorId)
{
    std::lock_guard<std::mutex> lock(sensorMutex_);
    return mockSet_.find(sensorId) != mockSet_.end();
}

int32_t SensorZoqaConnection::GetSensorList(std::vector<Sensor>& sensorList)
{
    std::lock_guard<std::mutex> lock(sensorMutex_);
    std::shared_ptr<ISensorZoqaConnection>& iSensorZoqaConnection_ = this->iSensorZoqaConnection_;
    CHKPR(iSensorZoqaConnection_, SR_SENSOR_LIST_FAILED);
    CopyListLocked(sensorList);
    return SR_OK;
}

int32_t SensorZoqaConnection::GetSensorList(std::vector<Sensor>& sensorList, uint64_t& version)
{
    std::lock_guard<std::mutex> lock(sensorMutex_);
    std::shared_ptr<ISensorZoqaConnection>& iSensorZoqaConnection_ = this->iSensorZoqaConnection_;
    CHKPR(iSensorZoqaConnection_, SR_SENSOR_LIST_FAILED);
    if (version != listVersion_) {
        CopyListLocked(sensorList);
        version = listVersion_;
    }
    return SR_OK;
}

void SensorZoqaConnection::CopyListLocked(std::vector<Sensor>& sensorList)
{
    sensorList = sensorList_;
    if (!zoqaConnectionStatus_.load()) {
        return;
    }
    for (int32_t sensorId : mockSet_) {
        if (sensorId == HEAD_POSTURE_ID) {
            sensorList.push_back(GenerateHeadPostureSensor());
        } else if (sensorId == SAR_ID) {
            sensorList.push_back(GenerateSarSensor());
        } else if (sensorId == COLOR_ID) {
            sensorList.push_back(GenerateColorSensor());
        }
    }
}

int32_t SensorZoqaConnection::IsListed(int32_t sensorId, bool& listed)
{
    std::lock_guard<std::mutex> lock(sensorMutex_);
    if (iSensorZoqaConnection_ == nullptr) {
        // Logs as the list fetch it stands for.
        SEN_LOGE_AS("GetSensorList", "CHKPR(%{public}s) is null, return value is %{public}d", "iSensorZoqaConnection_",
                    SR_SENSOR_LIST_FAILED);
        return SR_SENSOR_LIST_FAILED;
    }
    // The generated records are those of mockSet_'s ids 14, 15 and 268.
    listed = sensorSet_.count(sensorId) != 0 ||
             (zoqaConnectionStatus_.load() && mockSet_.count(sensorId) != 0 && MockSensorIds().count(sensorId) != 0);
    return SR_OK;
}

std::shared_ptr<ISensorZoqaConnection> SensorZoqaConnection::Route(int32_t sensorId, const char** name,
                                                                   bool* compatible)
{
    std::lock_guard<std::mutex> lock(sensorMutex_);
    *compatible = mockSet_.find(sensorId) != mockSet_.end();
    *name = *compatible ? "iSensorCompatibleZoqaConnection_" : "iSensorZoqaConnection_";
    return *compatible ? iSensorCompatibleZoqaConnection_ : iSensorZoqaConnection_;
}

int32_t SensorZoqaConnection::EnableSensor(int32_t sensorId)
{
    TraceSection trace("EnableSensor");
    const char* name = nullptr;
    bool compatible = false;
    std::shared_ptr<ISensorZoqaConnection> target = Route(sensorId, &name, &compatible);
    if (target == nullptr) {
        SEN_LOGE("CHKPR(%{public}s) is null, return value is %{public}d", name, SR_ENABLE_FAILED);
        return SR_ENABLE_FAILED;
    }
    if (target->EnableSensor(sensorId) == SR_OK) {
        return SR_OK;
    }
    if (compatible) {
        SEN_LOGE("Enable sensor failed in compatible, sensorId:%{public}d", sensorId);
    } else {
        SEN_LOGI("Enable sensor failed, sensorId:%{public}d", sensorId);
    }
    return SR_ENABLE_FAILED;
}

int32_t SensorZoqaConnection::DisableSensor(int32_t sensorId)
{
    TraceSection trace("DisableSensor");
    const char* name = nullptr;
    bool compatible = false;
    std::shared_ptr<ISensorZoqaConnection> target = Route(sensorId, &name, &compatible);
    if (target == nullptr) {
        SEN_LOGE("CHKPR(%{public}s) is null, return value is %{public}d", name, SR_DISABLE_FAILED);
        return SR_DISABLE_FAILED;
    }
    if (target->DisableSensor(sensorId) == SR_OK) {
        return SR_OK;
    }
    if (compatible) {
        SEN_LOGE("Disable sensor failed in compatible, sensorId:%{public}d", sensorId);
    } else {
        SEN_LOGI("Disable sensor failed, sensorId:%{public}d", sensorId);
    }
    return SR_DISABLE_FAILED;
}

int32_t SensorZoqaConnection::SetBatch(int32_t sensorId, int64_t samplingInterval, int64_t reportInterval)
{
    TraceSection trace("SetBatch");
    const char* name = nullptr;
    bool compatible = false;
    std::shared_ptr<ISensorZoqaConnection> target = Route(sensorId, &name, &compatible);
    if (target == nullptr) {
        SEN_LOGE("CHKPR(%{public}s) is null, return value is %{public}d", name, SR_SET_PARAMS_FAILED);
        return SR_SET_PARAMS_FAILED;
    }
    if (target->SetBatch(sensorId, samplingInterval, reportInterval) == SR_OK) {
        return SR_OK;
    }
    if (compatible) {
        SEN_LOGI("Set batch failed in compatible, sensorId:%{public}d", sensorId);
    } else {
        SEN_LOGI("Set batch failed, sensorId:%{public}d", sensorId);
    }
    return SR_SET_PARAMS_FAILED;
}

int32_t SensorZoqaConnection::SetMode(int32_t sensorId, int32_t mode)
{
    TraceSection trace("SetMode");
    const char* name = nullptr;
    bool compatible = false;
    std::shared_ptr<ISensorZoqaConnection> target = Route(sensorId, &name, &compatible);
    if (target == nullptr) {
        SEN_LOGE("CHKPR(%{public}s) is null, return value is %{public}d", name, SR_SET_MODE_FAILED);
        return SR_SET_MODE_FAILED;
    }
    if (target->SetMode(sensorId, mode) == SR_OK) {
        return SR_OK;
    }
    SEN_LOGI("Set mode failed, sensorId:%{public}d", sensorId);
    return SR_SET_MODE_FAILED;
}

int32_t SensorZoqaConnection::RegisterDataReport(ReportDataCb cb, sptr<ReportDataCallback> reportDataCallback)
{
    TraceSection trace("RegisterDataReport");
    std::shared_ptr<ISensorZoqaConnection> iSensorZoqaConnection_ = Main();
    CHKPR(iSensorZoqaConnection_, SR_CALLBACK_REGISTER_FAILED);
    if (iSensorZoqaConnection_->RegisterDataReport(cb, reportDataCallback) != SR_OK) {
        SEN_LOGE("Registe dataReport failed");
        return SR_CALLBACK_REGISTER_FAILED;
    }
    std::shared_ptr<ISensorZoqaConnection> compatible = Compatible();
    if (compatible != nullptr && compatible->RegisterDataReport(cb, reportDataCallback) != SR_OK) {
        SEN_LOGE("Registe dataReport failed in compatible");
        return SR_CALLBACK_REGISTER_FAILED;
    }
    return SR_OK;
}

int32_t SensorZoqaConnection::DestroyZoqaConnection()
{
    std::shared_ptr<ISensorZoqaConnection> iSensorZoqaConnection_ = Main();
    CHKPR(iSensorZoqaConnection_, SR_DEVICE_ERROR);
    if (iSensorZoqaConnection_->DestroyZoqaConnection() != SR_OK) {
        SEN_LOGE("Destroy zoqa connection failed");
        return SR_DEVICE_ERROR;
    }
    std::shared_ptr<ISensorZoqaConnection> compatible = Compatible();
    if (compatible == nullptr) {
        return SR_OK;
    }
    if (compatible->DestroyZoqaConnection() != SR_OK) {
        SEN_LOGE("Destroy zoqa connection failed in compatible");
        return SR_DEVICE_ERROR;
    }
    return SR_OK;
}

Sensor SensorZoqaConnection::GenerateColorSensor()
{
    return GeneratedSensor(COLOR_ID, "sensor_color", "default_color");
}

Sensor SensorZoqaConnection::GenerateSarSensor()
{
    return GeneratedSensor(SAR_ID, "sensor_sar", "default_sar");
}

Sensor SensorZoqaConnection::GenerateHeadPostureSensor()
{
    return GeneratedSensor(HEAD_POSTURE_ID, "sensor_headPosture", "default_headPosture");
}

}  // namespace Sensors
}  // namespace MIVO
