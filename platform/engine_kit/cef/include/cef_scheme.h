// Custom schemes and the factories that answer their requests.
#ifndef CEF_INCLUDE_CEF_SCHEME_H_
#define CEF_INCLUDE_CEF_SCHEME_H_

#include "include/cef_base.h"
#include "include/cef_string.h"

template <class T>
using CefRawPtr = T*;

enum cef_scheme_options_t {
    CEF_SCHEME_OPTION_NONE = 0,
    CEF_SCHEME_OPTION_STANDARD = 1 << 0,
    CEF_SCHEME_OPTION_LOCAL = 1 << 1,
    CEF_SCHEME_OPTION_DISPLAY_ISOLATED = 1 << 2,
    CEF_SCHEME_OPTION_SECURE = 1 << 3,
    CEF_SCHEME_OPTION_CORS_ENABLED = 1 << 4,
    CEF_SCHEME_OPTION_CSP_BYPASSING = 1 << 5,
    CEF_SCHEME_OPTION_FETCH_ENABLED = 1 << 6,
};

// Collects custom schemes during OnRegisterCustomSchemes. The kit serves a
// registered scheme's URLs through request interception (README.md).
class CefSchemeRegistrar {
public:
    CefSchemeRegistrar() = default;
    CefSchemeRegistrar(const CefSchemeRegistrar&) = delete;
    CefSchemeRegistrar& operator=(const CefSchemeRegistrar&) = delete;
    virtual ~CefSchemeRegistrar() = default;
    // False for an empty name, a name with characters other than letters,
    // digits, '+', '-', '.', a built-in scheme, or one already added.
    virtual bool AddCustomScheme(const CefString& scheme_name, int options);
};

#endif

#ifndef CEF_INCLUDE_CEF_SCHEME_FACTORY_
#define CEF_INCLUDE_CEF_SCHEME_FACTORY_

#include "include/cef_resource_handler.h"

class CefBrowser;
class CefFrame;

class CefSchemeHandlerFactory : public CefBaseRefCounted {
public:
    // Worker thread. Null lets the request go on as if unhandled (custom
    // scheme requests then fail).
    virtual CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                 const CefString& scheme_name, CefRefPtr<CefRequest> request) = 0;
};

// Serves scheme://domain/ (an empty domain: every host of the scheme) for
// every page. Returns false for an http(s) scheme without a domain or a
// custom scheme that was not registered.
bool CefRegisterSchemeHandlerFactory(const CefString& scheme_name, const CefString& domain_name,
                                     CefRefPtr<CefSchemeHandlerFactory> factory);
bool CefClearSchemeHandlerFactories();

#endif
