// The policy texts of every (user, policy, administrator) and the merged
// text of every (user, policy), kept in memory for the service, which
// persists them. Queries from plug-ins answer for the user of the request
// the calling thread serves (UserScope), else for DEFAULT_USER_ID.
#ifndef MIVO_PLATFORM_DEVICE_MGMT_IPOLICY_MANAGER_H
#define MIVO_PLATFORM_DEVICE_MGMT_IPOLICY_MANAGER_H

#include <cstdint>
#include <map>
#include <shared_mutex>
#include <string>
#include <utility>

#include "zaz_errors.h"

namespace MIVO {
namespace ZAZ {

class IPolicyManager {
public:
    static constexpr int32_t DEFAULT_USER_ID = 100;

    // The process-wide table; never destroyed.
    static IPolicyManager* GetInstance();

    // Fills policies with administrator name -> text of the policy for the
    // current user (cleared first); always 0.
    ErrCode GetAllAdminPolicies(const std::string& policyName, std::map<std::string, std::string>& policies);

    // An empty text removes the entry.
    void SetAdminPolicy(int32_t userId, const std::string& policyName, const std::string& adminName,
                        const std::string& policy);
    std::string GetAdminPolicy(int32_t userId, const std::string& policyName, const std::string& adminName);
    std::map<std::string, std::string> GetAllAdminPolicies(int32_t userId, const std::string& policyName);
    void SetMergedPolicy(int32_t userId, const std::string& policyName, const std::string& policy);
    std::string GetMergedPolicy(int32_t userId, const std::string& policyName);
    // Forgets everything (for tests and reloads).
    void Clear();

    // While it lives, the calling thread serves a request of userId.
    class UserScope {
    public:
        explicit UserScope(int32_t userId);
        ~UserScope();
        UserScope(const UserScope&) = delete;
        UserScope& operator=(const UserScope&) = delete;

    private:
        int32_t previous_;
        bool hadPrevious_;
    };
    static int32_t CurrentUserId();

    IPolicyManager(const IPolicyManager&) = delete;
    IPolicyManager& operator=(const IPolicyManager&) = delete;

private:
    IPolicyManager() = default;
    using Key = std::pair<int32_t, std::string>;

    std::shared_mutex mutex_;
    std::map<Key, std::map<std::string, std::string>> adminPolicies_;
    std::map<Key, std::string> mergedPolicies_;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
