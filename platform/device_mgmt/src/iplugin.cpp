#include "iplugin.h"

namespace MIVO {
namespace ZAZ {

IPlugin::PolicyPermission IPlugin::GetPermission(FuncOperateType operateType) const
{
    auto entry = permissionMap_.find(operateType);
    if (entry != permissionMap_.end()) {
        return entry->second;
    }
    return PolicyPermission{permission_, permissionType_};
}

void IPlugin::InitAttribute(uint32_t policyCode, const std::string& policyName, const std::string& permission,
                            PermissionType permissionType, bool needSave, bool isGlobal)
{
    permission_ = permission;
    permissionType_ = permissionType;
    InitAttribute(policyCode, policyName, needSave, isGlobal);
}

void IPlugin::InitAttribute(uint32_t policyCode, const std::string& policyName, bool needSave, bool isGlobal)
{
    policyCode_ = policyCode;
    policyName_ = policyName;
    needSave_ = needSave;
    isGlobal_ = isGlobal;
}

}  // namespace ZAZ
}  // namespace MIVO
