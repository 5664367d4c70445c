// The browser delegate's page control and view state: zoom, scrolling,
// the visibility life cycle, focus and the view options; and the loading
// operations beyond URL loads.
#include <cmath>

#include "base/logging.h"
#include "include/cef_browser.h"
#include "pexa_delegate.h"
#include "performance_manager/graph.h"
#include "port/cef/libcef/browser/alloy/alloy_client_cert_selection.h"
#include "port/cef/libcef/browser/printing/mivo_print_manager.h"

namespace MIVO {
namespace Pexa {

// Zoom ------------------------------------------------------------------

int32_t PexaDelegate::Zoom(float zoom_factor)
{
    LOG(DEBUG) << "PexaDelegate::Zoom";
    // The checks run in a fixed order: missing preferences give -1, zoom switched off in the
    // preferences gives 17100004, and a missing browser gives -1 again. A caller can thus tell a
    // refused zoom from a view that isn't ready.
    if (!preference_delegate_) {
        LOG(ERROR) << "preference_delegate_ get fail";
        return -1;
    }
    if (!preference_delegate_->GetZoomAccess()) return 17100004;
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "JSAPI Zoom can not get browser";
        return -1;
    }
    // The view size is divided by the virtual pixel ratio before it goes along with the factor, so
    // a view 1080 wide at ratio 3 is passed as 360.
    host->ZoomBy(zoom_factor, width_ / virtual_pixel_ratio_, height_ / virtual_pixel_ratio_);
    return 0;
}

// Follows the same checks and return codes as Zoom, but takes its step from zoom_in_factor_
// instead of an argument; ZoomOut does so with zoom_out_factor_. A change to the checks has to be
// made in all three.
int32_t PexaDelegate::ZoomIn()
{
    LOG(DEBUG) << "PexaDelegate::ZoomIn";
    if (!preference_delegate_) return -1;
    if (!preference_delegate_->GetZoomAccess()) return 17100004;
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "JSAPI ZoomIn can not get browser";
        return -1;
    }
    host->ZoomBy(zoom_in_factor_, width_ / virtual_pixel_ratio_, height_ / virtual_pixel_ratio_);
    return 0;
}

int32_t PexaDelegate::ZoomOut()
{
    LOG(DEBUG) << "PexaDelegate::ZoomOut";
    if (!preference_delegate_) return -1;
    if (!preference_delegate_->GetZoomAccess()) return 17100004;
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "JSAPI ZoomOut can not get browser";
        return -1;
    }
    host->ZoomBy(zoom_out_factor_, width_ / virtual_pixel_ratio_, height_ / virtual_pixel_ratio_);
    return 0;
}

// Scrolling -------------------------------------------------------------

void PexaDelegate::ScrollTo(float x, float y)
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "JSAPI ScrollTo can not get browser";
        return;
    }
    if (!render_handler_) return;
    // Callers give positions in units that the display ratio turns into the browser's own: at
    // ratio 2, ScrollTo(10, 50) asks for 20, 100. A ratio of zero or less would collapse or mirror
    // the target, so the call is dropped and logged.
    double ratio = render_handler_->display_ratio();
    if (ratio <= 0) {
        LOG(ERROR) << "get ratio invalid: " << ratio;
        return;
    }
    host->ScrollTo(static_cast<float>(x * ratio), static_cast<float>(y * ratio));
}

void PexaDelegate::ScrollBy(float delta_x, float delta_y)
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "JSAPI ScrollBy can not get browser";
        return;
    }
    if (!render_handler_) return;
    // The same conversion as in ScrollTo, applied to a distance: at ratio 2, a delta of -15
    // becomes -30, the sign and so the direction being kept.
    double ratio = render_handler_->display_ratio();
    if (ratio <= 0) {
        LOG(ERROR) << "get ratio invalid: " << ratio;
        return;
    }
    host->ScrollBy(static_cast<float>(delta_x * ratio), static_cast<float>(delta_y * ratio));
}

