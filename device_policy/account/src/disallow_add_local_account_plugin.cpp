#include "account_plugins.h"
#include "bool_serializer.h"
#include "iplugin_manager.h"
#include "ipolicy_manager.h"
#include "os_account_manager.h"

namespace MIVO {
namespace ZAZ {

namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
const std::string POLICY_NAME = "disallow_add_local_account";
}  // namespace

void DisallowAddLocalAccountPlugin::InitPlugin(
    std::shared_ptr<IPluginTemplate<DisallowAddLocalAccountPlugin, bool>> ptr)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "DisallowAddLocalAccountPlugin InitPlugin...");
    ptr->InitAttribute(1006, POLICY_NAME, "mivo.permission.ENTERPRISE_SET_ACCOUNT_POLICY",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, true, true);
    ptr->SetSerializer(BoolSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&DisallowAddLocalAccountPlugin::OnSetPolicy, FuncOperateType::SET);
    ptr->SetOnAdminRemoveListener(&DisallowAddLocalAccountPlugin::OnAdminRemove);
}

// A set of false acts whatever the other administrators hold.
ErrCode DisallowAddLocalAccountPlugin::OnSetPolicy(bool& data)
{
    return SetGlobalOsAccountConstraints(data);
}

// Lifts the constraint only when no remaining administrator holds true.
ErrCode DisallowAddLocalAccountPlugin::OnAdminRemove(const std::string& adminName, bool& data, int32_t userId)
{
    if (!data) {
        return ERR_OK;
    }
    for (const auto& [admin, text] : IPolicyManager::GetInstance()->GetAllAdminPolicies(userId, POLICY_NAME)) {
        bool held = false;
        if (admin != adminName && BoolSerializer::GetInstance()->Deserialize(text, held) && held) {
            return ERR_OK;
        }
    }
    return SetGlobalOsAccountConstraints(false);
}

ErrCode DisallowAddLocalAccountPlugin::SetGlobalOsAccountConstraints(bool disallow)
{
    std::vector<std::string> constraints = {CONSTRAINT_CREATE_OS_ACCOUNT_DIRECTLY};
    std::vector<int32_t> ids;
    (void)AccountSA::OsAccountManager::QueryActiveOsAccountIds(ids);
    if (ids.empty()) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "DisallowAddLocalAccountPlugin QueryActiveOsAccountIds failed");
        return ZAZ_ERR_SYSTEM;
    }
    if (AccountSA::OsAccountManager::SetGlobalOsAccountConstraints(constraints, disallow, ids.front(), true) != 0) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "DisallowAddLocalAccountPlugin SetGlobalOsAccountConstraints failed");
        return ZAZ_ERR_SYSTEM;
    }
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO

namespace {
const bool REGISTER_RESULT = MIVO::ZAZ::IPluginManager::GetInstance()->RegisterPlugin(
    MIVO::ZAZ::DisallowAddLocalAccountPlugin::GetPlugin());
}  // namespace
