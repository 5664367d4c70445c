#include "array_string_serializer.h"

#include <unordered_set>

#include "json_text.h"
#include "zaz_log.h"

namespace MIVO {
namespace ZAZ {

bool ArrayStringSerializer::Deserialize(const std::string& policy, std::vector<std::string>& dataObj)
{
    dataObj.clear();
    if (policy.empty()) {
        return true;
    }
    nlohmann::json value;
    if (!ParseJsonText(policy, value) || !value.is_array()) {
        ZAZ_FW_LOGE("ArrayStringSerializer: policy text is not an array");
        return false;
    }
    dataObj.reserve(value.size());
    for (const auto& item : value) {
        if (!item.is_string()) {
            ZAZ_FW_LOGE("ArrayStringSerializer: policy text holds a non-string entry");
            dataObj.clear();
            return false;
        }
        dataObj.push_back(item.get<std::string>());
    }
    return true;
}

bool ArrayStringSerializer::Serialize(const std::vector<std::string>& dataObj, std::string& policy)
{
    if (!DumpJsonText(nlohmann::json(dataObj), policy)) {
        ZAZ_FW_LOGE("ArrayStringSerializer: an entry is not UTF-8");
        return false;
    }
    return true;
}

bool ArrayStringSerializer::GetPolicy(MessageParcel& data, std::vector<std::string>& result)
{
    // ReadStringVector takes a parcel without a count for an empty list.
    if (data.GetReadableBytes() < sizeof(int32_t) || !data.ReadStringVector(&result)) {
        ZAZ_FW_LOGE("ArrayStringSerializer: request holds no string vector");
        return false;
    }
    return true;
}

bool ArrayStringSerializer::WritePolicy(MessageParcel& reply, std::vector<std::string>& result)
{
    return reply.WriteStringVector(result);
}

bool ArrayStringSerializer::MergePolicy(std::vector<std::vector<std::string>>& data, std::vector<std::string>& result)
{
    std::unordered_set<std::string> seen;
    std::vector<std::string> merged;
    for (const auto& list : data) {
        for (const auto& item : list) {
            if (seen.insert(item).second) {
                merged.push_back(item);
            }
        }
    }
    result = std::move(merged);
    return true;
}

std::vector<std::string> ArrayStringSerializer::SetUnionPolicyData(std::vector<std::string>& data,
                                                                   std::vector<std::string>& currentData)
{
    std::vector<std::vector<std::string>> lists{currentData, data};
    std::vector<std::string> merged;
    MergePolicy(lists, merged);
    return merged;
}

std::vector<std::string> ArrayStringSerializer::SetDifferencePolicyData(std::vector<std::string>& data,
                                                                        std::vector<std::string>& currentData)
{
    std::unordered_set<std::string> removed(data.begin(), data.end());
    std::vector<std::string> remaining;
    for (const auto& item : currentData) {
        if (removed.count(item) == 0) {
            remaining.push_back(item);
        }
    }
    return remaining;
}

}  // namespace ZAZ
}  // namespace MIVO
