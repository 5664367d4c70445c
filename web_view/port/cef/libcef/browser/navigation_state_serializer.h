// The web state: every navigation entry of a page as one pickle the host
// keeps and may hand back to a later run (layout in web_view/README.md).
#ifndef WEB_VIEW_PORT_CEF_LIBCEF_BROWSER_NAVIGATION_STATE_SERIALIZER_H
#define WEB_VIEW_PORT_CEF_LIBCEF_BROWSER_NAVIGATION_STATE_SERIALIZER_H

#include "content/browser/navigation_controller.h"
#include "include/cef_values.h"

class NavigationStateSerializer {
public:
    // Null when the page has nothing but its initial entry.
    static CefRefPtr<CefBinaryValue> WriteNavigationEntries(content::NavigationController& controller);
    // True when every entry was read and the restore started.
    static bool RestoreNavigationEntries(content::NavigationController& controller, CefRefPtr<CefBinaryValue> state);
};

#endif
