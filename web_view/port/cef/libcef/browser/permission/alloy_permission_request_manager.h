// A browser's pending permission requests: handed to the client's
// permission handler, cancelled when the page moves on.
#ifndef CEF_LIBCEF_BROWSER_PERMISSION_ALLOY_PERMISSION_REQUEST_MANAGER_H_
#define CEF_LIBCEF_BROWSER_PERMISSION_ALLOY_PERMISSION_REQUEST_MANAGER_H_

#include <vector>

#include "include/cef_permission_handler.h"
#include "port/cef/libcef/browser/permission/alloy_access_request.h"

class CefBrowserHostBase;

class AlloyPermissionRequestManager {
public:
    // The handler is looked up at each use: a closed browser has none.
    explicit AlloyPermissionRequestManager(CefBrowserHostBase* host) : host_(host) {}

    void AddRequest(CefRefPtr<AlloyAccessRequestBase> request);
    // Straight to the handler, not kept: the request answers deny when the
    // host drops it.
    void ScreenCaptureRequest(CefRefPtr<CefScreenCaptureAccessRequest> request);
    // Cancels every pending request of the origin with exactly these bits.
    void AbortRequest(const CefString& origin, int resources);
    // A reload, a main-frame cross-document commit or another entry
    // cancels every pending request.
    void OnNavigationEntryCommitted(int entry_id, bool reload, bool main_frame, bool same_document);

private:
    // Answered requests leave the list.
    void DropAnswered();
    CefRefPtr<CefPermissionHandler> Handler();
    CefBrowserHostBase* host_;
    std::vector<CefRefPtr<AlloyAccessRequestBase>> requests_;
    int last_entry_id_ = 0;
};

#endif
