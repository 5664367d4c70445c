#include "sensor_service_stub.h"

#include <unistd.h>

#include "accesstoken_kit.h"
#include "ipc_skeleton.h"
#include "permission_util.h"
#include "sensors_errors.h"
#include "tokenid_kit.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, SENSOR_LOG_DOMAIN, "SensorServiceStub"};
constexpr int32_t COLOR_SENSOR_ID = 14;
constexpr int32_t SAR_SENSOR_ID = 15;
constexpr uint32_t MAX_ACTIVE_INFO_COUNT = 200;
using Security::AccessToken::AccessTokenKit;
using Security::AccessToken::TokenIdKit;
}  // namespace

SensorServiceStub::SensorServiceStub()
{
    CallLog callLog("SensorServiceStub");
    requestHandlers_[ENABLE_SENSOR] = &SensorServiceStub::SensorEnableInner;
    requestHandlers_[DISABLE_SENSOR] = &SensorServiceStub::SensorDisableInner;
    requestHandlers_[GET_SENSOR_LIST] = &SensorServiceStub::GetAllSensorsInner;
    requestHandlers_[TRANSFER_DATA_CHANNEL] = &SensorServiceStub::CreateDataChannelInner;
    requestHandlers_[DESTROY_SENSOR_CHANNEL] = &SensorServiceStub::DestroyDataChannelInner;
    requestHandlers_[SUSPEND_SENSORS] = &SensorServiceStub::SuspendSensorsInner;
    requestHandlers_[RESUME_SENSORS] = &SensorServiceStub::ResumeSensorsInner;
    requestHandlers_[GET_ACTIVE_INFO_LIST] = &SensorServiceStub::GetActiveInfoListInner;
    requestHandlers_[CREATE_SOCKET_CHANNEL] = &SensorServiceStub::CreateSocketChannelInner;
    requestHandlers_[DESTROY_SOCKET_CHANNEL] = &SensorServiceStub::DestroySocketChannelInner;
    requestHandlers_[ENABLE_ACTIVE_INFO_CB] = &SensorServiceStub::EnableActiveInfoCBInner;
    requestHandlers_[DISABLE_ACTIVE_INFO_CB] = &SensorServiceStub::DisableActiveInfoCBInner;
    requestHandlers_[RESET_SENSORS] = &SensorServiceStub::ResetSensorsInner;
}

SensorServiceStub::~SensorServiceStub()
{
    CallLog callLog("~SensorServiceStub");
    requestHandlers_.clear();
}

int SensorServiceStub::OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply,
                                       MessageOption& option)
{
    SEN_LOGD("Begin, cmd:%{public}u", code);
    std::u16string descriptor = ISensorService::GetDescriptor();
    std::u16string remoteDescriptor = data.ReadInterfaceToken();
    if (descriptor != remoteDescriptor) {
        SEN_LOGE("Client and service descriptors are inconsistent");
        return SR_NULL_HANDLE;
    }
    auto it = requestHandlers_.find(code);
    if (it != requestHandlers_.end()) {
        return (this->*(it->second))(data, reply);
    }
    SEN_LOGD("No member func supporting, applying default process");
    return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
}

bool SensorServiceStub::IsSystemServiceCalling()
{
    const uint32_t tokenId = IPCSkeleton::GetCallingTokenID();
    const auto flag = AccessTokenKit::GetTokenTypeFlag(tokenId);
    if (flag == Security::AccessToken::TOKEN_NATIVE || flag == Security::AccessToken::TOKEN_SHELL) {
        SEN_LOGD("system service calling, tokenId: %{public}u, flag: %{public}u", tokenId,
                 static_cast<uint32_t>(flag));
        return true;
    }
    return false;
}

bool SensorServiceStub::IsSystemCalling()
{
    if (IsSystemServiceCalling()) {
        return true;
    }
    return TokenIdKit::IsSystemAppByFullTokenID(IPCSkeleton::GetCallingFullTokenID());
}

