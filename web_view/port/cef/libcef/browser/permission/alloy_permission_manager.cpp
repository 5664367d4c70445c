/*
 * Takes permission requests from pages and completes each one once its distinct kinds are all
 * settled. RequestPermissions files a PendingRequest under a new id and calls Ask for the kinds no
 * other waiting request of that origin covers. Ask settles a kind on the spot or hands the browser
 * host a lambda, whose answer arrives in OnPermissionRequestResponse. Both completion paths take
 * the request out of pending_ before running its callback, because that callback may come back
 * into this object.
 */
#include "port/cef/libcef/browser/permission/alloy_permission_manager.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/logging.h"
#include "include/cef_command_line.h"
#include "cef_delegate/pexa_seams.h"
#include "kit/browser_host_base.h"
#include "port/cef/libcef/browser/permission/alloy_access_request.h"
#include "port/cef/libcef/browser/permission/alloy_geolocation_access.h"
#include "third_party/webrtc/desktop_capturer.h"

namespace {

using blink::PermissionType;
using Status = blink::mojom::PermissionStatus;

// The bound is exclusive: 40000010 does not pass the gate, 40000011 does.
constexpr int64_t kClipboardApiVersion = 40000010;

}  // namespace

void AlloyPermissionManager::Install()
{
    // The factory builds a new manager at each call, so waiting requests and ids belong to one
    // delegate and are not shared.
    content::SetPermissionControllerDelegateFactory(
        [] { return std::unique_ptr<content::PermissionControllerDelegate>(new AlloyPermissionManager); });
    CefBrowserHostBase::AddPageCreatedHook([](CefBrowserHostBase* host) { host->SetUpPermissions(); });
    content::SetMediaAccessHook(RequestMediaAccessPermission);
    // A granted screen capture records through the platform's capturers.
    content::SetDesktopCapturerFactory([](const content::DesktopMediaID& id) {
        std::unique_ptr<webrtc::DesktopCapturer> capturer;
        if (id.type == content::DesktopMediaID::TYPE_SCREEN) {
            capturer = webrtc::DesktopCapturer::CreateRawScreenCapturer();
        } else if (id.type == content::DesktopMediaID::TYPE_WINDOW) {
            capturer = webrtc::DesktopCapturer::CreateRawWindowCapturer();
        }
        // kFakeId names no particular source, so selection is skipped and the capturer keeps its
        // own default. An id that is neither screen nor window yields a null capturer.
        if (capturer && id.id != content::DesktopMediaID::kFakeId) capturer->SelectSource(id.id);
        return capturer;
    });
    // The host's geolocation answer: retained first when asked, then given
    // to the browser's prompt queue.
    MIVO::Pexa::PexaHandlerSeams& seams = MIVO::Pexa::HandlerSeams();
    seams.store_geolocation = [](const std::string& origin, bool allow, bool incognito) {
        // A temporary object is enough here, since the decisions live in the data base and not in
        // the object.
        CefRefPtr<AlloyGeolocationAccess> access = new AlloyGeolocationAccess;
        if (allow) {
            access->GrantGeolocationForOrigin(origin, incognito);
        } else {
            access->DenyGeolocationForOrigin(origin, incognito);
        }
    };
    seams.answer_geolocation = [](CefRefPtr<CefBrowser> browser, const std::string& origin, bool allow) {
        CefRefPtr<CefBrowserHostBase> host = browser ? CefBrowserHostBase::FromHost(browser->GetHost()) : nullptr;
        if (host) host->NotifyGeolocationPermission(allow, origin);
    };
}

// The shared cell holds a raw pointer to this manager, and answer lambdas keep only a weak
// reference to the cell. An answer that arrives after destruction finds the cell gone or null and
// does nothing.
AlloyPermissionManager::AlloyPermissionManager() : weak_self_(std::make_shared<AlloyPermissionManager*>(this)) {}

// Withdraws the prompts still open at the hosts. If requests 1 and 2 both wait for geolocation of
// one origin, request 1 sees that 2 still wants it and aborts nothing; request 2 then sees 1
// cancelled and aborts, so the shared prompt is withdrawn once.
AlloyPermissionManager::~AlloyPermissionManager()
{
    for (auto& entry : pending_) {
        PendingRequest& r = *entry.second;
        if (r.cancelled) continue;
        // Set before the inner search, so that later entries no longer count this request as
        // wanting the prompt.
        r.cancelled = true;
        for (PermissionType p : r.permissions) {
            if (r.answered.count(p)) continue;
            bool wanted = false;
            for (auto& other : pending_) {
                const PendingRequest& o = *other.second;
                if (other.first != entry.first && !o.cancelled && o.origin == r.origin && o.Has(p) &&
                    !o.answered.count(p)) {
                    wanted = true;
                }
            }
            if (!wanted) {
                CefRefPtr<CefBrowserHostBase> host =
                    r.frame_host ? dynamic_cast<CefBrowserHostBase*>(r.frame_host.get()) : nullptr;
                if (host) {
                    // The four cases match the kinds Ask passes to a host; the other kinds are
                    // settled inside Ask and do not wait for an answer.
                    switch (p) {
                        case PermissionType::MIDI_SYSEX: host->AbortAskMIDISysexPermission(r.origin); break;
                        case PermissionType::CLIPBOARD_READ_WRITE:
                            host->AbortAskClipboardReadWritePermission(r.origin);
                            break;
                        case PermissionType::PROTECTED_MEDIA_IDENTIFIER:
                            host->AbortAskProtectedMediaIdentifierPermission(r.origin);
                            break;
                        case PermissionType::GEOLOCATION: host->AbortAskGeolocationPermission(r.origin); break;
                        default: NOTREACHED();
                    }
                }
            }
            r.Set(p, Status::DENIED);
        }
    }
    pending_.clear();
    *weak_self_ = nullptr;
}

