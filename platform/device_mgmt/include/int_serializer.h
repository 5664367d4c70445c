// An int32: a JSON number as text, one 4-byte word in parcels; the merge
// takes the last value.
#ifndef MIVO_PLATFORM_DEVICE_MGMT_INT_SERIALIZER_H
#define MIVO_PLATFORM_DEVICE_MGMT_INT_SERIALIZER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ipolicy_serializer.h"
#include "singleton.h"

namespace MIVO {
namespace ZAZ {

class IntSerializer : public PolicySerializer<int32_t>, public DelayedSingleton<IntSerializer> {
public:
    bool Deserialize(const std::string& policy, int32_t& dataObj) override;
    bool Serialize(const int32_t& dataObj, std::string& policy) override;
    bool GetPolicy(MessageParcel& data, int32_t& result) override;
    bool WritePolicy(MessageParcel& reply, int32_t& result) override;
    bool MergePolicy(std::vector<int32_t>& data, int32_t& result) override;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
