/*
 * Turns browser host events into reports to the resource-schedule client.
 * InstallResourceScheduleReports registers a page-created hook that has the host look up its
 * renderer's pid, and a set of report hooks. A found renderer and a visibility change both lead to
 * ReportWindowStatus, which reads the hidden flag, window id and web view id stored on the host;
 * key presses and renderer deaths are reported directly.
 */
#include "port/cef/libcef/browser/alloy/alloy_browser_host_impl_mivo.h"

#include "base/logging.h"
#include "include/cef_task.h"
#include "kit/browser_host_base.h"
#include "service_adapters.h"

namespace MIVO {
namespace Pexa {

namespace {

constexpr int64_t kShownAgainDelayMs = 10;

}  // namespace

void ReportWindowStatus(CefBrowserHostBase* host, bool view_ready)
{
    // Only the ready event is dropped while hidden. A change to hidden has to get through, because
    // it sends status 3.
    if (view_ready && host->report_hidden_) {
        LOG(INFO) << "no need to report render view ready because the view is hidden";
        return;
    }
    if (host->is_closed() || !host->browser()) {
        LOG(ERROR) << "AlloyBrowserHostImpl::ReportWindowStatus web_contents is null";
        return;
    }
    if (!host->main_frame()) {
        LOG(ERROR) << "AlloyBrowserHostImpl::ReportWindowStatus render_view_host is null";
        return;
    }
    // A pid of 0 or less counts as no known renderer, and nothing is reported.
    int32_t pid = host->renderer_pid();
    if (pid <= 0) {
        LOG(ERROR) << "AlloyBrowserHostImpl::ReportWindowStatus render_process_host is null";
        return;
    }
    // Read once, so that the status sent and the early return below agree.
    bool hidden = host->report_hidden_;
    LoadwardenClientAdapter::ReportWindowStatus(static_cast<LoadwardenStatusAdapter>(hidden ? 3 : 2), pid,
                                                host->report_window_id_, host->report_web_view_id_);
    if (hidden) return;
    // The task keeps the host until it ran; the ids are read then.
    CefRefPtr<CefBrowserHostBase> self(host);
    // The pid is the one known now, but the hidden flag is read when the task runs: a view hidden
    // within the 10 ms gets no second status 2.
    CefPostDelayedTask(TID_UI, CefCreateClosureTask([self, pid] {
                           if (self->report_hidden_ || self->is_closed()) return;
                           LoadwardenClientAdapter::ReportWindowStatus(static_cast<LoadwardenStatusAdapter>(2), pid,
                                                                       self->report_window_id_,
                                                                       self->report_web_view_id_);
                       }),
                       kShownAgainDelayMs);
    // On the UI thread this goes out before the repeated status, since the posted task can run
    // only after this call has returned.
    LoadwardenClientAdapter::ReportScene(static_cast<LoadwardenStatusAdapter>(4), LoadwardenSceneAdapter::VISIBLE,
                                         host->report_web_view_id_);
}

void InstallResourceScheduleReports()
{
    // The page's renderer is looked up while it lives, so its death can be
    // reported with its pid; its view counts as ready once it is known.
    CefBrowserHostBase::AddPageCreatedHook([](CefBrowserHostBase* host) { host->FindRendererPid(); });
    CefBrowserHostBase::ReportHooks hooks;
    hooks.renderer_found = [](CefBrowserHostBase* host) { ReportWindowStatus(host, true); };
    hooks.visibility_changed = [](CefBrowserHostBase* host) { ReportWindowStatus(host, false); };
    // The host is not used: the key press is sent with -1 where the visible scene passes a web
    // view id.
    hooks.raw_key_down = [](CefBrowserHostBase*) {
        LoadwardenClientAdapter::ReportScene(static_cast<LoadwardenStatusAdapter>(4),
                                             LoadwardenSceneAdapter::KEYBOARD_CLICK, -1);
    };
    hooks.renderer_died = [](CefBrowserHostBase* host) {
        // Relies on the pid the host stored while the renderer lived; a renderer that dies before
        // the lookup succeeded leaves only a warning.
        int32_t pid = host->renderer_pid();
        if (pid <= 0) {
            LOG(WARNING) << "renderer died before its process was known: no report";
            return;
        }
        LoadwardenClientAdapter::ReportKeyThread(static_cast<LoadwardenStatusAdapter>(1), pid, pid,
                                                 LoadwardenRoleAdapter::IMPORTANT_DISPLAY);
    };
    CefBrowserHostBase::SetReportHooks(std::move(hooks));
}

}  // namespace Pexa
}  // namespace MIVO
