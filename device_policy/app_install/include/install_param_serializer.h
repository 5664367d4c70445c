// The requests of "install" and "uninstall" and their serializers. Neither
// policy keeps a value: the text forms are always empty.
#ifndef MIVO_DEVICE_POLICY_INSTALL_PARAM_SERIALIZER_H
#define MIVO_DEVICE_POLICY_INSTALL_PARAM_SERIALIZER_H

#include <cstdint>
#include <string>
#include <vector>

#include "ipolicy_serializer.h"
#include "singleton.h"

namespace MIVO {
namespace ZAZ {

struct InstallParam {
    std::vector<std::string> vexaFilePaths;
    int32_t userId = 0;
    int32_t installFlag = 0;
};

struct UninstallParam {
    std::string bundleName;
    int32_t userId = 0;
    bool isKeepData = false;
};

// Request: string vector of paths, int32 user, int32 install flag.
class InstallParamSerializer : public PolicySerializer<InstallParam>, public DelayedSingleton<InstallParamSerializer> {
public:
    bool Deserialize(const std::string& policy, InstallParam& dataObj) override;
    bool Serialize(const InstallParam& dataObj, std::string& policy) override;
    // False when the request is too short for any of the three fields.
    bool GetPolicy(MessageParcel& data, InstallParam& result) override;
    bool WritePolicy(MessageParcel& reply, InstallParam& result) override;
    bool MergePolicy(std::vector<InstallParam>& data, InstallParam& result) override;
};

// Request: string bundle name, int32 user, bool keep-data (one word).
class UninstallParamSerializer : public PolicySerializer<UninstallParam>,
                                 public DelayedSingleton<UninstallParamSerializer> {
public:
    bool Deserialize(const std::string& policy, UninstallParam& dataObj) override;
    bool Serialize(const UninstallParam& dataObj, std::string& policy) override;
    // False when the request is too short for any of the three fields.
    bool GetPolicy(MessageParcel& data, UninstallParam& result) override;
    bool WritePolicy(MessageParcel& reply, UninstallParam& result) override;
    bool MergePolicy(std::vector<UninstallParam>& data, UninstallParam& result) override;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
