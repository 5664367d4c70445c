// The locator over the location simulator: each request is a connection
// of its own, read by a locating thread that filters the replayed fixes by
// the request's settings and reports a lost simulator as a failure.
#include "location_adapter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "hooks.h"
#include "location_fix.h"
#include "log_adapter.h"
#include "settings.h"
#include "unix_socket.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr const char* TAG = "WebAdapter";
constexpr size_t MESSAGE_MAX = 512;

std::string SocketPath()
{
    return Settings::Get("MIVO_WEB_LOCATION_SOCKET", Settings::DevicePath("/data/location/location_sim.sock"));
}

int64_t ClockNs(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

class RequestConfig : public LocationRequestConfig {
public:
    void SetScenario(int32_t scenario) override { scenario_ = scenario; }
    void SetFixNumber(int32_t number) override { fixNumber_ = number; }
    void SetMaxAccuracy(int32_t maxAccuracy) override { maxAccuracy_ = maxAccuracy; }
    void SetDistanceInterval(int32_t disInterval) override { distanceInterval_ = disInterval; }
    void SetTimeInterval(int32_t timeInterval) override { timeInterval_ = timeInterval; }
    void SetPriority(int32_t priority) override { priority_ = priority; }

    int32_t scenario_ = 0;
    int32_t fixNumber_ = 0;
    int32_t maxAccuracy_ = 0;
    int32_t distanceInterval_ = 0;
    int32_t timeInterval_ = 0;
    int32_t priority_ = 0;
};

class Fix : public LocationInfo {
public:
    explicit Fix(const LocationFix& fix) : fix_(fix) {}
    double GetLatitude() override { return fix_.latitude; }
    double GetLongitude() override { return fix_.longitude; }
    double GetAltitude() override { return fix_.altitude; }
    float GetAccuracy() override { return static_cast<float>(fix_.accuracy); }
    float GetSpeed() override { return static_cast<float>(fix_.speed); }
    double GetDirection() override { return fix_.heading; }
    int64_t GetTimeStamp() override { return wallMs_; }
    int64_t GetTimeSinceBoot() override { return bootNs_; }

private:
    LocationFix fix_;
    int64_t wallMs_ = ClockNs(CLOCK_REALTIME) / 1000000;
    int64_t bootNs_ = ClockNs(CLOCK_MONOTONIC);
};

double DistanceMetres(const LocationFix& a, const LocationFix& b)
{
    constexpr double EARTH_RADIUS = 6371000;
    constexpr double RADIANS = 3.14159265358979323846 / 180;
    double dLat = (b.latitude - a.latitude) * RADIANS;
    double dLon = (b.longitude - a.longitude) * RADIANS;
    double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
               std::cos(a.latitude * RADIANS) * std::cos(b.latitude * RADIANS) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * EARTH_RADIUS * std::asin(std::sqrt(std::min(1.0, h)));
}

// One request: its connection, stop descriptor and settings, shared with
// its thread so that a stop from its own callback lets the thread finish.
struct Request {
    ~Request()
    {
        close(fd);
        close(stopFd);
    }
    int fd = -1;
    int stopFd = -1;
    RequestConfig config;
    std::shared_ptr<LocationCallbackAdapter> callback;
    std::mutex mutex;
    bool stopped = false;
};

bool Stopped(Request& request)
{
    std::lock_guard<std::mutex> lock(request.mutex);
    return request.stopped;
}

void Locate(std::shared_ptr<Request> request)
{
    pthread_setname_np(pthread_self(), "web_locating");
    request->callback->OnStatusChanged(1);
    bool haveLast = false;
    LocationFix last;
    int32_t reported = 0;
    for (;;) {
        pollfd fds[2] = {{request->fd, POLLIN, 0}, {request->stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            break;
        }
        if (fds[1].revents != 0 || Stopped(*request)) {
            return;
        }
        if (fds[0].revents == 0) {
            continue;
        }
        char buffer[MESSAGE_MAX];
        int passed = -1;
        ssize_t got = UnixSocket::Receive(request->fd, buffer, sizeof(buffer), &passed);
        if (passed >= 0) {
            close(passed);
        }
        if (got <= 0) {
            break;
        }
        std::string message(buffer, static_cast<size_t>(got));
        LocationFix fix;
        int code = 0;
        if (ParseLocationFix(message, fix)) {
            const RequestConfig& config = request->config;
            if ((config.maxAccuracy_ > 0 && fix.accuracy > config.maxAccuracy_) ||
                (haveLast && config.timeInterval_ > 0 && fix.timeMs - last.timeMs < config.timeInterval_ * 1000.0) ||
                (haveLast && config.distanceInterval_ > 0 && DistanceMetres(last, fix) < config.distanceInterval_)) {
                continue;
            }
            haveLast = true;
            last = fix;
            std::unique_ptr<LocationInfo> info = std::make_unique<Fix>(fix);
            if (Stopped(*request)) {
                return;
            }
            request->callback->OnNewLocationAvailable(info);
            if (config.fixNumber_ > 0 && ++reported >= config.fixNumber_) {
                request->callback->OnStatusChanged(0);
                return;
            }
        } else if (std::sscanf(message.c_str(), "error %d", &code) == 1) {
            if (!Stopped(*request)) {
                request->callback->OnNewErrorAvailable(code);
            }
            return;
        } else if (message != "end") {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "location message malformed");
        }
    }
    if (!Stopped(*request)) {
        VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "location service lost");
        request->callback->OnNewErrorAvailable(LOCATION_ERROR_LOCATING_FAILED);
    }
}

