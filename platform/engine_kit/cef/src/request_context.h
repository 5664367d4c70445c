#ifndef CEF_SRC_REQUEST_CONTEXT_H_
#define CEF_SRC_REQUEST_CONTEXT_H_

#include "content/browser/host_zoom_map.h"
#include "include/cef_request_context.h"

namespace cef_kit {

class RequestContextImpl : public CefRequestContext {
public:
    explicit RequestContextImpl(bool global) : global_(global), host_zoom_map_(this) {}
    ~RequestContextImpl() override;
    bool IsGlobal() override { return global_; }
    bool IsSame(CefRefPtr<CefRequestContext> other) override { return other.get() == this; }
    CefRefPtr<CefCookieManager> GetCookieManager(CefRefPtr<CefCompletionCallback> callback) override;

    // "" for the global context; otherwise made on first use. UI thread.
    std::string BrowserContextId();
    content::HostZoomMap& host_zoom_map() { return host_zoom_map_; }

private:
    bool global_;
    std::string browser_context_id_;
    content::HostZoomMap host_zoom_map_;
    IMPLEMENT_REFCOUNTING(RequestContextImpl);
};

}  // namespace cef_kit

#endif
