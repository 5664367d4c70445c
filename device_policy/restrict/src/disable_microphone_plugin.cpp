#include "audio_system_manager.h"
#include "bool_serializer.h"
#include "iplugin_manager.h"
#include "parameters.h"
#include "restrict_plugins.h"

namespace MIVO {
namespace ZAZ {

namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
const std::string PARAM_MIC_DISABLE = "persist.zaz.mic_disable";
}  // namespace

void DisableMicrophonePlugin::InitPlugin(std::shared_ptr<IPluginTemplate<DisableMicrophonePlugin, bool>> ptr)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "DisableMicrophonePlugin InitPlugin...");
    ptr->InitAttribute(1047, "disable_microphone", "mivo.permission.ENTERPRISE_MANAGE_RESTRICTIONS",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, true, true);
    ptr->SetSerializer(BoolSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&DisableMicrophonePlugin::OnSetPolicy, FuncOperateType::SET);
}

ErrCode DisableMicrophonePlugin::OnSetPolicy(bool& isDisallow)
{
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "DisableMicrophonePlugin OnSetPolicy...isDisallow = %{public}d", isDisallow);
    if (isDisallow) {
        int32_t result = AudioStandard::AudioSystemManager::GetInstance()->SetMicrophoneMute(true);
        if (result != 0) {
            VuviewDFX::VuLog::Error(ZAZ_LABEL, "DisableMicrophonePlugin DisableMicrophone result %{public}d", result);
            return ZAZ_ERR_SYSTEM;
        }
    }
    // Allowing does not unmute: the user keeps the microphone as it is.
    // A refused write is a failure, as for the other restrictions.
    return system::SetParameter(PARAM_MIC_DISABLE, isDisallow ? "true" : "false") ? ERR_OK : ZAZ_ERR_SYSTEM;
}

ErrCode DisableMicrophonePlugin::OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                                             int32_t userId)
{
    (void)policyData;
    (void)data;
    (void)userId;
    bool isMicDisabled = system::GetBoolParameter(PARAM_MIC_DISABLE, false);
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "DisableMicrophonePlugin OnGetPolicy isMicDisabled = %{public}d", isMicDisabled);
    reply.WriteInt32(ERR_OK);
    // An int32 word: callers read it as such; on the wire it equals a bool.
    reply.WriteInt32(isMicDisabled ? 1 : 0);
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO

namespace {
const bool REGISTER_RESULT =
    MIVO::ZAZ::IPluginManager::GetInstance()->RegisterPlugin(MIVO::ZAZ::DisableMicrophonePlugin::GetPlugin());
}  // namespace
