// The distributed-input kit: requests are journalled and answered on the
// kit's own thread as programmed, or, in forwarding mode
// (MIVO_DINPUT_FORWARD=1), handed to this device's dinput_svc, whose
// answers come on IPC threads.
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "call_journal.h"
#include "dinput_wire.h"
#include "ipc_object_stub.h"
#include "iservice_registry.h"
#include "dinput_kit_program.h"
#include "distributed_input_kit.h"

namespace MIVO {
namespace DistributedHardware {
namespace DistributedInput {
namespace {

using Clock = std::chrono::steady_clock;
using Answer = std::function<void(int32_t status)>;

class Kit {
public:
    static Kit& Get()
    {
        // Never destroyed: answers may be due while the process exits.
        static Kit* kit = new Kit();
        return *kit;
    }

    // Journals the call and answers it as programmed; the call's result.
    int32_t Request(const std::string& call, const std::string& arguments, Answer answer)
    {
        CallJournal::Record("dinput", call + arguments);
        std::lock_guard<std::mutex> lock(mutex_);
        KitAnswer program = programs_.count(call) != 0 ? programs_[call] : KitAnswer();
        switch (program.mode) {
            case KitAnswer::REFUSE:
                return program.status;
            case KitAnswer::NEVER:
                held_[call].push_back(std::move(answer));
                return 0;
            case KitAnswer::AFTER:
            default:
                ScheduleLocked(Clock::now() + std::chrono::milliseconds(program.delayMs),
                               [answer, status = program.status] { answer(status); });
                return 0;
        }
    }

    void Set(const std::string& call, KitAnswer answer)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        programs_[call] = answer;
    }

    void Reset()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        programs_.clear();
        held_.clear();
    }

    bool AnswerHeld(const std::string& call, int32_t status)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& held = held_[call];
        if (held.empty()) {
            return false;
        }
        Answer answer = std::move(held.front());
        held.pop_front();
        ScheduleLocked(Clock::now(), [answer, status] { answer(status); });
        return true;
    }

    int32_t RegisterSession(sptr<ISessionStateCallback> callback)
    {
        CallJournal::Record("dinput", "RegisterSessionStateCb");
        std::lock_guard<std::mutex> lock(mutex_);
        session_ = callback;
        return callback == nullptr ? -1 : 0;
    }

    int32_t UnregisterSession()
    {
        CallJournal::Record("dinput", "UnregisterSessionStateCb");
        std::lock_guard<std::mutex> lock(mutex_);
        session_ = nullptr;
        return 0;
    }

    void SendSessionState(const std::string& devId, uint32_t status)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sptr<ISessionStateCallback> callback = session_;
        if (callback == nullptr) {
            return;
        }
        ScheduleLocked(Clock::now(), [callback, devId, status] { callback->OnResult(devId, status); });
    }

private:
    Kit()
    {
        std::thread([this] {
            pthread_setname_np(pthread_self(), "dinput_ipc");
            Loop();
        }).detach();
    }

    void ScheduleLocked(Clock::time_point due, std::function<void()> task)
    {
        due_.emplace(due, std::move(task));
        wake_.notify_all();
    }

    void Loop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (due_.empty()) {
                wake_.wait(lock);
                continue;
            }
            auto first = due_.begin();
            if (first->first > Clock::now()) {
                wake_.wait_until(lock, first->first);
                continue;
            }
            std::function<void()> task = std::move(first->second);
            due_.erase(first);
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, KitAnswer> programs_;
    std::map<std::string, std::deque<Answer>> held_;
    std::multimap<Clock::time_point, std::function<void()>> due_;
    sptr<ISessionStateCallback> session_;
};

bool Forwarding()
{
    const char* mode = getenv("MIVO_DINPUT_FORWARD");
    return mode != nullptr && std::string(mode) == "1";
}

