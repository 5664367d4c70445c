#include "install_param_serializer.h"

#include "app_install_log.h"

namespace MIVO {
namespace ZAZ {

bool InstallParamSerializer::Deserialize(const std::string& policy, InstallParam& dataObj)
{
    (void)policy;
    (void)dataObj;
    return true;
}

bool InstallParamSerializer::Serialize(const InstallParam& dataObj, std::string& policy)
{
    (void)dataObj;
    (void)policy;
    return true;
}

bool InstallParamSerializer::GetPolicy(MessageParcel& data, InstallParam& result)
{
    InstallParam param;
    // A string vector needs at least its count; the stock reader would
    // take a missing one for an empty list.
    if (data.GetReadableBytes() < sizeof(int32_t) || !data.ReadStringVector(&param.vexaFilePaths) ||
        !data.ReadInt32(param.userId) || !data.ReadInt32(param.installFlag)) {
        ZAZ_LOGE("InstallParamSerializer GetPolicy: request too short");
        return false;
    }
    result = std::move(param);
    return true;
}

bool InstallParamSerializer::WritePolicy(MessageParcel& reply, InstallParam& result)
{
    (void)reply;
    (void)result;
    return true;
}

bool InstallParamSerializer::MergePolicy(std::vector<InstallParam>& data, InstallParam& result)
{
    (void)data;
    (void)result;
    return true;
}

bool UninstallParamSerializer::Deserialize(const std::string& policy, UninstallParam& dataObj)
{
    (void)policy;
    (void)dataObj;
    return true;
}

bool UninstallParamSerializer::Serialize(const UninstallParam& dataObj, std::string& policy)
{
    (void)dataObj;
    (void)policy;
    return true;
}

bool UninstallParamSerializer::GetPolicy(MessageParcel& data, UninstallParam& result)
{
    UninstallParam param;
    if (!data.ReadString(param.bundleName) || !data.ReadInt32(param.userId) || !data.ReadBool(param.isKeepData)) {
        ZAZ_LOGE("UninstallParamSerializer GetPolicy: request too short");
        return false;
    }
    result = std::move(param);
    return true;
}

bool UninstallParamSerializer::WritePolicy(MessageParcel& reply, UninstallParam& result)
{
    (void)reply;
    (void)result;
    return true;
}

bool UninstallParamSerializer::MergePolicy(std::vector<UninstallParam>& data, UninstallParam& result)
{
    (void)data;
    (void)result;
    return true;
}

}  // namespace ZAZ
}  // namespace MIVO
