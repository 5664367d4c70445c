#include "set_datetime_plugin.h"

#include "iplugin_manager.h"
#include "long_serializer.h"
#include "time_service_client.h"

namespace MIVO {
namespace ZAZ {

namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
}  // namespace

void SetDateTimePlugin::InitPlugin(std::shared_ptr<IPluginTemplate<SetDateTimePlugin, int64_t>> ptr)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "SetDateTimePlugin InitPlugin...");
    ptr->InitAttribute(1001, "set_datetime", "mivo.permission.ENTERPRISE_SET_DATETIME",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, false, true);
    ptr->SetSerializer(LongSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&SetDateTimePlugin::OnSetPolicy, FuncOperateType::SET);
}

// The value goes to the time service unchanged; a time it did not take is
// a failure, not a success.
ErrCode SetDateTimePlugin::OnSetPolicy(int64_t& time)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "SetDateTimePlugin OnSetPolicy");
    sptr<MiscServices::TimeServiceClient> client = MiscServices::TimeServiceClient::GetInstance();
    if (client == nullptr) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "SetDateTimePlugin time service unavailable");
        return ZAZ_ERR_SYSTEM;
    }
    if (!client->SetTime(time)) {
        VuviewDFX::VuLog::Error(ZAZ_LABEL, "SetDateTimePlugin SetTime failed");
        return ZAZ_ERR_SYSTEM;
    }
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO

namespace {
const bool REGISTER_RESULT =
    MIVO::ZAZ::IPluginManager::GetInstance()->RegisterPlugin(MIVO::ZAZ::SetDateTimePlugin::GetPlugin());
}  // namespace
