#include "cef_delegate/pexa_handler_delegate.h"

#include "base/logging.h"
#include "include/cef_browser.h"
#include "include/cef_request_context.h"
#include "include/cef_frame.h"
#include "include/cef_task.h"
#include "include/cef_command_line.h"
#include "pexa_native_window_tracker.h"

namespace MIVO {
namespace Pexa {

CefRefPtr<PexaHandlerDelegate> PexaHandlerDelegate::Create(std::shared_ptr<PexaPreferenceDelegate> preference,
                                                           CefRefPtr<PexaRenderHandler> render_handler,
                                                           bool is_enhance_surface, void* window)
{
    return new PexaHandlerDelegate(std::move(preference), render_handler, is_enhance_surface, window);
}

void PexaHandlerDelegate::OnAfterCreated(CefRefPtr<CefBrowser> browser)
{
    LOG(INFO) << "PexaHandlerDelegate::OnAfterCreated, pexa_id = " << pexa_id_;
    if (browser_) return;
    browser_ = browser;
    if (preference_delegate_) {
        preference_delegate_->SetBrowser(browser);
        preference_delegate_->UpdateWebPreferences();
    }
}

void PexaHandlerDelegate::OnBeforeClose(CefRefPtr<CefBrowser> browser)
{
    LOG(INFO) << "PexaHandlerDelegate::OnBeforeClose, pexa_id = " << pexa_id_;
    if (browser_ && browser && browser_->IsSame(browser)) {
        root_sink_.reset();
        browser_ = nullptr;
        if (preference_delegate_) preference_delegate_->SetBrowser(nullptr);
    }
}

void PexaHandlerDelegate::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, ErrorCode error_code,
                                      const CefString& error_text, const CefString& failed_url)
{
    LOG(WARNING) << "load error " << error_code << " " << error_text.ToString() << " "
                 << (frame && frame->IsMain() ? "main frame " : "") << failed_url.ToString();
}

void PexaHandlerDelegate::OnDestroy()
{
    CefRefPtr<CefBrowser> browser = browser_;
    root_sink_.reset();
    if (browser && browser->GetHost()) browser->GetHost()->CloseBrowser(true);
    browser_ = nullptr;
    if (preference_delegate_) preference_delegate_->SetBrowser(nullptr);
}

void PexaHandlerDelegate::SetNativeWindow(void* window)
{
    native_window_ = window;
    accelerated_widget_ = PexaNativeWindowTracker::Instance().AddNativeWindow(window);
}

void PexaHandlerDelegate::StartBeginFrames()
{
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    if (root_sink_ || !browser_ || !command_line || !command_line->HasSwitch("enable-begin-frame-control")) return;
    viz::RootCompositorFrameSinkImpl::CreateParams params;
    params.frame_sink_id = viz::FrameSinkId{1, accelerated_widget_ ? accelerated_widget_ : pexa_id_};
    CefRefPtr<CefBrowser> browser = browser_;
    // From the compositor thread to the UI thread, where the host lives.
    params.on_begin_frame = [browser](const viz::BeginFrameArgs&) {
        CefPostTask(TID_UI, [browser] {
            if (browser->GetHost()) browser->GetHost()->SendExternalBeginFrame();
        });
    };
    root_sink_ = viz::RootCompositorFrameSinkImpl::Create(std::move(params), viz::GetFrameSinkManager());
}

}  // namespace Pexa
}  // namespace MIVO
