// A map of string to string: a JSON object of strings as text; in parcels
// a string vector of the keys followed by a string vector of the values.
// The merge is the union, the last holder of a key giving its value.
#ifndef MIVO_PLATFORM_DEVICE_MGMT_MAP_STRING_SERIALIZER_H
#define MIVO_PLATFORM_DEVICE_MGMT_MAP_STRING_SERIALIZER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ipolicy_serializer.h"
#include "singleton.h"

namespace MIVO {
namespace ZAZ {

class MapStringSerializer : public PolicySerializer<std::map<std::string, std::string>>,
                            public DelayedSingleton<MapStringSerializer>
{
public:
    bool Deserialize(const std::string& policy, std::map<std::string, std::string>& dataObj) override;
    bool Serialize(const std::map<std::string, std::string>& dataObj, std::string& policy) override;
    bool GetPolicy(MessageParcel& data, std::map<std::string, std::string>& result) override;
    bool WritePolicy(MessageParcel& reply, std::map<std::string, std::string>& result) override;
    bool MergePolicy(std::vector<std::map<std::string, std::string>>& data,
                     std::map<std::string, std::string>& result) override;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
