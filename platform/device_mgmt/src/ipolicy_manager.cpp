/*
 * Keeps policy texts in memory: one map holds them by user, policy name and administrator, a
 * second holds a single merged text per user and policy name. Merged texts are stored as given,
 * not computed here, and each setter takes the lock for itself, so a reader can meet a new
 * administrator text beside an older merged one. The GetAllAdminPolicies overload without a user
 * id takes the user from the UserScope active on the calling thread.
 */
#include "ipolicy_manager.h"

#include <mutex>

namespace MIVO {
namespace ZAZ {

namespace {
// Per thread: a thread started inside a UserScope does not inherit it and falls back to
// DEFAULT_USER_ID.
thread_local bool g_hasUser = false;
thread_local int32_t g_userId = IPolicyManager::DEFAULT_USER_ID;
}  // namespace

IPolicyManager* IPolicyManager::GetInstance()
{
    // Not deleted, so calls made while static objects are being destroyed still find it.
    static IPolicyManager* instance = new IPolicyManager();
    return instance;
}

ErrCode IPolicyManager::GetAllAdminPolicies(const std::string& policyName,
                                            std::map<std::string, std::string>& policies)
{
    policies = GetAllAdminPolicies(CurrentUserId(), policyName);
    return ERR_OK;
}

void IPolicyManager::SetAdminPolicy(int32_t userId, const std::string& policyName, const std::string& adminName,
                                    const std::string& policy)
{
    std::unique_lock<std::shared_mutex> lock(mutex_);
    Key key{userId, policyName};
    // An empty text means removal; removing an entry that does not exist changes nothing.
    if (policy.empty()) {
        auto entry = adminPolicies_.find(key);
        if (entry != adminPolicies_.end()) {
            entry->second.erase(adminName);
            // The key goes with its last administrator, so no empty inner map stays behind.
            if (entry->second.empty()) {
                adminPolicies_.erase(entry);
            }
        }
        return;
    }
    adminPolicies_[key][adminName] = policy;
}

std::string IPolicyManager::GetAdminPolicy(int32_t userId, const std::string& policyName,
                                           const std::string& adminName)
{
    std::shared_lock<std::shared_mutex> lock(mutex_);
    auto entry = adminPolicies_.find(Key{userId, policyName});
    if (entry == adminPolicies_.end()) {
        return "";
    }
    auto admin = entry->second.find(adminName);
    return admin == entry->second.end() ? "" : admin->second;
}

std::map<std::string, std::string> IPolicyManager::GetAllAdminPolicies(int32_t userId, const std::string& policyName)
{
    std::shared_lock<std::shared_mutex> lock(mutex_);
    auto entry = adminPolicies_.find(Key{userId, policyName});
    // Copied while the lock is held, so the caller's map is unaffected by later writes.
    return entry == adminPolicies_.end() ? std::map<std::string, std::string>() : entry->second;
}

void IPolicyManager::SetMergedPolicy(int32_t userId, const std::string& policyName, const std::string& policy)
{
    std::unique_lock<std::shared_mutex> lock(mutex_);
    if (policy.empty()) {
        mergedPolicies_.erase(Key{userId, policyName});
    } else {
        mergedPolicies_[Key{userId, policyName}] = policy;
    }
}

std::string IPolicyManager::GetMergedPolicy(int32_t userId, const std::string& policyName)
{
    std::shared_lock<std::shared_mutex> lock(mutex_);
    auto entry = mergedPolicies_.find(Key{userId, policyName});
    return entry == mergedPolicies_.end() ? "" : entry->second;
}

void IPolicyManager::Clear()
{
    std::unique_lock<std::shared_mutex> lock(mutex_);
    adminPolicies_.clear();
    mergedPolicies_.clear();
}

// The initialisers save the outer state before the body overwrites it. With a scope for 101 inside
// one for 100, leaving the inner one brings back 100, provided scopes end in reverse order on the
// thread that opened them.
IPolicyManager::UserScope::UserScope(int32_t userId) : previous_(g_userId), hadPrevious_(g_hasUser)
{
    g_userId = userId;
    g_hasUser = true;
}

IPolicyManager::UserScope::~UserScope()
{
    g_userId = previous_;
    g_hasUser = hadPrevious_;
}

int32_t IPolicyManager::CurrentUserId()
{
    return g_hasUser ? g_userId : DEFAULT_USER_ID;
}

}  // namespace ZAZ
}  // namespace MIVO
