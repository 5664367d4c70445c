#include "array_string_serializer.h"

#include <unordered_set>

#include <cjson/cJSON.h>

#include "json_text.h"
#include "zaz_log.h"

namespace MIVO {
namespace ZAZ {

// The list text codec is cJSON: it reads and writes these lists about twice
// as fast as nlohmann-json (policy_bench), and the lists are the longest
// texts the store keeps.
bool ArrayStringSerializer::Deserialize(const std::string& policy, std::vector<std::string>& dataObj)
{
    dataObj.clear();
    if (policy.empty()) {
        return true;
    }
    const char* end = nullptr;
    cJSON* value = cJSON_ParseWithLengthOpts(policy.data(), policy.size(), &end, false);
    // Only whitespace may follow the array.
    bool ok = value != nullptr && cJSON_IsArray(value) && IsUtf8(policy);
    while (ok && end != nullptr && end < policy.data() + policy.size()) {
        ok = *end == ' ' || *end == '\t' || *end == '\n' || *end == '\r';
        ++end;
    }
    const cJSON* item = nullptr;
    if (ok) {
        dataObj.reserve(static_cast<size_t>(cJSON_GetArraySize(value)));
        cJSON_ArrayForEach(item, value)
        {
            // The text is UTF-8 and cJSON refuses bad surrogate escapes, so
            // every string decodes to UTF-8.
            if (!cJSON_IsString(item) || item->valuestring == nullptr) {
                ok = false;
                break;
            }
            dataObj.emplace_back(item->valuestring);
        }
    }
    cJSON_Delete(value);
    if (!ok) {
        ZAZ_FW_LOGE("ArrayStringSerializer: policy text is not an array of strings");
        dataObj.clear();
    }
    return ok;
}

bool ArrayStringSerializer::Serialize(const std::vector<std::string>& dataObj, std::string& policy)
{
    cJSON* array = cJSON_CreateArray();
    bool ok = array != nullptr;
    for (size_t i = 0; ok && i < dataObj.size(); ++i) {
        // cJSON ends strings at a NUL and copies bytes unchecked.
        ok = IsUtf8(dataObj[i], false);
        cJSON* item = ok ? cJSON_CreateString(dataObj[i].c_str()) : nullptr;
        ok = item != nullptr && cJSON_AddItemToArray(array, item);
    }
    char* printed = ok ? cJSON_PrintUnformatted(array) : nullptr;
    cJSON_Delete(array);
    if (printed == nullptr) {
        ZAZ_FW_LOGE("ArrayStringSerializer: an entry is not UTF-8 text");
        return false;
    }
    policy = printed;
    cJSON_free(printed);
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