void AlloyPermissionManager::RequestPermission(PermissionType permission, const content::RenderFrameHostRef& frame,
                                               const std::string& requesting_origin, bool user_gesture,
                                               std::function<void(PermissionStatus)> callback)
{
    RequestPermissions({permission}, frame, requesting_origin, user_gesture,
                       [callback](const std::vector<PermissionStatus>& statuses) {
                           // An empty status list counts as a denial, so the single-permission
                           // caller still gets a value.
                           if (callback) callback(statuses.empty() ? Status::DENIED : statuses[0]);
                       });
}

void AlloyPermissionManager::RequestPermissions(const std::vector<PermissionType>& permissions,
                                                const content::RenderFrameHostRef& frame,
                                                const std::string& requesting_origin, bool, StatusesCallback callback)
{
    // Nothing to ask: the callback gets an empty list at once and no id is used up.
    if (permissions.empty()) {
        if (callback) callback({});
        return;
    }
    std::unique_ptr<PendingRequest> request(new PendingRequest);
    request->permissions = permissions;
    request->frame_host = frame.host;
    request->frame_id = frame.frame_id;
    request->origin = requesting_origin;
    request->callback = std::move(callback);
    // Every slot starts as DENIED and is overwritten by Set. index maps a kind to its slot: for
    // {GEOLOCATION, MIDI_SYSEX} they are 0 and 1, and results come back in the order the caller
    // gave.
    request->results.assign(permissions.size(), Status::DENIED);
    for (size_t i = 0; i < permissions.size(); ++i) request->index.emplace(permissions[i], i);
    std::vector<bool> must_ask(permissions.size(), true);
    for (size_t i = 0; i < permissions.size(); ++i) {
        // The new request is not in pending_ yet, so the search cannot match the request itself. A
        // kind still open elsewhere is left unanswered here and filled in by
        // OnPermissionRequestResponse; a kind already answered there is copied now, and may
        // complete this request without any prompt.
        for (auto& entry : pending_) {
            const PendingRequest& other = *entry.second;
            if (!other.Has(permissions[i]) || other.origin != requesting_origin) continue;
            // Waiting in another request: answered with it.
            if (other.answered.count(permissions[i])) {
                request->Set(permissions[i], other.results[other.index.at(permissions[i])]);
            }
            must_ask[i] = false;
            break;
        }
    }
    // Ids are not reused, because an answer lambda finds its request by id alone. Stopping here
    // also prevents the signed overflow the increment would cause.
    if (next_id_ == INT_MAX) LOG(FATAL) << "permission request ids exhausted";
    int id = next_id_++;
    pending_[id] = std::move(request);
    for (size_t i = 0; i < permissions.size(); ++i) {
        // A host may answer inside Ask, which can complete and erase the request. The id is
        // therefore looked up again in each round, and FinishIfDone accepts an id that is gone.
        if (must_ask[i] && pending_.count(id)) Ask(id, permissions[i]);
    }
    FinishIfDone(id);
}

