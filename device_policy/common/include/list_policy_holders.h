// For list policies whose entries become rules at a platform service: the
// entries a remove may take back there, because no other administrator's
// stored list still holds them.
#ifndef MIVO_DEVICE_POLICY_LIST_POLICY_HOLDERS_H
#define MIVO_DEVICE_POLICY_LIST_POLICY_HOLDERS_H

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "array_string_serializer.h"
#include "ipolicy_manager.h"

namespace MIVO {
namespace ZAZ {

// The entries of data, each once, that no stored list of policyName holds
// for the current user, leaving out the list of skipAdmin and, once, the
// entries of ownList (the list being changed, which is among the stored
// ones).
inline std::vector<std::string> UnheldListEntries(const std::string& policyName,
                                                  const std::vector<std::string>& data,
                                                  const std::string& skipAdmin,
                                                  const std::vector<std::string>& ownList)
{
    std::map<std::string, std::string> policies;
    IPolicyManager::GetInstance()->GetAllAdminPolicies(policyName, policies);
    std::map<std::string, int> holders;
    for (const auto& [admin, text] : policies) {
        if (admin == skipAdmin) {
            continue;
        }
        std::vector<std::string> list;
        ArrayStringSerializer::GetInstance()->Deserialize(text, list);
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        for (const std::string& entry : list) {
            ++holders[entry];
        }
    }
    std::vector<std::string> unheld;
    for (const std::string& entry : data) {
        int held = holders[entry];
        if (std::find(ownList.begin(), ownList.end(), entry) != ownList.end()) {
            --held;
        }
        if (held <= 0 && std::find(unheld.begin(), unheld.end(), entry) == unheld.end()) {
            unheld.push_back(entry);
        }
    }
    return unheld;
}

}  // namespace ZAZ
}  // namespace MIVO

#endif
