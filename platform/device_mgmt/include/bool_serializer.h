// A bool: text "true" or "false", parcel one 4-byte word; the merge is
// true when any value is true.
#ifndef MIVO_PLATFORM_DEVICE_MGMT_BOOL_SERIALIZER_H
#define MIVO_PLATFORM_DEVICE_MGMT_BOOL_SERIALIZER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ipolicy_serializer.h"
#include "singleton.h"

namespace MIVO {
namespace ZAZ {

class BoolSerializer : public PolicySerializer<bool>, public DelayedSingleton<BoolSerializer> {
public:
    bool Deserialize(const std::string& policy, bool& dataObj) override;
    bool Serialize(const bool& dataObj, std::string& policy) override;
    bool GetPolicy(MessageParcel& data, bool& result) override;
    bool WritePolicy(MessageParcel& reply, bool& result) override;
    bool MergePolicy(std::vector<bool>& data, bool& result) override;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