void AlloyPermissionManager::Ask(int request_id, PermissionType permission)
{
    // The request must still be pending, since at() throws otherwise. After a host call below, r
    // is not touched again: an immediate answer may already have erased it.
    PendingRequest& r = *pending_.at(request_id);
    std::weak_ptr<AlloyPermissionManager*> weak = weak_self_;
    auto answer = [weak, request_id, permission](bool allowed) {
        std::shared_ptr<AlloyPermissionManager*> self = weak.lock();
        if (self && *self) (*self)->OnPermissionRequestResponse(request_id, permission, allowed);
    };
    // The clipboard gate is evaluated only for CLIPBOARD_READ_WRITE, so its log lines do not
    // appear for other kinds. When it fails, the kind needs no host and is granted below.
    bool needs_host = permission == PermissionType::MIDI_SYSEX || permission == PermissionType::GEOLOCATION ||
                      permission == PermissionType::PROTECTED_MEDIA_IDENTIFIER ||
                      (permission == PermissionType::CLIPBOARD_READ_WRITE && ClipboardGatePasses());
    // A closed host counts as none. That matters only for kinds that need one: WAKE_LOCK_SCREEN is
    // granted without a browser.
    CefRefPtr<CefBrowserHostBase> host = r.frame_host && !r.frame_host->is_closed()
                                             ? dynamic_cast<CefBrowserHostBase*>(r.frame_host.get())
                                             : nullptr;
    if (needs_host && !host) {
        // No browser host to ask: the kind is denied, so that the request
        // still completes.
        LOG(WARNING) << "permission " << static_cast<int>(permission) << " of " << r.origin << " without a browser";
        r.Set(permission, Status::DENIED);
        return;
    }
    switch (permission) {
        case PermissionType::MIDI_SYSEX: host->AskMIDISysexPermission(r.origin, answer); break;
        case PermissionType::GEOLOCATION: host->RequestGeolocationPermission(r.origin, answer); break;
        case PermissionType::PROTECTED_MEDIA_IDENTIFIER: host->AskProtectedMediaIdentifierPermission(r.origin, answer); break;
        case PermissionType::CLIPBOARD_READ_WRITE:
            if (needs_host) {
                host->AskClipboardReadWritePermission(r.origin, answer);
            } else {
                r.Set(permission, Status::GRANTED);
            }
            break;
        case PermissionType::WAKE_LOCK_SCREEN:
        case PermissionType::CLIPBOARD_SANITIZED_WRITE: r.Set(permission, Status::GRANTED); break;
        default:
            NOTREACHED();
            // Should execution continue past NOTREACHED, the kind is still settled, so Done() can
            // become true and the caller gets its callback.
            r.Set(permission, Status::DENIED);
            break;
    }
}

// False does not deny anything: it makes Ask grant clipboard access without a prompt. A missing
// switch, an empty value and a version at or below the bound all give false.
bool AlloyPermissionManager::ClipboardGatePasses()
{
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    if (!command_line || !command_line->HasSwitch("user-api-version")) {
        LOG(ERROR) << "kMivoAppApiVersion not exist";
        LOG(INFO) << "application version <= 10";
        return false;
    }
    std::string text = command_line->GetSwitchValue("user-api-version").ToString();
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old value would make a good number
    // look bad. With "40000011x" the end pointer stops at the x, and the text is rejected as a
    // whole.
    errno = 0;
    long long version = text.empty() ? 0 : std::strtoll(text.c_str(), &end, 10);
    // Not a number counts as absent.
    bool number = !text.empty() && end && *end == '\0' && errno == 0;
    if (!number || version <= kClipboardApiVersion) {
        LOG(INFO) << "application version <= 10";
        return false;
    }
    return true;
}

// The id serves only to find the origin; the answer then settles this kind in every waiting
// request of that origin. If request 1 waits for geolocation and request 2 for geolocation and
// MIDI, one answer finishes 1 and leaves 2 waiting for MIDI. An id no longer pending is ignored.
void AlloyPermissionManager::OnPermissionRequestResponse(int request_id, PermissionType permission, bool allowed)
{
    auto found = pending_.find(request_id);
    if (found == pending_.end()) return;
    // Copied, because the loop may erase the request that owns the string.
    std::string origin = found->second->origin;
    std::vector<std::pair<StatusesCallback, std::vector<PermissionStatus>>> finished;
    for (auto it = pending_.begin(); it != pending_.end();) {
        PendingRequest& r = *it->second;
        if (!r.Has(permission) || r.origin != origin) {
            ++it;
            continue;
        }
        r.Set(permission, allowed ? Status::GRANTED : Status::DENIED);
        if (!r.Done()) {
            ++it;
            continue;
        }
        if (!r.cancelled) finished.emplace_back(std::move(r.callback), r.results);
        it = pending_.erase(it);
    }
    // Callbacks run after the loop, since one that starts a new request would change pending_
    // during the iteration. They use moved-out callbacks and copied results, not the erased
    // entries.
    for (auto& f : finished) {
        if (f.first) f.first(f.second);
    }
}

// Completes a request whose last kind was settled without a host answer, by a direct grant, a
// denial or a status copied from another request. It does nothing if an answer has already
// finished the request.
void AlloyPermissionManager::FinishIfDone(int request_id)
{
    auto found = pending_.find(request_id);
    if (found == pending_.end() || !found->second->Done()) return;
    std::unique_ptr<PendingRequest> request = std::move(found->second);
    pending_.erase(found);
    if (request->callback) request->callback(request->results);
}

// The result depends on the kind alone: neither the origins nor earlier answers change it.
AlloyPermissionManager::PermissionStatus AlloyPermissionManager::GetPermissionStatus(PermissionType permission,
                                                                                     const std::string&,
                                                                                     const std::string&)
{
    return permission == PermissionType::CLIPBOARD_READ_WRITE || permission == PermissionType::CLIPBOARD_SANITIZED_WRITE
               ? Status::GRANTED
               : Status::DENIED;
}
