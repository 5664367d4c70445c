#include "iplugin_manager.h"
#include "parameters.h"
#include "security_plugins.h"
#include "string_serializer.h"

namespace MIVO {
namespace ZAZ {

namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
}  // namespace

void GetSecurityPatchTagPlugin::InitPlugin(
    std::shared_ptr<IPluginTemplate<GetSecurityPatchTagPlugin, std::string>> ptr)
{
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "GetSecurityPatchTagPlugin InitPlugin...");
    ptr->InitAttribute(1031, "get_security_patch_tag", "mivo.permission.ENTERPRISE_MANAGE_SECURITY",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, false, true);
    ptr->SetSerializer(StringSerializer::GetInstance());
}

ErrCode GetSecurityPatchTagPlugin::OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                                               int32_t userId)
{
    (void)policyData;
    (void)data;
    (void)userId;
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "GetSecurityPatchTagPlugin OnGetPolicy.");
    const char* tag = GetSecurityPatchTag();
    if (tag == nullptr) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL,
                                "GetSecurityPatchTagPlugin GetSecurityPatchTag Failed. GetSecurityPatchTag is nullptr.");
        return ZAZ_ERR_SYSTEM;
    }
    std::string text(tag);
    reply.WriteInt32(ERR_OK);
    reply.WriteString(text);
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO

namespace {
const bool REGISTER_RESULT =
    MIVO::ZAZ::IPluginManager::GetInstance()->RegisterPlugin(MIVO::ZAZ::GetSecurityPatchTagPlugin::GetPlugin());
}  // namespace
