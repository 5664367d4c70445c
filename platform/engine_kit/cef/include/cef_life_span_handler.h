#ifndef CEF_INCLUDE_CEF_LIFE_SPAN_HANDLER_H_
#define CEF_INCLUDE_CEF_LIFE_SPAN_HANDLER_H_

#include "include/cef_browser.h"

enum cef_window_open_disposition_t {
    CEF_WOD_UNKNOWN,
    CEF_WOD_CURRENT_TAB,
    CEF_WOD_SINGLETON_TAB,
    CEF_WOD_NEW_FOREGROUND_TAB,
    CEF_WOD_NEW_BACKGROUND_TAB,
    CEF_WOD_NEW_POPUP,
    CEF_WOD_NEW_WINDOW,
};

struct CefPopupFeatures {
    int x = 0, xSet = 0, y = 0, ySet = 0, width = 0, widthSet = 0, height = 0, heightSet = 0;
    int isPopup = 1;
};

// The answer to an early window request: Continue opens the window (on to
// OnBeforePopup), Cancel closes it. Any thread; only the first answer
// counts, and an unanswered request is cancelled after 500 ms.
class CefPopupWindowCallback : public CefBaseRefCounted {
public:
    virtual void Continue() = 0;
    virtual void Cancel() = 0;
};

// UI thread. A browser's life: created, asked to close, gone.
class CefLifeSpanHandler : public CefBaseRefCounted {
public:
    using WindowOpenDisposition = cef_window_open_disposition_t;
    // A page opened a window. Return true to refuse it; otherwise it becomes
    // a browser of client (by default the opener's), and that client's
    // OnAfterCreated follows. The new page waits until this returns.
    virtual bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                               const CefString& target_frame_name, WindowOpenDisposition target_disposition,
                               bool user_gesture, const CefPopupFeatures& popup_features, CefWindowInfo& window_info,
                               CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                               CefRefPtr<CefDictionaryValue>& extra_info, bool* no_javascript_access)
    {
        (void)browser, (void)frame, (void)target_url, (void)target_frame_name, (void)target_disposition;
        (void)user_gesture, (void)popup_features, (void)window_info, (void)client, (void)settings, (void)extra_info;
        (void)no_javascript_access;
        return false;
    }
    // The port's early window request, before OnBeforePopup: true goes on
    // at once; false holds the window until callback is answered.
    virtual bool OnPreBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  const CefString& target_url, WindowOpenDisposition target_disposition,
                                  bool user_gesture, CefRefPtr<CefPopupWindowCallback> callback)
    {
        (void)browser, (void)frame, (void)target_url, (void)target_disposition, (void)user_gesture, (void)callback;
        return true;
    }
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
