// Client channels, the death watch of client objects, the power requests
// and the dump entry.
#include <unistd.h>

#include "death_recipient_template.h"
#include "sensor_dump.h"
#include "sensor_power_policy.h"
#include "sensor_service.h"
#include "sensors_errors.h"
#include "string_ex.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "SensorService"};
}  // namespace

using Security::AccessToken::AccessTokenKit;

int32_t SensorService::TransferDataChannel(const sptr<SensorBasicDataChannel>& sensorBasicDataChannel,
                                           const sptr<IRemoteObject>& sensorClient)
{
    CHKPR(sensorBasicDataChannel, SR_INVALID);
    int32_t pid = GetCallingPid();
    if (!clients_.UpdateAppThreadInfo(pid, GetCallingUid(), GetCallingTokenID())) {
        SEN_LOGE("UpdateUid is failed");
        return SR_UID_UPDATE_FAILED;
    }
    if (!clients_.UpdateSensorChannel(pid, sensorBasicDataChannel)) {
        SEN_LOGE("UpdateSensorChannel is failed");
        return SR_CHANNEL_UPDATE_FAILED;
    }
    sensorBasicDataChannel->SetSensorStatus(true);
    RegisterClientDeathRecipient(sensorClient, pid);
    return SR_OK;
}

int32_t SensorService::DestroySensorChannel(sptr<IRemoteObject> sensorClient)
{
    CALL_LOG_ENTER;
    int32_t clientPid = GetCallingPid();
    if (clientPid < 0) {
        SEN_LOGE("clientPid is invalid, clientPid:%{public}d", clientPid);
        return SR_BAD_PID;
    }
    std::lock_guard<std::mutex> enableLock(enableLock_);
    if (!clients_.DestroySensorChannel(clientPid)) {
        SEN_LOGE("DestroySensorChannel is failed");
        return SR_CHANNEL_DESTROY_FAILED;
    }
    clients_.DestroyCmd(GetCallingUid());
    UnregisterClientDeathRecipient(sensorClient);
    return SR_OK;
}

int32_t SensorService::CreateSocketChannel(sptr<IRemoteObject> sensorClient, int32_t& clientFd)
{
    CALL_LOG_ENTER;
    CHKPR(sensorClient, SR_NULL_REMOTE);
    int32_t serverFd = -1;
    int32_t tokenType = AccessTokenKit::GetTokenTypeFlag(GetCallingTokenID());
    int32_t ret = AddSocketPairInfo(GetCallingUid(), GetCallingPid(), tokenType, serverFd, clientFd);
    if (ret != SR_OK) {
        SEN_LOGE("Add socket pair info failed, ret:%{public}d", ret);
        return ret;
    }
    RegisterClientDeathRecipient(sensorClient, GetCallingPid());
    return SR_OK;
}

int32_t SensorService::DestroySocketChannel(sptr<IRemoteObject> sensorClient)
{
    CALL_LOG_ENTER;
    CHKPR(sensorClient, SR_NULL_REMOTE);
    DelSession(GetCallingPid());
    UnregisterClientDeathRecipient(sensorClient);
    return SR_OK;
}

void SensorService::RegisterClientDeathRecipient(sptr<IRemoteObject> sensorClient, int32_t pid)
{
    CALL_LOG_ENTER;
    CHKPV(sensorClient);
    sptr<IRemoteObject::DeathRecipient> observer;
    {
        std::lock_guard<std::mutex> lock(clientDeathObserverMutex_);
        if (clientDeathObserver_ == nullptr) {
            clientDeathObserver_ = new (std::nothrow) DeathRecipientTemplate<SensorService>(*this);
        }
        observer = clientDeathObserver_;
    }
    if (observer == nullptr) {
        SEN_LOGE("CHKPV(%{public}s) is null", "clientDeathObserver_");
        return;
    }
    sensorClient->AddDeathRecipient(observer);
    clients_.SaveClientPid(sensorClient, pid);
}

