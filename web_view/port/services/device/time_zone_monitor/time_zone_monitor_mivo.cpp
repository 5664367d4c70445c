/*
 * Watches the platform's time zone and passes each new zone id to the monitor's clients. The
 * monitor owns a listener, which owns the adapter; a change travels from the adapter's callback
 * through OnZoneChanged to NotifyClients. Because reports can arrive while the monitor is being
 * destroyed, the listener is shared and carries its own mutex and stop flag.
 */
#include "port/services/device/time_zone_monitor/time_zone_monitor_mivo.h"

#include <mutex>

#include "base/logging.h"
#include "date_time_format_adapter.h"
#include "mivo_adapter_helper.h"

namespace device {

class TimeZoneMonitorMivoImpl::TimeZoneListener {
public:
    // notify posts to the monitor's sequence and is safe from any thread.
    explicit TimeZoneListener(std::function<void(const std::string&)> notify)
        : notify_(std::move(notify)), adapter_(MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreateDateTimeFormatAdapter())
    {
    }

    void Start(const std::shared_ptr<TimeZoneListener>& self)
    {
        if (!adapter_) return;
        // The listener owns the adapter and the adapter holds this callback, so a strong reference
        // here would form a cycle and neither would be freed.
        std::weak_ptr<TimeZoneListener> weak = self;
        adapter_->SetZoneChangeCallback([weak](std::shared_ptr<MIVO::Pexa::WebTimezoneInfo> info) {
            if (auto listener = weak.lock()) listener->OnZoneChanged(info);
        });
        LOG(DEBUG) << "Start listen timezone.";
        if (adapter_->StartZoneWatch()) {
            listening_ = true;
        } else {
            LOG(ERROR) << "Start listen fail.";
        }
    }

    void Stop()
    {
        if (!listening_ || !adapter_) return;
        adapter_->StopZoneWatch();
        LOG(DEBUG) << "Stop listen timezone.";
        listening_ = false;
    }

private:
    void OnZoneChanged(const std::shared_ptr<MIVO::Pexa::WebTimezoneInfo>& info)
    {
        LOG(DEBUG) << "receive timezone changed.";
        LOG(DEBUG) << "TimeZoneMonitor NotifyClientsFromImpl.";
        if (!info) return;
        std::string zone = info->GetZoneId();
        // Held during notify_ as well: the monitor's destructor takes the same mutex, so it waits
        // for a report in progress, and later ones see stopped_.
        std::lock_guard<std::mutex> guard(mutex_);
        if (!stopped_) notify_(zone);
    }

    friend class TimeZoneMonitorMivoImpl;
    const std::function<void(const std::string&)> notify_;
    std::unique_ptr<MIVO::Pexa::DateTimeFormatAdapter> adapter_;
    bool listening_ = false;
    // Set before the monitor goes, so a report on the adapter's thread
    // never reaches a monitor being destroyed (notify_ only posts).
    std::mutex mutex_;
    bool stopped_ = false;
};

TimeZoneMonitorMivoImpl::TimeZoneMonitorMivoImpl()
{
    LOG(DEBUG) << "TimeZoneMonitorMivoImpl create.";
    listener_ = std::make_shared<TimeZoneListener>([this](const std::string& zone) { NotifyClients(zone); });
    // A separate step from construction, since the shared pointer that Start needs exists only
    // once make_shared has returned.
    listener_->Start(listener_);
}

TimeZoneMonitorMivoImpl::~TimeZoneMonitorMivoImpl()
{
    {
        // Released again before Stop(), so a report waiting for the mutex can finish even if
        // ending the watch has to wait for it.
        std::lock_guard<std::mutex> guard(listener_->mutex_);
        listener_->stopped_ = true;
    }
    listener_->Stop();
    listener_.reset();
}

std::unique_ptr<TimeZoneMonitor> TimeZoneMonitorMivoImpl::Create()
{
    LOG(DEBUG) << "TimeZoneMonitor Create.";
    return std::make_unique<TimeZoneMonitorMivoImpl>();
}

}  // namespace device
