#include "int_serializer.h"

#include <limits>

#include "json_text.h"
#include "zaz_log.h"

namespace MIVO {
namespace ZAZ {

bool IntSerializer::Deserialize(const std::string& policy, int32_t& dataObj)
{
    if (policy.empty()) {
        dataObj = 0;
        return true;
    }
    nlohmann::json value;
    bool ok = ParseJsonText(policy, value) && value.is_number_integer();
    if (ok && value.is_number_unsigned()) {
        ok = value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    } else if (ok) {
        int64_t number = value.get<int64_t>();
        ok = number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max();
    }
    if (!ok) {
        ZAZ_FW_LOGE("IntSerializer: policy text is not an int32");
        return false;
    }
    dataObj = value.get<int32_t>();
    return true;
}

bool IntSerializer::Serialize(const int32_t& dataObj, std::string& policy)
{
    policy = std::to_string(dataObj);
    return true;
}

bool IntSerializer::GetPolicy(MessageParcel& data, int32_t& result)
{
    if (!data.ReadInt32(result)) {
        ZAZ_FW_LOGE("IntSerializer: request too short for an int32");
        return false;
    }
    return true;
}

bool IntSerializer::WritePolicy(MessageParcel& reply, int32_t& result)
{
    return reply.WriteInt32(result);
}

bool IntSerializer::MergePolicy(std::vector<int32_t>& data, int32_t& result)
{
    if (!data.empty()) {
        result = data.back();
    }
    return true;
}

}  // namespace ZAZ
}  // namespace MIVO
