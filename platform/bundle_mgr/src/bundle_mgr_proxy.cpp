#include "bundle_mgr_interface.h"

#include <type_traits>
#include <utility>

#include "message_option.h"

namespace MIVO {
namespace Ravelkit {

namespace {
// The creators of the stand-in's proxies, registered when the client loads.
BrokerDelegator<BundleMgrProxy> g_bundleMgrDelegator;
BrokerDelegator<AppControlProxy> g_appControlDelegator;
BrokerDelegator<BundleInstallerProxy> g_installerDelegator;
BrokerDelegator<StatusReceiverProxy> g_receiverDelegator;
}  // namespace

bool WriteInstallParam(MessageParcel& parcel, const InstallParam& param)
{
    return parcel.WriteInt32(param.userId) && parcel.WriteInt32(param.installFlag) &&
           parcel.WriteBool(param.isKeepData);
}

bool ReadInstallParam(MessageParcel& parcel, InstallParam& param)
{
    return parcel.ReadInt32(param.userId) && parcel.ReadInt32(param.installFlag) &&
           parcel.ReadBool(param.isKeepData);
}

bool BundleMgrProxy::ParseBundleNameReply(MessageParcel& reply, std::string& bundleName)
{
    bool found = false;
    std::string name;
    if (!reply.ReadBool(found) || !found || !reply.ReadString(name)) {
        return false;
    }
    bundleName = name;
    return true;
}

bool BundleMgrProxy::ParseBundleInfoReply(MessageParcel& reply, BundleInfo& bundleInfo)
{
    bool found = false;
    BundleInfo info;
    if (!reply.ReadBool(found) || !found || !reply.ReadString(info.name) || !reply.ReadUint32(info.targetVersion) ||
        !reply.ReadInt32(info.uid) || !reply.ReadInt32(info.userId) || !reply.ReadString(info.appId)) {
        return false;
    }
    bundleInfo = info;
    return true;
}

bool BundleMgrProxy::GetBundleNameForUid(const int uid, std::string& bundleName)
{
    sptr<IRemoteObject> remote = Remote();
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    if (remote == nullptr || !data.WriteInterfaceToken(GetDescriptor()) || !data.WriteInt32(uid) ||
        remote->SendRequest(GET_BUNDLE_NAME_FOR_UID, data, reply, option) != 0) {
        return false;
    }
    return ParseBundleNameReply(reply, bundleName);
}

bool BundleMgrProxy::GetBundleInfo(const std::string& bundleName, int32_t flags, BundleInfo& bundleInfo,
                                   int32_t userId)
{
    sptr<IRemoteObject> remote = Remote();
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    if (remote == nullptr || !data.WriteInterfaceToken(GetDescriptor()) || !data.WriteString(bundleName) ||
        !data.WriteInt32(flags) || !data.WriteInt32(userId) ||
        remote->SendRequest(GET_BUNDLE_INFO, data, reply, option) != 0) {
        return false;
    }
    return ParseBundleInfoReply(reply, bundleInfo);
}

sptr<IRemoteObject> BundleMgrProxy::FetchObject(uint32_t code)
{
    sptr<IRemoteObject> remote = Remote();
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    if (remote == nullptr || !data.WriteInterfaceToken(GetDescriptor()) ||
        remote->SendRequest(code, data, reply, option) != 0) {
        return nullptr;
    }
    return reply.ReadRemoteObject();
}

sptr<IAppControlMgr> BundleMgrProxy::GetAppControlProxy()
{
    return iface_cast<IAppControlMgr>(FetchObject(GET_APP_CONTROL_PROXY));
}

sptr<IBundleInstaller> BundleMgrProxy::GetBundleInstaller()
{
    return iface_cast<IBundleInstaller>(FetchObject(GET_BUNDLE_INSTALLER));
}

namespace {
// The reply of an ability query: bool found, int32 count, then per record
// the bundle and ability names (and, for extensions, the type).
template <typename Info>
bool ReadAbilityReply(MessageParcel& reply, std::vector<Info>& infos)
{
    bool found = false;
    int32_t count = 0;
    if (!reply.ReadBool(found) || !found || !reply.ReadInt32(count) || count < 0 ||
        static_cast<size_t>(count) > reply.GetReadableBytes()) {
        return false;
    }
    std::vector<Info> read(static_cast<size_t>(count));
    for (Info& info : read) {
        if (!reply.ReadString(info.bundleName) || !reply.ReadString(info.name)) {
            return false;
        }
        if constexpr (std::is_same_v<Info, ExtensionAbilityInfo>) {
            if (!reply.ReadInt32(info.type)) {
                return false;
            }
        }
    }
    infos = std::move(read);
    return true;
}
}  // namespace

bool BundleMgrProxy::QueryAbilityInfos(const TessRun::Want& want, int32_t flags, int32_t userId,
                                       std::vector<AbilityInfo>& abilityInfos)
{
    sptr<IRemoteObject> remote = Remote();
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    if (remote == nullptr || !data.WriteInterfaceToken(GetDescriptor()) || !data.WriteString(want.GetBundle()) ||
        !data.WriteString(want.GetAbilityName()) || !data.WriteInt32(flags) || !data.WriteInt32(userId) ||
        remote->SendRequest(QUERY_ABILITY_INFOS, data, reply, option) != 0) {
        return false;
    }
    return ReadAbilityReply(reply, abilityInfos);
}

bool BundleMgrProxy::QueryExtensionAbilityInfos(const TessRun::Want& want, const int32_t& extensionType,
                                                const int32_t& flag, const int32_t& userId,
                                                std::vector<ExtensionAbilityInfo>& extensionInfos)
{
    sptr<IRemoteObject> remote = Remote();
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    if (remote == nullptr || !data.WriteInterfaceToken(GetDescriptor()) || !data.WriteString(want.GetBundle()) ||
        !data.WriteString(want.GetAbilityName()) || !data.WriteInt32(extensionType) || !data.WriteInt32(flag) ||
        !data.WriteInt32(userId) || remote->SendRequest(QUERY_EXTENSION_ABILITY_INFOS, data, reply, option) != 0) {
        return false;
    }
    return ReadAbilityReply(reply, extensionInfos);
}

int32_t BundleMgrProxy::GetRequestCount()
{
    sptr<IRemoteObject> remote = Remote();
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    int32_t count = -1;
    if (remote == nullptr || !data.WriteInterfaceToken(GetDescriptor()) ||
        remote->SendRequest(GET_REQUEST_COUNT, data, reply, option) != 0 || !reply.ReadInt32(count)) {
        return -1;
    }
    return count;
}

int32_t AppControlProxy::SendRules(uint32_t code, const std::vector<std::string>& appIds,
                                   AppInstallControlRuleType type, int32_t userId)
{
    sptr<IRemoteObject> remote = Remote();
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    int32_t result = BUNDLE_MGR_ERR_TRANSACTION;
    bool written = data.WriteInterfaceToken(GetDescriptor());
    if (code == ADD_APP_INSTALL_CONTROL_RULE) {
        written = written && data.WriteStringVector(appIds) && data.WriteInt32(static_cast<int32_t>(type));
    } else {
        written = written && data.WriteInt32(static_cast<int32_t>(type)) && data.WriteStringVector(appIds);
    }
    if (remote == nullptr || !written || !data.WriteInt32(userId) ||
        remote->SendRequest(code, data, reply, option) != 0 || !reply.ReadInt32(result)) {
        return BUNDLE_MGR_ERR_TRANSACTION;
    }
    return result;
}

int32_t AppControlProxy::AddAppInstallControlRule(const std::vector<std::string>& appIds,
                                                  AppInstallControlRuleType controlRuleType, int32_t userId)
{
    return SendRules(ADD_APP_INSTALL_CONTROL_RULE, appIds, controlRuleType, userId);
}

int32_t AppControlProxy::DeleteAppInstallControlRule(AppInstallControlRuleType controlRuleType,
                                                     const std::vector<std::string>& appIds, int32_t userId)
{
    return SendRules(DELETE_APP_INSTALL_CONTROL_RULE, appIds, controlRuleType, userId);
}

int32_t AppControlProxy::SendRunningRules(uint32_t code, const std::vector<AppRunningControlRule>& controlRules,
                                          int32_t userId)
{
    sptr<IRemoteObject> remote = Remote();
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    int32_t result = BUNDLE_MGR_ERR_TRANSACTION;
    bool written = data.WriteInterfaceToken(GetDescriptor()) &&
                   data.WriteInt32(static_cast<int32_t>(controlRules.size()));
    for (size_t i = 0; written && i < controlRules.size(); ++i) {
        written = data.WriteString(controlRules[i].appId) && data.WriteString(controlRules[i].controlMessage);
    }
    if (remote == nullptr || !written || !data.WriteInt32(userId) ||
        remote->SendRequest(code, data, reply, option) != 0 || !reply.ReadInt32(result)) {
        return BUNDLE_MGR_ERR_TRANSACTION;
    }
    return result;
}

int32_t AppControlProxy::AddAppRunningControlRule(const std::vector<AppRunningControlRule>& controlRules,
                                                  int32_t userId)
{
    return SendRunningRules(ADD_APP_RUNNING_CONTROL_RULE, controlRules, userId);
}

int32_t AppControlProxy::DeleteAppRunningControlRule(const std::vector<AppRunningControlRule>& controlRules,
                                                     int32_t userId)
{
    return SendRunningRules(DELETE_APP_RUNNING_CONTROL_RULE, controlRules, userId);
}

namespace {
int32_t SendInstall(const sptr<IRemoteObject>& remote, uint32_t code, MessageParcel& data,
                    const InstallParam& param, const sptr<IStatusReceiver>& receiver)
{
    MessageParcel reply;
    MessageOption option;
    int32_t result = BUNDLE_MGR_ERR_TRANSACTION;
    if (remote == nullptr || receiver == nullptr || !WriteInstallParam(data, param) ||
        !data.WriteRemoteObject(receiver->AsObject()) || remote->SendRequest(code, data, reply, option) != 0 ||
        !reply.ReadInt32(result)) {
        return BUNDLE_MGR_ERR_TRANSACTION;
    }
    return result;
}
}  // namespace

int32_t BundleInstallerProxy::StreamInstall(const std::vector<std::string>& bundleFilePaths,
                                            const InstallParam& installParam,
                                            const sptr<IStatusReceiver>& statusReceiver)
{
    MessageParcel data;
    if (!data.WriteInterfaceToken(GetDescriptor()) || !data.WriteStringVector(bundleFilePaths)) {
        return BUNDLE_MGR_ERR_TRANSACTION;
    }
    return SendInstall(Remote(), STREAM_INSTALL, data, installParam, statusReceiver);
}

int32_t BundleInstallerProxy::Uninstall(const std::string& bundleName, const InstallParam& installParam,
                                        const sptr<IStatusReceiver>& statusReceiver)
{
    MessageParcel data;
    if (!data.WriteInterfaceToken(GetDescriptor()) || !data.WriteString(bundleName)) {
        return BUNDLE_MGR_ERR_TRANSACTION;
    }
    return SendInstall(Remote(), UNINSTALL, data, installParam, statusReceiver);
}

void StatusReceiverProxy::OnFinished(const int32_t resultCode, const std::string& resultMsg)
{
    sptr<IRemoteObject> remote = Remote();
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    if (remote != nullptr && data.WriteInterfaceToken(GetDescriptor()) && data.WriteInt32(resultCode) &&
        data.WriteString(resultMsg)) {
        remote->SendRequest(ON_FINISHED, data, reply, option);
    }
}

void StatusReceiverProxy::OnStatusNotify(const int32_t progress)
{
    sptr<IRemoteObject> remote = Remote();
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    if (remote != nullptr && data.WriteInterfaceToken(GetDescriptor()) && data.WriteInt32(progress)) {
        remote->SendRequest(ON_STATUS_NOTIFY, data, reply, option);
    }
}

void StatusReceiverProxy::SetStreamInstallId(uint32_t installerId)
{
    sptr<IRemoteObject> remote = Remote();
    MessageParcel data;
    MessageParcel reply;
    MessageOption option;
    if (remote != nullptr && data.WriteInterfaceToken(GetDescriptor()) && data.WriteUint32(installerId)) {
        remote->SendRequest(SET_INSTALL_ID, data, reply, option);
    }
}

int StatusReceiverHost::OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply,
                                        MessageOption& option)
{
    if (code != ON_FINISHED && code != ON_STATUS_NOTIFY && code != SET_INSTALL_ID) {
        return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
    }
    if (data.ReadInterfaceToken() != GetDescriptor()) {
        return ERR_INVALID_DATA;
    }
    if (code == ON_FINISHED) {
        int32_t resultCode = 0;
        std::string message;
        if (!data.ReadInt32(resultCode) || !data.ReadString(message)) {
            return ERR_INVALID_DATA;
        }
        OnFinished(resultCode, message);
    } else if (code == ON_STATUS_NOTIFY) {
        int32_t progress = 0;
        if (!data.ReadInt32(progress)) {
            return ERR_INVALID_DATA;
        }
        OnStatusNotify(progress);
    } else {
        uint32_t id = 0;
        if (!data.ReadUint32(id)) {
            return ERR_INVALID_DATA;
        }
        SetStreamInstallId(id);
    }
    return 0;
}

}  // namespace Ravelkit
}  // namespace MIVO
