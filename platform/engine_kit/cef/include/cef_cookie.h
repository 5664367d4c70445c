#ifndef CEF_INCLUDE_CEF_COOKIE_H_
#define CEF_INCLUDE_CEF_COOKIE_H_

#include <cstdint>

#include "include/cef_base.h"
#include "include/cef_callback.h"
#include "include/cef_string.h"

enum cef_cookie_same_site_t {
    CEF_COOKIE_SAME_SITE_UNSPECIFIED,
    CEF_COOKIE_SAME_SITE_NO_RESTRICTION,
    CEF_COOKIE_SAME_SITE_LAX_MODE,
    CEF_COOKIE_SAME_SITE_STRICT_MODE,
};

struct CefCookie {
    CefString name;
    CefString value;
    CefString domain;  // a leading '.' means the domain and its subdomains
    CefString path;
    int secure = 0;
    int httponly = 0;
    int has_expires = 0;
    double expires = 0;  // seconds since the epoch, when has_expires
    cef_cookie_same_site_t same_site = CEF_COOKIE_SAME_SITE_UNSPECIFIED;
};

class CefCookieVisitor : public CefBaseRefCounted {
public:
    // UI thread. Return false to stop; set delete_cookie to remove it.
    virtual bool Visit(const CefCookie& cookie, int count, int total, bool& delete_cookie) = 0;
};

class CefSetCookieCallback : public CefBaseRefCounted {
public:
    virtual void OnComplete(bool success) = 0;
};

class CefDeleteCookiesCallback : public CefBaseRefCounted {
public:
    virtual void OnComplete(int num_deleted) = 0;
};

// The cookies of one request context. Operations are asynchronous; their
// callbacks and visitors run on the UI thread.
class CefCookieManager : public CefBaseRefCounted {
public:
    static CefRefPtr<CefCookieManager> GetGlobalManager(CefRefPtr<CefCompletionCallback> callback);

    virtual bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) = 0;
    // Cookies that a request to url would send (http-only ones only when asked).
    virtual bool VisitUrlCookies(const CefString& url, bool include_http_only, CefRefPtr<CefCookieVisitor> visitor) = 0;
    // False at once for a URL that is not http(s) or a cookie without a name.
    virtual bool SetCookie(const CefString& url, const CefCookie& cookie, CefRefPtr<CefSetCookieCallback> callback) = 0;
    // Empty url: every cookie; else those a request to url would send,
    // narrowed to cookie_name when given.
    virtual bool DeleteCookies(const CefString& url, const CefString& cookie_name,
                               CefRefPtr<CefDeleteCookiesCallback> callback) = 0;
    virtual bool FlushStore(CefRefPtr<CefCompletionCallback> callback) = 0;
};

#endif