int32_t SensorServiceStub::ReadCheckedSensorId(const char* handler, MessageParcel& data, int32_t* sensorId,
                                               VuviewDFX::VuSysEvent::WriteController& eventControl)
{
    if (!data.ReadInt32(*sensorId)) {
        SEN_LOGE_AS(handler, "Parcel readInt32 sensorId failed");
        return SR_PARCEL_READ_FAILED;
    }
    if ((*sensorId == COLOR_SENSOR_ID || *sensorId == SAR_SENSOR_ID) && !IsSystemCalling()) {
        SEN_LOGE_AS(handler, "Permission check failed. A non-system application uses the system API");
        return SR_SYSTEM_API_ONLY;
    }
    int32_t ret = PermissionUtil::GetInstance().CheckSensorPermission(GetCallingTokenID(), *sensorId);
    if (ret != SR_OK) {
        if (eventControl.CanWrite()) {
            VuviewDFX::VuSysEvent::Write("SENSOR", "VERIFY_ACCESS_TOKEN_FAIL", VuviewDFX::VuSysEvent::SECURITY,
                                         "PKG_NAME", std::string(handler), "ERROR_CODE", ret);
        }
        SEN_LOGE_AS(handler, "sensorId:%{public}d grant failed, result:%{public}d", *sensorId, ret);
        return SR_ACCESS_DENIED;
    }
    return SR_OK;
}

int32_t SensorServiceStub::SensorEnableInner(MessageParcel& data, MessageParcel& reply)
{
    static_cast<void>(reply);
    int32_t sensorId = -1;
    int32_t ret = ReadCheckedSensorId(__func__, data, &sensorId, enableEventControl_);
    if (ret != SR_OK) {
        return ret;
    }
    int64_t samplingPeriodNs = 0;
    if (!data.ReadInt64(samplingPeriodNs)) {
        SEN_LOGE("Parcel readInt64 samplingPeriodNs failed");
        return SR_PARCEL_READ_FAILED;
    }
    int64_t maxReportDelayNs = 0;
    if (!data.ReadInt64(maxReportDelayNs)) {
        SEN_LOGE("Parcel readInt64 maxReportDelayNs failed");
        return SR_PARCEL_READ_FAILED;
    }
    return EnableSensor(sensorId, samplingPeriodNs, maxReportDelayNs);
}

int32_t SensorServiceStub::SensorDisableInner(MessageParcel& data, MessageParcel& reply)
{
    static_cast<void>(reply);
    int32_t sensorId = -1;
    int32_t ret = ReadCheckedSensorId(__func__, data, &sensorId, disableEventControl_);
    if (ret != SR_OK) {
        return ret;
    }
    return DisableSensor(sensorId);
}

int32_t SensorServiceStub::GetAllSensorsInner(MessageParcel& data, MessageParcel& reply)
{
    static_cast<void>(data);
    return WriteSensorList(reply);
}

int32_t SensorServiceStub::WriteSensorList(MessageParcel& reply)
{
    return WriteSensorRecords(GetSensorList(), reply);
}

int32_t SensorServiceStub::WriteSensorRecords(const std::vector<Sensor>& sensors, MessageParcel& reply)
{
    uint32_t sensorCount = static_cast<uint32_t>(sensors.size());
    if (sensorCount > MAX_SENSOR_COUNT) {
        SEN_LOGD_AS("GetAllSensorsInner", "SensorCount:%{public}u", sensorCount);
        sensorCount = MAX_SENSOR_COUNT;
    }
    size_t size = sizeof(uint32_t);
    for (uint32_t i = 0; i < sensorCount; ++i) {
        size += sensors[i].MarshalledSize();
    }
    // A refused reservation is not an error yet: the writes below find
    // where the parcel ends.
    static_cast<void>(reply.EnsureWritableCapacity(size));
    if (!reply.WriteUint32(sensorCount)) {
        SEN_LOGE_AS("GetAllSensorsInner", "Parcel writeUint32 sensorCount failed");
        return SR_PARCEL_WRITE_FAILED;
    }
    for (uint32_t i = 0; i < sensorCount; ++i) {
        if (!sensors[i].Marshalling(reply)) {
            SEN_LOGE_AS("GetAllSensorsInner", "Sensor %{public}u marshalling failed", i);
            return SR_SENSOR_LIST_FAILED;
        }
    }
    return SR_OK;
}

