// Client of the bundle-manager stand-in (service 401): the bundle manager,
// its app-control interface, its bundle installer and the status receiver
// the installer reports to.
#ifndef MIVO_PLATFORM_BUNDLE_MGR_INTERFACE_H
#define MIVO_PLATFORM_BUNDLE_MGR_INTERFACE_H

#include <cstdint>
#include <string>
#include <vector>

#include "iremote_broker.h"
#include "iremote_proxy.h"
#include "iremote_stub.h"
#include "message_parcel.h"
#include "want.h"

namespace MIVO {
namespace Ravelkit {

constexpr int32_t BUNDLE_MGR_SERVICE_SYS_ABILITY_ID = 401;

struct BundleInfo {
    std::string name;
    uint32_t targetVersion = 0;
    int32_t uid = -1;
    int32_t userId = -1;
    std::string appId;  // empty when the table names none
};

// Rule types of install-control rules.
enum class AppInstallControlRuleType : int32_t {
    UNSPECIFIED = 0,
    DISALLOWED_UNINSTALL = 1,
    ALLOWED_INSTALL = 2,
    DISALLOWED_INSTALL = 3,
};

// A rule that keeps an application from running: the entry and a message
// (empty when the policy gives none).
struct AppRunningControlRule {
    std::string appId;
    std::string controlMessage;
};

// What the ability queries find; the policies only ask whether they do.
struct AbilityInfo {
    std::string bundleName;
    std::string name;
};
struct ExtensionAbilityInfo {
    std::string bundleName;
    std::string name;
    int32_t type = 0;
};

// Parameters of an install or an uninstall.
struct InstallParam {
    int32_t userId = 100;
    int32_t installFlag = 0;
    bool isKeepData = false;
};

class IAppControlMgr : public IRemoteBroker {
public:
    DECLARE_INTERFACE_DESCRIPTOR(u"mivo.bundleManager.appControl");

    enum Code : uint32_t {
        ADD_APP_INSTALL_CONTROL_RULE = 1,     // string vector, int32 type, int32 user -> int32
        DELETE_APP_INSTALL_CONTROL_RULE = 2,  // int32 type, string vector, int32 user -> int32
        ADD_APP_RUNNING_CONTROL_RULE = 3,     // int32 count, (string, string) per rule, int32 user -> int32
        DELETE_APP_RUNNING_CONTROL_RULE = 4,  // as ADD_APP_RUNNING_CONTROL_RULE
    };

    // 0 when the service took the rules.
    virtual int32_t AddAppInstallControlRule(const std::vector<std::string>& appIds,
                                             AppInstallControlRuleType controlRuleType, int32_t userId) = 0;
    virtual int32_t DeleteAppInstallControlRule(AppInstallControlRuleType controlRuleType,
                                                const std::vector<std::string>& appIds, int32_t userId) = 0;
    virtual int32_t AddAppRunningControlRule(const std::vector<AppRunningControlRule>& controlRules,
                                             int32_t userId) = 0;
    virtual int32_t DeleteAppRunningControlRule(const std::vector<AppRunningControlRule>& controlRules,
                                                int32_t userId) = 0;
};

class AppControlProxy : public IRemoteProxy<IAppControlMgr> {
public:
    explicit AppControlProxy(const sptr<IRemoteObject>& object) : IRemoteProxy<IAppControlMgr>(object) {}
    int32_t AddAppInstallControlRule(const std::vector<std::string>& appIds,
                                     AppInstallControlRuleType controlRuleType, int32_t userId) override;
    int32_t DeleteAppInstallControlRule(AppInstallControlRuleType controlRuleType,
                                        const std::vector<std::string>& appIds, int32_t userId) override;
    int32_t AddAppRunningControlRule(const std::vector<AppRunningControlRule>& controlRules,
                                     int32_t userId) override;
    int32_t DeleteAppRunningControlRule(const std::vector<AppRunningControlRule>& controlRules,
                                        int32_t userId) override;

private:
    int32_t SendRunningRules(uint32_t code, const std::vector<AppRunningControlRule>& controlRules, int32_t userId);
    int32_t SendRules(uint32_t code, const std::vector<std::string>& appIds, AppInstallControlRuleType type,
                      int32_t userId);
};

class IStatusReceiver : public IRemoteBroker {
public:
    DECLARE_INTERFACE_DESCRIPTOR(u"mivo.ravelkit.StatusReceiver");

    enum Code : uint32_t {
        ON_FINISHED = 1,        // int32 code, string message (one way)
        ON_STATUS_NOTIFY = 2,   // int32 progress (one way)
        SET_INSTALL_ID = 3,     // uint32 id (one way)
    };

    virtual void OnFinished(const int32_t resultCode, const std::string& resultMsg) = 0;
    virtual void OnStatusNotify(const int32_t progress) = 0;
    virtual void SetStreamInstallId(uint32_t installerId) = 0;
};

class StatusReceiverProxy : public IRemoteProxy<IStatusReceiver> {
public:
    explicit StatusReceiverProxy(const sptr<IRemoteObject>& object) : IRemoteProxy<IStatusReceiver>(object) {}
    void OnFinished(const int32_t resultCode, const std::string& resultMsg) override;
    void OnStatusNotify(const int32_t progress) override;
    void SetStreamInstallId(uint32_t installerId) override;
};

// The local receiver: requests arrive on IPC threads. The install-id setter
// does nothing.
class StatusReceiverHost : public IRemoteStub<IStatusReceiver> {
public:
    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override;
    void SetStreamInstallId(uint32_t installerId) override { (void)installerId; }
};

class IBundleInstaller : public IRemoteBroker {
public:
    DECLARE_INTERFACE_DESCRIPTOR(u"mivo.ravelkit.BundleInstaller");