void SensorService::UnregisterClientDeathRecipient(sptr<IRemoteObject> sensorClient)
{
    CALL_LOG_ENTER;
    CHKPV(sensorClient);
    int32_t pid = clients_.FindClientPid(sensorClient);
    if (pid == -1) {
        SEN_LOGE("Pid is invalid");
        return;
    }
    if (!clients_.CallingService(pid)) {
        SEN_LOGD("Can't unregister client death recipient");
        return;
    }
    sptr<IRemoteObject::DeathRecipient> observer;
    {
        std::lock_guard<std::mutex> lock(clientDeathObserverMutex_);
        observer = clientDeathObserver_;
    }
    if (observer != nullptr) {
        sensorClient->RemoveDeathRecipient(observer);
    }
    clients_.DestroyClientPid(sensorClient);
}

void SensorService::ProcessDeathObserver(const wptr<IRemoteObject>& object)
{
    CALL_LOG_ENTER;
    sptr<IRemoteObject> client = object.promote();
    CHKPV(client);
    int32_t pid = clients_.FindClientPid(client);
    if (pid == -1) {
        SEN_LOGE("pid is invalid");
        return;
    }
    SEN_LOGI("pid is %{public}d", pid);
    // Read before the identity goes with the channel below.
    int32_t uid = clients_.GetUidByPid(pid);
    // First, so that no later resume or reset brings back the sensors of a
    // process nobody will clean up after.
    SensorPowerPolicy::GetInstance().DeleteSuspendedPid(pid);
    for (int32_t sensorId : clients_.GetSensorIdByPid(pid)) {
        int32_t ret = DisableSensor(sensorId, pid);
        if (ret != SR_OK) {
            SEN_LOGE("DisableSensor failed, ret:%{public}d", ret);
        }
    }
    DelSession(pid);
    clients_.DelActiveInfoCBPid(pid);
    clients_.DestroySensorChannel(pid);
    clients_.DestroyClientPid(client);
    clients_.DestroyCmd(uid);
}

int32_t SensorService::SuspendSensors(int32_t pid)
{
    CALL_LOG_ENTER;
    if (pid < 0) {
        SEN_LOGE("Pid is invalid");
        return SR_BAD_PID;
    }
    // First and last users are decided under the lock of enable and disable.
    std::lock_guard<std::mutex> enableLock(enableLock_);
    return SensorPowerPolicy::GetInstance().SuspendSensors(pid);
}

int32_t SensorService::ResumeSensors(int32_t pid)
{
    CALL_LOG_ENTER;
    if (pid < 0) {
        SEN_LOGE("Pid is invalid");
        return SR_BAD_PID;
    }
    std::lock_guard<std::mutex> enableLock(enableLock_);
    return SensorPowerPolicy::GetInstance().ResumeSensors(pid);
}

int32_t SensorService::GetActiveInfoList(int32_t pid, std::vector<ActiveInfo>& activeInfoList)
{
    CALL_LOG_ENTER;
    if (pid < 0) {
        SEN_LOGE("Pid is invalid");
        return SR_BAD_PID;
    }
    activeInfoList = SensorPowerPolicy::GetInstance().GetActiveInfoList(pid);
    return SR_OK;
}

int32_t SensorService::ResetSensors()
{
    CALL_LOG_ENTER;
    std::lock_guard<std::mutex> enableLock(enableLock_);
    return SensorPowerPolicy::GetInstance().ResetSensors();
}

int SensorService::Dump(int fd, const std::vector<std::u16string>& args)
{
    CALL_LOG_ENTER;
    if (fd < 0) {
        SEN_LOGE("Invalid fd");
        return SR_DUMP_ARGUMENT;
    }
    SensorDump& sensorDump = SensorDump::GetInstance();
    if (args.empty()) {
        SEN_LOGE("Param cannot be empty");
        static const char message[] = "param cannot be empty\n";
        if (write(fd, message, sizeof(message) - 1) < 0) {
            SEN_LOGE("Write to fd failed");
        }
        sensorDump.DumpHelp(fd);
        return SR_DUMP_ARGUMENT;
    }
    std::vector<std::string> argList = {""};
    for (const auto& arg : args) {
        argList.push_back(Str16ToStr8(arg));
    }
    std::vector<Sensor> sensorList;
    {
        std::lock_guard<std::mutex> listLock(sensorListLock_);
        sensorList = sensorList_;
    }
    sensorDump.ParseCommand(fd, argList, sensorList, clients_);
    return SR_OK;
}

}  // namespace Sensors
}  // namespace MIVO
