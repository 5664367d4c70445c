// A list of strings: a JSON array of strings as text, a string vector in
// parcels. The merge is the union in first-seen order.
#ifndef MIVO_PLATFORM_DEVICE_MGMT_ARRAY_STRING_SERIALIZER_H
#define MIVO_PLATFORM_DEVICE_MGMT_ARRAY_STRING_SERIALIZER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ipolicy_serializer.h"
#include "singleton.h"

namespace MIVO {
namespace ZAZ {

class ArrayStringSerializer : public PolicySerializer<std::vector<std::string>>,
                              public DelayedSingleton<ArrayStringSerializer>
{
public:
    bool Deserialize(const std::string& policy, std::vector<std::string>& dataObj) override;
    bool Serialize(const std::vector<std::string>& dataObj, std::string& policy) override;
    bool GetPolicy(MessageParcel& data, std::vector<std::string>& result) override;
    bool WritePolicy(MessageParcel& reply, std::vector<std::string>& result) override;
    bool MergePolicy(std::vector<std::vector<std::string>>& data, std::vector<std::string>& result) override;

    // The entries of currentData followed by those of data it lacks, each
    // once, in first-seen order.
    std::vector<std::string> SetUnionPolicyData(std::vector<std::string>& data,
                                                std::vector<std::string>& currentData);
    // currentData without the entries of data.
    std::vector<std::string> SetDifferencePolicyData(std::vector<std::string>& data,
                                                     std::vector<std::string>& currentData);
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
