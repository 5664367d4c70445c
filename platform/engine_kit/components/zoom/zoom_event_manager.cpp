#include "components/zoom/zoom_event_manager.h"

#include <algorithm>
#include <functional>
#include <map>

#include "include/cef_request_context.h"

namespace zoom {

struct ZoomEventManager::Callbacks {
    std::mutex lock;
    int next_id = 0;
    std::map<int, std::shared_ptr<content::HostZoomMap::ZoomLevelChangedCallback>> entries;
};

namespace {

class SubscriptionImpl : public content::HostZoomMap::Subscription {
public:
    explicit SubscriptionImpl(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~SubscriptionImpl() override { cancel_(); }

private:
    std::function<void()> cancel_;
};

BrowserContextKeyedServiceFactory& Factory()
{
    static BrowserContextKeyedServiceFactory* factory =
        new BrowserContextKeyedServiceFactory("ZoomEventManager", [](CefRequestContext* context) {
            return std::make_unique<ZoomEventManager>(context);
        });
    return *factory;
}

}  // namespace

ZoomEventManager* ZoomEventManager::GetForBrowserContext(CefRequestContext* context)
{
    return static_cast<ZoomEventManager*>(Factory().GetServiceForBrowserContext(context, true));
}

ZoomEventManager::ZoomEventManager(CefRequestContext* context) : callbacks_(std::make_shared<Callbacks>())
{
    content::HostZoomMap* map = context ? content::HostZoomMap::GetForRequestContext(context) : nullptr;
    if (!map) return;
    // Both callbacks end with the subscriptions, which this object holds.
    map_subscription_ = map->AddZoomLevelChangedCallback(
        [this](const content::HostZoomMap::ZoomLevelChange& change) { OnZoomLevelChanged(change); });
    default_subscription_ = map->AddDefaultZoomLevelChangedCallback([this](double) { OnDefaultZoomLevelChanged(); });
}

ZoomEventManager::~ZoomEventManager()
{
    default_subscription_.reset();
    map_subscription_.reset();
}

void ZoomEventManager::OnZoomLevelChanged(const content::HostZoomMap::ZoomLevelChange& change)
{
    std::vector<std::shared_ptr<content::HostZoomMap::ZoomLevelChangedCallback>> callbacks;
    {
        std::lock_guard<std::mutex> hold(callbacks_->lock);
        for (const auto& entry : callbacks_->entries) callbacks.push_back(entry.second);
    }
    for (const auto& callback : callbacks) (*callback)(change);
}

std::unique_ptr<content::HostZoomMap::Subscription> ZoomEventManager::AddZoomLevelChangedCallback(
    content::HostZoomMap::ZoomLevelChangedCallback callback)
{
    int id = 0;
    {
        std::lock_guard<std::mutex> hold(callbacks_->lock);
        id = callbacks_->next_id++;
        callbacks_->entries[id] =
            std::make_shared<content::HostZoomMap::ZoomLevelChangedCallback>(std::move(callback));
    }
    std::weak_ptr<Callbacks> weak = callbacks_;
    return std::make_unique<SubscriptionImpl>([weak, id] {
        if (auto alive = weak.lock()) {
            std::lock_guard<std::mutex> hold(alive->lock);
            alive->entries.erase(id);
        }
    });
}

void ZoomEventManager::OnDefaultZoomLevelChanged()
{
    std::vector<ZoomEventManagerObserver*> observers;
    {
        std::lock_guard<std::mutex> hold(lock_);
        observers = observers_;
    }
    for (ZoomEventManagerObserver* observer : observers) observer->OnDefaultZoomLevelChanged();
}

void ZoomEventManager::AddZoomEventManagerObserver(ZoomEventManagerObserver* observer)
{
    if (!observer) return;
    std::lock_guard<std::mutex> hold(lock_);
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) observers_.push_back(observer);
}

void ZoomEventManager::RemoveZoomEventManagerObserver(ZoomEventManagerObserver* observer)
{
    std::lock_guard<std::mutex> hold(lock_);
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void ZoomEventManager::Shutdown()
{
    default_subscription_.reset();
    map_subscription_.reset();
    std::vector<ZoomEventManagerObserver*> observers;
    {
        std::lock_guard<std::mutex> hold(lock_);
        observers.swap(observers_);
    }
    for (ZoomEventManagerObserver* observer : observers) observer->OnZoomEventManagerShutdown();
}

}  // namespace zoom
