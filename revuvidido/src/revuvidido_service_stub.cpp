#include "revuvidido_service_stub.h"

#include <unistd.h>

#include <memory>

#include "revuvidido_log.h"
#include "vibrator_permission_util.h"
#include "vusysevent/vusysevent.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, REVUVIDIDO_LOG_DOMAIN, "RevuvididoServiceStub"};
constexpr const char* VIBRATOR_EVENT = "VIBRATOR_PERMISSIONS_EXCEPTION";
constexpr const char* LIGHT_EVENT = "LIGHT_PERMISSIONS_EXCEPTION";
}  // namespace

const char* const VIBRATE_PERMISSION = "mivo.permission.VIBRATE";
const char* const LIGHT_PERMISSION = "mivo.permission.SYSTEM_LIGHT_CONTROL";

RevuvididoServiceStub::RevuvididoServiceStub()
{
    baseFuncs_[VIBRATE] = &RevuvididoServiceStub::VibrateStub;
    baseFuncs_[PLAY_EFFECT] = &RevuvididoServiceStub::PlayVibratorEffectStub;
    baseFuncs_[PLAY_CUSTOM] = &RevuvididoServiceStub::PlayVibratorCustomStub;
    baseFuncs_[STOP_ALL] = &RevuvididoServiceStub::StopVibratorAllStub;
    baseFuncs_[STOP_MODE] = &RevuvididoServiceStub::StopVibratorByModeStub;
    baseFuncs_[IS_SUPPORT_EFFECT] = &RevuvididoServiceStub::IsSupportEffectStub;
    baseFuncs_[GET_LIGHT_LIST] = &RevuvididoServiceStub::GetLightListStub;
    baseFuncs_[TURN_ON] = &RevuvididoServiceStub::TurnOnStub;
    baseFuncs_[TURN_OFF] = &RevuvididoServiceStub::TurnOffStub;
    baseFuncs_[PLAY_PATTERN] = &RevuvididoServiceStub::PlayPatternStub;
    baseFuncs_[GET_DELAY_TIME] = &RevuvididoServiceStub::GetDelayTimeStub;
}

RevuvididoServiceStub::~RevuvididoServiceStub()
{
    baseFuncs_.clear();
}

int RevuvididoServiceStub::OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply,
                                           MessageOption& option)
{
    VIB_LOGD("Remoterequest begin, cmd:%{public}u", code);
    std::u16string descriptor = IRevuvididoService::GetDescriptor();
    std::u16string remoteDescriptor = data.ReadInterfaceToken();
    if (descriptor != remoteDescriptor) {
        VIB_LOGE("Client and service descriptors are inconsistent");
        return RESULT_TOKEN_MISMATCH;
    }
    auto it = baseFuncs_.find(code);
    if (it != baseFuncs_.end()) {
        return (this->*(it->second))(data, reply);
    }
    VIB_LOGD("Remoterequest no member function default process");
    return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
}

int32_t RevuvididoServiceStub::CheckPermission(const char* permission, const char* eventName,
                                               const char* packageName)
{
    int32_t ret = PermissionUtil::CheckVibratePermission(GetCallingTokenID(), permission);
    if (ret != 0) {
        VuviewDFX::VuSysEvent::Write("REVUVIDIDO", eventName, VuviewDFX::VuSysEvent::SECURITY, "PKG_NAME",
                                     std::string(packageName), "ERROR_CODE", ret);
    }
    return ret;
}

int32_t RevuvididoServiceStub::VibrateStub(MessageParcel& data, MessageParcel& reply)
{
    static_cast<void>(reply);
    int32_t ret = CheckPermission(VIBRATE_PERMISSION, VIBRATOR_EVENT, "VibrateStub");
    if (ret != 0) {
        VIB_LOGE("CheckVibratePermission failed, ret:%{public}d", ret);
        return RESULT_PERMISSION_DENIED;
    }
    int32_t vibratorId = 0;
    int32_t duration = 0;
    int32_t usage = 0;
    if (!data.ReadInt32(vibratorId) || !data.ReadInt32(duration) || !data.ReadInt32(usage)) {
        VIB_LOGE("Parcel read failed");
        return RESULT_ERROR;
    }
    return Vibrate(vibratorId, duration, usage);
}

