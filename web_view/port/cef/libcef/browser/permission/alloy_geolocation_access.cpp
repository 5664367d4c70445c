/*
 * Records a yes or no for geolocation per origin; grant and deny share one write path, and two
 * separate reads tell a missing decision from a denial.
 */
#include "port/cef/libcef/browser/permission/alloy_geolocation_access.h"

#include "include/cef_data_base.h"

namespace {

constexpr int kGeolocationKind = 0;

// Without a data base the decision is dropped silently.
void Store(const CefString& origin, bool incognito, bool allow)
{
    CefRefPtr<CefDataBase> base = incognito ? CefDataBase::GetGlobalIncognitoDataBase() : CefDataBase::GetGlobalDataBase();
    if (base) base->SetOriginPermission(origin, kGeolocationKind, allow);
}

}  // namespace

bool AlloyGeolocationAccess::HasGeolocationDecision(const CefString& origin)
{
    CefRefPtr<CefDataBase> base = CefDataBase::GetGlobalDataBase();
    return base && base->HasOriginPermission(origin, kGeolocationKind);
}

// False means a stored denial, no decision or no data base; HasGeolocationDecision returns true
// only for an origin with a decision.
bool AlloyGeolocationAccess::IsGeolocationAllowed(const CefString& origin)
{
    CefRefPtr<CefDataBase> base = CefDataBase::GetGlobalDataBase();
    bool allowed = false;
    if (!base || !base->GetOriginPermission(origin, kGeolocationKind, allowed)) return false;
    return allowed;
}

void AlloyGeolocationAccess::GrantGeolocationForOrigin(const CefString& origin, bool incognito)
{
    Store(origin, incognito, true);
}

void AlloyGeolocationAccess::DenyGeolocationForOrigin(const CefString& origin, bool incognito)
{
    Store(origin, incognito, false);
}
