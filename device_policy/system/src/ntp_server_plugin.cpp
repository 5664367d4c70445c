#include "ntp_server_plugin.h"

#include "iplugin_manager.h"
#include "parameters.h"
#include "string_serializer.h"

namespace MIVO {
namespace ZAZ {

namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
const std::string KEY_NTP_SERVER = "persist.time.ntpserver_specific";
}  // namespace

void NTPServerPlugin::InitPlugin(std::shared_ptr<IPluginTemplate<NTPServerPlugin, std::string>> ptr)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "NTPServerPlugin InitPlugin...");
    ptr->InitAttribute(1030, "ntp_server", "mivo.permission.ENTERPRISE_MANAGE_SYSTEM",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, true, true);
    ptr->SetSerializer(StringSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&NTPServerPlugin::OnSetPolicy, FuncOperateType::SET);
}

// The text passes unchanged; the parameter service's value rule decides.
ErrCode NTPServerPlugin::OnSetPolicy(std::string& server)
{
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "NTPServerPlugin OnSetPolicy");
    return system::SetParameter(KEY_NTP_SERVER, server) ? ERR_OK : ZAZ_ERR_SYSTEM;
}

ErrCode NTPServerPlugin::OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                                     int32_t userId)
{
    (void)policyData;
    (void)data;
    (void)userId;
    VuviewDFX::VuLog::Info(ZAZ_LABEL, "NTPServerPlugin OnGetPolicy");
    std::string value = system::GetParameter(KEY_NTP_SERVER, "");
    reply.WriteInt32(ERR_OK);
    reply.WriteString(value);
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO

namespace {
const bool REGISTER_RESULT =
    MIVO::ZAZ::IPluginManager::GetInstance()->RegisterPlugin(MIVO::ZAZ::NTPServerPlugin::GetPlugin());
}  // namespace
