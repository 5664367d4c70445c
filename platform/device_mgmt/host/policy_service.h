// The policy service of policy_host: decodes requests, checks the caller's
// token and drives the records in the order set and remove, get, and
// administrator removal need, keeping the texts in the store.
#ifndef MIVO_PLATFORM_DEVICE_MGMT_POLICY_SERVICE_H
#define MIVO_PLATFORM_DEVICE_MGMT_POLICY_SERVICE_H

#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "iplugin.h"
#include "ipc_object_stub.h"
#include "policy_host_protocol.h"
#include "policy_store.h"

namespace MIVO {
namespace ZAZ {

class PolicyService : public IPCObjectStub {
public:
    // libraries: code -> library of every registered record.
    PolicyService(PolicyStore& store, std::map<uint32_t, std::string> libraries);

    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override;

private:
    ErrCode HandlePolicy(uint32_t funcCode, const PolicyRequestHeader& header, MessageParcel& data,
                         MessageParcel& pluginReply);
    ErrCode HandleSetOrRemove(const std::shared_ptr<IPlugin>& plugin, uint32_t funcCode,
                              const PolicyRequestHeader& header, MessageParcel& data, MessageParcel& pluginReply);
    ErrCode HandleGet(const std::shared_ptr<IPlugin>& plugin, const PolicyRequestHeader& header, MessageParcel& data,
                      MessageParcel& pluginReply);
    ErrCode HandleRemoveAdmin(const PolicyRequestHeader& header);
    // The caller's token holds the record's permission for the operate type;
    // a refusal is logged.
    bool CallerMay(const IPlugin& plugin, FuncOperateType type);
    std::shared_mutex& PolicyLock(uint32_t code);

    PolicyStore& store_;
    const std::map<uint32_t, std::string> libraries_;
    // One per record, made before serving starts and never changed after.
    std::map<uint32_t, std::unique_ptr<std::shared_mutex>> locks_;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