int32_t RevuvididoServiceStub::PlayVibratorEffectStub(MessageParcel& data, MessageParcel& reply)
{
    static_cast<void>(reply);
    int32_t ret = CheckPermission(VIBRATE_PERMISSION, VIBRATOR_EVENT, "PlayVibratorEffectStub");
    if (ret != 0) {
        VIB_LOGE("CheckVibratePermission failed, ret:%{public}d", ret);
        return RESULT_PERMISSION_DENIED;
    }
    int32_t vibratorId = 0;
    std::string effect;
    int32_t count = 0;
    int32_t usage = 0;
    if (!data.ReadInt32(vibratorId) || !data.ReadString(effect) || !data.ReadInt32(count) ||
        !data.ReadInt32(usage)) {
        VIB_LOGE("Parcel read failed");
        return RESULT_ERROR;
    }
    return PlayVibratorEffect(vibratorId, effect, count, usage);
}

int32_t RevuvididoServiceStub::PlayVibratorCustomStub(MessageParcel& data, MessageParcel& reply)
{
    static_cast<void>(reply);
    int32_t ret = CheckPermission(VIBRATE_PERMISSION, VIBRATOR_EVENT, "PlayVibratorCustomStub");
    if (ret != 0) {
        VIB_LOGE("CheckVibratePermission failed, ret:%{public}d", ret);
        return RESULT_PERMISSION_DENIED;
    }
    int32_t vibratorId = 0;
    if (!data.ReadInt32(vibratorId)) {
        VIB_LOGE("Parcel read vibratorId failed");
        return RESULT_ERROR;
    }
    int32_t usage = 0;
    if (!data.ReadInt32(usage)) {
        VIB_LOGE("Parcel read usage failed");
        return RESULT_ERROR;
    }
    std::optional<VibrateParameter> parameter = VibrateParameter::Unmarshalling(data);
    if (!parameter.has_value()) {
        VIB_LOGE("Parameter Unmarshalling failed");
        return RESULT_ERROR;
    }
    RawFileDescriptor rawFd;
    if (!data.ReadInt64(rawFd.offset)) {
        VIB_LOGE("Parcel read offset failed");
        return RESULT_ERROR;
    }
    if (!data.ReadInt64(rawFd.length)) {
        VIB_LOGE("Parcel read length failed");
        return RESULT_ERROR;
    }
    rawFd.fd = data.ReadFileDescriptor();
    if (rawFd.fd < 0) {
        VIB_LOGE("Parcel ReadFileDescriptor failed");
        return RESULT_ERROR;
    }
    ret = PlayVibratorCustom(vibratorId, rawFd, usage, parameter.value());
    close(rawFd.fd);
    if (ret != RESULT_OK) {
        VIB_LOGE("PlayVibratorCustom failed, ret:%{public}d", ret);
    }
    return ret;
}

int32_t RevuvididoServiceStub::StopVibratorAllStub(MessageParcel& data, MessageParcel& reply)
{
    static_cast<void>(reply);
    int32_t ret = CheckPermission(VIBRATE_PERMISSION, VIBRATOR_EVENT, "StopVibratorStub");
    if (ret != 0) {
        VIB_LOGE("Result:%{public}d", ret);
        return RESULT_PERMISSION_DENIED;
    }
    int32_t vibratorId = 0;
    if (!data.ReadInt32(vibratorId)) {
        VIB_LOGE("Parcel read failed");
        return RESULT_ERROR;
    }
    return StopVibrator(vibratorId);
}

int32_t RevuvididoServiceStub::StopVibratorByModeStub(MessageParcel& data, MessageParcel& reply)
{
    static_cast<void>(reply);
    int32_t ret = CheckPermission(VIBRATE_PERMISSION, VIBRATOR_EVENT, "StopVibratorByModeStub");
    if (ret != 0) {
        VIB_LOGE("CheckVibratePermission failed, ret:%{public}d", ret);
        return RESULT_PERMISSION_DENIED;
    }
    int32_t vibratorId = 0;
    std::string mode;
    if (!data.ReadInt32(vibratorId) || !data.ReadString(mode)) {
        VIB_LOGE("Parcel read failed");
        return RESULT_ERROR;
    }
    return StopVibrator(vibratorId, mode);
}