// Takes dinput_svc's answers for the whole process: one object, lent to
// the service with every request and kept there, each answer naming its
// request. An object per request would be given back by the service once
// its last reference went, and that release, sent on whichever of its
// threads dropped the reference, could be served here before the one-way
// answer sent earlier from another thread: the answer then targeted an
// object no longer lent and was dropped.
class ResultSink : public IPCObjectStub {
public:
    static sptr<ResultSink> Get()
    {
        // Never destroyed: the service keeps it and may answer at exit.
        static auto* sink = new sptr<ResultSink>(new ResultSink());
        return *sink;
    }

    // The request's number, recorded before it is sent.
    uint64_t Expect(Answer answer)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        uint64_t request = nextRequest_++;
        pending_.emplace(request, std::move(answer));
        return request;
    }

    // A request the service refused or never took gets no answer.
    void Forget(uint64_t request)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.erase(request);
    }

    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        if (code != static_cast<uint32_t>(Wire::CallbackCode::ON_RESULT) ||
            data.ReadInterfaceToken() != Wire::CALLBACK_DESCRIPTOR) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        uint64_t request = 0;
        std::string devId;
        int32_t status = 0;
        if (!data.ReadUint64(request) || !data.ReadString(devId) || !data.ReadInt32(status)) {
            return ERR_INVALID_DATA;
        }
        Answer answer;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto found = pending_.find(request);
            if (found == pending_.end()) {
                return ERR_INVALID_DATA;  // answered already, or never asked
            }
            answer = std::move(found->second);
            pending_.erase(found);
        }
        answer(status);
        return 0;
    }

private:
    ResultSink() : IPCObjectStub(Wire::CALLBACK_DESCRIPTOR) {}

    std::mutex mutex_;
    uint64_t nextRequest_ = 1;
    std::map<uint64_t, Answer> pending_;
};

// Journals the call and hands it to dinput_svc (an empty id is this
// device); the service's result.
int32_t Forward(const std::string& call, const std::string& journalled, const std::string& remote,
                const std::string& origin, const std::vector<std::string>& dhIds, Answer answer)
{
    CallJournal::Record("dinput", call + journalled);
    sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    sptr<IRemoteObject> service = registry == nullptr ? nullptr : registry->GetSystemAbility(Wire::SERVICE_ID);
    if (service == nullptr) {
        return -1;
    }
    sptr<ResultSink> sink = ResultSink::Get();
    uint64_t request = sink->Expect(std::move(answer));
    MessageParcel data;
    data.WriteInterfaceToken(Wire::SERVICE_DESCRIPTOR);
    data.WriteUint64(request);
    data.WriteString(call);
    data.WriteString(remote);
    data.WriteString(origin);
    data.WriteUint32(static_cast<uint32_t>(dhIds.size()));
    for (const auto& dhId : dhIds) {
        data.WriteString(dhId);
    }
    data.WriteRemoteObject(sptr<IRemoteObject>(sink));
    MessageParcel reply;
    MessageOption option;
    int32_t result = -1;
    if (service->SendRequest(static_cast<uint32_t>(Wire::ServiceCode::REQUEST), data, reply, option) != 0 ||
        !reply.ReadInt32(result)) {
        result = -1;
    }
    if (result != 0) {
        sink->Forget(request);
    }
    return result;
}

// One request of the kit, by the forwarding service or as programmed.
int32_t Request(const std::string& call, const std::string& remote, const std::string& origin,
                const std::vector<std::string>& dhIds, const std::string& journalled, Answer answer)
{
    if (dhIds.size() > Wire::MAX_DHIDS) {
        return -1;
    }
    if (Forwarding()) {
        return Forward(call, journalled, remote, origin, dhIds, std::move(answer));
    }
    return Kit::Get().Request(call, journalled, std::move(answer));
}

std::string Join(const std::vector<std::string>& dhIds)
{
    std::string out;
    for (const auto& dhId : dhIds) {
        out += " " + dhId;
    }
    return out;
}

}  // namespace

int32_t DistributedInputKit::PrepareRemoteInput(const std::string& sinkId, const std::string& srcId,
                                                sptr<IPrepareDInputCallback> callback)
{
    if (callback == nullptr) {
        return -1;
    }
    return Request("PrepareRemoteInput", sinkId, srcId, {}, " " + sinkId + " " + srcId,
                   [callback, srcId](int32_t status) { callback->OnResult(srcId, status); });
}

