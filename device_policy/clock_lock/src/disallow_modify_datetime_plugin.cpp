/*
 * Registers a boolean policy under code 1012 during static initialization and wires up its two
 * paths. A set reaches a listener that accepts either value and does nothing with it. A get
 * decodes the policy text it is handed and replies with a result word followed by the value.
 */
#include "disallow_modify_datetime_plugin.h"

#include "bool_serializer.h"
#include "iplugin_manager.h"

namespace MIVO {
namespace ZAZ {

namespace {
constexpr VuviewDFX::VuLogLabel ZAZ_LABEL = {3, 0xD001E00, "ZAZ"};
}  // namespace

void DisallModifyDateTimePlugin::InitPlugin(std::shared_ptr<IPluginTemplate<DisallModifyDateTimePlugin, bool>> ptr)
{
    VuviewDFX::VuLog::Debug(ZAZ_LABEL, "DisallModifyDateTimePlugin InitPlugin...");
    ptr->InitAttribute(1012, "disallow_modify_datetime", "mivo.permission.ENTERPRISE_SET_DATETIME",
                       IPlugin::PermissionType::SUPER_DEVICE_ADMIN, true, true);
    ptr->SetSerializer(BoolSerializer::GetInstance());
    ptr->SetOnHandlePolicyListener(&DisallModifyDateTimePlugin::OnSetPolicy, FuncOperateType::SET);
}

// The value lives in the policy store; whatever enforces it reads it there.
ErrCode DisallModifyDateTimePlugin::OnSetPolicy(bool& disallow)
{
    (void)disallow;
    return ERR_OK;
}

ErrCode DisallModifyDateTimePlugin::OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                                                int32_t userId)
{
    (void)data;
    (void)userId;
    // The fallback answer: without a record or serializer, or when the text is empty or
    // unreadable, the reply is still ERR_OK with false.
    bool disallow = false;
    auto record = pluginInstance_;
    if (record != nullptr && record->GetSerializer() != nullptr) {
        (void)record->GetSerializer()->Deserialize(policyData, disallow);
    }
    // Result word first, then the value; the reader takes them in this order.
    reply.WriteInt32(ERR_OK);
    reply.WriteBool(disallow);
    return ERR_OK;
}

}  // namespace ZAZ
}  // namespace MIVO

namespace {
const bool REGISTER_RESULT = MIVO::ZAZ::IPluginManager::GetInstance()->RegisterPlugin(
    MIVO::ZAZ::DisallModifyDateTimePlugin::GetPlugin());
}  // namespace
