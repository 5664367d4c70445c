#include <map>

#include "base/logging.h"
#include "src/kit_context.h"

using devtools::Json;

namespace cef_kit {
namespace {

struct ExpectedNavigation {
    std::string url;
    Json headers = Json::array();  // [{name, value}]
    bool has_post = false;
    std::string post_base64;
};

struct PageNetwork {
    std::vector<ExpectedNavigation> navigations;
    std::string patterns;  // the patterns last sent, as JSON
};

std::map<CefBrowserHostCore*, PageNetwork>& Pages()
{
    static std::map<CefBrowserHostCore*, PageNetwork> pages;
    return pages;
}

std::string Base64(const std::vector<char>& data)
{
    static const char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        uint32_t v = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8) | uint8_t(data[i + 2]);
        out += kTable[v >> 18];
        out += kTable[(v >> 12) & 63];
        out += kTable[(v >> 6) & 63];
        out += kTable[v & 63];
    }
    if (i + 1 == data.size()) {
        uint32_t v = uint8_t(data[i]) << 16;
        out += kTable[v >> 18];
        out += kTable[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == data.size()) {
        uint32_t v = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8);
        out += kTable[v >> 18];
        out += kTable[(v >> 12) & 63];
        out += kTable[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// "Name: value" lines separated by CRLF (or LF); lines without a colon or
// with an empty name are dropped.
Json ParseHeaderLines(const std::string& text)
{
    Json headers = Json::array();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) continue;
        std::string value = line.substr(colon + 1);
        size_t first = value.find_first_not_of(" \t");
        value = first == std::string::npos ? "" : value.substr(first);
        headers.push_back({{"name", line.substr(0, colon)}, {"value", value}});
    }
    return headers;
}

}  // namespace

void ExpectNavigationRequest(CefBrowserHostCore* host, const std::string& url, const std::string& extra_headers,
                             const std::vector<char>* post_data)
{
    ExpectedNavigation nav;
    nav.url = url;
    nav.headers = ParseHeaderLines(extra_headers);
    if (post_data) {
        nav.has_post = true;
        nav.post_base64 = Base64(*post_data);
    }
    Pages()[host].navigations.push_back(std::move(nav));
    UpdateInterception(host);
}

void UpdateInterception(CefBrowserHostCore* host)
{
    PageNetwork& page = Pages()[host];
    Json patterns = Json::array();
    for (const ExpectedNavigation& nav : page.navigations) {
        patterns.push_back({{"urlPattern", nav.url}, {"requestStage", "Request"}});
    }
    std::string text = patterns.dump();
    if (text == page.patterns) return;
    page.patterns = text;
    if (patterns.empty()) {
        host->Call("Fetch.disable");
    } else {
        // Synchronous so that the load sent next is already intercepted.
        devtools::Reply r = host->Call("Fetch.enable", {{"patterns", patterns}});
        if (!r.ok) LOG(ERROR) << "request interception not enabled: " << r.error;
    }
}

void DispatchServiceEvent(CefBrowserHostCore* host, const devtools::Message& message)
{
    if (message.method != "Fetch.requestPaused") return;
    const Json& p = message.body;
    std::string request_id = p.value("requestId", "");
    const Json& request = p.contains("request") ? p["request"] : Json::object();
    std::string url = request.value("url", "");
    PageNetwork& page = Pages()[host];
    for (auto it = page.navigations.begin(); it != page.navigations.end(); ++it) {
        if (it->url != url || p.value("resourceType", "") != "Document") continue;
        Json headers = Json::array();
        if (request.contains("headers") && request["headers"].is_object()) {
            for (auto h = request["headers"].begin(); h != request["headers"].end(); ++h) {
                headers.push_back({{"name", h.key()}, {"value", h.value().is_string() ? h.value().get<std::string>() : ""}});
            }
        }
        for (const Json& h : it->headers) headers.push_back(h);
        Json params = {{"requestId", request_id}, {"headers", headers}};
        if (it->has_post) {
            params["method"] = "POST";
            params["postData"] = it->post_base64;
        }
        page.navigations.erase(it);
        host->Send("Fetch.continueRequest", params);
        UpdateInterception(host);
        return;
    }
    host->Send("Fetch.continueRequest", {{"requestId", request_id}});
}

void ForgetPage(CefBrowserHostCore* host) { Pages().erase(host); }

}  // namespace cef_kit
