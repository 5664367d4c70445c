// The framework's own internal pages, served under "lumoweb" only:
// lumoweb://extensions and lumoweb://webui-hosts.
#ifndef CEF_LIBCEF_BROWSER_WEBUI_INTERNAL_PAGES_MIVO_H_
#define CEF_LIBCEF_BROWSER_WEBUI_INTERNAL_PAGES_MIVO_H_

#include <string>

namespace cef_port {

constexpr char kExtensionsObjectSrc[] = "object-src 'self';";
constexpr char kExtensionsDefaultSrc[] =
    "default-src 'self' 'unsafe-inline' lumoweb://resources lumoweb://extensions  chrome://resources "
    "chrome://extensions chrome://theme data:;";
constexpr char kExtensionsScriptSrc[] =
    "script-src 'self' 'unsafe-inline'  lumoweb://resources lumoweb://extensions  chrome://resources "
    "chrome://extensions;";

// Whether the framework's controller takes url: a "lumoweb" URL of host
// "extensions" or "webui-hosts" (host in any case).
bool IsInternalPageUrl(const std::string& url);

// The page of lumoweb://webui-hosts.
std::string WebUIHostsPage();

// Adds the two pages as data sources of "lumoweb" (idempotent).
void RegisterInternalPages();

}  // namespace cef_port

#endif
