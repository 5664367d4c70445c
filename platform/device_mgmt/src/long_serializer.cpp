/*
 * Converts int64 policies between JSON text, parcel and value, and merges several values by taking
 * the last. Empty text stands for 0, and a failed Deserialize leaves the output as it was.
 */
#include "long_serializer.h"

#include <limits>

#include "json_text.h"
#include "zaz_log.h"

namespace MIVO {
namespace ZAZ {

bool LongSerializer::Deserialize(const std::string& policy, int64_t& dataObj)
{
    if (policy.empty()) {
        dataObj = 0;
        return true;
    }
    nlohmann::json value;
    bool ok = ParseJsonText(policy, value) && value.is_number_integer();
    if (ok && value.is_number_unsigned()) {
        // The parser marks non-negative integers as unsigned, so they are compared as uint64
        // before any cast: 9223372036854775808 is one past the maximum and is refused instead of
        // turning negative.
        ok = value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    } else if (ok) {
        int64_t number = value.get<int64_t>();
        ok = number >= std::numeric_limits<int64_t>::min() && number <= std::numeric_limits<int64_t>::max();
    }
    if (!ok) {
        ZAZ_FW_LOGE("LongSerializer: policy text is not an int64");
        return false;
    }
    dataObj = value.get<int64_t>();
    return true;
}

bool LongSerializer::Serialize(const int64_t& dataObj, std::string& policy)
{
    policy = std::to_string(dataObj);
    return true;
}

bool LongSerializer::GetPolicy(MessageParcel& data, int64_t& result)
{
    if (!data.ReadInt64(result)) {
        ZAZ_FW_LOGE("LongSerializer: request too short for an int64");
        return false;
    }
    return true;
}

bool LongSerializer::WritePolicy(MessageParcel& reply, int64_t& result)
{
    return reply.WriteInt64(result);
}

bool LongSerializer::MergePolicy(std::vector<int64_t>& data, int64_t& result)
{
    // With no values to merge, result keeps what the caller put there and the call still succeeds.
    if (!data.empty()) {
        result = data.back();
    }
    return true;
}

}  // namespace ZAZ
}  // namespace MIVO
