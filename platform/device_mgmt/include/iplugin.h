// The record of one policy as the device-management service sees it. A new
// record has permission type UNKNOWN (2) and both flags true; plug-ins fill
// it once, before it is registered, and it is only read afterwards.
#ifndef MIVO_PLATFORM_DEVICE_MGMT_IPLUGIN_H
#define MIVO_PLATFORM_DEVICE_MGMT_IPLUGIN_H

#include <cstdint>
#include <map>
#include <string>

#include "func_code_utils.h"
#include "message_parcel.h"
#include "zaz_errors.h"

namespace MIVO {
namespace ZAZ {

class IPlugin {
public:
    enum class PermissionType : int32_t {
        NORMAL_DEVICE_ADMIN = 0,
        SUPER_DEVICE_ADMIN = 1,
        UNKNOWN = 2,
    };
    struct PolicyPermission {
        std::string permission;
        PermissionType permissionType = PermissionType::UNKNOWN;
    };

    IPlugin() = default;
    IPlugin(const IPlugin&) = delete;
    IPlugin& operator=(const IPlugin&) = delete;

    // A set or remove request: policyData is the calling administrator's
    // text, replaced by the new one; isChanged says whether it changed.
    virtual ErrCode OnHandlePolicy(uint32_t funcCode, MessageParcel& data, MessageParcel& reply,
                                   std::string& policyData, bool& isChanged, int32_t userId) = 0;
    // Merges the other administrators' texts of this policy into policyData.
    virtual ErrCode MergePolicyData(const std::string& adminName, std::string& policyData) = 0;
    virtual void OnHandlePolicyDone(uint32_t funcCode, const std::string& adminName, bool isGlobalChanged,
                                    int32_t userId) = 0;
    virtual ErrCode OnAdminRemove(const std::string& adminName, const std::string& policyData,
                                  int32_t userId) = 0;
    virtual void OnAdminRemoveDone(const std::string& adminName, const std::string& policyData,
                                   int32_t userId) = 0;
    virtual ErrCode WritePolicyToParcel(const std::string& policyData, MessageParcel& reply) = 0;
    // A get request: policyData is the merged text.
    virtual ErrCode OnGetPolicy(std::string& policyData, MessageParcel& data, MessageParcel& reply,
                                int32_t userId) = 0;
    virtual ~IPlugin() = default;

    uint32_t GetCode() const { return policyCode_; }
    std::string GetPolicyName() const { return policyName_; }
    const std::string& GetPermission() const { return permission_; }
    PermissionType GetPermissionType() const { return permissionType_; }
    const std::map<FuncOperateType, PolicyPermission>& GetPermissionMap() const { return permissionMap_; }
    // The entry of the operate type when there is one, else the record's
    // own permission and type.
    PolicyPermission GetPermission(FuncOperateType operateType) const;
    // Store flag: the service keeps the policy text.
    bool NeedSavePolicy() const { return needSave_; }
    // Second flag.
    bool IsGlobalPolicy() const { return isGlobal_; }

    // Sets code, name, permission and permission type and both flags.
    void InitAttribute(uint32_t policyCode, const std::string& policyName, const std::string& permission,
                       PermissionType permissionType, bool needSave, bool isGlobal = true);
    // As above, leaving permission and permission type untouched.
    void InitAttribute(uint32_t policyCode, const std::string& policyName, bool needSave, bool isGlobal = true);

protected:
    uint32_t policyCode_ = 0;
    std::string policyName_;
    std::string permission_;
    PermissionType permissionType_ = PermissionType::UNKNOWN;
    std::map<FuncOperateType, PolicyPermission> permissionMap_;
    bool needSave_ = true;
    bool isGlobal_ = true;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
