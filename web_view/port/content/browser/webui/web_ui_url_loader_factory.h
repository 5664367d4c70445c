// Internal (WebUI) pages: the data sources that answer them, their default
// content security policies, and the URL loader factory that serves a
// WebUI scheme. "lumoweb" stands beside the kit's "chrome".
#ifndef CONTENT_BROWSER_WEBUI_WEB_UI_URL_LOADER_FACTORY_H_
#define CONTENT_BROWSER_WEBUI_WEB_UI_URL_LOADER_FACTORY_H_

#include <functional>
#include <set>
#include <string>

#include "include/cef_scheme.h"

namespace content {

constexpr char kLumowebScheme[] = "lumoweb";

// The scheme of url in lower case ("" when it has none).
std::string SchemeOfUrl(const std::string& url);
// The host of url in lower case ("" when it has none).
std::string HostOfUrl(const std::string& url);

// Whether a URL (or an origin) is a WebUI one: "chrome",
// "chrome-untrusted", "devtools" or "lumoweb".
bool HasWebUIScheme(const std::string& url);
// Whether a URL data source may serve url: "devtools", "chrome",
// "chrome-untrusted" or "lumoweb".
bool URLDataSourceShouldServiceRequest(const std::string& url);

// The default policy of a data source named source ("chrome://host/",
// "chrome-untrusted://host/", ...): its script-src, then the kit's other
// default directives, each with its own trailing ';' and no blank between.
std::string DefaultScriptSrc(const std::string& source);
std::string DefaultContentSecurityPolicy(const std::string& source);

// One answer of a data source.
struct WebUIContent {
    std::string mime_type;
    std::string body;
    std::string content_security_policy;  // "" takes the source's default
};
// Answers path ("/" and on, query cut off); false: no such resource.
using WebUIDataSource = std::function<bool(const std::string& path, WebUIContent* content)>;

// Process-wide data sources, by name ("chrome://resources/"); thread safe.
// A source of "chrome" or "lumoweb" also answers the other scheme's URLs of
// its host when that scheme has no source of its own for the host, unless
// it is added for its own scheme only (a page of one controller).
void AddWebUIDataSource(const std::string& source, WebUIDataSource data_source, bool own_scheme_only = false);
void ClearWebUIDataSourcesForTesting();

struct WebUIResponse {
    int error = 0;  // a network error, or 0
    std::string mime_type;
    std::string body;
    std::string content_security_policy;
};

// What a factory created for scheme (serving the given hosts, every host
// when empty) answers for url.
WebUIResponse StartWebUIRequest(const std::string& factory_scheme, const std::set<std::string>& hosts,
                                const std::string& url);

// Serves one WebUI scheme through the framework.
class WebUIURLLoaderFactory : public CefSchemeHandlerFactory {
public:
    explicit WebUIURLLoaderFactory(std::string scheme, std::set<std::string> hosts = {})
        : scheme_(std::move(scheme)), hosts_(std::move(hosts))
    {
    }
    CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         const CefString& scheme_name, CefRefPtr<CefRequest> request) override;

private:
    const std::string scheme_;
    const std::set<std::string> hosts_;
    IMPLEMENT_REFCOUNTING(WebUIURLLoaderFactory);
};

}  // namespace content

#endif
