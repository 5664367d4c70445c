// The access-token service for sa_host (id 3503): answers verifications
// from the token table and forwards permission changes to the registered
// callbacks.
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "access_token_protocol.h"
#include "accesstoken_kit.h"
#include "ipc_object_stub.h"
#include "message_option.h"
#include "message_parcel.h"
#include "system_ability.h"

namespace MIVO {
namespace Security {
namespace AccessToken {
namespace {

std::string TablePath()
{
    const char* path = getenv(TABLE_ENV);
    return path != nullptr ? path : "/run/mivo/access_token.table";
}

class AccessTokenStub : public IPCObjectStub {
public:
    AccessTokenStub() : IPCObjectStub(ACCESS_TOKEN_DESCRIPTOR) {}

    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        switch (code) {
            case VERIFY:
                return Verify(data, reply);
            case GET_TOKEN_TYPE:
                return TokenType(data, reply);
            case REGISTER_CALLBACK:
                return Register(data, reply);
            case NOTIFY_CHANGE:
                return Notify(data, reply);
            case GET_TOKEN_INFO:
                return TokenInfo(data, reply);
            case REQUEST_COUNT:
                return reply.WriteInt32(requests_.load()) ? 0 : ERR_INVALID_DATA;
            default:
                return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
    }

private:
    int Verify(MessageParcel& data, MessageParcel& reply)
    {
        uint32_t token = 0;
        std::string permission;
        if (!data.ReadUint32(token) || !data.ReadString(permission)) {
            return ERR_INVALID_DATA;
        }
        ++requests_;
        TokenTable table = LoadTokenTable(TablePath());
        auto entry = table.tokens.find(token);
        bool granted = !table.fail && entry != table.tokens.end() && entry->second.permissions.count(permission) > 0;
        return reply.WriteInt32(granted ? PERMISSION_GRANTED : PERMISSION_DENIED) ? 0 : ERR_INVALID_DATA;
    }

    int TokenType(MessageParcel& data, MessageParcel& reply)
    {
        uint32_t token = 0;
        if (!data.ReadUint32(token)) {
            return ERR_INVALID_DATA;
        }
        ++requests_;
        TokenTable table = LoadTokenTable(TablePath());
        auto entry = table.tokens.find(token);
        int32_t type = (table.fail || entry == table.tokens.end()) ? TOKEN_INVALID : entry->second.type;
        return reply.WriteInt32(type) ? 0 : ERR_INVALID_DATA;
    }

    int TokenInfo(MessageParcel& data, MessageParcel& reply)
    {
        uint32_t token = 0;
        if (!data.ReadUint32(token)) {
            return ERR_INVALID_DATA;
        }
        ++requests_;
        TokenTable table = LoadTokenTable(TablePath());
        auto entry = table.tokens.find(token);
        bool found = !table.fail && entry != table.tokens.end();
        bool ok = reply.WriteInt32(found ? 0 : -1) && reply.WriteInt32(found ? entry->second.type : TOKEN_INVALID) &&
                  reply.WriteString(found ? entry->second.name : "");
        return ok ? 0 : ERR_INVALID_DATA;
    }

    int Register(MessageParcel& data, MessageParcel& reply)
    {
        sptr<IRemoteObject> callback = data.ReadRemoteObject();
        if (callback == nullptr) {
            return ERR_INVALID_DATA;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            callbacks_.push_back(callback);
        }
        return reply.WriteInt32(0) ? 0 : ERR_INVALID_DATA;
    }

    int Notify(MessageParcel& data, MessageParcel& reply)
    {
        uint32_t token = 0;
        std::string permission;
        int32_t type = 0;
        if (!data.ReadUint32(token) || !data.ReadString(permission) || !data.ReadInt32(type)) {
            return ERR_INVALID_DATA;
        }
        std::vector<sptr<IRemoteObject>> callbacks;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::vector<sptr<IRemoteObject>> alive;
            for (const auto& callback : callbacks_) {
                if (!callback->IsObjectDead()) {
                    alive.push_back(callback);
                }
            }
            callbacks_.swap(alive);
            callbacks = callbacks_;
        }
        // Synchronous, so that the change is seen everywhere when the
        // notifier gets its answer.
        for (const auto& callback : callbacks) {
            MessageParcel change;
            MessageParcel ignored;
            MessageOption option;
            if (change.WriteUint32(token) && change.WriteString(permission) && change.WriteInt32(type)) {
                callback->SendRequest(CALLBACK_ON_CHANGE, change, ignored, option);
            }
        }
        return reply.WriteInt32(0) ? 0 : ERR_INVALID_DATA;
    }

    std::atomic<int32_t> requests_{0};
    std::mutex mutex_;
    std::vector<sptr<IRemoteObject>> callbacks_;
};

class AccessTokenService : public SystemAbility {
public:
    AccessTokenService() : SystemAbility(ACCESS_TOKEN_SA_ID, true) {}
    void OnStart() override { Publish(sptr<IRemoteObject>(new AccessTokenStub())); }
};

AccessTokenService g_service;
const bool g_registered = SystemAbility::MakeAndRegisterAbility(&g_service);

}  // namespace
}  // namespace AccessToken
}  // namespace Security
}  // namespace MIVO
