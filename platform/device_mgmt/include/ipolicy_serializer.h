// Conversion of a policy value between its text form (what the store
// keeps), its parcel form (what requests and replies carry) and a merge of
// several administrators' values. Every operation answers false when it
// cannot do its work, leaving the output in an unspecified but valid state.
#ifndef MIVO_PLATFORM_DEVICE_MGMT_IPOLICY_SERIALIZER_H
#define MIVO_PLATFORM_DEVICE_MGMT_IPOLICY_SERIALIZER_H

#include <string>
#include <vector>

#include "message_parcel.h"

namespace MIVO {
namespace ZAZ {

template <typename DataT>
class PolicySerializer {
public:
    virtual bool Deserialize(const std::string& policy, DataT& dataObj) = 0;
    virtual bool Serialize(const DataT& dataObj, std::string& policy) = 0;
    // Reads the value at the read position of a request.
    virtual bool GetPolicy(MessageParcel& data, DataT& result) = 0;
    virtual bool WritePolicy(MessageParcel& reply, DataT& result) = 0;
    // Merges the values in order into result.
    virtual bool MergePolicy(std::vector<DataT>& data, DataT& result) = 0;
    virtual ~PolicySerializer() = default;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
