/*
 * Keeps the list of a browser's access requests and tells the client's permission handler when one
 * arrives or is cancelled. Answered requests are not removed when the answer comes but at the
 * start of the next add, abort or commit. Cancelling drops the list's reference; a request nobody
 * else holds then answers deny from its destructor.
 */
#include "port/cef/libcef/browser/permission/alloy_permission_request_manager.h"

#include <algorithm>

#include "kit/browser_host_base.h"

CefRefPtr<CefPermissionHandler> AlloyPermissionRequestManager::Handler()
{
    CefRefPtr<CefClient> client = host_->GetClient();
    return client ? client->GetPermissionHandler() : nullptr;
}

void AlloyPermissionRequestManager::DropAnswered()
{
    requests_.erase(std::remove_if(requests_.begin(), requests_.end(),
                                   [](const CefRefPtr<AlloyAccessRequestBase>& r) { return r->answered(); }),
                    requests_.end());
}

// Listed before the handler sees it, so the handler may answer or abort it at once. Without a
// handler it stays in the list until it is cancelled.
void AlloyPermissionRequestManager::AddRequest(CefRefPtr<AlloyAccessRequestBase> request)
{
    DropAnswered();
    requests_.push_back(request);
    if (CefRefPtr<CefPermissionHandler> handler = Handler()) handler->OnPermissionRequest(request.get());
}

void AlloyPermissionRequestManager::ScreenCaptureRequest(CefRefPtr<CefScreenCaptureAccessRequest> request)
{
    if (CefRefPtr<CefPermissionHandler> handler = Handler()) handler->OnScreenCaptureRequest(request);
}

void AlloyPermissionRequestManager::AbortRequest(const CefString& origin, int resources)
{
    DropAnswered();
    // The search starts over after each cancellation, because the handler may change requests_ and
    // invalidate the iterator.
    for (;;) {
        auto it = requests_.begin();
        while (it != requests_.end() && !((*it)->Origin() == origin && (*it)->ResourceAcessType() == resources)) ++it;
        if (it == requests_.end()) return;
        CefRefPtr<AlloyAccessRequestBase> request = *it;
        requests_.erase(it);
        if (CefRefPtr<CefPermissionHandler> handler = Handler()) handler->OnPermissionRequestCanceled(request.get());
    }
}

void AlloyPermissionRequestManager::OnNavigationEntryCommitted(int entry_id, bool reload, bool main_frame,
                                                               bool same_document)
{
    DropAnswered();
    if (reload || (main_frame && !same_document) || entry_id != last_entry_id_) {
        std::vector<CefRefPtr<AlloyAccessRequestBase>> cancelled;
        // The list is emptied first, so requests the handler adds while being notified are kept
        // and not cancelled with the old ones.
        cancelled.swap(requests_);
        CefRefPtr<CefPermissionHandler> handler = Handler();
        for (const auto& request : cancelled) {
            if (handler) handler->OnPermissionRequestCanceled(request.get());
        }
    }
    last_entry_id_ = entry_id;
}
