/*
 * Converts string-to-string maps between JSON object text and a parcel form of two parallel
 * vectors, keys first and then values, which are paired by position. Merging overlays the maps in
 * order, so a later map wins for a shared key. Deserialize empties its output on failure, while
 * GetPolicy leaves its output alone until both vectors have been read and matched.
 */
#include "map_string_serializer.h"

#include "json_text.h"
#include "zaz_log.h"

namespace MIVO {
namespace ZAZ {

bool MapStringSerializer::Deserialize(const std::string& policy, std::map<std::string, std::string>& dataObj)
{
    dataObj.clear();
    if (policy.empty()) {
        return true;
    }
    nlohmann::json value;
    if (!ParseJsonText(policy, value) || !value.is_object()) {
        ZAZ_FW_LOGE("MapStringSerializer: policy text is not an object");
        return false;
    }
    for (const auto& item : value.items()) {
        if (!item.value().is_string()) {
            ZAZ_FW_LOGE("MapStringSerializer: policy text holds a non-string value");
            // Entries before the bad one are already stored; clearing keeps a half-read map from
            // reaching the caller.
            dataObj.clear();
            return false;
        }
        dataObj[item.key()] = item.value().get<std::string>();
    }
    return true;
}

bool MapStringSerializer::Serialize(const std::map<std::string, std::string>& dataObj, std::string& policy)
{
    if (!DumpJsonText(nlohmann::json(dataObj), policy)) {
        ZAZ_FW_LOGE("MapStringSerializer: a key or value is not UTF-8");
        return false;
    }
    return true;
}

bool MapStringSerializer::GetPolicy(MessageParcel& data, std::map<std::string, std::string>& result)
{
    std::vector<std::string> keys;
    std::vector<std::string> values;
    // Each vector starts with an int32 count, so fewer than four readable bytes are refused before
    // the vector read is tried.
    if (data.GetReadableBytes() < sizeof(int32_t) || !data.ReadStringVector(&keys) ||
        data.GetReadableBytes() < sizeof(int32_t) || !data.ReadStringVector(&values)) {
        ZAZ_FW_LOGE("MapStringSerializer: request holds no key and value vectors");
        return false;
    }
    if (keys.size() != values.size()) {
        ZAZ_FW_LOGE("MapStringSerializer: %{public}zu keys but %{public}zu values", keys.size(), values.size());
        return false;
    }
    result.clear();
    for (size_t i = 0; i < keys.size(); ++i) {
        // If a key is repeated, the value at the later position stays.
        result[keys[i]] = values[i];
    }
    return true;
}

bool MapStringSerializer::WritePolicy(MessageParcel& reply, std::map<std::string, std::string>& result)
{
    std::vector<std::string> keys;
    std::vector<std::string> values;
    // Both vectors are filled in one pass, so equal positions belong together, as GetPolicy
    // expects.
    for (const auto& [key, value] : result) {
        keys.push_back(key);
        values.push_back(value);
    }
    return reply.WriteStringVector(keys) && reply.WriteStringVector(values);
}

bool MapStringSerializer::MergePolicy(std::vector<std::map<std::string, std::string>>& data,
                                      std::map<std::string, std::string>& result)
{
    std::map<std::string, std::string> merged;
    for (const auto& map : data) {
        for (const auto& [key, value] : map) {
            merged[key] = value;
        }
    }
    // Replaces whatever result held; an empty data vector therefore gives an empty map.
    result = std::move(merged);
    return true;
}

}  // namespace ZAZ
}  // namespace MIVO
