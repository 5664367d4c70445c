/*
 * Receives the browser's client callbacks for one web view and passes them to the registered host
 * handler, wrapping CEF requests, callbacks and results in the host's own types. OnAfterCreated
 * binds the delegate to its browser, and OnBeforeClose or OnDestroy unbinds it; between them
 * browser_ is what popups, context images and begin frames work on. Where a callback returns a
 * value, it is mostly the host's answer, with a fixed default when no handler is registered. Load
 * results also feed running counters that go out as reports, and popups, choosers and image copies
 * run over several calls linked by stored state.
 */
#include "cef_delegate/pexa_handler_delegate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/logging.h"
#include "port/cef/libcef/browser/osr/render_widget_host_view_osr.h"
#include "port/cef/libcef/browser/osr/touch_selection_controller_client_osr.h"
#include "port/third_party/blink/clockboost_util.h"
#include "cef_delegate/pexa_context_menu_objects.h"
#include "cef_delegate/pexa_event_handler.h"
#include "cef_delegate/pexa_load_reports.h"
#include "cef_delegate/pexa_result_objects.h"
#include "cef_delegate/pexa_seams.h"
#include "include/cef_browser.h"
#include "include/cef_command_line.h"
#include "include/cef_frame.h"
#include "include/cef_image.h"
#include "include/cef_request_context.h"
#include "include/cef_task.h"
#include "kit/browser_host_base.h"
#include "kit/kit.h"
#include "mivo_adapter_helper.h"
#include "pasteboard_client_adapter.h"
#include "pexa_delegate.h"
#include "pexa_impl.h"
#include "performance_manager/graph.h"
#include "pexa_native_window_tracker.h"
#include "port/chrome/browser/predictors/visited_url_store.h"