// Velocities go to the browser as given, without the display ratio that ScrollTo and ScrollBy
// apply, so a caller must not expect the same units here.
void PexaDelegate::SlideScroll(float velocity_x, float velocity_y)
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "JSAPI SlideScroll can not get browser";
        return;
    }
    host->SlideScroll(velocity_x, velocity_y);
}

void PexaDelegate::PageUp(bool top)
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host || !render_handler_ || !handler_delegate_) return;
    // GetPageScale is used as a percentage: 200 becomes 2. The check below must come before the
    // division by scale, since a page scale of 0 would otherwise give an infinite height.
    float scale = handler_delegate_->GetPageScale() / 100;
    if (scale <= 0) {
        LOG(ERROR) << "get scale invalid: " << scale;
        return;
    }
    // The view height is divided by the scale, so a view 1600 high on a page at 200 percent passes
    // 800. The first argument picks the direction, true for up; the second is the inverse of top.
    host->ScrollPageUpDown(true, !top, height_ / scale);
}

// Mirrors PageUp with the direction flag false, and needs the browser, the render handler and the
// page handler in the same way; if one is missing, nothing scrolls.
void PexaDelegate::PageDown(bool bottom)
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host || !render_handler_ || !handler_delegate_) return;
    float scale = handler_delegate_->GetPageScale() / 100;
    if (scale <= 0) {
        LOG(ERROR) << "get scale invalid: " << scale;
        return;
    }
    host->ScrollPageUpDown(false, !bottom, height_ / scale);
}

void PexaDelegate::InitialScale(float scale)
{
    LOG(DEBUG) << "PexaDelegate::InitialScale";
    if (scale == initial_scale_) return;
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!render_handler_ || !host) return;
    // The given scale is divided by the display ratio before it reaches the browser: 150 at ratio
    // 1.5 arrives as 100.
    host->SetInitialScale(static_cast<float>(scale / render_handler_->display_ratio()));
}

void PexaDelegate::PutBackgroundColor(int32_t color)
{
    // The cast is for the log alone: a color with its top bit set is negative as int32_t, so -1 is
    // printed as 4294967295.
    LOG(DEBUG) << "PexaDelegate::PutBackgroundColor color: " << static_cast<uint32_t>(color);
    if (CefRefPtr<CefBrowserHostBase> host = GetHostBase()) host->SetBackgroundColor(color);
    // The preference is written even when there is no browser yet, so the color isn't lost if it
    // is set early.
    if (preference_delegate_) preference_delegate_->SetBackgroundColor(color);
}

// Visibility ------------------------------------------------------------

void PexaDelegate::OnPause()
{
    LOG(DEBUG) << "PexaDelegate::OnPause, pexa_id = " << pexa_id_;
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) return;
    // Focus is dropped on each pause, even when the view is already hidden. The handler's accepted
    // flag and the event handler's focus are reset with it, so that a later OnFocus asks the
    // browser again instead of believing that focus is still held.
    browser->GetHost()->SetFocus(false);
    if (handler_delegate_) {
        handler_delegate_->ClearFocusAccepted();
        if (event_handler_) event_handler_->SetFocused(false);
    }
    // is_hidden_ remembers what the browser was last told, so a second OnPause without an
    // OnContinue between them sends no second WasHidden(true).
    if (!is_hidden_) {
        LOG(DEBUG) << "PexaDelegate::OnPause set hidden, pexa_id = " << pexa_id_;
        browser->GetHost()->WasHidden(true);
        is_hidden_ = true;
    }
    is_paused_ = true;
    // Runs after the flags are changed, because the page node's visibility is computed from them;
    // the other three visibility methods keep the same order.
    UpdatePageNode();
}

