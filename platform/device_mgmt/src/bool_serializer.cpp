#include "bool_serializer.h"

#include "json_text.h"
#include "zaz_log.h"

namespace MIVO {
namespace ZAZ {

bool BoolSerializer::Deserialize(const std::string& policy, bool& dataObj)
{
    if (policy.empty()) {
        dataObj = false;
        return true;
    }
    nlohmann::json value;
    if (!ParseJsonText(policy, value) || !value.is_boolean()) {
        ZAZ_FW_LOGE("BoolSerializer: policy text is not a bool");
        return false;
    }
    dataObj = value.get<bool>();
    return true;
}

bool BoolSerializer::Serialize(const bool& dataObj, std::string& policy)
{
    policy = dataObj ? "true" : "false";
    return true;
}

bool BoolSerializer::GetPolicy(MessageParcel& data, bool& result)
{
    if (!data.ReadBool(result)) {
        ZAZ_FW_LOGE("BoolSerializer: request too short for a bool");
        return false;
    }
    return true;
}

bool BoolSerializer::WritePolicy(MessageParcel& reply, bool& result)
{
    return reply.WriteBool(result);
}

bool BoolSerializer::MergePolicy(std::vector<bool>& data, bool& result)
{
    result = false;
    for (bool value : data) {
        result = result || value;
    }
    return true;
}

}  // namespace ZAZ
}  // namespace MIVO
