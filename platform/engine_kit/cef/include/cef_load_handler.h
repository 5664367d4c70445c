#ifndef CEF_INCLUDE_CEF_LOAD_HANDLER_H_
#define CEF_INCLUDE_CEF_LOAD_HANDLER_H_

#include "include/cef_browser.h"

// UI thread, from the page's navigation and lifecycle events.
class CefLoadHandler : public CefBaseRefCounted {
public:
    using ErrorCode = cef_errorcode_t;
    using TransitionType = cef_transition_type_t;
    virtual void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool is_loading, bool can_go_back,
                                      bool can_go_forward)
    {
        (void)browser, (void)is_loading, (void)can_go_back, (void)can_go_forward;
    }
    // The navigation committed in the frame.
    virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, TransitionType transition_type)
    {
        (void)browser, (void)frame, (void)transition_type;
    }
    // The frame's load event fired; the status of its document response.
    virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status_code)
    {
        (void)browser, (void)frame, (void)http_status_code;
    }
    virtual void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode error_code,
                             const CefString& error_text, const CefString& failed_url)
    {
        (void)browser, (void)frame, (void)error_code, (void)error_text, (void)failed_url;
    }
};

#endif
