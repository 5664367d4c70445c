/*
 * Turns the platform locator's fixes and errors into position results and hands them to the update
 * callback. The locator calls LocationProviderCallback, which converts the value and posts it to
 * the task runner current when the provider was made; there Report stores it and forwards it
 * through the provider. Start failures call Report directly, without a post, so the update
 * callback can run before StartProvider returns.
 */
#include "port/services/device/geolocation/mivo/location_provider_mivo.h"

#include "base/logging.h"
#include "base/task.h"

namespace device {

namespace {

const char kLocatingFailed[] = "Failed to get location!";

}  // namespace

LocationProviderCallback::LocationProviderCallback(std::shared_ptr<base::TaskRunner> runner)
    : runner_(std::move(runner))
{
}

GeopositionResult LocationProviderCallback::FromFix(MIVO::Pexa::LocationInfo& location)
{
    Geoposition position;
    position.latitude = location.GetLatitude();
    position.longitude = location.GetLongitude();
    position.altitude = location.GetAltitude();
    position.accuracy = location.GetAccuracy();
    position.heading = location.GetDirection();
    position.speed = location.GetSpeed();
    // The fix's own report time; a fixed 1970 time would make every fix
    // look decades old to a page that checks its age.
    int64_t ms = location.GetTimeStamp();
    // The locator's time is in milliseconds, so 1500 becomes 1.5 seconds after the epoch; zero or
    // a negative value counts as no time and gives the current time.
    position.timestamp = ms > 0 ? base::Time::FromSecondsSinceUnixEpoch(static_cast<double>(ms) / 1000.0) : base::Time::Now();
    return GeopositionResult::Position(position);
}

GeopositionResult LocationProviderCallback::FromError(int32_t error_code)
{
    return GeopositionResult::Error(GeopositionError::kPositionUnavailable,
                                    error_code == MIVO::Pexa::LOCATION_ERROR_LOCATING_FAILED
                                        ? kLocatingFailed
                                        : "Unknown error during the locating occured!");
}

void LocationProviderCallback::OnNewLocationAvailable(const std::unique_ptr<MIVO::Pexa::LocationInfo>& location)
{
    LOG(DEBUG) << "LocationProviderCallback::OnNewLocationAvailable";
    if (!location) return;
    PostReport(FromFix(*location));
}

void LocationProviderCallback::OnNewErrorAvailable(int32_t error_code)
{
    LOG(DEBUG) << "LocationProviderCallback::OnNewErrorAvailable";
    PostReport(FromError(error_code));
}

void LocationProviderCallback::PostReport(GeopositionResult result)
{
    if (!runner_) return;
    std::weak_ptr<bool> alive = alive_;
    // The callback object outlives the post: the locator holds it.
    auto self = this;
    runner_->PostTask([alive, self, result] {
        if (alive.lock()) self->Report(result);
    });
}

void LocationProviderCallback::Report(const GeopositionResult& result)
{
    // Stored before forwarding, so a receiver that calls GetPosition() from its callback gets this
    // result and not the one before.
    last_ = result;
    has_last_ = true;
    if (forward_) forward_(result);
}

LocationProviderMivo::LocationProviderMivo()
    : callback_(std::make_shared<LocationProviderCallback>(base::GetCurrentTaskRunner()))
{
}

LocationProviderMivo::~LocationProviderMivo()
{
    // Stopping comes first because StopLocating needs both locator_ and callback_. Queued reports
    // check alive_, and forward_ captures this provider, so both are cleared while callback_ can
    // still be reached.
    StopProvider();
    locator_.reset();
    callback_->alive_.reset();
    callback_->forward_ = nullptr;
    callback_.reset();
    update_callback_ = nullptr;
}

void LocationProviderMivo::SetUpdateCallback(LocationProviderUpdateCallback callback)
{
    LOG(DEBUG) << "LocationProviderMivo::SetUpdateCallback";
    update_callback_ = std::move(callback);
    callback_->SetForward([this](const GeopositionResult& result) {
        if (update_callback_) update_callback_(this, GeopositionResult(result));
    });
}

void LocationProviderMivo::ReportStartFailure()
{
    callback_->Report(GeopositionResult::Error(GeopositionError::kPositionUnavailable, kLocatingFailed));
}

void LocationProviderMivo::StartProvider(bool)
{
    LOG(DEBUG) << "LocationProviderMivo::StartProvider";
    // A start while running ends the earlier request first. The accuracy argument is ignored: both
    // values lead to the same request.
    StopProvider();
    LOG(INFO) << "LocationProviderMivo::RequestLocationUpdate";
    is_running_ = true;
    // The locator is kept over stops and restarts; if creating it failed, the next start tries
    // again.
    if (!locator_) locator_ = MIVO::Pexa::LocationInstance::GetInstance()->CreateLocationProxyAdapter();
    if (!locator_) {
        LOG(ERROR) << "Locator is null. Can not get location";
        ReportStartFailure();
        return;
    }
    std::unique_ptr<MIVO::Pexa::LocationRequestConfig> config =
        MIVO::Pexa::LocationInstance::GetInstance()->CreateLocationRequestConfig();
    if (config) {
        config->SetPriority(3);
        config->SetScenario(0);
        config->SetTimeInterval(1);
        config->SetDistanceInterval(0);
        config->SetFixNumber(0);
    }
    if (!locator_->IsLocationSwitchOn()) {
        LOG(ERROR) << "geolocation setting is not turned on";
        ReportStartFailure();
    } else if (!locator_->StartLocating(config, callback_)) {
        LOG(ERROR) << "StartLocating failed. Can not get location";
        ReportStartFailure();
    }
}

void LocationProviderMivo::StopProvider()
{
    LOG(DEBUG) << "LocationProviderMivo::StopProvider";
    // A second stop, such as the destructor's after an explicit one, ends here and does not reach
    // the locator.
    if (!is_running_) return;
    is_running_ = false;
    if (locator_) locator_->StopLocating(callback_);
}

const GeopositionResult* LocationProviderMivo::GetPosition()
{
    LOG(DEBUG) << "LocationProviderMivo::GetPosition";
    // Null until the first report. The pointer refers to storage inside the callback object, so
    // the next report overwrites what it shows, and it must not be kept beyond the provider.
    return callback_->last();
}

void LocationProviderMivo::OnPermissionGranted() { LOG(DEBUG) << "LocationProviderMivo::OnPermissionGranted"; }

std::unique_ptr<LocationProvider> LocationProviderMivo::Create() { return std::make_unique<LocationProviderMivo>(); }

}  // namespace device
