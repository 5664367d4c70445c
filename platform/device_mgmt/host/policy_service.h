// The policy service of policy_host: decodes requests, checks the caller's
// token and drives the records in the order set and remove, get, and
// administrator removal need, keeping the texts in the store.
#ifndef MIVO_PLATFORM_DEVICE_MGMT_POLICY_SERVICE_H
#define MIVO_PLATFORM_DEVICE_MGMT_POLICY_SERVICE_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "iplugin.h"
#include "ipc_object_stub.h"
#include "policy_host_protocol.h"
#include "policy_store.h"

namespace MIVO {
namespace ZAZ {

// Verdicts of the access-token service, kept while the service reports
// every permission change to this process; a change forgets the verdicts of
// its token. Without that report (not registered, or the service died) every
// check asks the service.
class TokenVerdicts {
public:
    // Registers for permission changes and watches the service; false when
    // it cannot, and checks are then never kept.
    bool Watch();
    bool Verify(uint32_t token, const std::string& permission);
    void Forget(uint32_t token);
    void StopKeeping();

private:
    std::mutex mutex_;
    bool keeping_ = false;
    uint64_t generation_ = 0;  // moves on with every change
    std::map<std::pair<uint32_t, std::string>, bool> verdicts_;
    sptr<IRemoteObject> service_;
    sptr<IRemoteObject::DeathRecipient> recipient_;
};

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
    TokenVerdicts verdicts_;
    const std::map<uint32_t, std::string> libraries_;
    // One per record, made before serving starts and never changed after.
    std::map<uint32_t, std::unique_ptr<std::shared_mutex>> locks_;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif
