// Cooperation utilities: the local network id and the owner of a parsed
// JSON tree.
#ifndef MIVO_COOPERATION_COORDINATION_UTIL_H
#define MIVO_COOPERATION_COORDINATION_UTIL_H

#include <cjson/cJSON.h>

#include <string>

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace COORDINATION {

// This device's network id on the soft bus; empty when it cannot be had.
std::string GetLocalNetworkId();

}  // namespace COORDINATION

// Owns one parsed JSON tree and deletes it with itself.
class JsonParser {
public:
    JsonParser() = default;
    explicit JsonParser(cJSON* root) : json(root) {}
    ~JsonParser()
    {
        if (json != nullptr) {
            cJSON_Delete(json);
        }
    }
    JsonParser(const JsonParser&) = delete;
    JsonParser& operator=(const JsonParser&) = delete;

    cJSON* json = nullptr;
};

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
