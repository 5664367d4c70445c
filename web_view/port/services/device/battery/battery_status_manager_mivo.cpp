/*
 * Forwards platform battery reports to a callback as BatteryStatus values. The manager is a thin
 * shell around a shared BatteryListener, which owns the adapter and the listening state. Starting
 * the watch also queries the battery once and delivers that status at once; later reports come
 * through the adapter's callback.
 */
#include "port/services/device/battery/battery_status_manager_mivo.h"

#include <limits>
#include <mutex>

#include "base/logging.h"
#include "mivo_adapter_helper.h"

namespace device {

BatteryStatus BatteryStatusFromInfo(MIVO::Pexa::BatteryInfo& info)
{
    const double unknown = std::numeric_limits<double>::infinity();
    BatteryStatus status;
    status.charging = info.IsCharging();
    status.charging_time = unknown;
    // Without an estimate the discharging time is unknown, not zero: zero
    // would tell the page the battery is empty.
    status.discharging_time = unknown;
    status.level = info.GetLevel();
    return status;
}

// Shared with the adapter's callback, so a report that races the manager's
// destruction still finds it.
class BatteryStatusManagerMivo::BatteryListener {
public:
    explicit BatteryListener(BatteryUpdateCallback callback)
        : callback_(std::move(callback)), adapter_(MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreateBatteryClientAdapter())
    {
    }

    // Separate from the constructor because the owning shared_ptr does not exist until
    // construction ends. The weak pointer avoids a cycle, since the listener owns the adapter that
    // is given this callback.
    void Register(const std::shared_ptr<BatteryListener>& self)
    {
        if (!adapter_) return;
        std::weak_ptr<BatteryListener> weak = self;
        adapter_->SetBatteryCallback([weak](MIVO::Pexa::BatteryInfo& info) {
            if (auto listener = weak.lock()) listener->OnBatteryChanged(info);
        });
    }

    bool Start()
    {
        LOG(INFO) << "start listen";
        std::lock_guard<std::mutex> guard(mutex_);
        // A repeated start succeeds without a second query or callback.
        if (listening_) return true;
        if (!adapter_) return false;
        if (!adapter_->StartBatteryWatch()) {
            LOG(ERROR) << "start listen fail";
            return false;
        }
        LOG(INFO) << "fisrt request battery info";
        std::unique_ptr<MIVO::Pexa::BatteryInfo> info = adapter_->QueryBatteryInfo();
        // When the query gives nothing, a default BatteryStatus is still delivered and the start
        // still succeeds.
        BatteryStatus status = info ? BatteryStatusFromInfo(*info) : BatteryStatus();
        // Runs with mutex_ held, and std::mutex is not recursive, so the callback must not start
        // or stop this manager.
        if (callback_) callback_(status);
        listening_ = true;
        return true;
    }

    void Stop()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!listening_) return;
        LOG(INFO) << "stop Listen";
        if (adapter_) adapter_->StopBatteryWatch();
        listening_ = false;
    }

private:
    void OnBatteryChanged(MIVO::Pexa::BatteryInfo& info)
    {
        BatteryStatus status = BatteryStatusFromInfo(info);
        LOG(INFO) << "recive battery changed " << status.level << " " << status.charging;
        if (callback_) callback_(status);
    }

    const BatteryUpdateCallback callback_;
    std::mutex mutex_;  // the start and stop calls against each other
    std::unique_ptr<MIVO::Pexa::BatteryMgrClientAdapter> adapter_;
    bool listening_ = false;
};

BatteryStatusManagerMivo::BatteryStatusManagerMivo(BatteryUpdateCallback callback)
    : listener_(std::make_shared<BatteryListener>(std::move(callback)))
{
    listener_->Register(listener_);
}

BatteryStatusManagerMivo::~BatteryStatusManagerMivo()
{
    LOG(INFO) << "battery release";
    // Does nothing if listening was already stopped, so an owner may call
    // StopListeningBatteryChange first.
    listener_->Stop();
}

bool BatteryStatusManagerMivo::StartListeningBatteryChange()
{
    LOG(INFO) << "start listening battery change";
    return listener_->Start();
}

void BatteryStatusManagerMivo::StopListeningBatteryChange()
{
    LOG(INFO) << "stop listen battery change";
    listener_->Stop();
}

std::unique_ptr<BatteryStatusManager> BatteryStatusManagerMivo::Create(BatteryUpdateCallback callback)
{
    return std::make_unique<BatteryStatusManagerMivo>(std::move(callback));
}

}  // namespace device