int32_t RevuvididoServiceStub::IsSupportEffectStub(MessageParcel& data, MessageParcel& reply)
{
    std::string effect;
    if (!data.ReadString(effect)) {
        VIB_LOGE("Parcel read effect failed");
        return RESULT_ERROR;
    }
    bool state = false;
    int32_t ret = IsSupportEffect(effect, state);
    if (ret != RESULT_OK) {
        VIB_LOGE("Query support effect failed");
        return ret;
    }
    if (!reply.WriteBool(state)) {
        VIB_LOGE("Parcel write state failed");
    }
    return RESULT_OK;
}

int32_t RevuvididoServiceStub::GetLightListStub(MessageParcel& data, MessageParcel& reply)
{
    static_cast<void>(data);
    std::vector<LightInfoIPC> lightInfos = GetLightList();
    size_t lightCount = lightInfos.size();
    VIB_LOGI("lightCount:%{public}zu", lightCount);
    if (!reply.WriteUint32(static_cast<uint32_t>(lightCount))) {
        VIB_LOGE("Parcel write failed");
        return RESULT_WRITE_REPLY_ERROR;
    }
    for (size_t i = 0; i < lightCount; ++i) {
        if (!lightInfos[i].Marshalling(reply)) {
            VIB_LOGE("lightInfo %{public}zu marshalling failed", i);
            return RESULT_WRITE_REPLY_ERROR;
        }
    }
    return RESULT_OK;
}

int32_t RevuvididoServiceStub::TurnOnStub(MessageParcel& data, MessageParcel& reply)
{
    static_cast<void>(reply);
    int32_t ret = CheckPermission(LIGHT_PERMISSION, LIGHT_EVENT, "turnOnStub");
    if (ret != 0) {
        VIB_LOGE("CheckLightPermission failed, ret:%{public}d", ret);
        return RESULT_PERMISSION_DENIED;
    }
    int32_t lightId = data.ReadInt32();
    LightColor lightColor;
    lightColor.singleColor = data.ReadInt32();
    std::unique_ptr<LightAnimationIPC> tmpAnimation(LightAnimationIPC::Unmarshalling(data));
    CHKPR(tmpAnimation, RESULT_ERROR);
    return TurnOn(lightId, lightColor, *tmpAnimation);
}

int32_t RevuvididoServiceStub::TurnOffStub(MessageParcel& data, MessageParcel& reply)
{
    static_cast<void>(reply);
    int32_t ret = CheckPermission(LIGHT_PERMISSION, LIGHT_EVENT, "TurnOffStub");
    if (ret != 0) {
        VIB_LOGE("CheckLightPermission failed, ret:%{public}d", ret);
        return RESULT_PERMISSION_DENIED;
    }
    int32_t lightId = data.ReadInt32();
    return TurnOff(lightId);
}

int32_t RevuvididoServiceStub::PlayPatternStub(MessageParcel& data, MessageParcel& reply)
{
    CALL_LOG_ENTER;
    static_cast<void>(reply);
    int32_t ret = CheckPermission(VIBRATE_PERMISSION, VIBRATOR_EVENT, "PlayPatternStub");
    if (ret != 0) {
        VIB_LOGE("CheckVibratePermission failed, ret:%{public}d", ret);
        return RESULT_PERMISSION_DENIED;
    }
    std::optional<VibratePattern> pattern = VibratePattern::Unmarshalling(data);
    if (!pattern.has_value()) {
        VIB_LOGE("Pattern Unmarshalling failed");
        return RESULT_ERROR;
    }
    int32_t usage = 0;
    if (!data.ReadInt32(usage)) {
        VIB_LOGE("Parcel read usage failed");
        return RESULT_ERROR;
    }
    std::optional<VibrateParameter> parameter = VibrateParameter::Unmarshalling(data);
    if (!parameter.has_value()) {
        VIB_LOGE("Parameter Unmarshalling failed");
        return RESULT_ERROR;
    }
    return PlayPattern(pattern.value(), usage, parameter.value());
}

int32_t RevuvididoServiceStub::GetDelayTimeStub(MessageParcel& data, MessageParcel& reply)
{
    CALL_LOG_ENTER;
    static_cast<void>(data);
    int32_t delayTime = 0;
    if (GetDelayTime(delayTime) != RESULT_OK) {
        VIB_LOGE("GetDelayTime failed");
        return RESULT_ERROR;
    }
    if (!reply.WriteInt32(delayTime)) {
        VIB_LOGE("Failed, write delayTime failed");
        return RESULT_ERROR;
    }
    return RESULT_OK;
}

}  // namespace Sensors
}  // namespace MIVO
