/*
 * Serves two small built-in pages, one listing the internal addresses and one for extensions.
 * RegisterInternalPages installs a data source for each, whose handler fills in the content when
 * the page is requested, and IsInternalPageUrl recognises the same two hosts, so both must change
 * together when a page is added.
 */
#include "port/cef/libcef/browser/webui/internal_pages_mivo.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "port/content/browser/webui/web_ui_url_loader_factory.h"

namespace cef_port {
namespace {

constexpr char kExtensionsHost[] = "extensions";
constexpr char kWebUIHostsHost[] = "webui-hosts";

}  // namespace

// Only scheme and host count: a deeper path on either host is accepted here, though its data
// source then answers false. The host comparison is exact, so accepting hosts in any case rests on
// HostOfUrl.
bool IsInternalPageUrl(const std::string& url)
{
    if (content::SchemeOfUrl(url) != content::kLumowebScheme) return false;
    std::string host = content::HostOfUrl(url);
    return host == kExtensionsHost || host == kWebUIHostsHost;
}

std::string WebUIHostsPage()
{
    // "network-error", "resources" and "theme" are hosts no one opens.
    std::vector<std::string> hosts = {kWebUIHostsHost, kExtensionsHost};
    // Keeps the list alphabetical whatever order the hosts are written in: "extensions" comes
    // before "webui-hosts".
    std::sort(hosts.begin(), hosts.end());
    std::string page =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Chrome URLs</title>\n</head>\n<body>\n"
        "<h2>List of Chrome URLs</h2>\n<ul>\n";
    for (const std::string& host : hosts) {
        std::string url = std::string(content::kLumowebScheme) + "://" + host;
        page += "<li><a href=\"" + url + "\">" + url + "</a></li>\n";
    }
    page += "</ul>\n</body>\n</html>\n";
    return page;
}

void RegisterInternalPages()
{
    // A second call, even from another thread, adds no second pair of sources; a concurrent caller
    // waits until the first has finished.
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string scheme = content::kLumowebScheme;
        content::AddWebUIDataSource(
            scheme + "://" + kWebUIHostsHost + "/",
            [](const std::string& path, content::WebUIContent* content) {
                if (path != "/") return false;
                content->mime_type = "text/html";
                content->body = WebUIHostsPage();
                return true;
            },
            true);
        content::AddWebUIDataSource(
            scheme + "://" + kExtensionsHost + "/",
            [](const std::string& path, content::WebUIContent* content) {
                if (path != "/") return false;
                content->mime_type = "text/html";
                content->body = "<!DOCTYPE html>\n<title>Extensions</title>\n<h2>Extensions</h2>\n";
                // Each piece ends with its own semicolon, so plain joining gives a valid policy; a
                // new piece must do the same.
                content->content_security_policy = std::string(kExtensionsObjectSrc) + kExtensionsDefaultSrc +
                                                   kExtensionsScriptSrc + "frame-ancestors 'none';";
                return true;
            },
            true);
    });
}

}  // namespace cef_port
