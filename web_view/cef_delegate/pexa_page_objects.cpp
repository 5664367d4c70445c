#include "cef_delegate/pexa_page_objects.h"

#include "base/logging.h"
#include "cef_delegate/pexa_seams.h"
#include "kit/browser_host_base.h"

namespace MIVO {
namespace Pexa {

void FileSelectorCallbackImpl::OnReceiveValue(std::vector<std::string> paths)
{
    CefRefPtr<CefFileDialogCallback> callback;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!callback_ || used_) {
            LOG(ERROR) << "FileSelectorCallbackImpl is null or already used";
            return;
        }
        used_ = true;
        callback = callback_;
        for (const std::string& path : paths) {
            if (!path.empty()) paths_.emplace_back(path);
        }
    }
    if (paths.empty()) {
        callback->Cancel();
    } else {
        callback->Continue(paths_);
    }
}

bool PexaFindDelegate::StartSearch(CefRefPtr<CefBrowser> browser, const std::string& text)
{
    if (!text.empty()) return false;
    if (browser->GetHost()) browser->GetHost()->StopFinding(true);
    Report(0, 0, true);
    return true;
}

void PexaFindDelegate::FindAllAsync(CefRefPtr<CefBrowser> browser, const std::string& text)
{
    if (!browser) return;
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    if (host) host->StopFinding(false);
    active_ = true;
    text_ = text;
    count_ = -1;
    ordinal_ = -1;
    if (StartSearch(browser, text)) return;
    if (CefRefPtr<CefBrowserHostBase> base = CefBrowserHostBase::FromHost(host)) {
        base->Find(text, true, false, false, true);
    } else if (host) {
        host->Find(text, true, false, false);
    }
}

void PexaFindDelegate::FindNext(CefRefPtr<CefBrowser> browser, bool forward)
{
    if (!browser || !active_) return;
    if (StartSearch(browser, text_)) return;
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    if (CefRefPtr<CefBrowserHostBase> base = CefBrowserHostBase::FromHost(host)) {
        base->Find(text_, forward, false, true, false);
    } else if (host) {
        host->Find(text_, forward, false, true);
    }
}

void PexaFindDelegate::ClearMatches(CefRefPtr<CefBrowser> browser)
{
    if (!browser) return;
    if (browser->GetHost()) browser->GetHost()->StopFinding(true);
    active_ = false;
    text_.clear();
    count_ = -1;
    ordinal_ = -1;
}

void PexaFindDelegate::OnFindResult(int identifier, int count, int active_match_ordinal, bool final_update)
{
    (void)identifier;
    if (active_) Report(active_match_ordinal, count, final_update);
}

void PexaFindDelegate::Report(int ordinal, int count, bool final_update)
{
    if (count == -1) {
        count = count_;
    } else {
        count_ = count;
    }
    if (ordinal == -1) {
        ordinal = ordinal_;
        if (ordinal == -1 && !final_update) return;
    } else {
        ordinal_ = ordinal;
    }
    if (count == -1) {
        LOG(ERROR) << "Check failed: find result without a match count";
        count = 0;
    }
    if (ordinal == -1) {
        LOG(ERROR) << "Check failed: find result without an active match";
        ordinal = 0;
    }
    if (listener_) listener_->OnFindResult(ordinal < 2 ? 0 : ordinal - 1, count, final_update);
}

void PexaGeolocationCallback::GeolocationCallbackInvoke(const std::string& origin, bool allow, bool retain,
                                                        bool incognito)
{
    if (!browser_) {
        LOG(ERROR) << "GeolocationCallbackInvoke browser_ is nullptr";
        return;
    }
    PexaHandlerSeams& seams = HandlerSeams();
    if (retain && seams.store_geolocation) seams.store_geolocation(origin, allow, incognito);
    if (seams.answer_geolocation) seams.answer_geolocation(browser_, origin, allow);
}

void PexaFullScreenExitHandlerImpl::ExitFullScreen()
{
    if (!browser_) return;
    if (CefRefPtr<CefBrowserHostBase> base = CefBrowserHostBase::FromHost(browser_->GetHost())) base->ExitFullScreen();
}

PexaHandlerSeams& HandlerSeams()
{
    static PexaHandlerSeams* seams = new PexaHandlerSeams;
    return *seams;
}

}  // namespace Pexa
}  // namespace MIVO