class LocationProxyAdapterImpl : public LocationProxyAdapter {
public:
    ~LocationProxyAdapterImpl() override
    {
        std::map<LocationCallbackAdapter*, Running> running;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            running.swap(running_);
        }
        for (auto& entry : running) {
            Stop(entry.second);
        }
    }

    bool StartLocating(std::unique_ptr<LocationRequestConfig>& requestConfig,
                       std::shared_ptr<LocationCallbackAdapter> callback) override
    {
        auto* config = dynamic_cast<RequestConfig*>(requestConfig.get());
        if (callback == nullptr || config == nullptr) {
            return false;
        }
        StopLocating(callback);
        if (!IsLocationSwitchOn()) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "location switch off or service unreachable");
            return false;
        }
        auto request = std::make_shared<Request>();
        request->config = *config;
        request->callback = callback;
        request->fd = UnixSocket::Connect(SocketPath());
        request->stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (request->fd < 0 || request->stopFd < 0 ||
            !UnixSocket::Send(request->fd, "start " + std::to_string(config->scenario_) + " " +
                                               std::to_string(config->priority_))) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "location service unreachable");
            return false;
        }
        Hooks::Record("location.start scenario=" + std::to_string(config->scenario_) +
                      " fixes=" + std::to_string(config->fixNumber_) +
                      " accuracy=" + std::to_string(config->maxAccuracy_) +
                      " distance=" + std::to_string(config->distanceInterval_) +
                      " interval=" + std::to_string(config->timeInterval_) +
                      " priority=" + std::to_string(config->priority_));
        std::lock_guard<std::mutex> lock(mutex_);
        Running& running = running_[callback.get()];
        running.request = request;
        running.thread = std::thread(Locate, request);
        return true;
    }

    bool StopLocating(std::shared_ptr<LocationCallbackAdapter> callback) override
    {
        Running running;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto found = running_.find(callback.get());
            if (found == running_.end()) {
                return false;
            }
            running = std::move(found->second);
            running_.erase(found);
        }
        Stop(running);
        return true;
    }

    bool IsLocationSwitchOn() override
    {
        int fd = UnixSocket::Connect(SocketPath());
        if (fd < 0) {
            return false;
        }
        timeval timeout {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        char buffer[MESSAGE_MAX];
        int passed = -1;
        ssize_t got = UnixSocket::Send(fd, "switch?") ? UnixSocket::Receive(fd, buffer, sizeof(buffer), &passed) : -1;
        if (passed >= 0) {
            close(passed);
        }
        close(fd);
        return got > 0 && std::string(buffer, static_cast<size_t>(got)) == "switch on";
    }

private:
    struct Running {
        std::shared_ptr<Request> request;
        std::thread thread;
    };

    static void Stop(Running& running)
    {
        {
            std::lock_guard<std::mutex> lock(running.request->mutex);
            running.request->stopped = true;
        }
        uint64_t one = 1;
        (void)!write(running.request->stopFd, &one, sizeof(one));
        UnixSocket::Send(running.request->fd, "stop");
        if (running.thread.get_id() == std::this_thread::get_id()) {
            running.thread.detach();
        } else {
            running.thread.join();
        }
    }

    std::mutex mutex_;
    std::map<LocationCallbackAdapter*, Running> running_;
};

}  // namespace

LocationInstance* LocationInstance::GetInstance()
{
    static LocationInstance* instance = new LocationInstance();
    return instance;
}

std::unique_ptr<LocationProxyAdapter> LocationInstance::CreateLocationProxyAdapter()
{
    if (Hooks::IsNulled("CreateLocationProxyAdapter")) {
        return nullptr;
    }
    return std::make_unique<LocationProxyAdapterImpl>();
}

std::unique_ptr<LocationRequestConfig> LocationInstance::CreateLocationRequestConfig()
{
    if (Hooks::IsNulled("CreateLocationRequestConfig")) {
        return nullptr;
    }
    return std::make_unique<RequestConfig>();
}

}  // namespace Pexa
}  // namespace MIVO
