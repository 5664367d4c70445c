/*
 * Answers internal-page requests from callbacks kept in one process-wide map. Create runs
 * StartWebUIRequest at once: it checks scheme and host, looks up a callback, calls it with the
 * path and fills in type and policy. The finished response goes into a handler that just replays
 * it to CEF, so a source has to be added before the request that needs it. A mutex guards the map,
 * but callbacks run outside it and get no locking from here.
 */
#include "port/content/browser/webui/web_ui_url_loader_factory.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

#include "base/logging.h"

namespace content {
namespace {

constexpr int kErrFailed = -2;
constexpr int kErrFileNotFound = -6;
constexpr char kUntrustedPrefix[] = "chrome-untrusted://";

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool OneOf(const std::string& scheme, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (scheme == name) return true;
    }
    return false;
}

// Guards the map behind Sources(); callers hold it for as long as they use the reference or an
// iterator.
std::mutex g_mutex;
struct Source {
    WebUIDataSource answer;
    bool own_scheme_only = false;
};
std::map<std::string, Source>& Sources()
{
    static std::map<std::string, Source> sources;
    return sources;
}

WebUIDataSource FindSource(const std::string& scheme, const std::string& host)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Sources().find(scheme + "://" + host + "/");
    if (it != Sources().end()) return it->second.answer;
    if (scheme != "chrome" && scheme != kLumowebScheme) return nullptr;
    const std::string other = scheme == "chrome" ? kLumowebScheme : "chrome";
    it = Sources().find(other + "://" + host + "/");
    return it == Sources().end() || it->second.own_scheme_only ? nullptr : it->second.answer;
}

std::string PathOfUrl(const std::string& url)
{
    size_t colon = url.find(':');
    if (colon == std::string::npos || url.compare(colon + 1, 2, "//") != 0) return "/";
    size_t start = url.find_first_of("/?#", colon + 3);
    if (start == std::string::npos || url[start] != '/') return "/";
    return url.substr(start, url.find_first_of("?#", start) - start);
}

// Answers one WebUIResponse.
class WebUIURLLoader : public CefResourceHandler {
public:
    explicit WebUIURLLoader(WebUIResponse response) : response_(std::move(response)) {}
    bool Open(CefRefPtr<CefRequest>, bool& handle_request, CefRefPtr<CefCallback>) override
    {
        // The response was complete before this handler was made, so there is nothing to wait for.
        handle_request = true;
        return true;
    }
    void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length, CefString&) override
    {
        response_length = 0;
        if (response_.error != 0) {
            response->SetError(static_cast<cef_errorcode_t>(response_.error));
            return;
        }
        response->SetStatus(200);
        response->SetStatusText("OK");
        response->SetMimeType(response_.mime_type);
        response->SetHeaderByName("Content-Security-Policy", response_.content_security_policy, true);
        response->SetHeaderByName("X-Content-Type-Options", "nosniff", true);
        response_length = static_cast<int64_t>(response_.body.size());
    }
    bool Read(void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefResourceReadCallback>) override
    {
        // offset_ never passes the body size, so the subtraction cannot wrap; a negative request
        // counts as 0. A 10-byte body read 4 bytes at a time gives 4, 4, 2, then 0 with false,
        // which tells CEF the body has ended.
        size_t n = std::min(response_.body.size() - offset_, static_cast<size_t>(std::max(bytes_to_read, 0)));
        bytes_read = static_cast<int>(n);
        if (n == 0) return false;
        std::memcpy(data_out, response_.body.data() + offset_, n);
        offset_ += n;
        return true;
    }
    void Cancel() override {}

private:
    WebUIResponse response_;
    size_t offset_ = 0;
    IMPLEMENT_REFCOUNTING(WebUIURLLoader);
};

}  // namespace

std::string SchemeOfUrl(const std::string& url)
{
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return "";
    std::string scheme = url.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return "";
    for (char c : scheme) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return "";
    }
    return Lower(scheme);
}

std::string HostOfUrl(const std::string& url)
{
    size_t colon = url.find(':');
    if (colon == std::string::npos || url.compare(colon + 1, 2, "//") != 0) return "";
    size_t start = colon + 3;
    size_t end = url.find_first_of("/?#", start);
    return Lower(url.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

bool HasWebUIScheme(const std::string& url)
{
    return OneOf(SchemeOfUrl(url), {"chrome", "chrome-untrusted", "devtools", kLumowebScheme});
}

bool URLDataSourceShouldServiceRequest(const std::string& url)
{
    return OneOf(SchemeOfUrl(url), {"devtools", "chrome", "chrome-untrusted", kLumowebScheme});
}

std::string DefaultScriptSrc(const std::string& source)
{
    if (source.rfind(kUntrustedPrefix, 0) == 0) return "script-src chrome-untrusted://resources 'self';";
    return "script-src chrome://resources  lumoweb://resources 'self';";
}

std::string DefaultContentSecurityPolicy(const std::string& source)
{
    std::string policy = "child-src 'none';" + std::string("object-src 'none';") + DefaultScriptSrc(source) +
                         "frame-ancestors 'none';require-trusted-types-for 'script';trusted-types;";
    if (source.rfind(kUntrustedPrefix, 0) == 0) policy += "base-uri 'none';default-src 'self';form-action 'none';";
    return policy;
}

void AddWebUIDataSource(const std::string& source, WebUIDataSource data_source, bool own_scheme_only)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Sources()[Lower(source)] = Source{std::move(data_source), own_scheme_only};
}

void ClearWebUIDataSourcesForTesting()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Sources().clear();
}

WebUIResponse StartWebUIRequest(const std::string& factory_scheme, const std::set<std::string>& hosts,
                                const std::string& url)
{
    WebUIResponse out;
    std::string scheme = SchemeOfUrl(url);
    // The two internal schemes share their hosts; any other mismatch is a
    // renderer asking for what it was not given.
    if (scheme != Lower(factory_scheme) && scheme != "chrome" && scheme != kLumowebScheme) {
        LOG(ERROR) << "Incorrect scheme";
        out.error = kErrFailed;
        return out;
    }
    std::string host = HostOfUrl(url);
    // The host is already in lower case here, so an entry with capitals never matches.
    if (!hosts.empty() && hosts.count(host) == 0) {
        LOG(ERROR) << "Invalid URL " << url;
        out.error = kErrFailed;
        return out;
    }
    WebUIDataSource source = FindSource(scheme, host);
    WebUIContent content;
    if (!source || !source(PathOfUrl(url), &content)) {
        LOG(ERROR) << "no WebUI resource for " << url;
        out.error = kErrFileNotFound;
        return out;
    }
    out.mime_type = content.mime_type.empty() ? "text/html" : content.mime_type;
    out.body = std::move(content.body);
    out.content_security_policy = content.content_security_policy.empty()
                                      ? DefaultContentSecurityPolicy(scheme + "://" + host + "/")
                                      : content.content_security_policy;
    return out;
}

CefRefPtr<CefResourceHandler> WebUIURLLoaderFactory::Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                            const CefString&, CefRefPtr<CefRequest> request)
{
    // A failed lookup still returns a handler, so CEF gets the stored error; a null handler would
    // leave the request to default handling. A null request becomes the URL "", which has no
    // scheme.
    return new WebUIURLLoader(StartWebUIRequest(scheme_, hosts_, request ? request->GetURL().ToString() : ""));
}

}  // namespace content
