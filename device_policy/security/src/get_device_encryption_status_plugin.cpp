#include "iplugin_manager.h"
#include "parameters.h"
#include "security_plugins.h"
#include "string_serializer.h"

namespace MIVO {
namespace ZAZ {

namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
const std::string FSCRYPT_POLICY_KEY = "fscrypt.policy.config";
}  // namespace

void GetDeviceEncryptionStatusPlugin::InitPlugin(
    std::shared_ptr<IPluginTemplate<GetDeviceEncryptionStatusPlugin, std::string>> ptr)
{
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "GetDeviceEncryptionStatusPlugin InitPlugin...");
    ptr->InitAttribute(1032, "get_device_encryption_status", "mivo.permission.ENTERPRISE_MANAGE_SECURITY",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, false, true);
    ptr->SetSerializer(StringSerializer::GetInstance());
}

// Any text at all means file-based encryption is configured.
ErrCode GetDeviceEncryptionStatusPlugin::OnGetPolicy(std::string& policyData, MessageParcel& data,
                                                     MessageParcel& reply, int32_t userId)
{
    (void)policyData;
    (void)data;
    (void)userId;
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "GetDeviceEncryptionStatusPlugin OnGetPolicy.");
    std::string config = system::GetParameter(FSCRYPT_POLICY_KEY, "");
    reply.WriteInt32(ERR_OK);
    reply.WriteBool(!config.empty());
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO

namespace {
const bool REGISTER_RESULT = MIVO::ZAZ::IPluginManager::GetInstance()->RegisterPlugin(
    MIVO::ZAZ::GetDeviceEncryptionStatusPlugin::GetPlugin());
}  // namespace