namespace MIVO {
namespace Pexa {
namespace {

// Serials of early window requests (UI thread only).
int32_t g_popup_serial = 0;

// Quoted in the description of the error report for 4xx page loads.
constexpr char kHttpStatusRegistry[] = "https://www.iana.org/assignments/http-status-codes/http-status-codes.xhtml";

// Flattens CEF's multimap into a map. emplace does not overwrite, so of several headers with the
// same name the first one met is kept: "a" then "b" under one name leaves "a".
std::map<std::string, std::string> HeadersOf(CefRefPtr<CefRequest> request)
{
    CefRequest::HeaderMap multimap;
    request->GetHeaderMap(multimap);
    std::map<std::string, std::string> headers;
    for (const auto& entry : multimap) headers.emplace(entry.first.ToString(), entry.second.ToString());
    return headers;
}

// Dereferences the request, so callers check it for null first.
std::shared_ptr<PexaUrlResourceRequestImpl> RequestRecord(CefRefPtr<CefRequest> request, bool gesture,
                                                          bool main_frame, bool redirect)
{
    return std::make_shared<PexaUrlResourceRequestImpl>(request->GetMethod().ToString(), HeadersOf(request),
                                                        request->GetURL().ToString(), gesture, main_frame,
                                                        redirect);
}

// A range test that leans on the order of CEF's enum: foreground tab, background tab, popup and
// window lie between the two bounds, while the current tab lies below them.
bool IsNewWindowDisposition(int disposition)
{
    return disposition >= CEF_WOD_NEW_FOREGROUND_TAB && disposition <= CEF_WOD_NEW_WINDOW;
}

// Values the host does not know become -1. The two ranges differ: 2 is passed on as an alpha type
// but turns into -1 as a color type.
int32_t IconColorType(int32_t type) { return type == 0 || type == 1 ? type : -1; }
int32_t IconAlphaType(int32_t type) { return type >= 0 && type <= 2 ? type : -1; }

}  // namespace

// Returns null when the allocation fails, so the result needs a check. The raw pointer becomes a
// CefRefPtr on return, which takes the first reference.
CefRefPtr<PexaHandlerDelegate> PexaHandlerDelegate::Create(std::shared_ptr<PexaPreferenceDelegate> preference,
                                                           CefRefPtr<PexaRenderHandler> render_handler,
                                                           std::shared_ptr<PexaFindDelegate> find_delegate,
                                                           bool is_enhance_surface, void* window)
{
    PexaHandlerDelegate* delegate = new (std::nothrow)
        PexaHandlerDelegate(std::move(preference), render_handler, std::move(find_delegate), is_enhance_surface, window);
    if (!delegate) {
        LOG(ERROR) << "fail to create PexaHandlerDelegate instance";
        return nullptr;
    }
    return delegate;
}

// With an enhanced surface the window pointer is not stored, because OnBeforeClose then gives the
// surface back through the release listener instead of destroying a native window.
PexaHandlerDelegate::PexaHandlerDelegate(std::shared_ptr<PexaPreferenceDelegate> preference,
                                         CefRefPtr<PexaRenderHandler> render_handler,
                                         std::shared_ptr<PexaFindDelegate> find_delegate, bool is_enhance_surface,
                                         void* window)
    : preference_delegate_(std::move(preference)),
      render_handler_(render_handler),
      find_delegate_(std::move(find_delegate)),
      is_enhance_surface_(is_enhance_surface),
      native_window_(is_enhance_surface ? nullptr : window)
{
}

// Can be called before or after the browser exists, and a null handler unregisters. The flag and
// the handler are both stored before the browser is told, so the update runs with the new state in
// place.
void PexaHandlerDelegate::RegisterPexaHandler(std::shared_ptr<PexaHandler> handler)
{
    LOG(INFO) << "RegisterPexaHandler";
    answers_auth_ = handler != nullptr;
    pexa_handler_ = std::move(handler);
    // Only a page with a host handler has its requests paused for challenges.
    if (browser_) cef_kit::UpdateLoginInterception(browser_);
}

std::vector<std::string> PexaHandlerDelegate::GetHandlerStringList()
{
    return pexa_handler_ ? pexa_handler_->GetVisitedUrls() : std::vector<std::string>();
}

// Claims two message names and leaves all others to the caller by returning false. The claimed
// ones return true even with no handler, so they count as handled and are dropped. A message
// without arguments reaches the host as an empty string.
bool PexaHandlerDelegate::OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& name,
                                                   CefRefPtr<CefListValue> arguments)
{
    std::string message = name.ToString();
    if (message != "router.push" && message != "web.postmessage") return false;
    std::string first = arguments && arguments->GetSize() > 0 ? arguments->GetString(0).ToString() : "";
    if (!pexa_handler_) return true;
    if (message == "router.push") {
        pexa_handler_->OnRouterPush(first);
    } else {
        pexa_handler_->OnPagePostMessage(first);
    }
    return true;
}

// Life span ------------------------------------------------------------

void PexaHandlerDelegate::OnAfterCreated(CefRefPtr<CefBrowser> browser)
{
    // Three cases follow. A popup arriving while browser_ is empty means this delegate was made as
    // that popup's client and adopts it. A non-popup arriving while browser_ is empty is the
    // view's own page. A popup arriving when browser_ is set was opened by this page and is only
    // listed.
    LOG(INFO) << "PexaHandlerDelegate::OnAfterCreated IsPopup " << browser->IsPopup();
    if (!browser_ && browser->IsPopup()) {
        // The client of a view the host made for a popup.
        browser_ = browser;
        CefRefPtr<CefBrowserHostBase> host = CefBrowserHostBase::FromHost(browser->GetHost());
        InstallTouchView(host.get());
        if (preference_delegate_) {
            // The settings delegate is given the browser before it is asked to update preferences,
            // so the update has a browser to act on.
            preference_delegate_->SetBrowser(browser);
            preference_delegate_->UpdateWebPreferences();
            if (host) host->SetUserAgent(preference_delegate_->GetUserAgent());
        }
        if (host) {
            PexaHandlerSeams& seams = HandlerSeams();
            // Script objects saved by SavaLumoJSFunctionForPopup before this popup existed are
            // registered now. The map key is the object id, and the value is the object name with
            // its method list.
            for (const auto& entry : popup_script_objects_) {
                if (!seams.register_script_object) break;
                seams.register_script_object(browser, entry.second.first,
                                             {entry.second.second.begin(), entry.second.second.end()}, entry.first);
            }
        }
        return;
    }
    if (!browser_ && !browser->IsPopup()) {
        browser_ = browser;
        if (event_handler_) event_handler_->SetBrowser(browser);
        if (CefRefPtr<CefBrowserHostBase> host = CefBrowserHostBase::FromHost(browser->GetHost())) {
            // The view's ratio, set before its browser came, scales the touch hits.
            if (render_handler_ && render_handler_->display_ratio() > 0) {
                host->SetVirtualPixelRatio(static_cast<float>(render_handler_->display_ratio()));
            }
            scroll_boost_ = std::make_shared<content::InputRouterBoost>(nullptr);
            // The observer holds the boost weakly, so it does not outlive the delegate's own
            // reference; once that is gone, gestures return early. The host pointer is raw because
            // a counted reference inside the host's own observer would keep the host alive in a
            // cycle.
            std::weak_ptr<content::InputRouterBoost> boost = scroll_boost_;
            CefBrowserHostBase* page = host.get();
            touch_selection_menu_ = TouchSelectionMenu::Install(page);
            InstallTouchView(page);
            host->SetGestureObserver([boost, page](cef_kit::Gesture gesture, int64_t now_nanos) {
                std::shared_ptr<content::InputRouterBoost> router = boost.lock();
                if (!router) return;
                // Indexed by the numeric value of cef_kit::Gesture, so the entries must stay in
                // that enum's order, and a new gesture there needs an entry here.
                static const content::GestureType kTypes[] = {
                    content::GestureType::kScrollBegin, content::GestureType::kScrollUpdate,
                    content::GestureType::kScrollEnd, content::GestureType::kFlingStart,
                    content::GestureType::kFlingCancel};
                // Comparing the boost time before and after the event shows whether this very
                // event triggered a boost. If it was 100 and the event at 150 moves it to 150, the
                // script below runs; if it stays at 100, nothing more happens.
                int64_t before = router->last_boost_time();
                router->SendGestureEvent(kTypes[static_cast<int>(gesture)], now_nanos);
                if (gesture == cef_kit::Gesture::kScrollEnd) {
                    ClockboostUtil::DisableFlingBoost();
                } else if (router->last_boost_time() != before && router->last_boost_time() == now_nanos) {
                    // The renderer's side of the boost, in process: its video
                    // count is the page's laid-out video elements.
                    page->EvaluateScript(
                        "[...document.querySelectorAll('video')].filter(v => v.getClientRects().length).length",
                        [](CefRefPtr<CefValue> result, const std::string&) {
                            // A failed script or a result that is not an integer counts as no
                            // videos.
                            int videos = result && result->GetType() == VTYPE_INT ? result->GetInt() : 0;
                            // The utility takes a change rather than a total: with 2 on record and
                            // 5 found on the page it is given 3, and with 1 found it is given -1.
                            // This comes before the boost is enabled, so the boost starts with the
                            // current count.
                            ClockboostUtil::AddVideoLayout(videos - ClockboostUtil::VideoLayoutCount());
                            ClockboostUtil::EnableFlingBoost();
                        },
                        "__kit_boost");
                }
            });
        }
    } else if (browser->IsPopup()) {
        // Kept so that DoClose can tell how many popups are left and OnBeforeClose can remove the
        // one that closes.
        popup_browsers_.push_back(browser);
    }
    if (preference_delegate_) {
        // The settings delegate stays bound to the view's own page even when a popup has just been
        // created. The user agent below goes to the new browser instead, because each host has its
        // own.
        preference_delegate_->SetBrowser(browser_ ? browser_ : browser);
        preference_delegate_->UpdateWebPreferences();
        // Pages see the platform's user agent from their first load on.
        if (CefRefPtr<CefBrowserHostBase> host = CefBrowserHostBase::FromHost(browser->GetHost()))
            host->SetUserAgent(preference_delegate_->GetUserAgent());
    } else {
        LOG(ERROR) << "Failed to set browser to settings delegate";
    }
}

// Returning false lets CEF go on with the close; the host is told but cannot stop it here.
// closing_ is set when exactly one popup is listed at this point.
bool PexaHandlerDelegate::DoClose(CefRefPtr<CefBrowser>)
{
    LOG(INFO) << "PexaHandlerDelegate::DoClose";
    if (pexa_handler_) pexa_handler_->OnWindowCloseRequest();
    if (popup_browsers_.size() == 1) closing_ = true;
    return false;
}

// Releases what the view draws on, then forgets the browser that closed. A popup from the list is
// just removed from it, while the view's own page also loses its frame sink, touch menu and
// settings binding.
void PexaHandlerDelegate::OnBeforeClose(CefRefPtr<CefBrowser> browser)
{
    LOG(INFO) << "PexaHandlerDelegate::OnBeforeClose";
    if (is_enhance_surface_) {
        if (release_surface_listener_) {
            LOG(INFO) << "PexaHandlerDelegate:: ReleaseSurface";
            release_surface_listener_->ReleaseSurface();
        }
    } else if (native_window_) {
        if (WindowAdapter* windows = MivoAdapterHelper::GetInstance()->GetWindowAdapterInstance()) {
            windows->DestroyNativeWindow(native_window_);
        }
        // Cleared even when no window adapter was there to destroy it, so the same window is not
        // handed over for destruction twice.
        native_window_ = nullptr;
    }
    for (auto it = popup_browsers_.begin(); it != popup_browsers_.end(); ++it) {
        if ((*it)->IsSame(browser)) {
            // erase invalidates the iterator, so the loop has to stop right after it. A browser is
            // listed once, so there is nothing further to find.
            popup_browsers_.erase(it);
            break;
        }
    }
    if (browser_ && browser && browser_->IsSame(browser)) {
        // The sink's frame callback holds a reference to the browser; dropping the sink lets go of
        // it and ends the frame requests.
        root_sink_.reset();
        touch_selection_menu_.reset();  // it points at the page's host
        browser_ = nullptr;
        if (preference_delegate_) preference_delegate_->SetBrowser(nullptr);
    }
}

// The asynchronous half of opening a window. False means the host has been asked and will answer
// through NotifyPopupWindowResult; true means no request was made, because several windows are not
// allowed, there is no handler, or the disposition is not a new window.
bool PexaHandlerDelegate::OnPreBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& target_url,
                                           WindowOpenDisposition disposition, bool user_gesture,
                                           CefRefPtr<CefPopupWindowCallback> callback)
{
    LOG(INFO) << "PexaHandlerDelegate::OnPreBeforePopup";
    if (!preference_delegate_ || !preference_delegate_->IsMultiWindowAccess() || !pexa_handler_ ||
        !IsNewWindowDisposition(disposition)) {
        return true;
    }
    ++g_popup_serial;
    // Stored before the host is asked, because the host may answer from inside OnNewWindowRequest,
    // and NotifyPopupWindowResult would then find no callback to run.
    pending_popup_callback_ = callback;
    auto handle = std::make_shared<PexaPopupHandle>(g_popup_serial, 1);
    // Tells the host whether the page asked for a window of its own; both tab dispositions give
    // false.
    bool separate = disposition == CEF_WOD_NEW_POPUP || disposition == CEF_WOD_NEW_WINDOW;
    pexa_handler_->OnNewWindowRequest(target_url.ToString(), separate, user_gesture, handle);
    return false;
}

// Delivers the host's decision on the request that OnPreBeforePopup left pending. A call with
// nothing pending has no effect, so a second answer is ignored.
void PexaHandlerDelegate::NotifyPopupWindowResult(bool result)
{
    LOG(INFO) << "PexaHandlerDelegate::NotifyPopupWindowResult result: " << result;
    CefRefPtr<CefPopupWindowCallback> callback = pending_popup_callback_;
    // Emptied before the callback runs. Continue may lead to another window request that stores
    // its own callback, and clearing afterwards would wipe that one.
    pending_popup_callback_ = nullptr;
    if (!callback) return;
    if (result) {
        callback->Continue();
    } else {
        callback->Cancel();
    }
}