void PexaDelegate::OnContinue()
{
    LOG(DEBUG) << "PexaDelegate::OnContinue, pexa_id = " << pexa_id_;
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) return;
    // A view that resumes while covered is reported as occluded rather than shown. For example,
    // after OnPause, OnOccluded only records its flag because the view is hidden. OnContinue then
    // clears is_hidden_ and sends WasOccluded(true), and a later OnUnoccluded finds the view
    // unhidden but occluded and sends WasOccluded(false).
    if (is_occluded_) {
        LOG(DEBUG) << "PexaDelegate::OnContinue set occluded, pexa_id = " << pexa_id_;
        is_hidden_ = false;
        browser->GetHost()->WasOccluded(true);
        UpdatePageNode();
        return;
    }
    if (is_hidden_) {
        LOG(DEBUG) << "PexaDelegate::OnContinue set unhidden, pexa_id = " << pexa_id_;
        browser->GetHost()->WasHidden(false);
        is_hidden_ = false;
    }
    // Focus comes back only if OnBlur asked for it during the pause. The test reads is_paused_, so
    // it has to stand before the line that clears that flag, and the request is reset once served
    // so that the next resume doesn't take focus again.
    if (handler_delegate_ && handler_delegate_->IsRefocusOnContinue() && is_paused_) {
        browser->GetHost()->SetFocus(true);
        handler_delegate_->SetRefocusOnContinue(false);
    }
    is_paused_ = false;
    UpdatePageNode();
}

void PexaDelegate::OnOccluded()
{
    LOG(DEBUG) << "PexaDelegate::OnOccluded, pexa_id = " << pexa_id_;
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) return;
    // The browser is told only on a real change of a visible view. If the view is hidden, the flag
    // below is still set, and OnContinue passes the occlusion on later.
    if (!is_hidden_ && !is_occluded_) {
        LOG(DEBUG) << "PexaDelegate::OnOccluded set occluded, pexa_id = " << pexa_id_;
        browser->GetHost()->WasOccluded(true);
    }
    is_occluded_ = true;
    UpdatePageNode();
}

void PexaDelegate::OnUnoccluded()
{
    LOG(DEBUG) << "PexaDelegate::OnUnoccluded, pexa_id = " << pexa_id_;
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) return;
    // If the view is hidden, only the flag is cleared, and the next OnContinue then takes its
    // normal path and unhides the view.
    if (!is_hidden_ && is_occluded_) {
        LOG(DEBUG) << "PexaDelegate::OnUnoccluded set unoccluded, pexa_id = " << pexa_id_;
        browser->GetHost()->WasOccluded(false);
    }
    is_occluded_ = false;
    UpdatePageNode();
}

// Passes the combined state to the performance graph: the page counts as visible only when it is
// neither hidden nor occluded. A page_node_ of 0 means there is no node to update.
void PexaDelegate::UpdatePageNode()
{
    if (page_node_ != 0) performance_manager::Graph::Get().SetVisible(page_node_, !is_hidden_ && !is_occluded_);
}

// Focus -------------------------------------------------------------------

bool PexaDelegate::OnFocus()
{
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) {
        LOG(ERROR) << "PexaDelegate::OnFocus GetBrowser().get() fail";
        return false;
    }
    // The browser is asked only while the handler hasn't accepted focus yet, which avoids repeated
    // requests. Without a handler nothing is asked, and the result is still true because it
    // reports the browser's presence alone.
    if (handler_delegate_ && !handler_delegate_->IsFocusAccepted()) browser->GetHost()->SetFocus(true);
    return true;
}

void PexaDelegate::OnBlur()
{
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) {
        LOG(ERROR) << "PexaDelegate::OnBlur GetBrowser().get() fail";
        return;
    }
    // A view that doesn't hold accepted focus has nothing to give up, so a stray or repeated blur
    // ends here and can't set the refocus request below.
    if (!handler_delegate_ || !handler_delegate_->IsFocusAccepted()) return;
    handler_delegate_->ClearFocusAccepted();
    if (event_handler_) event_handler_->SetFocused(false);
    browser->GetHost()->SetFocus(false);
    // Focus lost while the view is paused is noted, and OnContinue gives it back. A blur in the
    // running state leaves no such request.
    if (is_paused_) handler_delegate_->SetRefocusOnContinue(true);
}

