// The browser host's resource-schedule reports: a web view's renderer
// shown or hidden in its window, the window the host gives it, raw key
// presses and renderer deaths.
#ifndef MIVO_PORT_CEF_LIBCEF_BROWSER_ALLOY_ALLOY_BROWSER_HOST_IMPL_MIVO_H
#define MIVO_PORT_CEF_LIBCEF_BROWSER_ALLOY_ALLOY_BROWSER_HOST_IMPL_MIVO_H

#include <cstdint>

class CefBrowserHostBase;

namespace MIVO {
namespace Pexa {

// Status 3 when the view is hidden; when shown, status 2 at once and again
// 10 ms later (if still shown, with the ids stored then), and scene 4.
// view_ready: the renderer's view just became ready (nothing while
// hidden). UI thread.
void ReportWindowStatus(CefBrowserHostBase* host, bool view_ready);

// Installs the reports on every later browser (before CefInitialize, with
// InstallBrowserHostBase): view ready at page creation, each visibility
// change, each raw key-down (scene 5), each renderer death
// (ReportKeyThread 1, pid, pid, 2).
void InstallResourceScheduleReports();

}  // namespace Pexa
}  // namespace MIVO

#endif
