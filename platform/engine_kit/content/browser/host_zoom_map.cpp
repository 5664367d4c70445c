/*
 * Keeps zoom levels at three depths, scheme plus host, host alone and a default, and answers
 * lookups from the most specific one set. A setter refuses a level that is not finite, writes
 * under the map's lock, releases it, runs the change callbacks and then posts a task that has the
 * context's pages apply their zoom. The callback lists have locks of their own and are copied
 * before the calls, so a callback may read or change the map, or end its own subscription, without
 * deadlock.
 */
#include "content/browser/host_zoom_map.h"

#include <cmath>
#include <vector>

#include "base/logging.h"
#include "content/browser/browser_thread.h"
#include "src/kit_context.h"
#include "src/request_context.h"
#include "url/gurl.h"

namespace content {
namespace {

// Levels up to about 0.001 apart count as the same, so rounding in a computed level does not make
// it differ from the default: 0.0005 matches a default of 0, 0.01 does not.
bool ZoomValuesEqual(double a, double b) { return std::fabs(a - b) <= 0.001; }

class SubscriptionImpl : public HostZoomMap::Subscription {
public:
    explicit SubscriptionImpl(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~SubscriptionImpl() override { cancel_(); }

private:
    std::function<void()> cancel_;
};

}  // namespace

HostZoomMap* HostZoomMap::GetForRequestContext(CefRefPtr<CefRequestContext> context)
{
    if (!context) return nullptr;
    // The cast is unchecked, so the context has to be the kit's own implementation. The pointer
    // leads into that object and holds no reference to it.
    return &static_cast<cef_kit::RequestContextImpl*>(context.get())->host_zoom_map();
}

// Level 0 gives 1.0, level 2 gives 1.44 and level -1 about 0.83.
double HostZoomMap::ZoomLevelToZoomFactor(double zoom_level) { return std::pow(1.2, zoom_level); }

HostZoomMap::HostZoomMap(CefRequestContext* owner)
    : owner_(owner),
      changed_(std::make_shared<Callbacks<ZoomLevelChangedCallback>>()),
      default_changed_(std::make_shared<Callbacks<DefaultZoomLevelChangedCallback>>())
{
}

HostZoomMap::~HostZoomMap() = default;

double HostZoomMap::GetZoomLevelForHostAndScheme(const std::string& scheme, const std::string& host) const
{
    // One hold covers all three lookups, so the answer cannot mix levels from before and after a
    // change.
    std::lock_guard<std::mutex> hold(lock_);
    auto by_scheme = scheme_host_levels_.find(scheme);
    if (by_scheme != scheme_host_levels_.end()) {
        auto it = by_scheme->second.find(host);
        if (it != by_scheme->second.end()) return it->second;
    }
    auto it = host_levels_.find(host);
    return it != host_levels_.end() ? it->second : default_level_;
}

double HostZoomMap::GetZoomLevelForURL(const std::string& url) const
{
    GURL parsed(url);
    if (!parsed.is_valid() || parsed.host().empty()) return GetDefaultZoomLevel();
    return GetZoomLevelForHostAndScheme(parsed.scheme(), parsed.host());
}

bool HostZoomMap::HasZoomLevel(const std::string& scheme, const std::string& host) const
{
    std::lock_guard<std::mutex> hold(lock_);
    auto by_scheme = scheme_host_levels_.find(scheme);
    if (by_scheme != scheme_host_levels_.end() && by_scheme->second.count(host)) return true;
    // Tells whether an entry exists, not what it holds; a host that merely follows the default
    // gives false.
    return host_levels_.count(host) != 0;
}

void HostZoomMap::SetZoomLevelForHost(const std::string& host, double level)
{
    if (!std::isfinite(level)) {
        LOG(ERROR) << "zoom level for host " << host << " is not a number; kept";
        return;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Without an entry the host follows later changes of the default: set to 1 while the
        // default is 1, it reads 2 once the default becomes 2.
        if (ZoomValuesEqual(level, default_level_)) {
            host_levels_.erase(host);
        } else {
            host_levels_[host] = level;
        }
    }
    Notify({ZOOM_CHANGED_FOR_HOST, host, std::string(), level});
}

void HostZoomMap::SetZoomLevelForHostAndScheme(const std::string& scheme, const std::string& host, double level)
{
    if (!std::isfinite(level)) {
        LOG(ERROR) << "zoom level for " << scheme << "://" << host << " is not a number; kept";
        return;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Stored even when it equals the default, because it must still override the host's level:
        // with the host at 2 and the default at 0, a dropped https entry of 0 would read as 2.
        scheme_host_levels_[scheme][host] = level;
    }
    Notify({ZOOM_CHANGED_FOR_SCHEME_AND_HOST, host, scheme, level});
}

double HostZoomMap::GetDefaultZoomLevel() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return default_level_;
}

void HostZoomMap::SetDefaultZoomLevel(double level)
{
    if (!std::isfinite(level)) {
        LOG(ERROR) << "default zoom level is not a number; kept";
        return;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        // An unchanged default tells no callback and refreshes no page.
        if (ZoomValuesEqual(level, default_level_)) return;
        default_level_ = level;
    }
    std::vector<std::shared_ptr<DefaultZoomLevelChangedCallback>> callbacks;
    {
        std::lock_guard<std::mutex> hold(default_changed_->lock);
        for (const auto& entry : default_changed_->entries) callbacks.push_back(entry.second);
    }
    for (const auto& callback : callbacks) (*callback)(level);
    RefreshPages();
}

// Merges rather than replaces: hosts that other does not list keep their levels, and on a clash
// other's level wins. The pages are refreshed, but no change callback runs.
void HostZoomMap::CopyFrom(const HostZoomMap& other)
{
    if (&other == this) return;
    std::map<std::string, double> hosts;
    std::map<std::string, std::map<std::string, double>> scheme_hosts;
    {
        // The two locks are held one after the other, not together, so two maps copying from each
        // other at once cannot deadlock.
        std::lock_guard<std::mutex> hold(other.lock_);
        hosts = other.host_levels_;
        scheme_hosts = other.scheme_host_levels_;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const auto& entry : hosts) host_levels_[entry.first] = entry.second;
        for (const auto& by_scheme : scheme_hosts) {
            for (const auto& entry : by_scheme.second) scheme_host_levels_[by_scheme.first][entry.first] = entry.second;
        }
    }
    RefreshPages();
}

