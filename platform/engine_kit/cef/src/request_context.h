#ifndef CEF_SRC_REQUEST_CONTEXT_H_
#define CEF_SRC_REQUEST_CONTEXT_H_

#include <string>

#include "content/browser/host_zoom_map.h"
#include "include/cef_request_context.h"

namespace cef_kit {

class RequestContextImpl : public CefRequestContext {
public:
    RequestContextImpl(bool global, std::string cache_path)
        : global_(global), cache_path_(std::move(cache_path)), host_zoom_map_(this)
    {
    }
    ~RequestContextImpl() override;
    bool IsGlobal() override { return global_; }
    bool IsSame(CefRefPtr<CefRequestContext> other) override { return other.get() == this; }
    CefRefPtr<CefCookieManager> GetCookieManager(CefRefPtr<CefCompletionCallback> callback) override;
    // The global context's is the process's cache path (else its root).
    CefString GetCachePath() override;

    // "" for the global context; otherwise made on first use. UI thread.
    std::string BrowserContextId();
    content::HostZoomMap& host_zoom_map() { return host_zoom_map_; }

private:
    bool global_;
    std::string cache_path_;
    std::string browser_context_id_;
    content::HostZoomMap host_zoom_map_;
    IMPLEMENT_REFCOUNTING(RequestContextImpl);
};

}  // namespace cef_kit

#endif
