// The browser context of incognito web views: a browser context of its own
// in the browser (made with its first page), with the persistent context as
// parent. Nothing it holds outlives the process except visited links when a
// cache path was given.
#ifndef MIVO_PEXA_PORT_CEF_BROWSER_ALLOY_OFF_THE_RECORD_BROWSER_CONTEXT_H
#define MIVO_PEXA_PORT_CEF_BROWSER_ALLOY_OFF_THE_RECORD_BROWSER_CONTEXT_H

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "components/keyed_service/profile_key.h"
#include "components/prefs/pref_service.h"
#include "components/proxy_config/pref_proxy_config_tracker.h"
#include "content/browser/host_zoom_map.h"
#include "include/cef_request_context.h"

class AlloyOffTheRecordBrowserContext {
public:
    // The process's one off-the-record context (made on first use).
    static AlloyOffTheRecordBrowserContext* GetInstance();
    // Its request context; null before the framework is initialised.
    static CefRefPtr<CefRequestContext> GlobalRequestContext();

    // parent: the persistent context whose zoom levels this one follows
    // (the global request context when null).
    explicit AlloyOffTheRecordBrowserContext(std::string cache_path, CefRefPtr<CefRequestContext> parent = nullptr);
    ~AlloyOffTheRecordBrowserContext();
    bool IsOffTheRecord() const { return true; }
    // Always empty: the context keeps no profile directory.
    std::string GetPath() const { return std::string(); }
    const std::string& cache_path() const { return cache_path_; }
    CefRefPtr<CefRequestContext> request_context() const { return request_context_; }
    // This context's host zoom map: the parent's levels at creation, then
    // each later per-host, per-scheme-and-host and default change of the
    // parent's; its own changes stay here.
    content::HostZoomMap* host_zoom_map() const;

    // Preferences in memory only; nothing of them reaches a file.
    prefs::PrefService* GetPrefs() { return prefs_.get(); }
    // This context's key: its cache path, off the record, the parent's key
    // as original; the key map gives it for request_context().
    ProfileKey* GetProfileKey() const { return profile_key_.get(); }
    // The proxy settings of this context's network, from GetPrefs().
    PrefProxyConfigTracker* proxy_config_tracker() const { return proxy_config_tracker_.get(); }
    // Unless "printing.print_preview_disabled" is set (the framework here
    // always offers print preview).
    bool IsPrintPreviewSupported();
    // The pref "media.device_id_salt", made at creation: stable for the
    // context's life, new in each process.
    std::string GetMediaDeviceIDSalt();

    // Visited links: in the "Visited Links" file of the cache path when one
    // was given (one URL a line), else in memory only.
    void AddVisitedURLs(const std::vector<std::string>& urls);
    bool IsVisited(const std::string& url);
    std::string visited_links_path() const;

private:
    void TrackParentZoom();

    std::string cache_path_;
    CefRefPtr<CefRequestContext> parent_;
    CefRefPtr<CefRequestContext> request_context_;
    std::unique_ptr<ProfileKey> profile_key_;
    std::unique_ptr<prefs::PrefService> prefs_;
    std::unique_ptr<PrefProxyConfigTracker> proxy_config_tracker_;
    std::unique_ptr<content::HostZoomMap::Subscription> zoom_subscription_;
    std::unique_ptr<content::HostZoomMap::Subscription> default_zoom_subscription_;
    std::mutex lock_;
    std::set<std::string> visited_;
};

extern "C" {
// The off-the-record request context with one reference for the caller;
// null before the framework is initialised.
CefRequestContext* cef_request_context_get_global_otrcontext();
}

#endif  // MIVO_PEXA_PORT_CEF_BROWSER_ALLOY_OFF_THE_RECORD_BROWSER_CONTEXT_H
