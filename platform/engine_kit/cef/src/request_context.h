#ifndef CEF_SRC_REQUEST_CONTEXT_H_
#define CEF_SRC_REQUEST_CONTEXT_H_

#include "include/cef_request_context.h"

namespace cef_kit {

class RequestContextImpl : public CefRequestContext {
public:
    explicit RequestContextImpl(bool global) : global_(global) {}
    ~RequestContextImpl() override;
    bool IsGlobal() override { return global_; }
    bool IsSame(CefRefPtr<CefRequestContext> other) override { return other.get() == this; }
    CefRefPtr<CefCookieManager> GetCookieManager(CefRefPtr<CefCompletionCallback> callback) override;

    // "" for the global context; otherwise made on first use. UI thread.
    std::string BrowserContextId();

private:
    bool global_;
    std::string browser_context_id_;
    IMPLEMENT_REFCOUNTING(RequestContextImpl);
};

}  // namespace cef_kit

#endif
