// Per-host zoom levels of a request context. A page's level is its scheme
// and host's when set, else its host's, else the context's default; the
// kit lays the page out at 1.2^level by device-metrics emulation (the
// viewport divided, the device ratio multiplied), so the page's
// devicePixelRatio shows it. Any thread; change callbacks run on the
// thread that made the change, outside the map's lock.
#ifndef ENGINE_KIT_CONTENT_BROWSER_HOST_ZOOM_MAP_H
#define ENGINE_KIT_CONTENT_BROWSER_HOST_ZOOM_MAP_H

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "include/cef_request_context.h"

namespace content {

class HostZoomMap {
public:
    enum ZoomLevelChangeMode {
        ZOOM_CHANGED_FOR_HOST,
        ZOOM_CHANGED_FOR_SCHEME_AND_HOST,
        ZOOM_CHANGED_TEMPORARY_ZOOM,
    };
    struct ZoomLevelChange {
        ZoomLevelChangeMode mode = ZOOM_CHANGED_FOR_HOST;
        std::string host;
        std::string scheme;
        double zoom_level = 0;
    };
    using ZoomLevelChangedCallback = std::function<void(const ZoomLevelChange&)>;
    using DefaultZoomLevelChangedCallback = std::function<void(double)>;

    // Ends its callback when destroyed; may outlive the map.
    class Subscription {
    public:
        virtual ~Subscription() = default;
    };

    // The map of a request context (never null for a context).
    static HostZoomMap* GetForRequestContext(CefRefPtr<CefRequestContext> context);
    static double ZoomLevelToZoomFactor(double zoom_level);

    // owner: the request context the map belongs to (only compared, so
    // that its pages follow a change); null for a map of no context.
    explicit HostZoomMap(CefRequestContext* owner = nullptr);
    ~HostZoomMap();
    HostZoomMap(const HostZoomMap&) = delete;
    HostZoomMap& operator=(const HostZoomMap&) = delete;

    double GetZoomLevelForHostAndScheme(const std::string& scheme, const std::string& host) const;
    // The level of a URL's scheme and host; the default for a URL without a host.
    double GetZoomLevelForURL(const std::string& url) const;
    bool HasZoomLevel(const std::string& scheme, const std::string& host) const;
    // A level equal to the default removes the host's entry.
    void SetZoomLevelForHost(const std::string& host, double level);
    void SetZoomLevelForHostAndScheme(const std::string& scheme, const std::string& host, double level);
    double GetDefaultZoomLevel() const;
    void SetDefaultZoomLevel(double level);
    // Takes other's host and scheme-host levels (the default stays).
    void CopyFrom(const HostZoomMap& other);

    std::unique_ptr<Subscription> AddZoomLevelChangedCallback(ZoomLevelChangedCallback callback);
    std::unique_ptr<Subscription> AddDefaultZoomLevelChangedCallback(DefaultZoomLevelChangedCallback callback);

private:
    template <typename F>
    struct Callbacks {
        std::mutex lock;
        int next_id = 0;
        std::map<int, std::shared_ptr<F>> entries;
    };
    template <typename F>
    static std::unique_ptr<Subscription> Subscribe(const std::shared_ptr<Callbacks<F>>& callbacks, F callback);
    void Notify(const ZoomLevelChange& change);
    // Asks the owner's open pages to lay themselves out again.
    void RefreshPages() const;

    CefRequestContext* owner_;
    mutable std::mutex lock_;
    double default_level_ = 0;
    std::map<std::string, double> host_levels_;
    // Keyed by scheme, then host.
    std::map<std::string, std::map<std::string, double>> scheme_host_levels_;
    std::shared_ptr<Callbacks<ZoomLevelChangedCallback>> changed_;
    std::shared_ptr<Callbacks<DefaultZoomLevelChangedCallback>> default_changed_;
};

}  // namespace content

#endif