template <typename F>
std::unique_ptr<HostZoomMap::Subscription> HostZoomMap::Subscribe(const std::shared_ptr<Callbacks<F>>& callbacks,
                                                                  F callback)
{
    int id = 0;
    {
        std::lock_guard<std::mutex> hold(callbacks->lock);
        id = callbacks->next_id++;
        callbacks->entries[id] = std::make_shared<F>(std::move(callback));
    }
    std::weak_ptr<Callbacks<F>> weak = callbacks;
    return std::make_unique<SubscriptionImpl>([weak, id] {
        if (auto alive = weak.lock()) {
            // Declared after alive so that it is released first; otherwise the last reference
            // could free the mutex while it is still locked.
            std::lock_guard<std::mutex> hold(alive->lock);
            alive->entries.erase(id);
        }
    });
}

std::unique_ptr<HostZoomMap::Subscription> HostZoomMap::AddZoomLevelChangedCallback(ZoomLevelChangedCallback callback)
{
    return Subscribe(changed_, std::move(callback));
}

std::unique_ptr<HostZoomMap::Subscription> HostZoomMap::AddDefaultZoomLevelChangedCallback(
    DefaultZoomLevelChangedCallback callback)
{
    return Subscribe(default_changed_, std::move(callback));
}

void HostZoomMap::Notify(const ZoomLevelChange& change)
{
    std::vector<std::shared_ptr<ZoomLevelChangedCallback>> callbacks;
    {
        std::lock_guard<std::mutex> hold(changed_->lock);
        // The shared pointers keep each function alive through its call even if its subscription
        // ends meanwhile.
        for (const auto& entry : changed_->entries) callbacks.push_back(entry.second);
    }
    for (const auto& callback : callbacks) (*callback)(change);
    RefreshPages();
}

void HostZoomMap::RefreshPages() const
{
    if (!owner_) return;
    // Only compared on the UI thread: the context may be gone by then.
    const CefRequestContext* owner = owner_;
    // The task captures the owner's address and not this, so the map may be destroyed before it
    // runs. Every page of the context is asked, not just those on the changed host.
    PostUITask([owner] {
        cef_kit::Context* c = cef_kit::Context::Get();
        if (!c) return;
        for (const CefRefPtr<CefBrowserHostCore>& host : c->Hosts()) {
            if (host->GetRequestContext().get() == owner) host->ApplyHostZoom();
        }
    });
}

}  // namespace content