// Decides on a new window and wires it to the view the host made for it. True cancels the popup,
// and this is the result of every failed step. False lets it open with the client, settings and
// window info filled in here.
bool PexaHandlerDelegate::OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& target_url,
                                        const CefString&, WindowOpenDisposition disposition, bool user_gesture,
                                        const CefPopupFeatures&, CefWindowInfo& window_info,
                                        CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                                        CefRefPtr<CefDictionaryValue>& extra_info, bool*)
{
    LOG(INFO) << "PexaHandlerDelegate::OnBeforePopup";
    if (!preference_delegate_) {
        LOG(ERROR) << "PexaHandlerDelegate::OnBeforePopup preference_delegate is null";
        return true;
    }
    // When no new window is wanted or allowed, the target is loaded in the view's own page, after
    // its preferences are refreshed, and the popup itself is cancelled.
    if (!IsNewWindowDisposition(disposition) || !preference_delegate_->IsMultiWindowAccess()) {
        if (browser_) {
            preference_delegate_->UpdateWebPreferences();
            if (CefRefPtr<CefFrame> frame = browser_->GetMainFrame()) frame->LoadURL(target_url);
        }
        return true;
    }
    if (!pexa_handler_) {
        LOG(ERROR) << "PexaHandlerDelegate::OnBeforePopup pexa_handler is null";
        return true;
    }
    // Uses the serial as OnPreBeforePopup last left it, so both requests for one window carry the
    // same number. The second argument tells them apart: 1 there, 0 here.
    auto handle = std::make_shared<PexaPopupHandle>(g_popup_serial, 0);
    pexa_handler_->OnNewWindowRequest(target_url.ToString(), true, user_gesture, handle);
    // The host has to set the new view's id on the handle during OnNewWindowRequest, because it is
    // read back right here. An answer that comes later is too late, and the lookup below then has
    // no view to find.
    if (extra_info) extra_info->SetInt("pexa_id", handle->GetPexaId());
    PexaImpl* pexa = PexaImpl::FromID(handle->GetPexaId());
    if (!pexa) {
        LOG(ERROR) << "PexaHandlerDelegate::OnBeforePopup pexa is null";
        return true;
    }
    // The popup gets the new view's own handler delegate as its client, so its callbacks go to
    // that view and not to the opener. That delegate then meets the popup in OnAfterCreated with
    // browser_ still empty and adopts it.
    auto delegate = std::dynamic_pointer_cast<PexaDelegate>(pexa->GetDelegate());
    CefRefPtr<PexaHandlerDelegate> popup_client = delegate ? delegate->GetHandlerDelegate() : nullptr;
    client = popup_client.get();
    if (!client) {
        LOG(ERROR) << "PexaHandlerDelegate::OnBeforePopup client is null";
        return true;
    }
    std::shared_ptr<PexaPreferenceDelegate> popup_preference = delegate->GetPreference();
    if (popup_preference) {
        CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
        if (command_line && command_line->HasSwitch("off-screen-frame-rate")) {
            // atoi gives 0 for a value that is not a number. The rate is written before the
            // popup's preferences are computed into the same settings.
            settings.windowless_frame_rate = atoi(command_line->GetSwitchValue("off-screen-frame-rate").ToString().c_str());
        }
        popup_preference->ComputeBrowserSettings(settings);
    } else {
        // Without preferences of its own the popup takes over the opener's.
        preference_delegate_->ComputeBrowserSettings(settings);
    }
    // Off-screen rendering with no parent window.
    window_info.SetAsWindowless(nullptr);
    return false;
}

// Remembers a script object for a popup whose browser does not exist yet; OnAfterCreated registers
// the saved ones. It therefore has to be called before that. Saving the same object id again
// replaces the earlier entry, while an empty method list is ignored and leaves it in place.
void PexaHandlerDelegate::SavaLumoJSFunctionForPopup(const std::string& object_name,
                                                     const std::vector<std::string>& method_list, int32_t object_id)
{
    if (method_list.empty()) {
        LOG(INFO) << "PexaHandlerDelegate::SavaLumoJSFunctionForPopup method_list is empty";
        return;
    }
    popup_script_objects_[object_id] = {object_name, {method_list.begin(), method_list.end()}};
}

// Forces the page to close without asking its unload handlers. The local reference keeps the
// browser alive through CloseBrowser, even if OnBeforeClose runs during the call and clears
// browser_.
void PexaHandlerDelegate::OnDestroy()
{
    CefRefPtr<CefBrowser> browser = browser_;
    root_sink_.reset();
    if (browser && browser->GetHost()) browser->GetHost()->CloseBrowser(true);
    browser_ = nullptr;
    if (preference_delegate_) preference_delegate_->SetBrowser(nullptr);
}

// Attaches the touch-handling view to a page. A null page is accepted because callers pass the
// result of a host lookup unchecked. The view is identified by the native window's id or, when
// none was registered, by the view's own id; StartBeginFrames makes the same choice, and the two
// need to agree.
void PexaHandlerDelegate::InstallTouchView(CefBrowserHostBase* page)
{
    if (!page) return;
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    bool pinch_disabled = command_line && command_line->HasSwitch("disable-pinch");
    CefRenderWidgetHostViewOSR::InstallOnPage(page, accelerated_widget_ ? accelerated_widget_ : pexa_id_,
                                              pinch_disabled);
}

// Other code refers to the window by the id the tracker returns, not by the pointer. The pointer
// is kept so that OnBeforeClose can destroy the window.
void PexaHandlerDelegate::SetNativeWindow(void* window)
{
    native_window_ = window;
    accelerated_widget_ = PexaNativeWindowTracker::Instance().AddNativeWindow(window);
}

// Starts driving frames from outside the browser. Repeated calls do nothing while a sink exists,
// and nor does a call before the browser is bound or without the command line switch.
void PexaHandlerDelegate::StartBeginFrames()
{
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    if (root_sink_ || !browser_ || !command_line || !command_line->HasSwitch("enable-begin-frame-control")) return;
    viz::RootCompositorFrameSinkImpl::CreateParams params;
    params.frame_sink_id = viz::FrameSinkId{1, accelerated_widget_ ? accelerated_widget_ : pexa_id_};
    // A local copy for the lambdas, so they hold the browser itself rather than this delegate. A
    // frame task already posted can still run after the delegate has dropped browser_.
    CefRefPtr<CefBrowser> browser = browser_;
    // From the compositor thread to the UI thread, where the host lives.
    params.on_begin_frame = [browser](const viz::BeginFrameArgs&) {
        CefPostTask(TID_UI, [browser] {
            if (browser->GetHost()) browser->GetHost()->SendExternalBeginFrame();
        });
    };
    root_sink_ = viz::RootCompositorFrameSinkImpl::Create(std::move(params), viz::GetFrameSinkManager());
}

// Loads ------------------------------------------------------------------

void PexaHandlerDelegate::CountLoad(bool success)
{
    if (success) {
        ++success_count_;
    } else {
        ++failure_count_;
    }
    // The total is derived and not counted separately, so it cannot drift from its parts: 3
    // successes and 1 failure give 4.
    access_count_ = success_count_ + failure_count_;
}

// The failure is counted first, so the statistics sent with this error already include it.
void PexaHandlerDelegate::ReportError(const std::string& type, int32_t code, const std::string& description)
{
    CountLoad(false);
    ReportPageLoadError(static_cast<int32_t>(pexa_id_), type, code, description);
    ReportPageLoadStats(static_cast<int32_t>(pexa_id_), access_count_, success_count_, failure_count_);
}

void PexaHandlerDelegate::OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, TransitionType)
{
    LOG(INFO) << "PexaHandlerDelegate::OnLoadStart";
    if (frame && frame->IsMain() && pexa_handler_) pexa_handler_->OnPageLoadStart(frame->GetURL().ToString());
}

void PexaHandlerDelegate::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int http_status_code)
{
    LOG(INFO) << "PexaHandlerDelegate::OnLoadEnd";
    // Loads in subframes are neither passed to the host nor counted here.
    if (!frame || !frame->IsMain()) return;
    LOG(INFO) << "PexaHandlerDelegate:: Mainframe OnLoadEnd";
    if (pexa_handler_) pexa_handler_->OnPageLoadEnd(http_status_code, frame->GetURL().ToString());
    // Every status up to 399 is a success, including 0. 404 counts as a failure and gets an error
    // report below; 503 counts as a failure too but goes out with the statistics alone.
    CountLoad(http_status_code <= 399);
    if (http_status_code >= 400 && http_status_code <= 499) {
        ReportPageLoadError(static_cast<int32_t>(pexa_id_), "http client error", http_status_code,
                            std::string("refer to ") + kHttpStatusRegistry);
    }
    ReportPageLoadStats(static_cast<int32_t>(pexa_id_), access_count_, success_count_, failure_count_);
}

