// Profile entries as JSON files in a shared directory, change events by
// inotify, all callbacks on one client thread.
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "call_journal.h"
#include "distributed_device_profile_client.h"
#include "node_info.h"

namespace MIVO {
namespace DeviceProfile {
namespace {

constexpr const char* SUFFIX = ".json";

std::string Directory()
{
    const char* dir = getenv("MIVO_DEVICE_PROFILE_DIR");
    return (dir != nullptr && dir[0] != '\0') ? dir : "/tmp/mivo_device_profile";
}

bool Fails(const std::string& call)
{
    const char* list = getenv("MIVO_DEVICE_PROFILE_FAIL");
    if (list == nullptr) {
        return false;
    }
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item == call) {
            return true;
        }
    }
    return false;
}

// Ids become parts of file names: nothing that leaves the directory.
bool IsSafeId(const std::string& id)
{
    if (id.empty() || id.size() > 128 || id[0] == '.') {
        return false;
    }
    for (char c : id) {
        if (c == '/' || c == '@' || static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    return true;
}

std::string LocalNetworkId()
{
    NodeBasicInfo info{};
    return GetLocalNodeDeviceInfo("device_profile", &info) == 0 ? std::string(info.networkId) : std::string();
}

struct Subscription {
    std::shared_ptr<IProfileEventCallback> callback;
    std::string deviceId;
    std::set<std::string> serviceIds;
    std::set<uint32_t> events;
};

class ClientThread {
public:
    static ClientThread& Get()
    {
        // Never destroyed: the thread may run callbacks while the process
        // exits.
        static ClientThread* thread = new ClientThread();
        return *thread;
    }

    void Post(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        uint64_t one = 1;
        static_cast<void>(write(wakeFd_, &one, sizeof(one)));
    }

    void Subscribe(Subscription subscription)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        WatchLocked();
        for (auto& existing : subscriptions_) {
            if (existing.callback == subscription.callback && existing.deviceId == subscription.deviceId) {
                existing.events.insert(subscription.events.begin(), subscription.events.end());
                existing.serviceIds.insert(subscription.serviceIds.begin(), subscription.serviceIds.end());
                return;
            }
        }
        subscriptions_.push_back(std::move(subscription));
    }

    void Unsubscribe(const std::shared_ptr<IProfileEventCallback>& callback, const std::list<ProfileEvent>& events)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
            if (it->callback == callback) {
                for (auto event : events) {
                    it->events.erase(event);
                }
            }
            it = it->events.empty() ? subscriptions_.erase(it) : std::next(it);
        }
    }

private:
    ClientThread()
    {
        wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        inotifyFd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        std::thread([this] {
            pthread_setname_np(pthread_self(), "dp_client");
            Loop();
        }).detach();
    }

    void WatchLocked()
    {
        std::string dir = Directory();
        if (dir == watched_) {
            return;
        }
        mkdir(dir.c_str(), 0777);
        if (watch_ >= 0) {
            inotify_rm_watch(inotifyFd_, watch_);
        }
        watch_ = inotify_add_watch(inotifyFd_, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
        watched_ = dir;
    }

    void Loop()
    {
        for (;;) {
            pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {inotifyFd_, POLLIN, 0}};
            if (poll(fds, 2, -1) <= 0) {
                continue;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                uint64_t count = 0;
                static_cast<void>(read(wakeFd_, &count, sizeof(count)));
                RunTasks();
            }
            if ((fds[1].revents & POLLIN) != 0) {
                ReadChanges();
            }
        }
    }

    void RunTasks()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (tasks_.empty()) {
                    return;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    void ReadChanges()
    {
        alignas(inotify_event) char buffer[8192];
        ssize_t n;
        while ((n = read(inotifyFd_, buffer, sizeof(buffer))) > 0) {
            for (char* p = buffer; p < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(p);
                p += sizeof(inotify_event) + event->len;
                if (event->len == 0) {
                    continue;
                }
                std::string name(event->name);
                size_t at = name.find('@');
                if (at == std::string::npos || name.size() < strlen(SUFFIX) ||
                    name.compare(name.size() - strlen(SUFFIX), std::string::npos, SUFFIX) != 0) {
                    continue;
                }
                Changed(name.substr(0, at), name.substr(at + 1, name.size() - at - 1 - strlen(SUFFIX)));
            }
        }
    }

    void Changed(const std::string& deviceId, const std::string& serviceId)
    {
        std::vector<std::shared_ptr<IProfileEventCallback>> callbacks;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const auto& subscription : subscriptions_) {
                if (subscription.events.count(EVENT_PROFILE_CHANGED) != 0 && subscription.deviceId == deviceId &&
                    (subscription.serviceIds.empty() || subscription.serviceIds.count(serviceId) != 0)) {
                    callbacks.push_back(subscription.callback);
                }
            }
        }
        for (const auto& callback : callbacks) {
            callback->OnProfileChanged(ProfileChangeNotification(deviceId));
        }
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    std::vector<Subscription> subscriptions_;
    int wakeFd_ = -1;
    int inotifyFd_ = -1;
    int watch_ = -1;
    std::string watched_;
};

}  // namespace

DistributedDeviceProfileClient& DistributedDeviceProfileClient::GetInstance()
{
    static DistributedDeviceProfileClient client;
    return client;
}

