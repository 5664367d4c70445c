// Account policies: creating OS accounts and limiting who may create them.
#ifndef MIVO_DEVICE_POLICY_ACCOUNT_PLUGINS_H
#define MIVO_DEVICE_POLICY_ACCOUNT_PLUGINS_H

#include <map>
#include <string>

#include "iplugin_template.h"
#include "os_account_info.h"

namespace MIVO {
namespace ZAZ {

extern const char* const CONSTRAINT_CREATE_OS_ACCOUNT;
extern const char* const CONSTRAINT_CREATE_OS_ACCOUNT_DIRECTLY;

using AccountMap = std::map<std::string, std::string>;

class AddOsAccountPlugin : public PluginSingleton<AddOsAccountPlugin, AccountMap> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<AddOsAccountPlugin, AccountMap>> ptr) override;
    ErrCode OnSetPolicy(AccountMap& data, MessageParcel& reply);
    static AccountSA::OsAccountType ParseOsAccountType(int32_t type);
};

class DisallowAddLocalAccountPlugin : public PluginSingleton<DisallowAddLocalAccountPlugin, bool> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<DisallowAddLocalAccountPlugin, bool>> ptr) override;
    ErrCode OnSetPolicy(bool& data);
    ErrCode OnAdminRemove(const std::string& adminName, bool& data, int32_t userId);
    ErrCode SetGlobalOsAccountConstraints(bool disallow);
};

class DisallowAddOsAccountByUserPlugin : public PluginSingleton<DisallowAddOsAccountByUserPlugin, AccountMap> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<DisallowAddOsAccountByUserPlugin, AccountMap>> ptr) override;
    ErrCode OnSetPolicy(AccountMap& data);
    ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply, int32_t userId) override;
    ErrCode SetSpecificOsAccountConstraints(int32_t userId, bool disallow);
};

}  // namespace ZAZ
}  // namespace MIVO

#endif  // MIVO_DEVICE_POLICY_ACCOUNT_PLUGINS_H