// View options ------------------------------------------------------------

void PexaDelegate::SetEnableLowerFrameRate(bool enabled)
{
    LOG(DEBUG) << "PexaDelegate::SetEnableLowerFrameRate, pexa_id = " << pexa_id_;
    // The view options belong to the browser host, so without a browser the value is dropped, not
    // kept for later. The other setters that write view_options() behave alike: call them once the
    // browser exists.
    if (CefRefPtr<CefBrowserHostBase> host = GetHostBase()) host->view_options().lower_frame_rate = enabled;
}

void PexaDelegate::SetShouldFrameSubmissionBeforeDraw(bool should)
{
    if (CefRefPtr<CefBrowserHostBase> host = GetHostBase()) host->view_options().frame_submission_before_draw = should;
}

void PexaDelegate::SetDrawRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) return;
    // This points into the host's own options, so the four writes take effect there directly; host
    // keeps the object alive meanwhile. The order is x, y, width, height, so the last two are
    // sizes and not the right and bottom edges.
    int32_t* rect = host->view_options().draw_rect;
    rect[0] = x;
    rect[1] = y;
    rect[2] = width;
    rect[3] = height;
}

void PexaDelegate::SetDrawMode(int32_t mode)
{
    if (CefRefPtr<CefBrowserHostBase> host = GetHostBase()) host->view_options().draw_mode = mode;
}

void PexaDelegate::SetAudioMuted(bool muted)
{
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) {
        LOG(ERROR) << "SetAudioMuted can not get browser";
        return;
    }
    // Muting goes through the standard CEF host call, while the two audio setters below only store
    // a value in the view options.
    browser->GetHost()->SetAudioMuted(muted);
}

void PexaDelegate::SetAudioResumeInterval(int32_t interval)
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "SetAudioResumeInterval can not get browser";
        return;
    }
    host->view_options().audio_resume_interval = interval;
}

void PexaDelegate::SetAudioExclusive(bool exclusive)
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "SetAudioExclusive can not get browser";
        return;
    }
    host->view_options().audio_exclusive = exclusive;
}

// The print manager of the page's web contents; null (logged) without one.
static std::shared_ptr<printing::MivoPrintManager> PrintManagerOf(CefBrowserHostBase* host)
{
    // Looked up anew on each call instead of being cached, so the callers don't hold on to a
    // manager between calls. They must handle null, which is logged here once for all of them.
    std::shared_ptr<printing::MivoPrintManager> manager = printing::MivoPrintManager::FromWebContents(host);
    if (!manager) LOG(ERROR) << "mivo_print_manager is nullptr";
    return manager;
}

void* PexaDelegate::CreateWebPrintDocumentAdapter(const std::string& job_name)
{
    LOG(DEBUG) << "Create Web print document adapter jobName = " << job_name;
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "CreateWebPrintDocumentAdapter can not get browser";
        return nullptr;
    }
    std::shared_ptr<printing::MivoPrintManager> manager = PrintManagerOf(host.get());
    // Null means either no browser or no print manager; the log tells which.
    return manager ? manager->CreateWebPrintDocumentAdapter() : nullptr;
}

void PexaDelegate::SetPrintBackground(bool enabled)
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "SetPrintBackground can not get browser";
        return;
    }
    // The option is stored before the print manager is looked up, so the choice is kept in the
    // view options even when there is no manager to receive it.
    host->view_options().print_background = enabled;
    std::shared_ptr<printing::MivoPrintManager> manager = PrintManagerOf(host.get());
    if (manager) manager->SetPrintBackground(enabled);
}

bool PexaDelegate::GetPrintBackground()
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "GetPrintBackground can not get browser";
        return false;
    }
    std::shared_ptr<printing::MivoPrintManager> manager = PrintManagerOf(host.get());
    // The answer comes from the print manager and not from the view option, and false also covers
    // a missing browser or manager.
    return manager ? manager->GetPrintBackground() : false;
}

