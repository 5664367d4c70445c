#ifndef CEF_INCLUDE_CEF_REQUEST_CONTEXT_H_
#define CEF_INCLUDE_CEF_REQUEST_CONTEXT_H_

#include <string>

#include "include/cef_base.h"
#include "include/cef_cookie.h"
#include "include/cef_string.h"

struct CefRequestContextSettings {
    CefString cache_path;
    int persist_session_cookies = 0;
    CefString accept_language_list;
};

// A set of cookies, storage and cache. The global context is the browser's
// default one; every other context is a browser context of its own, made
// when its first browser is created and disposed with the context.
class CefRequestContext : public CefBaseRefCounted {
public:
    static CefRefPtr<CefRequestContext> GetGlobalContext();
    static CefRefPtr<CefRequestContext> CreateContext(const CefRequestContextSettings& settings);

    virtual bool IsGlobal() = 0;
    virtual bool IsSame(CefRefPtr<CefRequestContext> other) = 0;
    // This context's cookies; the callback (optional) runs once it is ready.
    virtual CefRefPtr<CefCookieManager> GetCookieManager(CefRefPtr<CefCompletionCallback> callback) = 0;
    // The context's directory on disk; "" for one kept in memory.
    virtual CefString GetCachePath() { return CefString(); }
};

#endif
