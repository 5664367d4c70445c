/*
 * Passes strings unchanged between parcel, value and stored text, while the text itself can
 * trigger a refusal, so a test picks the failing step by choosing its input.
 */
#include "test_plugins.h"

namespace MIVO {
namespace ZAZ {
namespace test {

bool ScriptedSerializer::Deserialize(const std::string& policy, std::string& dataObj)
{
    if (!policy.empty() && policy[0] == '!') {
        return false;
    }
    dataObj = policy;
    return true;
}

bool ScriptedSerializer::Serialize(const std::string& dataObj, std::string& policy)
{
    if (dataObj.find("unserializable") != std::string::npos) {
        return false;
    }
    policy = dataObj;
    return true;
}

bool ScriptedSerializer::GetPolicy(MessageParcel& data, std::string& result)
{
    return data.ReadString(result);
}

bool ScriptedSerializer::WritePolicy(MessageParcel& reply, std::string& result)
{
    return reply.WriteString(result);
}

bool ScriptedSerializer::MergePolicy(std::vector<std::string>& data, std::string& result)
{
    ++mergeCalls;
    result.clear();
    for (const auto& value : data) {
        // The separator depends on the result so far: {"a","b"} gives "a|b", but {"","a"} gives
        // "a", since a leading empty value leaves nothing to separate.
        result += (result.empty() ? "" : "|") + value;
    }
    return true;
}

}  // namespace test
}  // namespace ZAZ
}  // namespace MIVO
