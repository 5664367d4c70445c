#include "bundle_mgr_interface.h"

#include "message_option.h"

namespace MIVO {
namespace AppExecFwk {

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

}  // namespace AppExecFwk
}  // namespace MIVO
