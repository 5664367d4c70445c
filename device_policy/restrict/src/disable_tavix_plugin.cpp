#include "bool_serializer.h"
#include "iplugin_manager.h"
#include "parameters.h"
#include "restrict_plugins.h"

namespace MIVO {
namespace ZAZ {

namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
// Holds the "enabled" sense: written and read negated.
const std::string PERSIST_TAVIX_CONTROL = "persist.tavix.control";
}  // namespace

void DisableTavixPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<DisableTavixPlugin, bool>> ptr)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "DisableTavixPlugin InitPlugin...");
    ptr->InitAttribute(1022, "disabled_tavix", "mivo.permission.ENTERPRISE_RESTRICT_POLICY",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, false, true);
    ptr->SetSerializer(BoolSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&DisableTavixPlugin::OnSetPolicy, FuncOperateType::SET);
}

ErrCode DisableTavixPlugin::OnSetPolicy(bool& disabled)
{
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "DisableTavixPlugin OnSetPolicy %{public}d", disabled);
    return system::SetParameter(PERSIST_TAVIX_CONTROL, disabled ? "false" : "true") ? ERR_OK : ZAZ_ERR_SYSTEM;
}

ErrCode DisableTavixPlugin::OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                                        int32_t userId)
{
    (void)policyData;
    (void)data;
    (void)userId;
    bool enabled = system::GetBoolParameter(PERSIST_TAVIX_CONTROL, true);
    reply.WriteInt32(ERR_OK);
    reply.WriteBool(!enabled);
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO

namespace {
const bool REGISTER_RESULT =
    MIVO::ZAZ::IPluginManager::GetInstance()->RegisterPlugin(MIVO::ZAZ::DisableTavixPlugin::GetPlugin());
}  // namespace