void PexaHandlerDelegate::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, ErrorCode error_code,
                                      const CefString& error_text, const CefString& failed_url)
{
    LOG(INFO) << "PexaHandlerDelegate::OnLoadError";
    // An aborted load, such as one replaced by another navigation, is not treated as an error: no
    // page, no host call, no count.
    if (error_code == ERR_ABORTED) return;
    if (pexa_handler_) {
        pexa_handler_->OnPageLoadError(error_code, error_text.ToString(), failed_url.ToString());
    } else if (frame) {
        // With no handler to show the failure, the frame that failed gets a built-in error page,
        // passed as a data URL so that it needs no further request.
        frame->LoadURL(ErrorPageDataUrl(ErrorPageHtml(failed_url.ToString(), error_text.ToString(), error_code)));
    }
    ReportError("failded url", error_code, error_text.ToString());
}

void PexaHandlerDelegate::OnResourceLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefRequest> request,
                                              bool is_main_frame, bool has_user_gesture, int error_code,
                                              const CefString& error_text)
{
    if (error_code == ERR_ABORTED) {
        LOG(WARNING) << "ignoring the error";
        return;
    }
    // The report below does not depend on the handler, so failures are counted for a view without
    // one as well.
    if (pexa_handler_ && request) {
        pexa_handler_->OnResourceLoadError(RequestRecord(request, has_user_gesture, is_main_frame, false),
                                           std::make_shared<PexaUrlResourceError>(error_code, error_text.ToString()));
    }
    ReportError("resource load error", error_code, error_text.ToString());
}

void PexaHandlerDelegate::OnHttpError(CefRefPtr<CefBrowser>, CefRefPtr<CefRequest> request, bool is_main_frame,
                                      bool has_user_gesture, CefRefPtr<CefResponse> response)
{
    // The status and its text come from the response, so without one there is nothing to report.
    if (!response) return;
    if (pexa_handler_ && request) {
        CefResponse::HeaderMap multimap;
        response->GetHeaderMap(multimap);
        std::map<std::string, std::string> headers;
        // As in HeadersOf, the first of several headers with one name is kept.
        for (const auto& entry : multimap) headers.emplace(entry.first.ToString(), entry.second.ToString());
        auto record = std::make_shared<PexaUrlResourceResponse>(response->GetMimeType().ToString(),
                                                                response->GetCharset().ToString(),
                                                                response->GetStatus(),
                                                                response->GetStatusText().ToString(), headers, "");
        pexa_handler_->OnHttpError(RequestRecord(request, has_user_gesture, is_main_frame, false), record);
    }
    ReportError("http error", response->GetStatus(), response->GetStatusText().ToString());
}

void PexaHandlerDelegate::OnRefreshAccessedHistory(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& url,
                                                   bool is_reload)
{
    std::string text = url.ToString();
    // The log gets the address up to the query, so "page?id=7" appears as "page"; with no '?' find
    // returns npos and the whole text is taken. The host receives the full address.
    LOG(DEBUG) << "PexaHandlerDelegate::OnRefreshAccessedHistory, intercepted url = " << text.substr(0, text.find('?'))
               << ", isReload = " << is_reload;
    if (!pexa_handler_) {
        LOG(ERROR) << "pexa handler is null";
        return;
    }
    // The form ids belong to the page being left. If they stayed, the list would not be empty when
    // the next page's first form is edited, and OnFormEditingStateChanged would not report that
    // edit.
    editing_forms_.clear();
    pexa_handler_->OnRefreshAccessedHistory(text, is_reload);
}

void PexaHandlerDelegate::OnPageVisible(CefRefPtr<CefBrowser>, const CefString& url, bool)
{
    LOG(INFO) << "PexaHandlerDelegate::OnPageVisible";
    if (pexa_handler_) pexa_handler_->OnPageVisible(url.ToString());
}

void PexaHandlerDelegate::OnFirstContentfulPaint(int64_t navigation_start_tick, int64_t first_contentful_paint_ms)
{
    LOG(INFO) << "PexaHandlerDelegate::OnFirstContentfulPaint";
    if (pexa_handler_) pexa_handler_->OnFirstContentfulPaint(navigation_start_tick, first_contentful_paint_ms);
}

void PexaHandlerDelegate::OnDataResubmission(CefRefPtr<CefBrowser>, CefRefPtr<CefCallback> callback)
{
    LOG(INFO) << "PexaHandlerDelegate::OnDataResubmission";
    // The wrapper carries CEF's callback, so the host can choose to continue or cancel after this
    // call has returned.
    if (pexa_handler_) pexa_handler_->OnDataResubmission(std::make_shared<PexaContinueCancelResultImpl>(callback));
}

void PexaHandlerDelegate::OnNavigationEntryCommitted(CefRefPtr<CefLoadCommittedDetails> details)
{
    LOG(INFO) << "PexaHandlerDelegate::OnNavigationEntryCommitted";
    if (!details) {
        LOG(WARNING) << "PexaHandlerDelegate::OnNavigationEntryCommitted failed for details is null";
        return;
    }
    if (!pexa_handler_) return;
    pexa_handler_->OnNavigationEntryCommitted(std::make_shared<PexaLoadCommittedDetails>(
        details->GetUrl().ToString(), details->GetNavigationType(), details->IsMainFrame(), details->IsSameDocument(),
        details->DidReplaceEntry()));
}

// Requests -------------------------------------------------------------

bool PexaHandlerDelegate::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefRequest> request, bool user_gesture, bool is_redirect)
{
    LOG(INFO) << "PexaHandlerDelegate::OnBeforeBrowse";
    if (!request) {
        LOG(ERROR) << "PexaHandlerDelegate::OnBeforeBrowse request is null";
        // False lets the navigation go on.
        return false;
    }
    // The list is the persistent profile's file: an off-the-record page's
    // navigations stay out of it.
    CefRefPtr<CefRequestContext> context =
        browser && browser->GetHost() ? browser->GetHost()->GetRequestContext() : nullptr;
    // Recorded before the host is consulted, so the list also takes in navigations that the host
    // then stops. Subframes are left out.
    if (frame && frame->IsMain() && context && context->IsGlobal()) {
        predictors::VisitedUrlStore::GetInstance()->RecordVisit(
            predictors::VisitedUrlEntry::FromUrl(request->GetURL().ToString()));
    }
    if (!pexa_handler_) return false;
    // True from the host cancels the navigation.
    return pexa_handler_->ShouldOverrideNavigation(
        RequestRecord(request, user_gesture, frame && frame->IsMain(), is_redirect));
}

// True means that the host has taken the request and will answer through the result object,
// possibly later. With no handler, or when the host declines, false is returned and no credentials
// are supplied.
bool PexaHandlerDelegate::GetAuthCredentials(CefRefPtr<CefBrowser>, const CefString&, bool, const CefString& host,
                                             int, const CefString& realm, const CefString&,
                                             CefRefPtr<CefAuthCallback> callback)
{
    LOG(INFO) << "PexaHandlerDelegate: GetAuthCredentials";
    auto result = std::make_shared<PexaAuthResultImpl>(callback);
    return pexa_handler_ && pexa_handler_->OnHttpAuthRequest(result, host.ToString(), realm.ToString());
}

// Reduces CEF's certificate errors to the host's few kinds: a wrong name is 1, a bad date 2, an
// untrusted authority or known interception 3. Anything else, a revoked certificate for example,
// becomes 0.
int32_t SslErrorKind(int error_code)
{
    switch (error_code) {
        case ERR_CERT_COMMON_NAME_INVALID: return 1;
        case ERR_CERT_DATE_INVALID: return 2;
        case ERR_CERT_AUTHORITY_INVALID:
        case ERR_CERT_KNOWN_INTERCEPTION_BLOCKED: return 3;
        default: return 0;
    }
}

