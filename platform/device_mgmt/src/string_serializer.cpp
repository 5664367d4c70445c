/*
 * Converts string policies between JSON string text, parcel and value, and merges by taking the
 * last value. Stored text is quoted JSON, so plain is refused while "plain" in quotes is read.
 * Failed text conversions leave their output unchanged.
 */
#include "string_serializer.h"

#include "json_text.h"
#include "zaz_log.h"

namespace MIVO {
namespace ZAZ {

bool StringSerializer::Deserialize(const std::string& policy, std::string& dataObj)
{
    // Empty text is not valid JSON, so it is handled before parsing and gives an empty value.
    if (policy.empty()) {
        dataObj.clear();
        return true;
    }
    nlohmann::json value;
    if (!ParseJsonText(policy, value) || !value.is_string()) {
        ZAZ_FW_LOGE("StringSerializer: policy text is not a string");
        return false;
    }
    dataObj = value.get<std::string>();
    return true;
}

bool StringSerializer::Serialize(const std::string& dataObj, std::string& policy)
{
    if (!DumpJsonText(nlohmann::json(dataObj), policy)) {
        ZAZ_FW_LOGE("StringSerializer: value is not UTF-8");
        return false;
    }
    return true;
}

bool StringSerializer::GetPolicy(MessageParcel& data, std::string& result)
{
    if (!data.ReadString(result)) {
        ZAZ_FW_LOGE("StringSerializer: request holds no string");
        return false;
    }
    return true;
}

bool StringSerializer::WritePolicy(MessageParcel& reply, std::string& result)
{
    return reply.WriteString(result);
}

bool StringSerializer::MergePolicy(std::vector<std::string>& data, std::string& result)
{
    // Nothing to merge is a success that leaves result as the caller set it.
    if (!data.empty()) {
        result = data.back();
    }
    return true;
}

}  // namespace ZAZ
}  // namespace MIVO