void PexaDelegate::SetWindowId(uint32_t window_id)
{
    // The handler gets the id first and as a signed value, even when there is no browser yet; the
    // early return below skips only the browser's part.
    if (handler_delegate_) handler_delegate_->SetWindowId(static_cast<int32_t>(window_id));
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "SetWindowId failed, can not get browser";
        return;
    }
    // The browser gets the window id together with this view's pexa_id_, which ties the two
    // together.
    host->SetWindowId(window_id, pexa_id_);
}

void PexaDelegate::SetToken(void* token)
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "SetToken can not get browser";
        return;
    }
    // Only the raw pointer is stored and no ownership is taken here, so the caller has to keep the
    // object alive for as long as the options may be read.
    host->view_options().token = token;
}

void PexaDelegate::SetVirtualKeyBoardArg(int32_t width, int32_t height, double keyboard)
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) return;
    host->view_options().keyboard_width = width;
    host->view_options().keyboard_height = height;
    host->view_options().keyboard = keyboard;
}

// The page cannot ask for an overlaid keyboard in this browser: the view
// always resizes for it.
bool PexaDelegate::ShouldVirtualKeyboardOverlay() { return false; }

void PexaDelegate::UpdateLocale(const std::string& language, const std::string& region)
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) return;
    std::string locale;
    // Two locales can result. "en" needs the region "US" to match, so "en" with "GB" changes
    // nothing, while "zh" gives "zh-CN" whatever the region is. Any other language returns before
    // the browser is called and leaves its locale as it was.
    if (language == "en" && region == "US") {
        locale = "en-US";
    } else if (language == "zh") {
        locale = "zh-CN";
    } else {
        return;
    }
    host->UpdateLocale(locale);
}

// Loading -----------------------------------------------------------------

float PexaDelegate::Scale()
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    // Returns the host's page scale as it is, without the division by 100 that PageUp applies to
    // the handler's value; 0 stands for no browser.
    return host ? host->GetPageScale() : 0;
}

int32_t PexaDelegate::ContentHeight()
{
    if (!render_handler_) return 0;
    // The reverse of the conversion in ScrollTo: a content height of 3001 at ratio 2 gives 1500,
    // the fraction being cut off. A missing render handler or a ratio of zero or less gives 0,
    // which also avoids dividing by zero.
    float ratio = static_cast<float>(render_handler_->display_ratio());
    if (ratio <= 0) return 0;
    return static_cast<int32_t>(render_handler_->content_height() / ratio);
}

// The kit's browser keeps no certificate exceptions: nothing outlives a
// request to be cleared.
void PexaDelegate::ClearSslCache() { LOG(DEBUG) << "PexaDelegate::ClearSslCache"; }

// Host and port pairs the host refused a client certificate for are asked
// again.
void PexaDelegate::ClearClientAuthenticationCache()
{
    LOG(INFO) << "CefRequestContextImpl::ClearClientAuthenticationCache";
    // The call takes no browser or view argument, so it works before a browser exists and isn't
    // limited to this view.
    alloy::ClearClientAuthenticationCache();
}

void PexaDelegate::RemoveCache(bool include_disk_files)
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "JSAPI RemoveCache can not get browser";
        return;
    }
    // The flag goes to the browser unchanged; without a browser nothing is removed, and the caller
    // learns this only from the log.
    host->RemoveCache(include_disk_files);
}

void PexaDelegate::PutNetworkAvailable(bool available)
{
    LOG(DEBUG) << "PexaDelegate::PutNetworkAvailable";
    if (CefRefPtr<CefBrowserHostBase> host = GetHostBase()) host->PutNetworkAvailable(available);
}

bool PexaDelegate::getFavicon(const void** data, size_t& width, size_t& height, int32_t& color_type,
                              int32_t& alpha_type)
{
    LOG(DEBUG) << "PexaDelegate::getFavicon";
    if (!handler_delegate_) {
        LOG(ERROR) << "handler_delegate_ is null";
        return false;
    }
    // The handler fills all the output arguments. When there is no handler they stay untouched, so
    // a caller must look at the result before reading them.
    return handler_delegate_->GetFavicon(data, width, height, color_type, alpha_type);
}