int32_t DistributedDeviceProfileClient::PutDeviceProfile(const ServiceCharacteristicProfile& profile)
{
    CallJournal::Record("device_profile", "PutDeviceProfile " + profile.GetServiceId() + " " +
                                              profile.GetServiceType() + " " + profile.GetCharacteristicProfileJson());
    if (Fails("put")) {
        return FAULT_INJECTED;
    }
    std::string self = LocalNetworkId();
    if (!IsSafeId(self) || !IsSafeId(profile.GetServiceId())) {
        return INVALID_PARAMS;
    }
    std::string dir = Directory();
    mkdir(dir.c_str(), 0777);
    std::string path = dir + "/" + self + "@" + profile.GetServiceId() + SUFFIX;
    std::string temp = dir + "/.put." + std::to_string(getpid()) + "." + self;
    nlohmann::json entry = {{"serviceId", profile.GetServiceId()},
                            {"serviceType", profile.GetServiceType()},
                            {"characteristicProfile", profile.GetCharacteristicProfileJson()}};
    {
        std::ofstream out(temp, std::ios::trunc);
        // Texts that are not UTF-8 get replacement characters, not an exception.
        out << entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (!out.good()) {
            return INVALID_PARAMS;
        }
    }
    return rename(temp.c_str(), path.c_str()) == 0 ? 0 : INVALID_PARAMS;
}

int32_t DistributedDeviceProfileClient::GetDeviceProfile(const std::string& deviceId, const std::string& serviceId,
                                                         ServiceCharacteristicProfile& profile)
{
    CallJournal::Record("device_profile", "GetDeviceProfile " + deviceId + " " + serviceId);
    if (Fails("get")) {
        return FAULT_INJECTED;
    }
    if (!IsSafeId(deviceId) || !IsSafeId(serviceId)) {
        return INVALID_PARAMS;
    }
    std::ifstream in(Directory() + "/" + deviceId + "@" + serviceId + SUFFIX);
    if (!in) {
        return INVALID_PARAMS;
    }
    nlohmann::json entry = nlohmann::json::parse(in, nullptr, false);
    if (!entry.is_object() || !entry.contains("characteristicProfile") ||
        !entry["characteristicProfile"].is_string()) {
        return INVALID_PARAMS;
    }
    profile.SetServiceId(serviceId);
    if (entry.contains("serviceType") && entry["serviceType"].is_string()) {
        profile.SetServiceType(entry["serviceType"].get<std::string>());
    }
    profile.SetCharacteristicProfileJson(entry["characteristicProfile"].get<std::string>());
    return 0;
}

int32_t DistributedDeviceProfileClient::SyncDeviceProfile(const SyncOptions& syncOptions,
                                                          const std::shared_ptr<IProfileEventCallback>& callback)
{
    std::string line = "SyncDeviceProfile mode=" + std::to_string(syncOptions.GetSyncMode());
    for (const auto& device : syncOptions.GetDeviceList()) {
        line += " " + device;
    }
    CallJournal::Record("device_profile", line);
    if (Fails("sync")) {
        return FAULT_INJECTED;
    }
    if (callback == nullptr || syncOptions.GetDeviceList().empty()) {
        return INVALID_PARAMS;
    }
    // The directory is shared: a push has nothing left to move.
    SyncResult results;
    for (const auto& device : syncOptions.GetDeviceList()) {
        results[device] = IsSafeId(device) ? SUCCEEDED : FAILED;
    }
    ClientThread::Get().Post([callback, results] { callback->OnSyncCompleted(results); });
    return 0;
}

int32_t DistributedDeviceProfileClient::SubscribeProfileEvents(const std::list<SubscribeInfo>& subscribeInfos,
                                                               const std::shared_ptr<IProfileEventCallback>& callback,
                                                               std::list<ProfileEvent>& failedEvents)
{
    std::string line = "SubscribeProfileEvents";
    for (const auto& info : subscribeInfos) {
        line += " " + std::to_string(info.profileEvent);
        if (!info.extraInfo.is_null()) {
            line += info.extraInfo.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
    }
    CallJournal::Record("device_profile", line);
    if (Fails("subscribe")) {
        for (const auto& info : subscribeInfos) {
            failedEvents.push_back(info.profileEvent);
        }
        return FAULT_INJECTED;
    }
    if (callback == nullptr || subscribeInfos.empty()) {
        return INVALID_PARAMS;
    }
    for (const auto& info : subscribeInfos) {
        Subscription subscription;
        subscription.callback = callback;
        subscription.events.insert(info.profileEvent);
        if (info.profileEvent == EVENT_PROFILE_CHANGED) {
            const auto& extra = info.extraInfo;
            if (!extra.is_object() || !extra.contains("deviceId") || !extra["deviceId"].is_string()) {
                failedEvents.push_back(info.profileEvent);
                continue;
            }
            subscription.deviceId = extra["deviceId"].get<std::string>();
            if (extra.contains("serviceIds") && extra["serviceIds"].is_array()) {
                for (const auto& id : extra["serviceIds"]) {
                    if (id.is_string()) {
                        subscription.serviceIds.insert(id.get<std::string>());
                    }
                }
            }
        }
        ClientThread::Get().Subscribe(std::move(subscription));
    }
    return failedEvents.empty() ? 0 : INVALID_PARAMS;
}

int32_t DistributedDeviceProfileClient::UnsubscribeProfileEvents(
    const std::list<ProfileEvent>& profileEvents, const std::shared_ptr<IProfileEventCallback>& callback,
    std::list<ProfileEvent>& failedEvents)
{
    std::string line = "UnsubscribeProfileEvents";
    for (auto event : profileEvents) {
        line += " " + std::to_string(event);
    }
    CallJournal::Record("device_profile", line);
    if (Fails("unsubscribe")) {
        failedEvents = profileEvents;
        return FAULT_INJECTED;
    }
    ClientThread::Get().Unsubscribe(callback, profileEvents);
    return 0;
}

}  // namespace DeviceProfile
}  // namespace MIVO
