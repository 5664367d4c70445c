// An int64: a JSON number as text, one 8-byte word in parcels; the merge
// takes the last value.
#ifndef MIVO_PLATFORM_DEVICE_MGMT_LONG_SERIALIZER_H
#define MIVO_PLATFORM_DEVICE_MGMT_LONG_SERIALIZER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ipolicy_serializer.h"
#include "singleton.h"

namespace MIVO {
namespace ZAZ {

class LongSerializer : public PolicySerializer<int64_t>, public DelayedSingleton<LongSerializer> {
public:
    bool Deserialize(const std::string& policy, int64_t& dataObj) override;
    bool Serialize(const int64_t& dataObj, std::string& policy) override;
    bool GetPolicy(MessageParcel& data, int64_t& result) override;
    bool WritePolicy(MessageParcel& reply, int64_t& result) override;
    bool MergePolicy(std::vector<int64_t>& data, int64_t& result) override;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