    enum Code : uint32_t {
        STREAM_INSTALL = 1,  // string vector, param, receiver -> int32
        UNINSTALL = 2,       // string name, param, receiver -> int32
    };

    // 0 when the install was started; the receiver learns the outcome.
    virtual int32_t StreamInstall(const std::vector<std::string>& bundleFilePaths, const InstallParam& installParam,
                                  const sptr<IStatusReceiver>& statusReceiver) = 0;
    // 0 when the uninstall was started; the receiver learns the outcome.
    virtual int32_t Uninstall(const std::string& bundleName, const InstallParam& installParam,
                              const sptr<IStatusReceiver>& statusReceiver) = 0;
};

class BundleInstallerProxy : public IRemoteProxy<IBundleInstaller> {
public:
    explicit BundleInstallerProxy(const sptr<IRemoteObject>& object) : IRemoteProxy<IBundleInstaller>(object) {}
    int32_t StreamInstall(const std::vector<std::string>& bundleFilePaths, const InstallParam& installParam,
                          const sptr<IStatusReceiver>& statusReceiver) override;
    int32_t Uninstall(const std::string& bundleName, const InstallParam& installParam,
                      const sptr<IStatusReceiver>& statusReceiver) override;
};

// Answer of a call that did not reach the service.
constexpr int32_t BUNDLE_MGR_ERR_TRANSACTION = -1;

class IBundleMgr : public IRemoteBroker {
public:
    DECLARE_INTERFACE_DESCRIPTOR(u"mivo.ravelkit.BundleMgr");

    enum Code : uint32_t {
        GET_BUNDLE_NAME_FOR_UID = 1,  // int32 uid -> bool found, string name
        GET_BUNDLE_INFO = 2,          // string name, int32 flags, int32 user -> bool found, info, app id
        GET_APP_CONTROL_PROXY = 3,    // -> remote object
        GET_BUNDLE_INSTALLER = 4,     // -> remote object
        QUERY_ABILITY_INFOS = 5,      // string bundle, string ability, int32 flags, int32 user -> bool found, infos
        QUERY_EXTENSION_ABILITY_INFOS = 6,  // bundle, ability, int32 type, flags, user -> bool found, infos
        GET_REQUEST_COUNT = 0x7E00,   // -> int32 (test hook)
    };

    // True with the bundle's name when uid belongs to a bundle.
    virtual bool GetBundleNameForUid(const int uid, std::string& bundleName) = 0;
    // True with the bundle's information when name is known for userId.
    virtual bool GetBundleInfo(const std::string& bundleName, int32_t flags, BundleInfo& bundleInfo,
                               int32_t userId) = 0;
    // Null when the service does not hand one out.
    virtual sptr<IAppControlMgr> GetAppControlProxy() = 0;
    virtual sptr<IBundleInstaller> GetBundleInstaller() = 0;
    // True with the abilities the want's element names, for userId.
    virtual bool QueryAbilityInfos(const TessRun::Want& want, int32_t flags, int32_t userId,
                                   std::vector<AbilityInfo>& abilityInfos) = 0;
    // True with the extension abilities of extensionType the want names.
    virtual bool QueryExtensionAbilityInfos(const TessRun::Want& want, const int32_t& extensionType,
                                            const int32_t& flag, const int32_t& userId,
                                            std::vector<ExtensionAbilityInfo>& extensionInfos) = 0;
};

class BundleMgrProxy : public IRemoteProxy<IBundleMgr> {
public:
    explicit BundleMgrProxy(const sptr<IRemoteObject>& object) : IRemoteProxy<IBundleMgr>(object) {}
    bool GetBundleNameForUid(const int uid, std::string& bundleName) override;
    bool GetBundleInfo(const std::string& bundleName, int32_t flags, BundleInfo& bundleInfo,
                       int32_t userId) override;
    sptr<IAppControlMgr> GetAppControlProxy() override;
    sptr<IBundleInstaller> GetBundleInstaller() override;
    bool QueryAbilityInfos(const TessRun::Want& want, int32_t flags, int32_t userId,
                           std::vector<AbilityInfo>& abilityInfos) override;
    bool QueryExtensionAbilityInfos(const TessRun::Want& want, const int32_t& extensionType, const int32_t& flag,
                                    const int32_t& userId, std::vector<ExtensionAbilityInfo>& extensionInfos) override;
    // Requests the service answered, or -1 (test hook).
    int32_t GetRequestCount();

    // Reply parsing, apart for the fuzz target: false for a malformed or
    // negative reply.
    static bool ParseBundleNameReply(MessageParcel& reply, std::string& bundleName);
    static bool ParseBundleInfoReply(MessageParcel& reply, BundleInfo& bundleInfo);

private:
    sptr<IRemoteObject> FetchObject(uint32_t code);
};

// Install parameters on the wire: int32 user, int32 flag, bool keep-data.
bool WriteInstallParam(MessageParcel& parcel, const InstallParam& param);
bool ReadInstallParam(MessageParcel& parcel, InstallParam& param);

}  // namespace Ravelkit
}  // namespace MIVO

#endif
