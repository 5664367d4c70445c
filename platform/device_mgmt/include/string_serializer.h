// A string: a JSON string as text, a parcel string in parcels; the merge
// takes the last value.
#ifndef MIVO_PLATFORM_DEVICE_MGMT_STRING_SERIALIZER_H
#define MIVO_PLATFORM_DEVICE_MGMT_STRING_SERIALIZER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ipolicy_serializer.h"
#include "singleton.h"

namespace MIVO {
namespace ZAZ {

class StringSerializer : public PolicySerializer<std::string>, public DelayedSingleton<StringSerializer> {
public:
    bool Deserialize(const std::string& policy, std::string& dataObj) override;
    bool Serialize(const std::string& dataObj, std::string& policy) override;
    bool GetPolicy(MessageParcel& data, std::string& result) override;
    bool WritePolicy(MessageParcel& reply, std::string& result) override;
    bool MergePolicy(std::vector<std::string>& data, std::string& result) override;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
