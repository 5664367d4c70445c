// The browser host's web-state methods over the navigation-state serializer.
#include "kit/browser_host_base.h"
#include "port/cef/libcef/browser/navigation_state_serializer.h"

// Returns null once the host is closed, so the controller is not touched after that.
CefRefPtr<CefBinaryValue> CefBrowserHostBase::GetWebState()
{
    if (is_closed()) return nullptr;
    return NavigationStateSerializer::WriteNavigationEntries(GetController());
}

// A closed host or a null state gives false before the serializer runs.
bool CefBrowserHostBase::RestoreWebState(CefRefPtr<CefBinaryValue> state)
{
    if (is_closed() || !state) return false;
    return NavigationStateSerializer::RestoreNavigationEntries(GetController(), state);
}
