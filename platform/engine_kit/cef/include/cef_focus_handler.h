#ifndef CEF_INCLUDE_CEF_FOCUS_HANDLER_H_
#define CEF_INCLUDE_CEF_FOCUS_HANDLER_H_

#include "include/cef_browser.h"

enum cef_focus_source_t { FOCUS_SOURCE_NAVIGATION = 0, FOCUS_SOURCE_SYSTEM };

// UI thread.
class CefFocusHandler : public CefBaseRefCounted {
public:
    using FocusSource = cef_focus_source_t;
    virtual void OnTakeFocus(CefRefPtr<CefBrowser> browser, bool next) { (void)browser, (void)next; }
    // True refuses the focus.
    virtual bool OnSetFocus(CefRefPtr<CefBrowser> browser, FocusSource source)
    {
        (void)browser, (void)source;
        return false;
    }
    virtual void OnGotFocus(CefRefPtr<CefBrowser> browser) { (void)browser; }
};

#endif
