// Time zone and its changes.
#ifndef MIVO_PEXA_DATE_TIME_FORMAT_ADAPTER_H
#define MIVO_PEXA_DATE_TIME_FORMAT_ADAPTER_H

#include <functional>
#include <memory>
#include <string>

namespace MIVO {
namespace Pexa {

class WebTimezoneInfo {
public:
    virtual ~WebTimezoneInfo() = default;
    virtual std::string GetTzId() = 0;
    std::string GetZoneId() { return GetTzId(); }
};

using TimezoneEventCallback = std::function<void(std::shared_ptr<WebTimezoneInfo>)>;

// Owned by the caller. The zone comes from the local-time link
// ("/etc/localtime" under the root prefix), else TZ, else ICU's default.
class DateTimeFormatAdapter {
public:
    virtual ~DateTimeFormatAdapter() = default;
    virtual void RegTimezoneEvent(const TimezoneEventCallback&& eventCallback) = 0;
    // Starts the watch thread; true when it runs.
    virtual bool StartListen() = 0;
    virtual void StopListen() = 0;
    // The zone identifier ("Europe/Paris"), "UTC" when none is known.
    virtual std::string GetTimezone() = 0;
    void SetZoneChangeCallback(TimezoneEventCallback callback) { RegTimezoneEvent(std::move(callback)); }
    bool StartZoneWatch() { return StartListen(); }
    void StopZoneWatch() { StopListen(); }
    std::string GetTimeZone() { return GetTimezone(); }
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_DATE_TIME_FORMAT_ADAPTER_H