bool PexaHandlerDelegate::OnCertificateError(CefRefPtr<CefBrowser>, cef_errorcode_t cert_error, const CefString&,
                                             CefRefPtr<CefSSLInfo>, CefRefPtr<CefCallback> callback)
{
    LOG(INFO) << "PexaHandlerDelegate::OnCertificateError happened";
    int32_t kind = SslErrorKind(cert_error);
    LOG(INFO) << "PexaHandlerDelegate::OnCertificateError SslErrorConvert: "
              << "cef err = " << cert_error << ", pexa err = " << kind;
    auto result = std::make_shared<PexaContinueCancelResultImpl>(callback);
    // With no handler the answer is false, which makes CEF refuse the connection. With one, the
    // host decides through the result object.
    return pexa_handler_ && pexa_handler_->OnSslError(result, kind);
}

// Copies the key types and issuers into plain strings, since the host's interface does not use
// CefString. True leaves the choice to the host through the result object.
bool PexaHandlerDelegate::OnSelectClientCertificate(CefRefPtr<CefBrowser>, bool, const CefString& host, int port,
                                                    const std::vector<CefString>& key_types,
                                                    const std::vector<CefString>& issuers,
                                                    CefRefPtr<CefSelectClientCertificateCallback> callback)
{
    LOG(INFO) << "PexaHandlerDelegate::OnSelectClientCertificate";
    std::vector<std::string> types, names;
    for (const CefString& type : key_types) types.push_back(type.ToString());
    for (const CefString& issuer : issuers) names.push_back(issuer.ToString());
    auto result = std::make_shared<PexaClientCertResultImpl>(callback);
    return pexa_handler_ && pexa_handler_->OnClientCertificateRequest(result, host.ToString(), port, types, names);
}

void PexaHandlerDelegate::OnRenderProcessTerminated(CefRefPtr<CefBrowser>, TerminationStatus status)
{
    static const char* const kReasons[] = {"Pprocess abnormal termination", "process was killed", "process crashed",
                                           "process out of memory", "process exit unkonow"};
    if (!pexa_handler_) {
        LOG(ERROR) << "invalid pexa handler (nullptr)";
        return;
    }
    // Keeps the status inside the five entries of kReasons: 0 to 3 are used as they are, and any
    // other value becomes 4, the last entry. The same number goes to the host and into the report.
    int32_t reason = status >= 0 && status <= 3 ? static_cast<int32_t>(status) : 4;
    LOG(INFO) << "render process exit, reason = " << reason;
    pexa_handler_->OnRenderProcessExited(reason);
    ReportPageLoadError(static_cast<int32_t>(pexa_id_), "render exitted", reason, kReasons[reason]);
}

bool PexaHandlerDelegate::CanSendCookie()
{
    PexaHandlerSeams& seams = HandlerSeams();
    // Cookies are allowed unless a policy function is installed and says no.
    return !seams.is_accept_cookie_allowed || seams.is_accept_cookie_allowed();
}

// Saving follows the same policy as sending.
bool PexaHandlerDelegate::CanSaveCookie() { return CanSendCookie(); }

// Display ----------------------------------------------------------------

void PexaHandlerDelegate::OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title)
{
    if (pexa_handler_) pexa_handler_->OnPageTitle(title.ToString());
}

bool PexaHandlerDelegate::OnConsoleMessage(CefRefPtr<CefBrowser>, int level, const CefString& message,
                                           const CefString& source, int line)
{
    if (!pexa_handler_) return false;
    PexaConsoleLog log;
    log.line = line;
    log.message = message.ToString();
    // Levels 1 to 4 are passed on unchanged; everything else, 0 included, is reported as 5.
    log.level = level >= 1 && level <= 4 ? level : 5;
    log.source = source.ToString();
    return pexa_handler_->OnConsoleMessage(log);
}

void PexaHandlerDelegate::OnLoadingProgressChange(CefRefPtr<CefBrowser>, double progress)
{
    // A fraction becomes a whole percentage, cut and not rounded: 0.456 gives 45.
    if (pexa_handler_) pexa_handler_->OnLoadProgress(static_cast<int32_t>(progress * 100));
}

bool PexaHandlerDelegate::OnCursorChange(CefRefPtr<CefBrowser>, int type, const CefCursorInfo& info)
{
    LOG(DEBUG) << "OnCursorChange type: " << type;
    if (!pexa_handler_) {
        LOG(ERROR) << "OnCursorChange pexa handler is nullptr";
        return false;
    }
    // Types from 50 up are refused, and false leaves the cursor to the browser.
    if (type >= 50) {
        LOG(ERROR) << "OnCursorChange type exception";
        return false;
    }
    PexaCursorInfo cursor;
    // Type 45 with a real size is the one case that carries a bitmap. Other types reach the host
    // with a default cursor record.
    if (type == 45 && info.size.width > 0 && info.size.height > 0) {
        cursor.width = info.size.width;
        cursor.height = info.size.height;
        cursor.x = info.hotspot.x;
        cursor.y = info.hotspot.y;
        cursor.scale = info.image_scale_factor;
        // Four bytes per pixel, so 32 by 32 takes 4096 bytes. Both sides are widened before
        // multiplying, so the product is not computed in int.
        size_t bytes = static_cast<size_t>(cursor.width) * static_cast<size_t>(cursor.height) * 4;
        cursor.buff.reset(new (std::nothrow) uint8_t[bytes]);
        if (!cursor.buff) {
            LOG(ERROR) << "OnCursorChange make_unique failed";
            return false;
        }
        if (info.buffer) {
            // The host gets its own copy, held by the cursor record, so it does not depend on the
            // browser's buffer after this call.
            std::memcpy(cursor.buff.get(), info.buffer, bytes);
        } else {
            // A cursor announced without pixels becomes a zeroed bitmap, so the host does not read
            // uninitialised memory.
            std::memset(cursor.buff.get(), 0, bytes);
        }
    }
    return pexa_handler_->OnCursorChange(type, cursor);
}

void PexaHandlerDelegate::OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen)
{
    if (!pexa_handler_) {
        LOG(ERROR) << "OnFullscreenModeChange pexa_handler_ is null";
        return;
    }
    if (fullscreen) {
        // The exit object carries the browser, which lets the host end fullscreen from its side
        // later on.
        pexa_handler_->OnFullScreenEnter(std::make_shared<PexaFullScreenExitHandlerImpl>(browser));
    } else {
        pexa_handler_->OnFullScreenExit();
    }
}

void PexaHandlerDelegate::OnReceivedTouchIconUrl(CefRefPtr<CefBrowser>, const CefString& icon_url, bool precomposed)
{
    if (pexa_handler_) pexa_handler_->OnTouchIconUrl(icon_url.ToString(), precomposed);
}

void PexaHandlerDelegate::OnReceivedIcon(const void* data, int signed_width, int signed_height, int color_type,
                                         int alpha_type)
{
    // Negative sizes become 0; cast directly to size_t they would turn into huge values.
    size_t width = static_cast<size_t>(std::max(0, signed_width));
    size_t height = static_cast<size_t>(std::max(0, signed_height));
    if (!data) {
        LOG(ERROR) << "onReceivedIcon get error";
        return;
    }
    if (!pexa_handler_) return;
    pexa_handler_->OnPageIcon(data, width, height, IconColorType(color_type), IconAlphaType(alpha_type));
    // Taken after the host call. The mutex is not recursive, so a host that calls GetFavicon from
    // inside OnPageIcon would deadlock if the lock were already held.
    std::lock_guard<std::mutex> lock(icon_lock_);
    icon_data_ = data;
    icon_width_ = width;
    icon_height_ = height;
    icon_color_type_ = color_type;
    icon_alpha_type_ = alpha_type;
}

