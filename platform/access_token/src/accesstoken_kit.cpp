#include "accesstoken_kit.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "access_token_protocol.h"
#include "ipc_object_stub.h"
#include "ipc_types.h"
#include "iservice_registry.h"
#include "message_option.h"
#include "message_parcel.h"

namespace MIVO {
namespace Security {
namespace AccessToken {
namespace {

// The service is looked up once and again only after it died or refused a
// send, so that a check is one round trip instead of two.
std::mutex g_serviceMutex;
sptr<IRemoteObject> g_service;

sptr<IRemoteObject> Service()
{
    std::lock_guard<std::mutex> lock(g_serviceMutex);
    if (g_service != nullptr && !g_service->IsObjectDead()) {
        return g_service;
    }
    sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    g_service = registry == nullptr ? nullptr : registry->GetSystemAbility(ACCESS_TOKEN_SA_ID);
    return g_service;
}

void Forget(const sptr<IRemoteObject>& service)
{
    std::lock_guard<std::mutex> lock(g_serviceMutex);
    if (g_service == service) {
        g_service = nullptr;
    }
}

// Sends one request; false when the service is missing or refuses. A
// restarted service is a new object: a send to a dead one looks it up
// once more.
bool Ask(uint32_t code, MessageParcel& data, MessageParcel& reply)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        sptr<IRemoteObject> service = Service();
        if (service == nullptr) {
            return false;
        }
        MessageOption option;
        int result = service->SendRequest(code, data, reply, option);
        if (result == 0) {
            return true;
        }
        Forget(service);
        if (result != ERR_DEAD_OBJECT) {
            return false;
        }
    }
    return false;
}

// Keeps the user's callback alive with the stub the service calls.
class CallbackStub : public IPCObjectStub {
public:
    explicit CallbackStub(std::shared_ptr<PermStateChangeCallbackCustomize> callback)
        : IPCObjectStub(u"mivo.security.PermStateChangeCallback"), callback_(std::move(callback))
    {
    }
    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        if (code != CALLBACK_ON_CHANGE) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        PermStateChangeInfo info;
        if (!data.ReadUint32(info.tokenID) || !data.ReadString(info.permissionName) ||
            !data.ReadInt32(info.permStateChangeType)) {
            return ERR_INVALID_DATA;
        }
        if (active_.load() && callback_->InScope(info.tokenID, info.permissionName)) {
            callback_->PermStateChangeCallback(info);
        }
        return 0;
    }

    const std::shared_ptr<PermStateChangeCallbackCustomize>& Callback() const { return callback_; }
    // An unregistered callback hears nothing more, also from a change the
    // service is sending right now.
    void Deactivate() { active_.store(false); }

private:
    std::shared_ptr<PermStateChangeCallbackCustomize> callback_;
    std::atomic<bool> active_ {true};
};

std::mutex g_callbacksMutex;
std::vector<sptr<CallbackStub>> g_callbacks;

}  // namespace

int AccessTokenKit::VerifyAccessToken(AccessTokenID tokenID, const std::string& permissionName)
{
    MessageParcel data;
    MessageParcel reply;
    int32_t state = PERMISSION_DENIED;
    if (!data.WriteUint32(tokenID) || !data.WriteString(permissionName) || !Ask(VERIFY, data, reply) ||
        !reply.ReadInt32(state)) {
        return PERMISSION_DENIED;
    }
    return state == PERMISSION_GRANTED ? PERMISSION_GRANTED : PERMISSION_DENIED;
}

ATokenTypeEnum AccessTokenKit::GetTokenTypeFlag(AccessTokenID tokenID)
{
    MessageParcel data;
    MessageParcel reply;
    int32_t type = TOKEN_INVALID;
    if (!data.WriteUint32(tokenID) || !Ask(GET_TOKEN_TYPE, data, reply) || !reply.ReadInt32(type) ||
        type < TOKEN_INVALID || type > TOKEN_SHELL) {
        return TOKEN_INVALID;
    }
    return static_cast<ATokenTypeEnum>(type);
}

