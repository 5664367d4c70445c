// The port's renderer budget: devices with a large budget may keep many
// renderers; others two, one of them kept for off-the-record pages.
#include <algorithm>

#include "base/logging.h"
#include "content/browser/render_process_host.h"
#include "include/cef_command_line.h"
#include "mivo_adapter_helper.h"
#include "system_properties_adapter.h"

namespace content {

// True means reuse a renderer; only when the budget leaves room does the client decide.
bool RenderProcessHost::ShouldTryToUseExistingProcessHost(BrowserContext* context, const std::string& site_url)
{
    if (RunRendererInProcess()) return true;
    MIVO::Pexa::SystemPropertiesAdapter* properties =
        MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetSystemPropertiesInstance();
    // Without the properties adapter the type is 0, which is not large unless the switch is set.
    int32_t device_type = properties ? properties->GetDeviceType() : 0;
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    bool large = device_type == 1 || device_type == 2 || (command_line && command_line->HasSwitch("for-browser"));
    size_t max_count = GetMaxRendererProcessCount();
    if (max_count < 2) {
        LOG(WARNING) << "It maybe fail to create the render process in incognito mode if multiple subprocesses are "
                        "not supported.";
        return true;
    }
    size_t limit = large ? max_count : 2;
    std::vector<RenderProcessHost*> hosts = AllHosts();
    size_t count = hosts.size();
    if (count >= limit) return true;
    size_t off_the_record = 0;
    for (RenderProcessHost* host : hosts) {
        // Only live off-the-record hosts count here; the rest, dead ones included, fall to the
        // ordinary share.
        if (host->GetBrowserContext() && host->GetBrowserContext()->IsOffTheRecord() && host->IsInitializedAndNotDead()) {
            ++off_the_record;
        }
    }
    // A large device with a maximum of 30 reserves min(20, 15) = 15; with 50 it reserves 20 and
    // leaves 30. Others reserve 1 of 2.
    size_t reserved = std::min<size_t>(large ? 20 : 1, limit / 2);
    // With a limit of 2 and one ordinary host, another ordinary page reuses it, while an
    // off-the-record page goes on to AskClient. A null context counts as ordinary.
    if (context && context->IsOffTheRecord()) {
        if (off_the_record >= reserved) return true;
    } else if (count - off_the_record >= limit - reserved) {
        return true;
    }
    return AskClient(context, site_url);
}

}  // namespace content
