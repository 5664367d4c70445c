// The browser host's permission facilities: the geolocation prompt queue
// (one prompt at a time, stored decisions first) and the request manager
// for the other prompt kinds.
#include <list>
#include <memory>
#include <utility>

#include "base/logging.h"
#include "kit/browser_host_base.h"
#include "port/cef/libcef/browser/permission/alloy_geolocation_access.h"
#include "port/cef/libcef/browser/permission/alloy_permission_request_manager.h"

namespace {

// One per browser host, kept in the host's permission slot. The front of geolocation_queue is the
// origin being asked about and the entries behind it wait. The other permission kinds go to
// request_manager and do not touch the queue.
struct PermissionState {
    std::list<std::pair<CefString, std::function<void(bool)>>> geolocation_queue;
    CefRefPtr<AlloyGeolocationAccess> geolocation_access;
    std::unique_ptr<AlloyPermissionRequestManager> request_manager;
};

PermissionState& StateOf(CefBrowserHostBase* host)
{
    std::shared_ptr<void>& slot = host->permission_state();
    // Built on first use. The slot is a shared_ptr<void>, yet it still destroys a PermissionState
    // properly because make_shared fixed the deleter.
    if (!slot) {
        auto state = std::make_shared<PermissionState>();
        state->request_manager.reset(new AlloyPermissionRequestManager(host));
        AlloyPermissionRequestManager* manager = state->request_manager.get();
        // The hook holds a bare pointer into the state, so the state in the slot must outlive the
        // hook.
        host->SetCommitHook([manager](int entry_id, bool reload, bool main_frame, bool same_document) {
            manager->OnNavigationEntryCommitted(entry_id, reload, main_frame, same_document);
        });
        slot = state;
    }
    return *static_cast<PermissionState*>(slot.get());
}

CefRefPtr<CefPermissionHandler> HandlerOf(CefBrowserHostBase* host)
{
    CefRefPtr<CefClient> client = host->GetClient();
    return client ? client->GetPermissionHandler() : nullptr;
}

// Settles the head of the queue. With geolocation off, or with a stored decision for the origin,
// it answers through NotifyGeolocationPermission, which pops the head and comes back here for the
// next one; otherwise the handler is asked.
void ShowGeolocationPrompt(CefBrowserHostBase* host, const CefString& origin)
{
    if (!host->geolocation_enabled()) {
        host->NotifyGeolocationPermission(false, origin);
        return;
    }
    CefRefPtr<AlloyGeolocationAccess> access = StateOf(host).geolocation_access;
    if (!access) access = StateOf(host).geolocation_access = new AlloyGeolocationAccess;
    if (access->HasGeolocationDecision(origin)) {
        host->NotifyGeolocationPermission(access->IsGeolocationAllowed(origin), origin);
        return;
    }
    if (CefRefPtr<CefPermissionHandler> handler = HandlerOf(host)) handler->OnGeolocationShow(origin);
}

void AskRequest(CefBrowserHostBase* host, const CefString& origin, int resources, std::function<void(bool)> callback)
{
    StateOf(host).request_manager->AddRequest(new AlloyPermissionRequest(origin, resources, std::move(callback)));
}

}  // namespace

// Called for its side effect: building the state installs the commit hook, so navigations reach
// the request manager even before the first permission request.
void CefBrowserHostBase::SetUpPermissions() { StateOf(this); }

void CefBrowserHostBase::RequestGeolocationPermission(const CefString& origin, std::function<void(bool)> callback)
{
    auto& queue = StateOf(this).geolocation_queue;
    queue.emplace_back(origin, std::move(callback));
    // A size of 1 means nothing was waiting. Otherwise the new entry is shown once those before it
    // are answered or aborted.
    if (queue.size() == 1) ShowGeolocationPrompt(this, origin);
}

void CefBrowserHostBase::AbortAskGeolocationPermission(const CefString& origin)
{
    auto& queue = StateOf(this).geolocation_queue;
    if (queue.empty()) return;
    // Read before remove_if, which may take the head away. With A, B, A queued, aborting A removes
    // both its entries without running their callbacks, hides the prompt and shows B; aborting B
    // leaves A's prompt up.
    bool head = queue.front().first == origin;
    queue.remove_if([&](const std::pair<CefString, std::function<void(bool)>>& e) { return e.first == origin; });
    if (!head) return;
    if (CefRefPtr<CefPermissionHandler> handler = HandlerOf(this)) handler->OnGeolocationHide();
    if (!queue.empty()) ShowGeolocationPrompt(this, queue.front().first);
}

void CefBrowserHostBase::NotifyGeolocationPermission(bool allow, const CefString& origin)
{
    auto& queue = StateOf(this).geolocation_queue;
    // An answer counts for the head alone; one for another origin, or one that comes after an
    // abort emptied the queue, is ignored.
    if (queue.empty() || !(queue.front().first == origin)) return;
    // Moved out and popped before the call, so a callback that asks again meets a queue without
    // the answered entry. origin may refer to the popped element, so it must not be read after
    // pop_front.
    std::function<void(bool)> callback = std::move(queue.front().second);
    queue.pop_front();
    if (callback) callback(allow);
    // The callback may have asked again: show the head if it is new.
    auto& now = StateOf(this).geolocation_queue;
    if (!now.empty()) ShowGeolocationPrompt(this, now.front().first);
}

void CefBrowserHostBase::AskMIDISysexPermission(const CefString& origin, std::function<void(bool)> callback)
{
    AskRequest(this, origin, kMidiSysexResource, std::move(callback));
}

void CefBrowserHostBase::AbortAskMIDISysexPermission(const CefString& origin)
{
    StateOf(this).request_manager->AbortRequest(origin, kMidiSysexResource);
}

void CefBrowserHostBase::AskProtectedMediaIdentifierPermission(const CefString& origin,
                                                               std::function<void(bool)> callback)
{
    AskRequest(this, origin, kProtectedMediaIdentifierResource, std::move(callback));
}

void CefBrowserHostBase::AbortAskProtectedMediaIdentifierPermission(const CefString& origin)
{
    StateOf(this).request_manager->AbortRequest(origin, kProtectedMediaIdentifierResource);
}

void CefBrowserHostBase::AskClipboardReadWritePermission(const CefString& origin, std::function<void(bool)> callback)
{
    AskRequest(this, origin, kClipboardReadWriteResource, std::move(callback));
}

void CefBrowserHostBase::AbortAskClipboardReadWritePermission(const CefString& origin)
{
    StateOf(this).request_manager->AbortRequest(origin, kClipboardReadWriteResource);
}

void CefBrowserHostBase::ScreenCaptureRequest(CefRefPtr<CefScreenCaptureAccessRequest> request)
{
    StateOf(this).request_manager->ScreenCaptureRequest(request);
}

void CefBrowserHostBase::AddAccessRequest(CefRefPtr<CefAccessRequest> request)
{
    // A request that does not derive from AlloyAccessRequestBase, or a null one, is dropped here.
    CefRefPtr<AlloyAccessRequestBase> kept = dynamic_cast<AlloyAccessRequestBase*>(request.get());
    if (kept) StateOf(this).request_manager->AddRequest(kept);
}