int AccessTokenKit::RegisterPermStateChangeCallback(
    const std::shared_ptr<PermStateChangeCallbackCustomize>& callback)
{
    if (callback == nullptr) {
        return ERR_INVALID_DATA;
    }
    sptr<CallbackStub> stub(new CallbackStub(callback));
    MessageParcel data;
    MessageParcel reply;
    int32_t result = ERR_INVALID_DATA;
    if (!data.WriteRemoteObject(sptr<IRemoteObject>(stub)) || !Ask(REGISTER_CALLBACK, data, reply) || !reply.ReadInt32(result)) {
        return ERR_TRANSACTION_FAILED;
    }
    if (result == 0) {
        std::lock_guard<std::mutex> lock(g_callbacksMutex);
        g_callbacks.push_back(stub);
    }
    return result;
}

int AccessTokenKit::UnRegisterPermStateChangeCallback(
    const std::shared_ptr<PermStateChangeCallbackCustomize>& callback)
{
    if (callback == nullptr) {
        return ERR_INVALID_DATA;
    }
    std::lock_guard<std::mutex> lock(g_callbacksMutex);
    for (auto it = g_callbacks.begin(); it != g_callbacks.end(); ++it) {
        if ((*it)->Callback() == callback) {
            (*it)->Deactivate();
            g_callbacks.erase(it);
            return 0;
        }
    }
    return ERR_INVALID_DATA;
}

bool PermStateChangeCallbackCustomize::InScope(AccessTokenID tokenID, const std::string& permissionName) const
{
    bool tokenMatches = scope_.tokenIDs.empty() ||
        std::find(scope_.tokenIDs.begin(), scope_.tokenIDs.end(), tokenID) != scope_.tokenIDs.end();
    bool permissionMatches = scope_.permList.empty() ||
        std::find(scope_.permList.begin(), scope_.permList.end(), permissionName) != scope_.permList.end();
    return tokenMatches && permissionMatches;
}

namespace {
// The token's type and name; an AccessTokenInfoError when it has none.
int AskTokenInfo(AccessTokenID tokenID, int32_t& type, std::string& name)
{
    MessageParcel data;
    MessageParcel reply;
    int32_t found = ERR_TOKENID_NOT_EXIST;
    if (!data.WriteUint32(tokenID) || !Ask(GET_TOKEN_INFO, data, reply) || !reply.ReadInt32(found) ||
        !reply.ReadInt32(type) || !reply.ReadString(name)) {
        return ERR_SERVICE_ABNORMAL;
    }
    return found == 0 ? 0 : ERR_TOKENID_NOT_EXIST;
}
}  // namespace

int AccessTokenKit::GetVexaTokenInfo(AccessTokenID tokenID, VexaTokenInfo& info)
{
    int32_t type = TOKEN_INVALID;
    std::string name;
    int result = AskTokenInfo(tokenID, type, name);
    if (result != 0) {
        return result;
    }
    if (type != TOKEN_HAP) {
        return ERR_TOKENID_NOT_EXIST;
    }
    info.tokenID = tokenID;
    info.bundleName = name;
    return 0;
}

int AccessTokenKit::GetNativeTokenInfo(AccessTokenID tokenID, NativeTokenInfo& info)
{
    int32_t type = TOKEN_INVALID;
    std::string name;
    int result = AskTokenInfo(tokenID, type, name);
    if (result != 0) {
        return result;
    }
    if (type != TOKEN_NATIVE && type != TOKEN_SHELL) {
        return ERR_TOKENID_NOT_EXIST;
    }
    info.tokenID = tokenID;
    info.processName = name;
    return 0;
}

int32_t AccessTokenKit::GetRequestCount()
{
    MessageParcel data;
    MessageParcel reply;
    int32_t count = -1;
    if (!Ask(REQUEST_COUNT, data, reply) || !reply.ReadInt32(count)) {
        return -1;
    }
    return count;
}

}  // namespace AccessToken
}  // namespace Security
}  // namespace MIVO