int32_t DistributedInputKit::PrepareRemoteInput(const std::string& srcId, sptr<IPrepareDInputCallback> callback)
{
    if (callback == nullptr) {
        return -1;
    }
    return Request("PrepareRemoteInput", srcId, "", {}, " " + srcId,
                   [callback, srcId](int32_t status) { callback->OnResult(srcId, status); });
}

int32_t DistributedInputKit::UnprepareRemoteInput(const std::string& sinkId, const std::string& srcId,
                                                  sptr<IUnprepareDInputCallback> callback)
{
    if (callback == nullptr) {
        return -1;
    }
    return Request("UnprepareRemoteInput", sinkId, srcId, {}, " " + sinkId + " " + srcId,
                   [callback, srcId](int32_t status) { callback->OnResult(srcId, status); });
}

int32_t DistributedInputKit::UnprepareRemoteInput(const std::string& srcId, sptr<IUnprepareDInputCallback> callback)
{
    if (callback == nullptr) {
        return -1;
    }
    return Request("UnprepareRemoteInput", srcId, "", {}, " " + srcId,
                   [callback, srcId](int32_t status) { callback->OnResult(srcId, status); });
}

int32_t DistributedInputKit::StartRemoteInput(const std::string& sinkId, const std::string& srcId,
                                              const std::vector<std::string>& dhIds,
                                              sptr<IStartStopDInputsCallback> callback)
{
    if (callback == nullptr) {
        return -1;
    }
    return Request("StartRemoteInput", sinkId, srcId, dhIds, " " + sinkId + " " + srcId + Join(dhIds),
                   [callback, srcId](int32_t status) { callback->OnResultDhids(srcId, status); });
}

int32_t DistributedInputKit::StopRemoteInput(const std::string& sinkId, const std::string& srcId,
                                             const std::vector<std::string>& dhIds,
                                             sptr<IStartStopDInputsCallback> callback)
{
    if (callback == nullptr) {
        return -1;
    }
    return Request("StopRemoteInput", sinkId, srcId, dhIds, " " + sinkId + " " + srcId + Join(dhIds),
                   [callback, srcId](int32_t status) { callback->OnResultDhids(srcId, status); });
}

int32_t DistributedInputKit::StopRemoteInput(const std::string& srcId, const std::vector<std::string>& dhIds,
                                             sptr<IStartStopDInputsCallback> callback)
{
    if (callback == nullptr) {
        return -1;
    }
    return Request("StopRemoteInput", "", srcId, dhIds, " " + srcId + Join(dhIds),
                   [callback, srcId](int32_t status) { callback->OnResultDhids(srcId, status); });
}

bool DistributedInputKit::IsNeedFilterOut(const std::string& sinkId, const BusinessEvent& event)
{
    const char* path = getenv("MIVO_DINPUT_FILTER_FILE");
    if (path == nullptr) {
        return false;
    }
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream words(line);
        std::string device;
        std::string key;
        if (!(words >> device >> key)) {
            continue;
        }
        if ((device == "*" || device == sinkId) && (key == "*" || key == std::to_string(event.keyCode))) {
            return true;
        }
    }
    return false;
}

int32_t DistributedInputKit::RegisterSessionStateCb(sptr<ISessionStateCallback> callback)
{
    return Kit::Get().RegisterSession(callback);
}

int32_t DistributedInputKit::UnregisterSessionStateCb()
{
    return Kit::Get().UnregisterSession();
}

namespace KitProgram {

void Set(const std::string& call, KitAnswer answer)
{
    Kit::Get().Set(call, answer);
}

void Reset()
{
    Kit::Get().Reset();
}

bool AnswerHeld(const std::string& call, int32_t status)
{
    return Kit::Get().AnswerHeld(call, status);
}

void SendSessionState(const std::string& devId, uint32_t status)
{
    Kit::Get().SendSessionState(devId, status);
}

}  // namespace KitProgram
}  // namespace DistributedInput
}  // namespace DistributedHardware
}  // namespace MIVO
