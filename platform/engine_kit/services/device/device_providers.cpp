/*
 * Holds the shared parts of the location and time zone providers. Location results are built as
 * either a position or an error, and the fallback provider answers each start with an error. Time
 * zone changes are posted to the task runner that was current when the monitor was made, and the
 * client map is read there.
 */
#include "services/device/device_providers.h"

#include <map>

#include "base/logging.h"
#include "base/task.h"

namespace device {

bool Geoposition::IsValid() const
{
    // A default Geoposition fails at once, its latitude being 200. NaN fails too, as comparisons
    // with it are false.
    return latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180 && accuracy >= 0 &&
           !timestamp.is_null();
}

GeopositionResult GeopositionResult::Position(const Geoposition& p)
{
    GeopositionResult r;
    r.position = p;
    return r;
}

GeopositionResult GeopositionResult::Error(int code, std::string message)
{
    GeopositionResult r;
    r.is_error = true;
    r.error.code = code;
    r.error.message = std::move(message);
    return r;
}

void UnavailableLocationProvider::StartProvider(bool /*high_accuracy*/)
{
    // Stored before the callback, so GetPosition called from inside it already returns this
    // result.
    last_ = GeopositionResult::Error(GeopositionError::kPositionUnavailable, "Failed to get location!");
    has_result_ = true;
    if (callback_) callback_(this, last_);
}

struct TimeZoneMonitor::State {
    std::shared_ptr<base::TaskRunner> runner;
    std::map<int, Client> clients;  // monitor's sequence only
    int next_id = 1;
};

TimeZoneMonitor::TimeZoneMonitor() : state_(std::make_shared<State>())
{
    state_->runner = base::GetCurrentTaskRunner();
    if (!state_->runner) LOG(ERROR) << "TimeZoneMonitor needs a task runner on its sequence";
}

TimeZoneMonitor::~TimeZoneMonitor() = default;

int TimeZoneMonitor::AddClient(Client client)
{
    int id = state_->next_id++;
    state_->clients[id] = std::move(client);
    return id;
}

void TimeZoneMonitor::RemoveClient(int id) { state_->clients.erase(id); }

void TimeZoneMonitor::NotifyClients(const std::string& zone_id)
{
    if (!state_->runner) return;
    // A weak reference lets a task that runs after the monitor's destruction end quietly instead
    // of keeping the state alive.
    std::weak_ptr<State> weak = state_;
    state_->runner->PostTask([weak, zone_id] {
        std::shared_ptr<State> state = weak.lock();
        if (!state) return;
        // Iterates over a copy, so a client may add or remove clients while it is being told.
        std::map<int, Client> clients = state->clients;
        for (auto& c : clients) c.second(zone_id);
    });
}

}  // namespace device
