// What the port may change in the kit before CefInitialize.
#ifndef CEF_KIT_KIT_H_
#define CEF_KIT_KIT_H_

#include <functional>
#include <memory>

#include "base/message_pump.h"
#include "kit/browser_host_core.h"

namespace cef_kit {

// Makes the host object of every new browser (the port's own class).
using BrowserHostFactory = std::function<CefRefPtr<CefBrowserHostCore>(const CefBrowserHostCore::CreateParams&)>;
void SetBrowserHostFactory(BrowserHostFactory factory);

// Replaces the UI thread's default epoll pump.
void SetUiMessagePump(std::unique_ptr<base::MessagePump> pump);

// The browser process's pid, or -1 when none runs (tests kill it).
int BrowserProcessId();

}  // namespace cef_kit

#endif
