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
    // The cookie line of the whole list, once visiting is over (the engine's
    // process-wide managers only; never for an empty list).
    virtual void SetCookieLine(const CefString& cookie_line) { (void)cookie_line; }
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

    // The engine's process-wide managers (the normal and the off-the-record
    // one) add synchronous forms and the cookie policy; a per-context manager
    // refuses them.
    static CefRefPtr<CefCookieManager> GetGlobalIncognitoManager(CefRefPtr<CefCompletionCallback> callback);
    // The cookie of a Set-Cookie line for url; false (cookie unchanged) when
    // the line is no cookie or its domain does not fit the URL.
    static bool CreateCefCookie(const CefString& url, const CefString& value, CefCookie& cookie);
    virtual bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor, bool is_sync)
    {
        return !is_sync && VisitAllCookies(visitor);
    }
    virtual bool VisitUrlCookies(const CefString& url, bool include_http_only, CefRefPtr<CefCookieVisitor> visitor,
                                 bool is_sync)
    {
        return !is_sync && VisitUrlCookies(url, include_http_only, visitor);
    }
    virtual bool SetCookie(const CefString& url, const CefCookie& cookie, CefRefPtr<CefSetCookieCallback> callback,
                           bool is_sync, const CefString& cookie_line)
    {
        (void)cookie_line;
        return !is_sync && SetCookie(url, cookie, callback);
    }
    virtual bool DeleteCookies(const CefString& url, const CefString& cookie_name, bool is_session,
                               CefRefPtr<CefDeleteCookiesCallback> callback, bool is_sync)
    {
        return !is_sync && !is_session && DeleteCookies(url, cookie_name, callback);
    }
    virtual bool IsAcceptCookieAllowed() { return false; }
    virtual void PutAcceptCookieEnabled(bool accept) { (void)accept; }
    virtual bool IsThirdPartyCookieAllowed() { return false; }
    virtual void PutAcceptThirdPartyCookieEnabled(bool accept) { (void)accept; }
    virtual bool IsFileURLSchemeCookiesAllowed() { return false; }
    virtual void PutAcceptFileURLSchemeCookiesEnabled(bool allow) { (void)allow; }
};

#endif
