#ifndef CEF_INCLUDE_CEF_KEYBOARD_HANDLER_H_
#define CEF_INCLUDE_CEF_KEYBOARD_HANDLER_H_

#include "include/cef_browser.h"

using CefEventHandle = void*;

// UI thread.
class CefKeyboardHandler : public CefBaseRefCounted {
public:
    // Before a key the host sent reaches the page: true keeps it from the
    // page.
    virtual bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event,
                               bool* is_keyboard_shortcut)
    {
        (void)browser, (void)event, (void)os_event, (void)is_keyboard_shortcut;
        return false;
    }
    // A key the page left unhandled: true marks it handled.
    virtual bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event)
    {
        (void)browser, (void)event, (void)os_event;
        return false;
    }
};

#endif
