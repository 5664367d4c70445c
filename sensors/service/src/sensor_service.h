// The sensor system service (id 3601): owns the sensor list and the map of
// accepted sensor ids, joins the connection selector to the data path and
// serves ISensorService.
#ifndef MIVO_SENSORS_SENSOR_SERVICE_H
#define MIVO_SENSORS_SENSOR_SERVICE_H

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "accesstoken_kit.h"
#include "client_info.h"
#include "report_data_callback.h"
#include "sensor_data_processer.h"
#include "sensor_delayed_sp_singleton.h"
#include "sensor_manager.h"
#include "sensor_service_stub.h"
#include "sensor_zoqa_connection.h"
#include "stream_server.h"
#include "system_ability.h"

namespace MIVO {
namespace Sensors {

enum class SensorServiceState : int32_t {
    NOT_STARTED = 0,
    RUNNING = 1,
};

class SensorService : public SystemAbility, public StreamServer, public SensorServiceStub {
public:
    SensorService();
    ~SensorService() override;

    std::string GetClassName() override { return "SensorService"; }
    void OnDump() override;
    void OnStart() override;
    void OnStop() override;
    int Dump(int fd, const std::vector<std::u16string>& args) override;

    int32_t EnableSensor(int32_t sensorId, int64_t samplingPeriodNs, int64_t maxReportDelayNs) override;
    int32_t DisableSensor(int32_t sensorId) override;
    // Also the clean-up of a dead client.
    int32_t DisableSensor(int32_t sensorId, int32_t pid);
    // Fetched afresh from the connection; new ids join the accepted map.
    std::vector<Sensor> GetSensorList() override;
    int32_t TransferDataChannel(const sptr<SensorBasicDataChannel>& sensorBasicDataChannel,
                                const sptr<IRemoteObject>& sensorClient) override;
    int32_t DestroySensorChannel(sptr<IRemoteObject> sensorClient) override;
    int32_t SuspendSensors(int32_t pid) override;
    int32_t ResumeSensors(int32_t pid) override;
    int32_t GetActiveInfoList(int32_t pid, std::vector<ActiveInfo>& activeInfoList) override;
    int32_t CreateSocketChannel(sptr<IRemoteObject> sensorClient, int32_t& clientFd) override;
    int32_t DestroySocketChannel(sptr<IRemoteObject> sensorClient) override;
    int32_t EnableActiveInfoCB() override;
    int32_t DisableActiveInfoCB() override;
    int32_t ResetSensors() override;

    void ProcessDeathObserver(const wptr<IRemoteObject>& object);

    // For tests: whether a start completed, and the accepted sensors.
    bool IsRunning() const { return serviceState_ == SensorServiceState::RUNNING; }
    std::unordered_map<int32_t, Sensor> AcceptedSensors();

protected:
    // The list as GetSensorList fetches it, written from sensorList_ under
    // its lock.
    int32_t WriteSensorList(MessageParcel& reply) override;

private:
    // GetSensorList's fetch into sensorList_ (held locked by the caller)
    // and the new ids into the accepted map; caller names the log lines.
    void RefreshSensorList(const char* caller);
    bool InitInterface();
    bool InitDataCallback();
    bool InitSensorList();
    bool InitSensorPolicy();
    void UnregisterPermCallback();

    class PermStateChangeCb : public Security::AccessToken::PermStateChangeCallbackCustomize {
    public:
        PermStateChangeCb(const Security::AccessToken::PermStateChangeScope& scope, sptr<SensorService> server)
            : PermStateChangeCallbackCustomize(scope), server_(server)
        {
        }
        void PermStateChangeCallback(Security::AccessToken::PermStateChangeInfo& result) override;

    private:
        sptr<SensorService> server_ = nullptr;
    };

    int32_t SaveSubscriber(int32_t sensorId, int64_t samplingPeriodNs, int64_t maxReportDelayNs);
    bool CheckSensorId(int32_t sensorId);
    void ReportOnChangeData(int32_t sensorId);
    void ReportSensorSysEvent(int32_t sensorId, bool enable, int32_t pid);
    bool RegisterPermCallback(int32_t sensorId);
    void ReportActiveInfo(int32_t sensorId, int32_t pid);
    void RegisterClientDeathRecipient(sptr<IRemoteObject> sensorClient, int32_t pid);
    void UnregisterClientDeathRecipient(sptr<IRemoteObject> sensorClient);

    SensorServiceState serviceState_ = SensorServiceState::NOT_STARTED;
    std::mutex enableLock_;
    std::mutex sensorListLock_;
    std::mutex sensorMapLock_;
    std::vector<Sensor> sensorList_;
    // The connection's version of sensorList_, and the code 2 reply
    // written from that version (empty until one is), under
    // sensorListLock_.
    uint64_t sensorListVersion_ = 0;
    std::vector<uint8_t> sensorListReply_;
    std::unordered_map<int32_t, Sensor> sensorMap_;
    SensorZoqaConnection& connection_ = SensorZoqaConnection::GetInstance();
    sptr<SensorDataProcesser> sensorDataProcesser_ = nullptr;
    sptr<ReportDataCallback> reportDataCallback_ = nullptr;
    ClientInfo& clients_ = ClientInfo::GetInstance();
    SensorManager& manager_ = SensorManager::GetInstance();
    // Made once, at the first watched client, under its own mutex.
    std::mutex clientDeathObserverMutex_;
    sptr<IRemoteObject::DeathRecipient> clientDeathObserver_ = nullptr;
    std::shared_ptr<Security::AccessToken::PermStateChangeCallbackCustomize> permStateChangeCb_ = nullptr;
    std::atomic_bool activeInfoReporting_ {false};
};

}  // namespace Sensors
}  // namespace MIVO

#endif
