#include <algorithm>

#include "account_plugins.h"
#include "iplugin_manager.h"
#include "map_string_serializer.h"
#include "os_account_manager.h"
#include "zaz_utils.h"

namespace MIVO {
namespace ZAZ {

namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
}  // namespace

void DisallowAddOsAccountByUserPlugin::InitPlugin(
    std::shared_ptr<IPluginTemplate<DisallowAddOsAccountByUserPlugin, AccountMap>> ptr)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "DisallowAddOsAccountByUserPlugin InitPlugin...");
    ptr->InitAttribute(1038, "disallow_add_os_account_by_user", "mivo.permission.ENTERPRISE_SET_ACCOUNT_POLICY",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, false, true);
    ptr->SetSerializer(MapStringSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&DisallowAddOsAccountByUserPlugin::OnSetPolicy, FuncOperateType::SET);
}

ErrCode DisallowAddOsAccountByUserPlugin::OnSetPolicy(AccountMap& data)
{
    if (data.empty()) {
        return ERR_OK;
    }
    if (data.size() > 1) {
        VuviewDFX::VuLog::Warn(ZAZ_LABEL, "DisallowAddOsAccountByUserPlugin ignores %{public}d further entries",
                               static_cast<int>(data.size() - 1));
    }
    int32_t userId = -1;
    if (ZazUtils::ParseStringToInt(data.begin()->first, userId) != ERR_OK) {
        return ZAZ_ERR_SYSTEM;
    }
    bool exists = false;
    (void)AccountSA::OsAccountManager::IsOsAccountExists(userId, exists);
    if (!exists) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "DisallowAddOsAccountByUserPlugin userId invalid");
        return ZAZ_ERR_PARAM;
    }
    bool disallow = data.begin()->second == "true";
    return SetSpecificOsAccountConstraints(userId, disallow);
}

ErrCode DisallowAddOsAccountByUserPlugin::SetSpecificOsAccountConstraints(int32_t userId, bool disallow)
{
    std::vector<std::string> constraints = {CONSTRAINT_CREATE_OS_ACCOUNT, CONSTRAINT_CREATE_OS_ACCOUNT_DIRECTLY};
    std::vector<int32_t> ids;
    (void)AccountSA::OsAccountManager::QueryActiveOsAccountIds(ids);
    if (ids.empty()) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "DisallowAddOsAccountByUserPlugin QueryActiveOsAccountIds failed");
        return ZAZ_ERR_SYSTEM;
    }
    VuviewDFX::VuLog::Info(ZAZ_LABEL,
                           "DisallowAddOsAccountByUserPlugin SetSpecificOsAccountConstraints: disallow: %{public}s, "
                           "targetId: %{public}d, enforceId: %{public}d",
                           disallow ? "true" : "false", userId, ids.front());
    if (AccountSA::OsAccountManager::SetSpecificOsAccountConstraints(constraints, disallow, userId, ids.front(),
                                                                     true) != 0) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "DisallowAddOsAccountByUserPlugin SetSpecificOsAccountConstraints failed");
        return ZAZ_ERR_SYSTEM;
    }
    return ERR_OK;
}

ErrCode DisallowAddOsAccountByUserPlugin::OnGetPolicy(std::string& policyData, MessageParcel& data,
                                                      MessageParcel& reply, int32_t userId)
{
    (void)policyData;
    (void)userId;
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "DisallowAddOsAccountByUserPlugin OnGetPolicy.");
    int32_t accountId = data.ReadInt32();
    bool exists = false;
    (void)AccountSA::OsAccountManager::IsOsAccountExists(accountId, exists);
    if (!exists) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "DisallowAddOsAccountByUserPlugin userId invalid");
        reply.WriteInt32(ZAZ_ERR_PARAM);
        return ZAZ_ERR_PARAM;
    }
    std::vector<std::string> constraints;
    if (AccountSA::OsAccountManager::GetOsAccountAllConstraints(accountId, constraints) != 0) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "DisallowAddOsAccountByUserPlugin GetOsAccountAllConstraints failed");
        reply.WriteInt32(ZAZ_ERR_SYSTEM);
        return ZAZ_ERR_SYSTEM;
    }
    auto holds = [&constraints](const char* name) {
        return std::find(constraints.begin(), constraints.end(), name) != constraints.end();
    };
    bool disallowed = holds(CONSTRAINT_CREATE_OS_ACCOUNT) && holds(CONSTRAINT_CREATE_OS_ACCOUNT_DIRECTLY);
    reply.WriteInt32(ERR_OK);
    reply.WriteBool(disallowed);
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO

namespace {
const bool REGISTER_RESULT = MIVO::ZAZ::IPluginManager::GetInstance()->RegisterPlugin(
    MIVO::ZAZ::DisallowAddOsAccountByUserPlugin::GetPlugin());
}  // namespace
