#ifndef CEF_INCLUDE_CEF_LOAD_HANDLER_H_
#define CEF_INCLUDE_CEF_LOAD_HANDLER_H_

#include "include/cef_browser.h"
#include "include/cef_callback.h"
#include "include/cef_request.h"
#include "include/cef_response.h"

// The port's record of a committed navigation entry. Navigation type: 1 new
// main-frame entry, 2 existing main-frame entry, 4 new subframe entry, 5
// automatic subframe navigation, 0 other.
class CefLoadCommittedDetails : public CefBaseRefCounted {
public:
    CefLoadCommittedDetails(const CefString& url, int navigation_type, bool main_frame, bool same_document,
                            bool replaced_entry)
        : url_(url), navigation_type_(navigation_type), main_frame_(main_frame), same_document_(same_document),
          replaced_entry_(replaced_entry)
    {
    }
    virtual bool IsMainFrame() { return main_frame_; }
    virtual bool IsSameDocument() { return same_document_; }
    virtual bool DidReplaceEntry() { return replaced_entry_; }
    virtual int GetNavigationType() { return navigation_type_; }
    virtual CefString GetUrl() { return url_; }

private:
    const CefString url_;
    const int navigation_type_;
    const bool main_frame_;
    const bool same_document_;
    const bool replaced_entry_;
    IMPLEMENT_REFCOUNTING(CefLoadCommittedDetails);
};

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

    // The port's additions.
    // A subresource failed (aborted ones included).
    virtual void OnResourceLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefRequest> request, bool is_main_frame,
                                     bool has_user_gesture, int error_code, const CefString& error_text)
    {
        (void)browser, (void)request, (void)is_main_frame, (void)has_user_gesture, (void)error_code;
        (void)error_text;
    }
    // A response with a status of 400 or more.
    virtual void OnHttpError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefRequest> request, bool is_main_frame,
                             bool has_user_gesture, CefRefPtr<CefResponse> response)
    {
        (void)browser, (void)request, (void)is_main_frame, (void)has_user_gesture, (void)response;
    }
    // Every committed navigation of any frame, same-document ones included;
    // is_reload for a reload.
    virtual void OnRefreshAccessedHistory(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          const CefString& url, bool is_reload)
    {
        (void)browser, (void)frame, (void)url, (void)is_reload;
    }
    // The first frame after a committed cross-document navigation.
    virtual void OnPageVisible(CefRefPtr<CefBrowser> browser, const CefString& url, bool success)
    {
        (void)browser, (void)url, (void)success;
    }
    // Microseconds: navigation start (monotonic) and time to the paint.
    virtual void OnFirstContentfulPaint(int64_t navigation_start_tick, int64_t first_contentful_paint_ms)
    {
        (void)navigation_start_tick, (void)first_contentful_paint_ms;
    }
    // Reloading or revisiting a POST document: Continue resubmits, Cancel
    // stays.
    virtual void OnDataResubmission(CefRefPtr<CefBrowser> browser, CefRefPtr<CefCallback> callback)
    {
        (void)browser;
        callback->Continue();
    }
    virtual void OnNavigationEntryCommitted(CefRefPtr<CefLoadCommittedDetails> details) { (void)details; }
};

#endif