void PexaDelegate::PutDownloadCallback(std::shared_ptr<PexaDownloadListener> listener)
{
    // A listener isn't queued: if the handler doesn't exist yet, it is dropped with a log line, so
    // it has to be registered after the handler is set up. The two registrations below follow the
    // same rule.
    if (!handler_delegate_) {
        LOG(ERROR) << "fail to register download listener, PEXA handler is nullptr";
        return;
    }
    handler_delegate_->RegisterDownloadListener(std::move(listener));
}

void PexaDelegate::PutReleaseSurfaceCallback(std::shared_ptr<PexaReleaseSurfaceListener> listener)
{
    if (!handler_delegate_) {
        LOG(ERROR) << "fail to register release surface, PEXA handler is nullptr";
        return;
    }
    handler_delegate_->RegisterReleaseSurfaceListener(std::move(listener));
}

void PexaDelegate::RegisterJavaScriptCallback(std::shared_ptr<PexaScriptCallback> callback)
{
    if (!handler_delegate_) {
        LOG(ERROR) << "fail to register PEXA client, PEXA handler is nullptr";
        return;
    }
    handler_delegate_->RegisterScriptCallback(std::move(callback));
}

int32_t PexaDelegate::LoadWithDataAndBaseUrl(const std::string& base_url, const std::string& data,
                                             const std::string& mime_type, const std::string& encoding,
                                             const std::string& history_url)
{
    LOG(DEBUG) << "PexaDelegate::LoadWithDataAndBaseUrl";
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) return -1;
    host->LoadWithDataAndBaseUrl(base_url, data, mime_type, encoding, history_url);
    // FirstLoad runs only after the load has been handed to the browser; the -1 path returns
    // before it, so a failed call doesn't count as a first load.
    FirstLoad();
    return 0;
}

void PexaDelegate::PutUrlWithHeaders(const std::string& url, const std::map<std::string, std::string>& headers)
{
    std::string block;
    // Builds an HTTP style header block, one line for each entry in key order, closed by an empty
    // line. The headers A=1 and B=2 give "A: 1\r\nB: 2\r\n\r\n", and an empty map gives just
    // "\r\n".
    for (const auto& header : headers) block += header.first + ": " + header.second + "\r\n";
    block += "\r\n";
    if (CefRefPtr<CefBrowser> browser = GetBrowser()) browser->GetMainFrame()->LoadURLWithHeaders(url, block);
}

bool PexaDelegate::Discard()
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "PexaDelegate::Discard failed, browser is nullptr";
        return false;
    }
    // Discard and Restore must alternate: a second Discard without a successful Restore is
    // refused, so the browser isn't asked to discard the same page twice.
    if (is_discarded_) {
        LOG(ERROR) << "PexaDelegate::Discard failed, the webview window was discarded before";
        return false;
    }
    // The flag takes the browser's answer, so a discard that the browser declines leaves the view
    // undiscarded and may be tried again.
    is_discarded_ = host->Discard();
    LOG(DEBUG) << "PexaDelegate::Discard is_discarded_: " << is_discarded_;
    return is_discarded_;
}

bool PexaDelegate::Restore()
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "PexaDelegate::Restore failed, browser is nullptr";
        return false;
    }
    if (!is_discarded_) {
        LOG(ERROR) << "PexaDelegate::Restore failed, the webview window was not discarded before";
        return false;
    }
    bool restored = host->Restore();
    // A failed restore keeps the flag set, so Restore can be called again while Discard stays
    // refused; only success returns the view to its normal state.
    is_discarded_ = !restored;
    LOG(DEBUG) << "PexaDelegate::Restore is_restored: " << restored;
    return restored;
}

