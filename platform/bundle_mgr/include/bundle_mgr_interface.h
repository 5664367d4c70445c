// Client of the bundle-manager stand-in (service 401).
#ifndef MIVO_PLATFORM_BUNDLE_MGR_INTERFACE_H
#define MIVO_PLATFORM_BUNDLE_MGR_INTERFACE_H

#include <cstdint>
#include <string>

#include "iremote_broker.h"
#include "iremote_proxy.h"
#include "message_parcel.h"

namespace MIVO {
namespace AppExecFwk {

constexpr int32_t BUNDLE_MGR_SERVICE_SYS_ABILITY_ID = 401;

struct BundleInfo {
    std::string name;
    uint32_t targetVersion = 0;
    int32_t uid = -1;
    int32_t userId = -1;
    std::string appId;  // empty when the table names none
};

class IBundleMgr : public IRemoteBroker {
public:
    DECLARE_INTERFACE_DESCRIPTOR(u"mivo.ravelkit.BundleMgr");

    enum Code : uint32_t {
        GET_BUNDLE_NAME_FOR_UID = 1,  // int32 uid -> bool found, string name
        GET_BUNDLE_INFO = 2,          // string name, int32 flags, int32 user -> bool found, info, app id
        GET_REQUEST_COUNT = 0x7E00,   // -> int32 (test hook)
    };

    // True with the bundle's name when uid belongs to a bundle.
    virtual bool GetBundleNameForUid(const int uid, std::string& bundleName) = 0;
    // True with the bundle's information when name is known for userId.
    virtual bool GetBundleInfo(const std::string& bundleName, int32_t flags, BundleInfo& bundleInfo,
                               int32_t userId) = 0;
};

class BundleMgrProxy : public IRemoteProxy<IBundleMgr> {
public:
    explicit BundleMgrProxy(const sptr<IRemoteObject>& object) : IRemoteProxy<IBundleMgr>(object) {}
    bool GetBundleNameForUid(const int uid, std::string& bundleName) override;
    bool GetBundleInfo(const std::string& bundleName, int32_t flags, BundleInfo& bundleInfo,
                       int32_t userId) override;
    // Requests the service answered, or -1 (test hook).
    int32_t GetRequestCount();

    // Reply parsing, apart for the fuzz target: false for a malformed or
    // negative reply.
    static bool ParseBundleNameReply(MessageParcel& reply, std::string& bundleName);
    static bool ParseBundleInfoReply(MessageParcel& reply, BundleInfo& bundleInfo);
};

}  // namespace AppExecFwk
}  // namespace MIVO

#endif
