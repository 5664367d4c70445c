#include "bool_serializer.h"
#include "iplugin_manager.h"
#include "parameters.h"
#include "restrict_plugins.h"

namespace MIVO {
namespace ZAZ {

namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
// Holds the "enabled" sense: written and read negated.
const std::string PERSIST_FINGERPRINT_AUTH = "persist.useriam.enable.fingerprintauth";
}  // namespace

void FingerprintAuthPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<FingerprintAuthPlugin, bool>> ptr)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "FingerprintAuthPlugin InitPlugin...");
    ptr->InitAttribute(1049, "fingerprint_auth", "mivo.permission.ENTERPRISE_MANAGE_RESTRICTIONS",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, false, true);
    ptr->SetSerializer(BoolSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&FingerprintAuthPlugin::OnSetPolicy, FuncOperateType::SET);
}

ErrCode FingerprintAuthPlugin::OnSetPolicy(bool& disallow)
{
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "FingerprintAuthPlugin OnSetPolicy %{public}d", disallow);
    return system::SetParameter(PERSIST_FINGERPRINT_AUTH, disallow ? "false" : "true") ? ERR_OK : ZAZ_ERR_SYSTEM;
}

ErrCode FingerprintAuthPlugin::OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                                           int32_t userId)
{
    (void)policyData;
    (void)data;
    (void)userId;
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "FingerprintAuthPlugin OnGetPolicy");
    bool enabled = system::GetBoolParameter(PERSIST_FINGERPRINT_AUTH, true);
    reply.WriteInt32(ERR_OK);
    reply.WriteBool(!enabled);
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO

namespace {
const bool REGISTER_RESULT =
    MIVO::ZAZ::IPluginManager::GetInstance()->RegisterPlugin(MIVO::ZAZ::FingerprintAuthPlugin::GetPlugin());
}  // namespace
