#include "array_string_serializer.h"

#include <unordered_set>

#include <cjson/cJSON.h>

#include "json_text.h"
#include "zaz_log.h"

namespace MIVO {
namespace ZAZ {

// Lists are read with cJSON, about twice as fast as nlohmann-json
// (policy_bench); they are the longest texts the store keeps.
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

// Writes the text cJSON_PrintUnformatted writes for the list, straight into
// the result: building cJSON items first cost two allocations an entry.
bool ArrayStringSerializer::Serialize(const std::vector<std::string>& dataObj, std::string& policy)
{
    static const char HEX[] = "0123456789abcdef";
    size_t size = 2;
    for (const std::string& entry : dataObj) {
        // JSON carries only UTF-8, and a NUL would end the stored string.
        if (!IsUtf8(entry, false)) {
            ZAZ_FW_LOGE("ArrayStringSerializer: an entry is not UTF-8 text");
            return false;
        }
        size += entry.size() + 3;
    }
    std::string text;
    text.reserve(size);
    text.push_back('[');
    for (size_t i = 0; i < dataObj.size(); ++i) {
        if (i > 0) {
            text.push_back(',');
        }
        text.push_back('"');
        for (unsigned char c : dataObj[i]) {
            if (c >= 0x20 && c != '"' && c != '\\') {
                text.push_back(static_cast<char>(c));
                continue;
            }
            text.push_back('\\');
            switch (c) {
                case '"': text.push_back('"'); break;
                case '\\': text.push_back('\\'); break;
                case '\b': text.push_back('b'); break;
                case '\f': text.push_back('f'); break;
                case '\n': text.push_back('n'); break;
                case '\r': text.push_back('r'); break;
                case '\t': text.push_back('t'); break;
                default:
                    text.append("u00");
                    text.push_back(HEX[c >> 4]);
                    text.push_back(HEX[c & 0xF]);
            }
        }
        text.push_back('"');
    }
    text.push_back(']');
    policy = std::move(text);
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
