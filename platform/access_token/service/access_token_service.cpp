// The access-token service for sa_host (id 3503): answers verifications
// from the token table and forwards permission changes to the registered
// callbacks.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "access_token_protocol.h"
#include "accesstoken_kit.h"
#include "ipc_object_stub.h"
#include "message_option.h"
#include "message_parcel.h"
#include "system_ability.h"
#include "vulog/log.h"

namespace MIVO {
namespace Security {
namespace AccessToken {
namespace {

constexpr VuviewDFX::VuLogLabel kLabel = {3, 0xD005A01, "AccessTokenService"};

// How long a change request waits for one client's callback to return.
constexpr std::chrono::milliseconds kDeliveryTimeout{1000};
// Changes kept for a client that does not take them; older ones are dropped.
constexpr size_t kMaxQueued = 1000;

std::string TablePath()
{
    const char* path = getenv(TABLE_ENV);
    return path != nullptr ? path : "/run/mivo/access_token.table";
}

struct PermissionChange {
    uint32_t token = 0;
    std::string permission;
    int32_t type = 0;
};

// One registered callback with its queue and a thread of its own that
// delivers the changes in order. A call into a stuck client blocks only that
// thread; the state is shared with it, so it outlives the service's list.
class CallbackClient : public std::enable_shared_from_this<CallbackClient> {
public:
    explicit CallbackClient(sptr<IRemoteObject> remote) : remote_(std::move(remote)) {}
    CallbackClient(const CallbackClient&) = delete;
    CallbackClient& operator=(const CallbackClient&) = delete;

    void Start()
    {
        std::thread([self = shared_from_this()] { self->Run(); }).detach();
    }

    // Queues a change; its number for WaitDelivered.
    uint64_t Post(PermissionChange change)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.size() >= kMaxQueued) {
            queue_.pop_front();
            VuviewDFX::VuLog::Error(kLabel, "callback client takes no changes: oldest change dropped");
        }
        queue_.push_back(std::move(change));
        posted_++;
        wake_.notify_all();
        return posted_;
    }

    // True when change number `number` has been handed over (or failed for
    // a dead client) by `deadline`. A client that already missed one
    // deadline is not waited for again until it catches up.
    bool WaitDelivered(uint64_t number, std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (overdue_ && delivered_ < number) {
            return false;
        }
        if (!done_.wait_until(lock, deadline, [&] { return delivered_ >= number || closed_; })) {
            overdue_ = true;
            return false;
        }
        return true;
    }

    bool IsDead() const { return remote_->IsObjectDead(); }

    // The thread ends once the queue is empty.
    void Close()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        wake_.notify_all();
        done_.notify_all();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return !queue_.empty() || closed_; });
            if (queue_.empty()) {
                return;
            }
            PermissionChange change = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            Deliver(change);
            lock.lock();
            delivered_++;
            overdue_ = false;
            done_.notify_all();
        }
    }

    void Deliver(const PermissionChange& change)
    {
        MessageParcel data;
        MessageParcel ignored;
        MessageOption option;
        if (!data.WriteUint32(change.token) || !data.WriteString(change.permission) ||
            !data.WriteInt32(change.type)) {
            return;
        }
        int result = remote_->SendRequest(CALLBACK_ON_CHANGE, data, ignored, option);
        if (result != 0) {
            VuviewDFX::VuLog::Warn(kLabel, "permission change callback answered %{public}d", result);
        }
    }

    const sptr<IRemoteObject> remote_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<PermissionChange> queue_;
    // Counts of changes posted and handed over, in order; numbers start at 1.
    uint64_t posted_ = 0;
    uint64_t delivered_ = 0;
    bool overdue_ = false;
    bool closed_ = false;
};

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
        auto client = std::make_shared<CallbackClient>(callback);
        client->Start();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            clients_.push_back(client);
        }
        return reply.WriteInt32(0) ? 0 : ERR_INVALID_DATA;
    }

    // The change reaches every live client before the answer, unless a
    // client does not take it within kDeliveryTimeout: then it is delivered
    // later, from that client's queue, and the request does not wait for it.
    int Notify(MessageParcel& data, MessageParcel& reply)
    {
        PermissionChange change;
        if (!data.ReadUint32(change.token) || !data.ReadString(change.permission) ||
            !data.ReadInt32(change.type)) {
            return ERR_INVALID_DATA;
        }
        std::vector<std::shared_ptr<CallbackClient>> clients;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::vector<std::shared_ptr<CallbackClient>> alive;
            for (const auto& client : clients_) {
                if (client->IsDead()) {
                    client->Close();
                } else {
                    alive.push_back(client);
                }
            }
            clients_.swap(alive);
            clients = clients_;
        }
        std::vector<uint64_t> numbers;
        for (const auto& client : clients) {
            numbers.push_back(client->Post(change));
        }
        auto deadline = std::chrono::steady_clock::now() + kDeliveryTimeout;
        for (size_t i = 0; i < clients.size(); i++) {
            if (!clients[i]->WaitDelivered(numbers[i], deadline)) {
                VuviewDFX::VuLog::Warn(kLabel, "permission change for %{public}u not taken by a callback within "
                                       "%{public}lld ms: delivered later", change.token,
                                       static_cast<long long>(kDeliveryTimeout.count()));
            }
        }
        return reply.WriteInt32(0) ? 0 : ERR_INVALID_DATA;
    }

    std::atomic<int32_t> requests_{0};
    std::mutex mutex_;
    std::vector<std::shared_ptr<CallbackClient>> clients_;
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