void PexaHandlerDelegate::OnReceivedIconUrl(const CefString& image_url, const void* data, int signed_width,
                                            int signed_height, int color_type, int alpha_type)
{
    size_t width = static_cast<size_t>(std::max(0, signed_width));
    size_t height = static_cast<size_t>(std::max(0, signed_height));
    if (!data) {
        LOG(ERROR) << "OnReceivedIconUrl get error";
        return;
    }
    if (!app_client_extension_listener_ || !app_client_extension_listener_->on_received_icon_url) return;
    std::string url = image_url.ToString();
    // The listener gets a C string of its own, or null when there is no address. It is freed as
    // soon as the call returns, so a listener that needs it longer has to copy it.
    char* copy = url.empty() ? nullptr : strdup(url.c_str());
    app_client_extension_listener_->on_received_icon_url(copy, width, height, IconColorType(color_type),
                                                         IconAlphaType(alpha_type),
                                                         app_client_extension_listener_->value);
    free(copy);
}

// Hands out the icon last stored by OnReceivedIcon, under the same lock so that the size and types
// belong to the same icon. The outputs are written only when true is returned.
bool PexaHandlerDelegate::GetFavicon(const void** data, size_t& width, size_t& height, int32_t& color_type,
                                     int32_t& alpha_type)
{
    std::lock_guard<std::mutex> lock(icon_lock_);
    if (!data) {
        LOG(ERROR) << "data is null";
        return false;
    }
    if (!icon_data_) {
        LOG(ERROR) << "data_ is null";
        return false;
    }
    *data = icon_data_;
    width = icon_width_;
    height = icon_height_;
    color_type = icon_color_type_;
    alpha_type = icon_alpha_type_;
    return true;
}

void PexaHandlerDelegate::OnScaleChanged(CefRefPtr<CefBrowser>, float old_page_scale, float new_page_scale)
{
    if (!render_handler_) {
        LOG(ERROR) << "render handler is nullptr";
        return;
    }
    if (pexa_handler_) {
        LOG(INFO) << "OnScaleChanged new scale: " << new_page_scale << " old scale: " << old_page_scale;
        pexa_handler_->OnScaleChanged(old_page_scale, new_page_scale);
    }
    // Kept for OnSelectPopupMenu, which sizes its text by it. It is stored with or without a host
    // handler, but not when the render handler is missing.
    page_scale_ = new_page_scale;
}

void PexaHandlerDelegate::OnAudioStateChanged(CefRefPtr<CefBrowser>, bool audible)
{
    // A node of 0 means the view has no page in the performance graph, so the graph is skipped;
    // the host is told either way.
    if (int64_t node = page_node_) performance_manager::Graph::Get().SetAudible(node, audible);
    if (pexa_handler_) pexa_handler_->OnAudioStateChanged(audible);
}

void PexaHandlerDelegate::OnMediaStateChanged(CefRefPtr<CefBrowser>, int media_type, int state)
{
    LOG(INFO) << "PexaHandlerDelegate::OnMediaStateChanged, MediaType: " << media_type
              << " MediaPlayingState: " << state << " pexa_id: " << pexa_id_;
    // State 0 is playing; a pause or an end is 1.
    if (int64_t node = page_node_) performance_manager::Graph::Get().SetMediaPlaying(node, state == 0);
    if (pexa_handler_) pexa_handler_->OnActivityStateChanged(state, media_type);
}

void PexaHandlerDelegate::OnFormEditingStateChanged(CefRefPtr<CefBrowser>, bool is_editing, uint64_t form_id)
{
    // The host hears when the first form starts being edited and when the last one stops. If forms
    // 7 and 9 start in turn, only 7 is reported; when 7 ends nothing is sent, and when 9 ends the
    // stop goes out.
    bool was_empty = editing_forms_.empty();
    auto it = std::find(editing_forms_.begin(), editing_forms_.end(), form_id);
    if (is_editing && it == editing_forms_.end()) {
        editing_forms_.push_back(form_id);
    } else if (!is_editing && it != editing_forms_.end()) {
        editing_forms_.erase(it);
    } else {
        // A start for a form already listed, or an end for one that is not, changes nothing and is
        // ignored.
        return;
    }
    if (was_empty == editing_forms_.empty()) return;
    LOG(INFO) << "PexaHandlerDelegate::OnFormEditingStateChanged, is_editing: " << is_editing
              << " pexa_id: " << pexa_id_;
    // Uses the same call as media playback and the same states, 0 for active and 1 for stopped,
    // with 2 as the activity type.
    if (pexa_handler_) pexa_handler_->OnActivityStateChanged(is_editing ? 0 : 1, 2);
}

// Downloads, focus, keys ------------------------------------------------

bool PexaHandlerDelegate::OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                                           const CefString&, CefRefPtr<CefBeforeDownloadCallback>)
{
    LOG(INFO) << "PexaHandlerDelegate::OnBeforeDownload";
    if (!item || !item->IsValid()) {
        LOG(ERROR) << "PexaHandlerDelegate::OnBeforeDownload error, not invalid";
        return false;
    }
    // The listener is given the details of the download, while CEF's own download callback is not
    // used. The user agent is empty when the browser or its host is missing.
    if (download_listener_) {
        CefRefPtr<CefBrowserHostBase> host = browser ? CefBrowserHostBase::FromHost(browser->GetHost()) : nullptr;
        download_listener_->OnDownloadStart(item->GetURL().ToString(), host ? host->GetDefaultUserAgent() : "",
                                            item->GetContentDisposition().ToString(),
                                            item->GetMimeType().ToString(), item->GetTotalBytes());
    }
    return false;
}

bool PexaHandlerDelegate::OnSetFocus(CefRefPtr<CefBrowser>, FocusSource)
{
    if (pexa_handler_) {
        // The host has the last word on focus. If it refuses, true cancels the focus change; with
        // no handler the browser takes focus as usual.
        if (pexa_handler_->RequestFocus()) {
            focus_accepted_ = true;
        } else {
            LOG(DEBUG) << "pexa_handler request focus unsuccessful, need't to set focus";
            return true;
        }
    }
    return false;
}

// Common path for both key callbacks: pre selects the call made before the page sees the key,
// otherwise the one for keys the page left unhandled. A key or action with no counterpart in the
// host's tables is not reported, and false lets the browser carry on with it.
bool PexaHandlerDelegate::ReportKey(const CefKeyEvent& event, bool pre)
{
    LOG(DEBUG) << (pre ? "PexaHandlerDelegate::OnPreKeyEvent type:" : "PexaHandlerDelegate::OnKeyEvent type:")
               << event.type << ", win:" << event.windows_key_code;
    if (!pexa_handler_) return false;
    int32_t action = ConvertInputCode("mivokeyaction", event.type);
    int32_t key_code = ConvertInputCode("mivokeycode", event.windows_key_code);
    if (action == -1 || key_code == -1) return false;
    auto key = std::make_shared<PexaKeyEvent>(key_code, action);
    return pre ? pexa_handler_->OnPreKeyEvent(key) : pexa_handler_->OnUnhandledKeyEvent(key);
}

bool PexaHandlerDelegate::OnPreKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent& event, CefEventHandle, bool*)
{
    return ReportKey(event, true);
}

bool PexaHandlerDelegate::OnKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent& event, CefEventHandle)
{
    return ReportKey(event, false);
}

// Dialogs and choosers ------------------------------------------------

bool PexaHandlerDelegate::OnJSDialog(CefRefPtr<CefBrowser>, const CefString& origin_url, JSDialogType dialog_type,
                                     const CefString& message_text, const CefString& default_prompt_text,
                                     CefRefPtr<CefJSDialogCallback> callback, bool& suppress_message)
{
    if (!pexa_handler_) return false;
    suppress_message = false;
    // The host answers the dialog through this object, so it can return true at once and give the
    // user's reply later.
    auto result = std::make_shared<PexaJsDialogResultImpl>(callback);
    std::string url = origin_url.ToString();
    std::string message = message_text.ToString();
    switch (dialog_type) {
        case JSDIALOGTYPE_ALERT: return pexa_handler_->OnJsAlert(url, message, result);
        case JSDIALOGTYPE_CONFIRM: return pexa_handler_->OnJsConfirm(url, message, result);
        case JSDIALOGTYPE_PROMPT:
            return pexa_handler_->OnJsPrompt(url, message, default_prompt_text.ToString(), result);
    }
    return false;
}

