// Zoom notices of one browser context: every per-host and per-scheme-and-
// host change of the context's host zoom map, each zoom level a page of the
// context is given (a temporary zoom, for that page only), and each change
// of the context's default level reach the manager's subscribers. One
// manager a context, a keyed service made on first request.
#ifndef COMPONENTS_ZOOM_ZOOM_EVENT_MANAGER_H_
#define COMPONENTS_ZOOM_ZOOM_EVENT_MANAGER_H_

#include <memory>
#include <mutex>
#include <vector>

#include "components/keyed_service/keyed_service.h"
#include "content/browser/host_zoom_map.h"

namespace zoom {

class ZoomEventManagerObserver {
public:
    virtual ~ZoomEventManagerObserver() = default;
    virtual void OnDefaultZoomLevelChanged() {}
    // The manager is going away; no more notices.
    virtual void OnZoomEventManagerShutdown() {}
};

class ZoomEventManager : public KeyedService {
public:
    // The context's manager, made on first request; null for a null context.
    static ZoomEventManager* GetForBrowserContext(CefRequestContext* context);

    // Subscribes to the context's host zoom map (context must be alive).
    explicit ZoomEventManager(CefRequestContext* context);
    ~ZoomEventManager() override;

    // Passes the change to the subscribers (on the caller's thread, outside
    // the manager's lock).
    void OnZoomLevelChanged(const content::HostZoomMap::ZoomLevelChange& change);
    // Ends when the subscription is destroyed; may outlive the manager.
    std::unique_ptr<content::HostZoomMap::Subscription> AddZoomLevelChangedCallback(
        content::HostZoomMap::ZoomLevelChangedCallback callback);

    void OnDefaultZoomLevelChanged();
    // Not owned; must be removed before it is destroyed.
    void AddZoomEventManagerObserver(ZoomEventManagerObserver* observer);
    void RemoveZoomEventManagerObserver(ZoomEventManagerObserver* observer);

    // Stops following the context's map and tells the observers.
    void Shutdown() override;

private:
    struct Callbacks;
    std::shared_ptr<Callbacks> callbacks_;
    std::mutex lock_;
    std::vector<ZoomEventManagerObserver*> observers_;
    std::unique_ptr<content::HostZoomMap::Subscription> map_subscription_;
    std::unique_ptr<content::HostZoomMap::Subscription> default_subscription_;
};

}  // namespace zoom

#endif