int32_t PexaDelegate::GetSecurityLevel()
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) {
        LOG(ERROR) << "PexaDelegate::GetSecurityLevel failed.";
        // 0 is also the answer when there is no browser, so the log is what marks this case.
        return 0;
    }
    return host->GetSecurityLevel();
}

bool PexaDelegate::GetCertChainDerData(std::vector<std::string>& cert_chain_data, bool is_single_cert)
{
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) {
        LOG(ERROR) << "GetCertChainDerData failed, browser is null";
        return false;
    }
    // The certificate is reached step by step from the visible entry through its SSL status. Each
    // step may yield null, for instance on a page without a secure connection, and each is checked
    // so that the log names the one that failed.
    CefRefPtr<CefNavigationEntry> entry = browser->GetHost()->GetVisibleNavigationEntry();
    if (!entry) {
        LOG(ERROR) << "GetCertChainDerData failed, visible navigation entry is null";
        return false;
    }
    CefRefPtr<CefSSLStatus> ssl = entry->GetSSLStatus();
    if (!ssl) {
        LOG(ERROR) << "GetCertChainDerData failed, ssl status is null";
        return false;
    }
    CefRefPtr<CefX509Certificate> certificate = ssl->GetX509Certificate();
    if (!certificate) {
        LOG(ERROR) << "GetCertChainDerData failed, cef x509cert is null";
        return false;
    }
    CefX509Certificate::IssuerChainBinaryList chain;
    certificate->GetDEREncodedIssuerChain(chain);
    // The issuer chain comes without the page's own certificate, so that one is put in front. The
    // output then runs from the site's certificate up through its issuers, and the single
    // certificate mode relies on this order.
    chain.insert(chain.begin(), certificate->GetDEREncoded());
    LOG(DEBUG) << "GetCertChainDerData der_chain_list size = " << chain.size();
    for (size_t i = 0; i < chain.size(); ++i) {
        if (!chain[i]) {
            LOG(ERROR) << "GetCertChainDerDataInner failed, der chain data is null, index = " << i;
            // A missing element is skipped and doesn't end the walk, so the output can be shorter
            // than the chain and its indexes may differ from those in the log.
            continue;
        }
        const char* bytes = static_cast<const char*>(chain[i]->GetRawData());
        // DER data is binary and may hold zero bytes, so the string is built from a begin and end
        // pointer; from the bare pointer alone it would stop at the first zero.
        cert_chain_data.emplace_back(bytes, bytes + chain[i]->GetSize());
        if (is_single_cert) {
            LOG(DEBUG) << "get only one certificate of the current website";
            break;
        }
    }
    // Certificates are appended and the vector isn't cleared first, so the caller should pass an
    // empty one for this test to reflect what was found here.
    if (cert_chain_data.empty()) {
        LOG(DEBUG) << "GetCertChainDerData, no certificate data";
        return false;
    }
    return true;
}

void PexaDelegate::StoreWebArchive(const std::string& base_name, bool auto_name,
                                   std::shared_ptr<PexaValueCallback<std::string>> callback)
{
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host || !callback) return;
    // The lambda captures the shared_ptr by value, so the callback object stays alive until the
    // browser has delivered the path and released the lambda, even if the caller lets go of it.
    // Without a browser or callback nothing is started and no path is delivered.
    host->StoreWebArchive(base_name, auto_name, [callback](const std::string& path) { callback->OnReceiveValue(path); });
}

// Never returns null: without a browser the caller gets a default result object and can read it
// without a check.
std::shared_ptr<HitTestResult> PexaDelegate::GetHitTestResult()
{
    auto result = std::make_shared<HitTestResult>();
    CefRefPtr<CefBrowserHostBase> host = GetHostBase();
    if (!host) return result;
    // Both values have a defined start, so the result is set to 0 and an empty string if the
    // browser writes nothing into them.
    int32_t type = 0;
    std::string extra;
    host->GetHitTestResult(type, extra);
    result->SetType(type);
    result->SetExtra(extra);
    return result;
}

}  // namespace Pexa
}  // namespace MIVO