bool PexaHandlerDelegate::OnBeforeUnloadDialog(CefRefPtr<CefBrowser> browser, const CefString& message_text, bool,
                                               CefRefPtr<CefJSDialogCallback> callback)
{
    if (!pexa_handler_) return false;
    // CEF gives no address with this dialog, so the main frame's is used, or an empty one when
    // there is no frame.
    std::string url = browser && browser->GetMainFrame() ? browser->GetMainFrame()->GetURL().ToString() : "";
    return pexa_handler_->OnJsBeforeUnload(url, message_text.ToString(),
                                           std::make_shared<PexaJsDialogResultImpl>(callback));
}

bool PexaHandlerDelegate::OnFileDialog(CefRefPtr<CefBrowser>, FileDialogMode mode, const CefString& title,
                                       const CefString& default_file_path, const std::vector<CefString>& accept_filters,
                                       CefRefPtr<CefFileDialogCallback> callback)
{
    static const char* const kTitles[] = {"open file", "open files", "open file folder", "save as"};
    if (!pexa_handler_) return false;
    // Modes 1 to 3 are passed on and any other becomes 0, a plain open. The result also indexes
    // kTitles when the page gives no title, so mode 3 then shows "save as".
    int32_t host_mode = mode >= 1 && mode <= 3 ? static_cast<int32_t>(mode) : 0;
    std::string text = title.ToString();
    if (text.empty()) text = kTitles[host_mode];
    std::vector<std::string> accept;
    for (const CefString& filter : accept_filters) accept.push_back(filter.ToString());
    auto params = std::make_shared<PexaFileSelectorParamsImpl>(host_mode, text, accept, default_file_path.ToString(),
                                                               false);
    return pexa_handler_->OnFileSelector(std::make_shared<FileSelectorCallbackImpl>(callback), params);
}

void PexaHandlerDelegate::OnSelectPopupMenu(CefRefPtr<CefBrowser>, const CefRect& bounds, int item_height,
                                            double item_font_size, int selected_item,
                                            const std::vector<CefSelectPopupItem>& items, bool right_aligned,
                                            bool allow_multiple_selection, CefRefPtr<CefSelectPopupCallback> callback)
{
    if (!pexa_handler_ || !render_handler_) return;
    auto params = std::make_shared<PexaSelectPopupMenuParam>();
    auto ratio = static_cast<float>(render_handler_->screen_ratio());
    // CEF's rectangle is scaled to screen pixels and cut to whole numbers: at a ratio of 1.5, an x
    // of 11 becomes 16. The item height is passed on unscaled.
    params->bounds = {static_cast<int32_t>(bounds.x * ratio), static_cast<int32_t>(bounds.y * ratio),
                      static_cast<int32_t>(bounds.width * ratio), static_cast<int32_t>(bounds.height * ratio)};
    params->item_height = item_height;
    // The page scale is used as a percentage: at 150, a 16 point font becomes 24.
    params->item_font_size = page_scale_ * item_font_size / 100;
    params->selected_item = selected_item;
    for (const CefSelectPopupItem& item : items) {
        params->menu_items.push_back({item.label.ToString(), item.tool_tip.ToString(), item.type, item.action,
                                      item.text_direction, item.has_text_direction_override, item.enabled,
                                      item.checked});
    }
    params->right_aligned = right_aligned;
    params->allow_multiple_selection = allow_multiple_selection;
    pexa_handler_->OnSelectPopupMenu(params, std::make_shared<PexaSelectPopupMenuCallbackImpl>(callback));
}

namespace {

// The host's answer goes to the browser side of the chooser pipe.
class ChooserPipeReply : public CefDateTimeChooserCallback {
public:
    // Held weakly, so a host that keeps the reply object does not keep the connection alive.
    explicit ChooserPipeReply(std::weak_ptr<content::DateTimeChooserConnection> connection)
        : connection_(std::move(connection))
    {
    }
    void Continue(bool success, double value) override
    {
        // An answer given after the connection has gone is dropped.
        if (auto connection = connection_.lock()) connection->Reply(success, value);
    }

private:
    std::weak_ptr<content::DateTimeChooserConnection> connection_;
    IMPLEMENT_REFCOUNTING(ChooserPipeReply);
};

}  // namespace

void PexaHandlerDelegate::OnDateTimeChooserPopup(CefRefPtr<CefBrowser> browser, const CefDateTimeChooserParams& params,
                                                 const std::vector<CefDateTimeSuggestion>& suggestions,
                                                 CefRefPtr<CefDateTimeChooserCallback> callback)
{
    if (!browser || !callback || !pexa_handler_) return;
    DateTimeChooser chooser;
    std::vector<DateTimeSuggestion> host_suggestions;
    // Built here just to check the limits before anything opens; ShowDateTimeChooser builds the
    // chooser that the host receives. A refused range is answered at once, so the page is not left
    // waiting.
    if (!MakeDateTimeChooser(params, suggestions, &chooser, &host_suggestions)) {
        LOG(WARNING) << "date time chooser minimum > maxinum, is invald";
        callback->Continue(false, 0);
        return;
    }
    // Made on first use and kept for later choosers. It gets three functions: how to post to the
    // UI thread, how to show a chooser, and what to do when one closes. The posting function is
    // read from the seams at this moment, so a replacement installed later has no effect on it.
    if (!date_time_chooser_) {
        date_time_chooser_ = std::make_shared<content::DateTimeChooserConnection>(
            [post = HandlerSeams().post_to_ui](std::function<void()> task) {
                if (post)
                    post(std::move(task));
                else
                    CefPostTask(TID_UI, std::move(task));
            },
            [this](const content::DateTimeDialogValue& value) { ShowDateTimeChooser(value); },
            [this] {
                if (pexa_handler_) pexa_handler_->OnDateTimeChooserClose();
            });
    }
    content::DateTimeDialogValue value;
    value.dialog_type = params.dialog_type;
    value.dialog_value = params.dialog_value;
    value.minimum = params.minimum;
    value.maximum = params.maximum;
    value.step = params.step;
    for (const CefDateTimeSuggestion& s : suggestions)
        value.suggestions.push_back({s.value, s.localized_value.ToString(), s.label.ToString()});
    // The lambda holds CEF's callback until the host's answer comes back through the connection.
    // If the chooser cannot be opened, the page gets a negative answer right away.
    if (!date_time_chooser_->Open(value, [callback](bool success, double chosen) { callback->Continue(success, chosen); }))
        callback->Continue(false, 0);
}

// Called by the connection with the value that OnDateTimeChooserPopup sent. It rebuilds the CEF
// parameters in order to use the same conversion, then shows the chooser with a reply object that
// leads back into the connection.
void PexaHandlerDelegate::ShowDateTimeChooser(const content::DateTimeDialogValue& value)
{
    if (!pexa_handler_) return;
    CefDateTimeChooserParams params;
    params.dialog_type = value.dialog_type;
    params.dialog_value = value.dialog_value;
    params.minimum = value.minimum;
    params.maximum = value.maximum;
    params.step = value.step;
    std::vector<CefDateTimeSuggestion> suggestions;
    for (const content::DateTimeSuggestion& s : value.suggestions)
        suggestions.push_back({s.value, s.localized_value, s.label});
    DateTimeChooser chooser;
    std::vector<DateTimeSuggestion> host_suggestions;
    if (!MakeDateTimeChooser(params, suggestions, &chooser, &host_suggestions)) return;
    CefRefPtr<CefDateTimeChooserCallback> reply = new ChooserPipeReply(date_time_chooser_);
    // The chooser's type goes along with the reply, because the host's answer has to be turned
    // back into the single number that Continue takes.
    pexa_handler_->OnDateTimeChooser(chooser, host_suggestions,
                                     std::make_shared<PexaDateTimeChooserCallbackImpl>(chooser.type, reply));
}

void PexaHandlerDelegate::OnDateTimeChooserClose()
{
    // The host hears the close from the browser side as the pipe goes.
    if (date_time_chooser_) date_time_chooser_->Close();
}

// Permissions ----------------------------------------------------------

