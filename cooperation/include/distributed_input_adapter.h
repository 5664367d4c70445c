// The cooperation library's path to the distributed-input kit: each
// request completes once through its callback (true = success), by the
// kit's answer or, without one, with false at the second tick of a 4000 ms
// watch timer.
//
// At most one request of each kind is pending; every request carries a
// sequence number with its callback and timer, so an answer or a tick of a
// request that was replaced, refused or already completed only logs.
#ifndef MIVO_COOPERATION_DISTRIBUTED_INPUT_ADAPTER_H
#define MIVO_COOPERATION_DISTRIBUTED_INPUT_ADAPTER_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "distributed_input_kit.h"
#include "singleton.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {

class DistributedInputAdapter : public std::enable_shared_from_this<DistributedInputAdapter> {
public:
    using DInputCallback = std::function<void(bool)>;
    using SessionStateCallback = std::function<void(uint32_t)>;
    using BusinessEvent = DistributedHardware::DistributedInput::BusinessEvent;

    enum class CallbackType : int32_t {
        StartDInputCallback = 0,
        StartDInputCallbackDHIds = 1,
        StartDInputCallbackSink = 2,
        StopDInputCallback = 3,
        StopDInputCallbackDHIds = 4,
        StopDInputCallbackSink = 5,
        PrepareStartDInputCallback = 6,
        UnPrepareStopDInputCallback = 7,
        PrepareStartDInputCallbackSink = 8,
        UnPrepareStopDInputCallbackSink = 9,
    };

    static constexpr int32_t WATCH_INTERVAL_MS = 4000;
    static constexpr int32_t WATCH_REPEAT_TIMES = 2;

    DistributedInputAdapter() = default;
    ~DistributedInputAdapter();
    DistributedInputAdapter(const DistributedInputAdapter&) = delete;
    DistributedInputAdapter& operator=(const DistributedInputAdapter&) = delete;

    bool IsNeedFilterOut(const std::string& networkId, const BusinessEvent& event);

    // Each returns the kit's result (0: taken) or 60948483 when the callback
    // object cannot be made. A refused request never calls callback.
    int32_t StartRemoteInput(const std::string& remoteNetworkId, const std::string& originNetworkId,
                             const std::vector<std::string>& inputDeviceDhids, DInputCallback callback);
    int32_t StopRemoteInput(const std::string& remoteNetworkId, const std::string& originNetworkId,
                            const std::vector<std::string>& inputDeviceDhids, DInputCallback callback);
    int32_t StopRemoteInput(const std::string& originNetworkId, const std::vector<std::string>& inputDeviceDhids,
                            DInputCallback callback);
    int32_t PrepareRemoteInput(const std::string& remoteNetworkId, const std::string& originNetworkId,
                               DInputCallback callback);
    int32_t UnPrepareRemoteInput(const std::string& remoteNetworkId, const std::string& originNetworkId,
                                 DInputCallback callback);
    int32_t PrepareRemoteInput(const std::string& remoteNetworkId, DInputCallback callback);
    int32_t UnPrepareRemoteInput(const std::string& remoteNetworkId, DInputCallback callback);

    int32_t RegisterSessionStateCb(SessionStateCallback callback);
    int32_t UnregisterSessionStateCb();

    // The kit's answer to request sequence of kind type.
    void ProcessDInputCallback(CallbackType type, uint64_t sequence, int32_t status);

private:
    struct Pending {
        uint64_t sequence = 0;
        DInputCallback callback;
        int32_t timerId = -1;
        int32_t times = 0;
    };

    template <CallbackType kind>
    class DhidsCallback;
    template <CallbackType kind>
    class PrepareCallback;
    template <CallbackType kind>
    class UnprepareCallback;
    class SessionStateCallbackImpl;

    uint64_t NextSequence();
    void SaveCallback(CallbackType type, uint64_t sequence, DInputCallback callback);
    void AddTimerLocked(CallbackType type, Pending& pending);
    void RemoveTimerLocked(CallbackType type, Pending& pending);
    void OnWatchTick(CallbackType type, uint64_t sequence);
    // A refused request keeps neither callback nor timer.
    void DropRequest(CallbackType type, uint64_t sequence);

    std::mutex mutex_;
    std::map<CallbackType, Pending> pending_;
    uint64_t nextSequence_ = 0;
};

#define DInputAdapter ::MIVO::DelayedSingleton<::MIVO::Kovra::DeviceStatus::DistributedInputAdapter>::GetInstance()

}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

#endif
