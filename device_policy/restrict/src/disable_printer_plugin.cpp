#include "bool_serializer.h"
#include "iplugin_manager.h"
#include "restrict_plugins.h"

namespace MIVO {
namespace ZAZ {

namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
}  // namespace

void DisablePrinterPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<DisablePrinterPlugin, bool>> ptr)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "DisablePrinterPlugin InitPlugin...");
    ptr->InitAttribute(1021, "disabled_printer", "mivo.permission.ENTERPRISE_RESTRICT_POLICY",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, true, true);
    ptr->SetSerializer(BoolSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&DisablePrinterPlugin::OnSetPolicy, FuncOperateType::SET);
}

// The value lives only in the policy store.
ErrCode DisablePrinterPlugin::OnSetPolicy(bool& disabled)
{
    (void)disabled;
    return ERR_OK;
}

ErrCode DisablePrinterPlugin::OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                                          int32_t userId)
{
    (void)data;
    (void)userId;
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "DisablePrinterPlugin OnGetPolicy %{public}s...", policyData.c_str());
    bool isDisabled = false;
    auto record = pluginInstance_;
    if (record != nullptr && record->GetSerializer() != nullptr) {
        (void)record->GetSerializer()->Deserialize(policyData, isDisabled);
    }
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "DisablePrinterPlugin isDisabled= %{public}d...", isDisabled);
    reply.WriteInt32(ERR_OK);
    reply.WriteBool(isDisabled);
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO

namespace {
const bool REGISTER_RESULT =
    MIVO::ZAZ::IPluginManager::GetInstance()->RegisterPlugin(MIVO::ZAZ::DisablePrinterPlugin::GetPlugin());
}  // namespace