bool SensorServiceStub::RewriteSensorRecords(const std::vector<uint8_t>& written, size_t count, MessageParcel& reply)
{
    if (written.empty() || !reply.WriteBuffer(written.data(), written.size())) {
        return false;
    }
    if (count > MAX_SENSOR_COUNT) {
        SEN_LOGD_AS("GetAllSensorsInner", "SensorCount:%{public}u", static_cast<uint32_t>(count));
    }
    return true;
}

int32_t SensorServiceStub::CreateDataChannelInner(MessageParcel& data, MessageParcel& reply)
{
    static_cast<void>(reply);
    sptr<SensorBasicDataChannel> sensorChannel(new (std::nothrow) SensorBasicDataChannel());
    CHKPR(sensorChannel, SR_NULL_HANDLE);
    int32_t ret = sensorChannel->CreateSensorBasicChannel(data);
    if (ret != SR_OK) {
        SEN_LOGE("CreateSensorBasicChannel ret:%{public}d", ret);
        return SR_NULL_HANDLE;
    }
    sptr<IRemoteObject> sensorClient = data.ReadRemoteObject();
    CHKPR(sensorClient, SR_NULL_HANDLE);
    return TransferDataChannel(sensorChannel, sensorClient);
}

int32_t SensorServiceStub::DestroyDataChannelInner(MessageParcel& data, MessageParcel& reply)
{
    static_cast<void>(reply);
    sptr<IRemoteObject> sensorClient = data.ReadRemoteObject();
    CHKPR(sensorClient, SR_NULL_HANDLE);
    return DestroySensorChannel(sensorClient);
}

int32_t SensorServiceStub::CheckNativeCaller(const char* handler, bool needManagePermission)
{
    PermissionUtil& permissionUtil = PermissionUtil::GetInstance();
    if (!permissionUtil.IsNativeToken(GetCallingTokenID())) {
        SEN_LOGE_AS(handler, "TokenType is not TOKEN_NATIVE");
        return SR_ACCESS_DENIED;
    }
    if (needManagePermission) {
        int32_t ret = permissionUtil.CheckManageSensorPermission(GetCallingTokenID());
        if (ret != SR_OK) {
            SEN_LOGE_AS(handler, "Check manage sensor permission failed, ret:%{public}d", ret);
            return SR_ACCESS_DENIED;
        }
    }
    return SR_OK;
}

int32_t SensorServiceStub::SuspendSensorsInner(MessageParcel& data, MessageParcel& reply)
{
    static_cast<void>(reply);
    int32_t ret = CheckNativeCaller(__func__, true);
    if (ret != SR_OK) {
        return ret;
    }
    int32_t pid = -1;
    if (!data.ReadInt32(pid)) {
        SEN_LOGE("Parcel readInt32 pid failed");
        return SR_PARCEL_READ_FAILED;
    }
    return SuspendSensors(pid);
}

int32_t SensorServiceStub::ResumeSensorsInner(MessageParcel& data, MessageParcel& reply)
{
    static_cast<void>(reply);
    int32_t ret = CheckNativeCaller(__func__, true);
    if (ret != SR_OK) {
        return ret;
    }
    int32_t pid = -1;
    if (!data.ReadInt32(pid)) {
        SEN_LOGE("Parcel readInt32 pid failed");
        return SR_PARCEL_READ_FAILED;
    }
    return ResumeSensors(pid);
}

