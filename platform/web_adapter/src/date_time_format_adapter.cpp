#include <limits.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <mutex>

#include "factories.h"
#include "hooks.h"
#include "settings.h"
#include "worker.h"

namespace MIVO {
namespace Pexa {
namespace {

bool IsKnownZone(const std::string& id)
{
    if (id.empty()) {
        return false;
    }
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    return zone != nullptr && *zone != icu::TimeZone::getUnknown();
}

std::string LocalTimeLink()
{
    return Settings::DevicePath("/etc/localtime");
}

// The zone the local-time link names ("../usr/share/zoneinfo/Europe/Paris").
std::string CurrentZone()
{
    char target[PATH_MAX];
    ssize_t size = readlink(LocalTimeLink().c_str(), target, sizeof(target) - 1);
    if (size > 0) {
        std::string path(target, static_cast<size_t>(size));
        size_t at = path.find("zoneinfo/");
        if (at != std::string::npos && IsKnownZone(path.substr(at + 9))) {
            return path.substr(at + 9);
        }
    }
    std::string tz = Settings::Get("TZ");
    if (!tz.empty() && tz[0] == ':') {
        tz.erase(0, 1);
    }
    if (IsKnownZone(tz)) {
        return tz;
    }
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    std::string id;
    if (host != nullptr && *host != icu::TimeZone::getUnknown()) {
        icu::UnicodeString name;
        host->getID(name).toUTF8String(id);
    }
    return id.empty() ? "UTC" : id;
}

class WebTimezoneInfoImpl : public WebTimezoneInfo {
public:
    explicit WebTimezoneInfoImpl(std::string id) : id_(std::move(id)) {}
    std::string GetTzId() override { return id_; }

private:
    const std::string id_;
};

class DateTimeFormatAdapterImpl : public DateTimeFormatAdapter {
public:
    ~DateTimeFormatAdapterImpl() override { StopListen(); }

    void RegTimezoneEvent(const TimezoneEventCallback&& eventCallback) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        callback_ = eventCallback;
    }

    bool StartListen() override
    {
        if (Hooks::ShouldFail("date_time.start")) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (watcher_ != nullptr) {
            return true;
        }
        last_ = CurrentZone();
        auto watcher = std::make_unique<FileWatcher>(LocalTimeLink(), [this] { OnLinkChanged(); });
        if (!watcher->Start()) {
            return false;
        }
        watcher_ = std::move(watcher);
        return true;
    }

    void StopListen() override
    {
        std::unique_ptr<FileWatcher> watcher;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            watcher.swap(watcher_);
        }
        watcher.reset();
    }

    std::string GetTimezone() override { return CurrentZone(); }

private:
    void OnLinkChanged()
    {
        std::string zone = CurrentZone();
        TimezoneEventCallback callback;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (zone == last_) {
                return;
            }
            last_ = zone;
            callback = callback_;
        }
        if (callback) {
            callback(std::make_shared<WebTimezoneInfoImpl>(zone));
        }
    }

    std::mutex mutex_;
    TimezoneEventCallback callback_;
    std::string last_;
    std::unique_ptr<FileWatcher> watcher_;
};

}  // namespace

std::unique_ptr<DateTimeFormatAdapter> MakeDateTimeFormatAdapter()
{
    return std::make_unique<DateTimeFormatAdapterImpl>();
}

}  // namespace Pexa
}  // namespace MIVO
