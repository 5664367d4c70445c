// Retained geolocation decisions of a browser's origins, in the permission
// data base (kind 0). Reads use the persistent store; writes of an
// incognito web view go to an incognito store and are not kept.
#ifndef CEF_LIBCEF_BROWSER_PERMISSION_ALLOY_GEOLOCATION_ACCESS_H_
#define CEF_LIBCEF_BROWSER_PERMISSION_ALLOY_GEOLOCATION_ACCESS_H_

#include <string>

#include "include/cef_base.h"
#include "include/cef_string.h"

class AlloyGeolocationAccess : public CefBaseRefCounted {
public:
    bool HasGeolocationDecision(const CefString& origin);
    bool IsGeolocationAllowed(const CefString& origin);
    void GrantGeolocationForOrigin(const CefString& origin, bool incognito);
    void DenyGeolocationForOrigin(const CefString& origin, bool incognito);

private:
    std::string name_ = "AlloyGeolocationAccess%";
    IMPLEMENT_REFCOUNTING(AlloyGeolocationAccess);
};

#endif