int32_t SensorServiceStub::GetActiveInfoListInner(MessageParcel& data, MessageParcel& reply)
{
    int32_t ret = CheckNativeCaller(__func__, false);
    if (ret != SR_OK) {
        return ret;
    }
    int32_t pid = -1;
    if (!data.ReadInt32(pid)) {
        SEN_LOGE("Parcel readInt32 pid failed");
        return SR_PARCEL_READ_FAILED;
    }
    std::vector<ActiveInfo> activeInfoList;
    ret = GetActiveInfoList(pid, activeInfoList);
    if (ret != SR_OK) {
        SEN_LOGE("Get activeInfo list failed");
        return ret;
    }
    uint32_t activeInfoCount = static_cast<uint32_t>(activeInfoList.size());
    if (activeInfoCount > MAX_ACTIVE_INFO_COUNT) {
        SEN_LOGD("ActiveInfoCount:%{public}u", activeInfoCount);
        activeInfoCount = MAX_ACTIVE_INFO_COUNT;
    }
    if (!reply.WriteUint32(activeInfoCount)) {
        SEN_LOGE("Parcel writeUint32 activeInfoCount failed");
        return SR_PARCEL_WRITE_FAILED;
    }
    for (uint32_t i = 0; i < activeInfoCount; ++i) {
        if (!activeInfoList[i].Marshalling(reply)) {
            SEN_LOGE("ActiveInfo %{public}u marshalling failed", i);
            return SR_PARCEL_WRITE_FAILED;
        }
    }
    return SR_OK;
}

int32_t SensorServiceStub::CreateSocketChannelInner(MessageParcel& data, MessageParcel& reply)
{
    int32_t ret = CheckNativeCaller(__func__, false);
    if (ret != SR_OK) {
        return ret;
    }
    sptr<IRemoteObject> sensorClient = data.ReadRemoteObject();
    CHKPR(sensorClient, SR_NULL_REMOTE);
    int32_t clientFd = -1;
    ret = CreateSocketChannel(sensorClient, clientFd);
    if (ret != SR_OK) {
        SEN_LOGE("Create socket channel failed");
        return ret;
    }
    bool written = reply.WriteFileDescriptor(clientFd);
    close(clientFd);
    if (!written) {
        SEN_LOGE("Parcel write file descriptor failed");
        return SR_PARCEL_WRITE_FAILED;
    }
    return SR_OK;
}

int32_t SensorServiceStub::DestroySocketChannelInner(MessageParcel& data, MessageParcel& reply)
{
    static_cast<void>(reply);
    int32_t ret = CheckNativeCaller(__func__, false);
    if (ret != SR_OK) {
        return ret;
    }
    sptr<IRemoteObject> sensorClient = data.ReadRemoteObject();
    CHKPR(sensorClient, SR_NULL_REMOTE);
    ret = DestroySocketChannel(sensorClient);
    if (ret != SR_OK) {
        SEN_LOGE("Destroy socket channel failed");
    }
    return ret;
}

int32_t SensorServiceStub::EnableActiveInfoCBInner(MessageParcel& data, MessageParcel& reply)
{
    static_cast<void>(data);
    static_cast<void>(reply);
    int32_t ret = CheckNativeCaller(__func__, false);
    return ret != SR_OK ? ret : EnableActiveInfoCB();
}

int32_t SensorServiceStub::DisableActiveInfoCBInner(MessageParcel& data, MessageParcel& reply)
{
    static_cast<void>(data);
    static_cast<void>(reply);
    int32_t ret = CheckNativeCaller(__func__, false);
    return ret != SR_OK ? ret : DisableActiveInfoCB();
}

int32_t SensorServiceStub::ResetSensorsInner(MessageParcel& data, MessageParcel& reply)
{
    static_cast<void>(data);
    static_cast<void>(reply);
    int32_t ret = CheckNativeCaller(__func__, true);
    return ret != SR_OK ? ret : ResetSensors();
}

}  // namespace Sensors
}  // namespace MIVO
