#ifndef CEF_INCLUDE_CEF_REQUEST_HANDLER_H_
#define CEF_INCLUDE_CEF_REQUEST_HANDLER_H_

#include "include/cef_browser.h"

// UI thread.
class CefRequestHandler : public CefBaseRefCounted {
public:
    using TerminationStatus = cef_termination_status_t;
    // The page's renderer is gone; with the browser process lost, every
    // browser hears this once.
    virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status)
    {
        (void)browser, (void)status;
    }
};

#endif
