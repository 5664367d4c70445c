// Reading and writing policy texts with nlohmann-json, without exceptions
// reaching the callers.
#ifndef MIVO_PLATFORM_DEVICE_MGMT_JSON_TEXT_H
#define MIVO_PLATFORM_DEVICE_MGMT_JSON_TEXT_H

#include <nlohmann/json.hpp>
#include <string>

namespace MIVO {
namespace ZAZ {

// False for text that is not one JSON value.
inline bool ParseJsonText(const std::string& text, nlohmann::json& value)
{
    value = nlohmann::json::parse(text, nullptr, false);
    return !value.is_discarded();
}

// False for strings that are not UTF-8, which JSON cannot carry.
inline bool DumpJsonText(const nlohmann::json& value, std::string& text)
{
    try {
        text = value.dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

}  // namespace ZAZ
}  // namespace MIVO

#endif