void PexaHandlerDelegate::OnGeolocationShow(const CefString& origin)
{
    if (!pexa_handler_) return;
    // One callback object is made at the first prompt and shared by all later ones.
    if (!geolocation_callback_) geolocation_callback_ = std::make_shared<PexaGeolocationCallback>(browser_);
    pexa_handler_->OnGeolocationPrompt(origin.ToString(), geolocation_callback_);
}

void PexaHandlerDelegate::OnGeolocationHide()
{
    if (pexa_handler_) pexa_handler_->OnGeolocationPromptHidden();
}

void PexaHandlerDelegate::OnPermissionRequest(CefRefPtr<CefAccessRequest> request)
{
    if (pexa_handler_) pexa_handler_->OnPermissionRequest(std::make_shared<PexaAccessRequestImpl>(request));
}

void PexaHandlerDelegate::OnScreenCaptureRequest(CefRefPtr<CefScreenCaptureAccessRequest> request)
{
    // The request is tested for null here because its origin is read for the log.
    LOG(INFO) << "PexaHandlerDelegate::OnScreenCaptureRequest origin: " << (request ? request->Origin().ToString() : "");
    if (pexa_handler_) {
        pexa_handler_->OnScreenCaptureRequest(std::make_shared<PexaScreenCaptureAccessRequestImpl>(request));
    }
}

void PexaHandlerDelegate::OnPermissionRequestCanceled(CefRefPtr<CefAccessRequest> request)
{
    // This wraps the request in a new object, not the one given to OnPermissionRequest, so the
    // host cannot match the two by address.
    if (pexa_handler_) pexa_handler_->OnPermissionRequestCanceled(std::make_shared<PexaAccessRequestImpl>(request));
}

// Menus and find -------------------------------------------------------

void PexaHandlerDelegate::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                              CefRefPtr<CefContextMenuParams>, CefRefPtr<CefMenuModel>)
{
    // The CEF menu model is left as it is; the menu itself is put up by the host from
    // RunContextMenu.
    LOG(INFO) << "PexaHandlerDelegate::OnBeforeContextMenu";
}

bool PexaHandlerDelegate::RunContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                         CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel>,
                                         CefRefPtr<CefRunContextMenuCallback> callback)
{
    if (!pexa_handler_ || !render_handler_) return false;
    auto host_params =
        std::make_shared<PexaContextMenuParamsImpl>(params, static_cast<float>(render_handler_->display_ratio()));
    auto host_callback = std::make_shared<PexaContextMenuCallbackImpl>(callback);
    // Remembered before the host shows the menu, since a copy command may follow at once.
    // OnGetImageForContextNode needs this address if the image cannot be taken from the page.
    if (params) context_image_url_ = params->GetSourceUrl().ToString();
    bool shown = pexa_handler_->RunContextMenu(host_params, host_callback);
    // When the host shows no menu nobody else would answer, so CEF's callback is cancelled here.
    if (!shown) host_callback->Cancel();
    return shown;
}

// Handles one command, copying an image; all others return false and get CEF's own handling. The
// copy only starts here: the image arrives in OnGetImageForContextNode, which can fall back to
// OnGetImageFromCache, and either one puts it on the pasteboard.
bool PexaHandlerDelegate::OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                                               CefRefPtr<CefContextMenuParams> params, int command_id, int)
{
    if (command_id != MENU_ID_IMAGE_COPY || !browser) return false;
    if (params) context_image_url_ = params->GetSourceUrl().ToString();
    if (HandlerSeams().get_image_for_context_node) HandlerSeams().get_image_for_context_node(browser);
    return true;
}

void PexaHandlerDelegate::OnContextMenuDismissed(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>)
{
    if (pexa_handler_) pexa_handler_->OnContextMenuDismissed();
}

bool PexaHandlerDelegate::RunQuickMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefPoint& location,
                                       const CefSize& size, int edit_state_flags,
                                       CefRefPtr<CefRunQuickMenuCallback> callback)
{
    if (!pexa_handler_ || !render_handler_) return false;
    auto params = std::make_shared<PexaQuickMenuParamsImpl>(location.x, location.y, size.width, size.height,
                                                            edit_state_flags);
    // The quick menu is placed around the selection, so the host also gets the current state of
    // each of the three touch handle types, 0 to 2.
    for (int32_t type = 0; type < 3; ++type) params->SetTouchHandleState(render_handler_->GetTouchHandleState(type), type);
    return pexa_handler_->RunQuickMenu(params, std::make_shared<PexaQuickMenuCallbackImpl>(callback));
}

void PexaHandlerDelegate::OnQuickMenuDismissed(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>)
{
    if (pexa_handler_) pexa_handler_->OnQuickMenuDismissed();
}

void PexaHandlerDelegate::OnGetImageForContextNode(CefRefPtr<CefImage> image)
{
    LOG(INFO) << "PexaHandlerDelegate::OnGetImageForContextNode";
    // A usable image is not empty and has a version at scale 1, the one CopyImageToPasteboard
    // reads.
    if (image && !image->IsEmpty() && image->HasRepresentation(1.0f)) {
        CopyImageToPasteboard(image);
        return;
    }
    LOG(WARNING) << "OnGetImageForContextNode image is invalid";
    // Second attempt, by the address remembered when the menu opened. Its result comes back in
    // OnGetImageFromCache, which has no further fallback.
    if (browser_ && HandlerSeams().get_image_from_cache) HandlerSeams().get_image_from_cache(browser_, context_image_url_);
}

void PexaHandlerDelegate::OnGetImageFromCache(CefRefPtr<CefImage> image)
{
    if (image && !image->IsEmpty() && image->HasRepresentation(1.0f)) {
        CopyImageToPasteboard(image);
        return;
    }
    LOG(WARNING) << "OnGetImageFromCache image is invalid";
}

// Puts the image on the pasteboard as RGBA pixels at scale 1. It dereferences the image, so both
// callers test it first.
void PexaHandlerDelegate::CopyImageToPasteboard(CefRefPtr<CefImage> image)
{
    int width = 0, height = 0;
    CefRefPtr<CefBinaryValue> bitmap =
        image->GetAsBitmap(1.0f, CEF_COLOR_TYPE_RGBA_8888, CEF_ALPHA_TYPE_PREMULTIPLIED, width, height);
    size_t size = bitmap ? bitmap->GetSize() : 0;
    // A missing bitmap has size 0 and leaves the buffer null, so the check below covers both that
    // and a failed allocation; past it, bitmap is not null.
    void* buffer = size > 0 ? calloc(size, 1) : nullptr;
    if (!buffer) {
        LOG(ERROR) << "calloc bitmap failed";
        return;
    }
    bitmap->GetData(buffer, size, 0);
    auto pixels = std::make_shared<ClipBoardImageData>();
    pixels->colorType = ClipBoardImageColorType::COLOR_TYPE_RGBA_8888;
    pixels->alphaType = static_cast<ClipBoardImageAlphaType>(1);
    pixels->data = static_cast<uint32_t*>(buffer);
    pixels->dataSize = size;
    // Rows are packed with four bytes per pixel, so a width of 100 gives 400 bytes.
    pixels->rowBytes = static_cast<size_t>(width) * 4;
    pixels->width = width;
    pixels->height = height;
    std::shared_ptr<PasteDataRecordAdapter> record = PasteDataRecordAdapter::NewRecord(MIMETYPE_PIXELMAP);
    if (record && record->SetImgData(pixels)) {
        LOG(INFO) << "set img to record success";
        if (PasteBoardClientAdapter* pasteboard = MivoAdapterHelper::GetInstance()->GetPasteBoard()) {
            pasteboard->SetPasteData({record});
        }
    } else {
        LOG(ERROR) << "set img to record failed";
    }
    // The record was filled from this memory, so it is released only after the record has gone to
    // the pasteboard. This point is reached on success and on failure alike.
    free(buffer);
}

void PexaHandlerDelegate::OnFindResult(CefRefPtr<CefBrowser>, int identifier, int count, const CefRect&,
                                       int active_match_ordinal, bool final_update)
{
    // The match rectangle is not passed on; the find delegate gets the counts, the active match
    // and whether this is the final update.
    if (find_delegate_) find_delegate_->OnFindResult(identifier, count, active_match_ordinal, final_update);
}

}  // namespace Pexa
}  // namespace MIVO
