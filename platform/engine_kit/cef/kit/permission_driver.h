// Permission prompts of real pages. The protocol has no prompt event and an
// isolated world cannot wrap the page's own calls, so a main-world
// document-start script keeps the originals of geolocation,
// requestMIDIAccess with sysex, the clipboard, wake lock and notification
// requests in a closure and first asks the kit through a binding of a
// random name. The origin and frame come from the binding call's
// execution context, never from its payload. The browser context's
// permission delegate answers; each answer is applied with
// Browser.setPermission before the original runs, so the page gets the
// browser's real answer.
#ifndef CEF_KIT_PERMISSION_DRIVER_H_
#define CEF_KIT_PERMISSION_DRIVER_H_

#include <string>
#include <vector>

#include "content/browser/permission_controller_delegate.h"

class CefBrowserHostCore;

namespace cef_kit {

// UI thread, at the page's set-up: nothing without a delegate factory.
void InstallPermissionDriver(CefBrowserHostCore* host, const std::string& browser_context_id);

// A request text of the page script: {"id": n >= 1, "kinds": [1..8 known
// kinds]}. False for any other shape.
bool ParsePermissionAsk(const std::string& payload, int64_t* id, std::vector<blink::PermissionType>* kinds);

}  // namespace cef_kit

#endif
