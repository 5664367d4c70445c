#include "port/content/browser/touch_emulation_mivo.h"

#include "kit/browser_host_base.h"
#include "port/content/common/user_agent_mivo.h"

namespace content {

bool WantsTouchEmulation(int32_t pointer_types) { return (pointer_types & POINTER_TYPE_COARSE) != 0; }

void InstallTouchEmulation()
{
    CefBrowserHostBase::AddPageCreatedHook([](CefBrowserHostBase* host) {
        if (!WantsTouchEmulation(GetAvailablePointerTypes())) return;
        // The same setting the kit makes at a page's first touch.
        host->Send("Emulation.setTouchEmulationEnabled", {{"enabled", true}, {"maxTouchPoints", 10}});
    });
}

}  // namespace content
