#ifndef CEF_INCLUDE_CEF_LIFE_SPAN_HANDLER_H_
#define CEF_INCLUDE_CEF_LIFE_SPAN_HANDLER_H_

#include "include/cef_browser.h"

// UI thread. A browser's life: created, asked to close, gone.
class CefLifeSpanHandler : public CefBaseRefCounted {
public:
    virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) { (void)browser; }
    // Return true to cancel a close that was not forced.
    virtual bool DoClose(CefRefPtr<CefBrowser> browser)
    {
        (void)browser;
        return false;
    }
    virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) { (void)browser; }
};

#endif
