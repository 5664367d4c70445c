#include "location_policy_plugin.h"

#include <string_view>

#include "int_serializer.h"
#include "iplugin_manager.h"
#include "locator_impl.h"
#include "parameters.h"

namespace MIVO {
namespace ZAZ {
namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
constexpr uint32_t LOCATION_POLICY = 1042;
constexpr int32_t DEFAULT_SERVICE = 0;
constexpr int32_t DISALLOW_LOCATION_SERVICE = 1;
constexpr int32_t FORCE_OPEN_LOCATION_SERVICE = 2;
constexpr int LOG_LEVEL_INFO = 4;
// Views, so that a read text is matched by its length first.
constexpr std::string_view NONE = "none";
constexpr std::string_view DISALLOW = "disallow";
constexpr std::string_view FORCE_OPEN = "force_open";
}  // namespace

namespace {
const std::string PARAM_LOCATION_POLICY = "persist.zaz.location_policy";
}  // namespace

const bool REGISTER_RESULT = IPluginManager::GetInstance()->RegisterPlugin(LocationPolicyPlugin::GetPlugin());

void LocationPolicyPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<LocationPolicyPlugin, int32_t>> ptr)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "LocationPolicyPlugin InitPlugin...");
    ptr->InitAttribute(LOCATION_POLICY, "location_policy", "mivo.permission.ENTERPRISE_MANAGE_LOCATION",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, false, true);
    ptr->SetSerializer(IntSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&LocationPolicyPlugin::OnSetPolicy, FuncOperateType::SET);
}

ErrCode LocationPolicyPlugin::OnSetPolicy(int32_t& policy)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "LocationPolicyPlugin set location policy value = %{public}d.", policy);
    switch (policy) {
        case DEFAULT_SERVICE:
            if (!system::SetParameter(PARAM_LOCATION_POLICY, std::string(NONE))) {
                VuviewDFX::VuLog::Error(ZAZ_LABEL, "LocationPolicyPlugin set system para failed.");
                return ZAZ_ERR_SYSTEM;
            }
            return ERR_OK;
        case DISALLOW_LOCATION_SERVICE:
            return SetAndSwitch(std::string(DISALLOW), false);
        case FORCE_OPEN_LOCATION_SERVICE:
            return SetAndSwitch(std::string(FORCE_OPEN), true);
        default:
            VuviewDFX::VuLog::Debug(ZAZ_LABEL, "LocationPolicyPlugin location policy illegal. Value = %{public}d.",
                                    policy);
            return ZAZ_ERR_PARAM;
    }
}

ErrCode LocationPolicyPlugin::SetAndSwitch(const std::string& text, bool enable)
{
    std::string previous = system::GetParameter(PARAM_LOCATION_POLICY, "");
    if (!system::SetParameter(PARAM_LOCATION_POLICY, text)) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "LocationPolicyPlugin set system para failed.");
        return ZAZ_ERR_SYSTEM;
    }
    auto locator = Location::LocatorImpl::GetInstance();
    int32_t code = locator == nullptr ? -1 : locator->EnableAbility(enable);
    if (code == 0) {
        return ERR_OK;
    }
    bool restored = system::SetParameter(PARAM_LOCATION_POLICY, previous);
    VuviewDFX::VuLog::Error(ZAZ_LABEL,
                            "LocationPolicyPlugin switch locator failed: %{public}d, locator: %{public}d, "
                            "rollback: %{public}d",
                            code, locator == nullptr ? 0 : 1, restored ? 1 : 0);
    return ZAZ_ERR_SYSTEM;
}

ErrCode LocationPolicyPlugin::OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                                          int32_t userId)
{
    (void)policyData;
    (void)data;
    (void)userId;
    // One look at the log switches for both info lines: filtered, they
    // would cost more than the comparisons.
    const bool infoOn = VuLogIsLoggable(ZAZ_LABEL.domain, ZAZ_LABEL.tag, LOG_LEVEL_INFO);
    if (infoOn) {
        VuviewDFX::VuLog::Info(ZAZ_LABEL, "LocationPolicyPlugin OnGetPolicy");
    }
    std::string res = system::GetParameter(PARAM_LOCATION_POLICY, "");
    if (infoOn) {
        VuviewDFX::VuLog::Info(ZAZ_LABEL, "LocationPolicyPlugin OnGetPolicy res = %{public}s", res.c_str());
    }
    const std::string_view text(res);
    int32_t policy;
    if (text == NONE) {
        policy = DEFAULT_SERVICE;
    } else if (text == DISALLOW) {
        policy = DISALLOW_LOCATION_SERVICE;
    } else if (text == FORCE_OPEN) {
        policy = FORCE_OPEN_LOCATION_SERVICE;
    } else {
        VuviewDFX::VuLog::Debug(ZAZ_LABEL, "LocationPolicyPlugin get location policy illegal. Value = %{public}s.",
                                res.c_str());
        reply.WriteInt32(ZAZ_ERR_SYSTEM);
        return ZAZ_ERR_SYSTEM;
    }
    reply.WriteInt32(ERR_OK);
    reply.WriteInt32(policy);
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO
