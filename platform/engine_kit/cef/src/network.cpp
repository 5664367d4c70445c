// Request interception: navigation requests with extra headers or a body,
// scheme handler factories (custom schemes in their https form, and https
// domains), and the synchronous bridge, all through the Fetch domain.
#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <set>
#include <mutex>

#include "base/logging.h"
#include "content/frame_decoder.h"
#include "include/cef_scheme.h"
#include "kit/kit.h"
#include "kit/page_bridge.h"
#include "net/http/http_byte_range.h"
#include "src/body_server.h"
#include "src/kit_context.h"
#include "url/gurl.h"
#include "url/scheme_url_map.h"

using devtools::Json;

namespace cef_kit {
namespace {

// Largest body fulfilled in one protocol message; a longer one streams
// through the loopback body server when the pages asking may be let reach
// it, else goes in one message up to kMaxBodyBytes.
constexpr size_t kFulfilBytes = 1u << 20;
constexpr size_t kMaxBodyBytes = 32u << 20;
// Requests of a page whose credentials the kit remembers having sent.
constexpr size_t kCredentialRequestsKept = 64;
// How long a paused request waits for the page to announce it; then it is
// taken for an XMLHttpRequest.
constexpr int64_t kAnnounceWaitMs = 200;

struct ExpectedNavigation {
    std::string url;
    Json headers = Json::array();  // [{name, value}]
    bool has_post = false;
    std::string post_base64;
    // Answered by the kit itself, once, instead of the network.
    bool fulfil = false;
    std::string content_type;
    std::string body_base64;
};

struct PageNetwork {
    std::string browser_context_id;
    std::vector<ExpectedNavigation> navigations;
    bool block_images = false;  // the page's image requests fail
    std::string patterns;  // the patterns last sent, as JSON
    // Login delegates of unanswered challenges, by request id.
    std::map<std::string, std::shared_ptr<void>> logins;
    // The page's client answers challenges and navigations: every request
    // is paused.
    bool login_wanted = false;
    // Requests lately answered with credentials, oldest first: a challenge
    // for one again means the server refused them.
    std::deque<std::string> credentials_sent;
    // Paused "XHR" requests to schemes that are not fetch enabled, by
    // network id, until the page says whether they are fetch() calls.
    std::map<std::string, devtools::Message> unannounced;
};

struct FactoryKey {
    std::string scheme;
    std::string domain;
    bool operator<(const FactoryKey& o) const { return scheme != o.scheme ? scheme < o.scheme : domain < o.domain; }
};

std::mutex g_factory_mutex;
std::map<FactoryKey, CefRefPtr<CefSchemeHandlerFactory>>& Factories()
{
    static std::map<FactoryKey, CefRefPtr<CefSchemeHandlerFactory>> factories;
    return factories;
}

LoginDelegateFactory& LoginFactory()
{
    static LoginDelegateFactory factory;
    return factory;
}

LoginWanted& LoginWantedCheck()
{
    static LoginWanted wanted;
    return wanted;
}

RequestAccessCheck& AccessCheck()
{
    static RequestAccessCheck check;
    return check;
}

SyncBridgeHandler& BridgeHandler()
{
    static SyncBridgeHandler handler;
    return handler;
}

std::map<CefBrowserHostCore*, PageNetwork>& Pages()
{
    static std::map<CefBrowserHostCore*, PageNetwork> pages;
    return pages;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const char* data, size_t size)
{
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < size; i += 3) {
        uint32_t v = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8) | uint8_t(data[i + 2]);
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    if (i + 1 == size) {
        uint32_t v = uint8_t(data[i]) << 16;
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == size) {
        uint32_t v = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8);
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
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

// scheme and host of a URL as the page used it; false when it has none.
bool SchemeAndHost(const std::string& url, std::string* scheme, std::string* host)
{
    size_t colon = url.find(':');
    if (colon == std::string::npos) return false;
    *scheme = url.substr(0, colon);
    size_t start = colon + 1;
    if (url.compare(start, 2, "//") != 0) {
        host->clear();
        return true;
    }
    start += 2;
    size_t end = url.find_first_of("/?#", start);
    *host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

// "scheme://host[:port]" of a URL with a host; empty otherwise.
std::string OriginOf(const std::string& url)
{
    std::string scheme, host;
    if (!SchemeAndHost(url, &scheme, &host) || host.empty()) return "";
    return scheme + "://" + host;
}

// The site of a browser URL for third-party judgements: scheme and
// registrable domain, taken as the last two labels, as the browser treats
// a host under a suffix of one label; an address or a single label is its
// own site. Suffixes of more labels (co.uk) are not known here, so two of
// their domains count as one site.
std::string SiteOf(const std::string& browser_url)
{
    GURL url(browser_url);
    if (!url.is_valid() || url.host().empty()) return "";
    const std::string& host = url.host();
    bool address = host.front() == '[' || host.find_first_not_of("0123456789.") == std::string::npos;
    size_t last = host.rfind('.');
    if (address || last == std::string::npos || last == 0) return url.scheme() + "://" + host;
    size_t before = host.rfind('.', last - 1);
    return url.scheme() + "://" + (before == std::string::npos ? host : host.substr(before + 1));
}

// Whether the browser context refuses third-party cookies (defined with
// the cookie controls below).
bool ThirdPartyCookiesBlocked(const std::string& browser_context_id);

// Streamed bodies come from a loopback address, which the browser keeps
// from pages unless their origin is allowed to reach it: the origins
// asking for a streamed body (the one requesting and the page's) are
// allowed once in their browser context, and no other.
std::mutex g_loopback_mutex;
std::set<std::pair<std::string, std::string>>& LoopbackOrigins()
{
    static std::set<std::pair<std::string, std::string>> granted;
    return granted;
}

// Runs then once the browser allows origins to reach the body server.
void AllowLoopback(const std::string& browser_context_id, const std::vector<std::string>& origins,
                   std::function<void()> then)
{
    Context* c = Context::Get();
    auto left = std::make_shared<std::vector<std::string>>();
    {
        std::lock_guard<std::mutex> lock(g_loopback_mutex);
        for (const std::string& origin : origins) {
            if (!origin.empty() && LoopbackOrigins().insert({browser_context_id, origin}).second) left->push_back(origin);
        }
    }
    if (left->empty() || !c || !c->connection()) {
        then();
        return;
    }
    auto pending = std::make_shared<std::atomic<size_t>>(left->size());
    for (const std::string& origin : *left) {
        Json params = {{"permission", {{"name", "loopback-network"}}}, {"setting", "granted"}, {"origin", origin}};
        if (!browser_context_id.empty()) params["browserContextId"] = browser_context_id;
        c->connection()->Send("Browser.setPermission", params, "", [origin, pending, then](const devtools::Reply& r) {
            if (!r.ok) LOG(ERROR) << "loopback bodies not allowed for " << origin << ": " << r.error;
            if (--*pending == 0) then();
        });
    }
}

CefRefPtr<CefSchemeHandlerFactory> FindFactory(const std::string& scheme, const std::string& host)
{
    std::lock_guard<std::mutex> lock(g_factory_mutex);
    auto it = Factories().find({scheme, host});
    if (it != Factories().end()) return it->second;
    it = Factories().find({scheme, ""});
    return it == Factories().end() ? nullptr : it->second;
}

Json InterceptionPatterns(const PageNetwork& page)
{
    Json patterns = Json::array();
    for (const ExpectedNavigation& nav : page.navigations) {
        patterns.push_back({{"urlPattern", nav.url}, {"requestStage", "Request"}});
    }
    {
        std::lock_guard<std::mutex> lock(g_factory_mutex);
        for (const auto& entry : Factories()) {
            std::string pattern;
            if (url::IsCustomScheme(entry.first.scheme)) {
                std::string host = entry.first.domain.empty() ? "*" : entry.first.domain;
                pattern = "https://" + host + "." + entry.first.scheme + url::kSchemeHostSuffix + "/*";
            } else {
                pattern = entry.first.scheme + "://" + entry.first.domain + "/*";
            }
            patterns.push_back({{"urlPattern", pattern}, {"requestStage", "Request"}});
        }
    }
    if (BridgeHandler() || PageBridgeIntercepts()) {
        patterns.push_back({{"urlPattern", std::string(kSyncBridgeOrigin) + "/*"}, {"requestStage", "Request"}});
    }
    if (AccessCheck()) patterns.push_back({{"urlPattern", "file://*"}, {"requestStage", "Request"}});
    if (page.block_images) {
        patterns.push_back({{"urlPattern", "*"}, {"resourceType", "Image"}, {"requestStage", "Request"}});
    }
    // Challenges come only for paused requests.
    if (page.login_wanted) patterns.push_back({{"urlPattern", "*"}, {"requestStage", "Request"}});
    return patterns;
}

void UpdateAllPages()
{
    Context* c = Context::Get();
    if (!c) return;
    for (auto& entry : Pages()) UpdateInterception(entry.first);
}

const char* ReasonOf(int error)
{
    switch (error) {
        case ERR_ABORTED: return "Aborted";
        case ERR_TIMED_OUT: return "TimedOut";
        case ERR_ACCESS_DENIED: return "AccessDenied";
        case ERR_CONNECTION_CLOSED: return "ConnectionClosed";
        case ERR_CONNECTION_RESET: return "ConnectionReset";
        case ERR_CONNECTION_REFUSED: return "ConnectionRefused";
        case ERR_CONNECTION_FAILED: return "ConnectionFailed";
        case ERR_NAME_NOT_RESOLVED: return "NameNotResolved";
        case ERR_INTERNET_DISCONNECTED: return "InternetDisconnected";
        case ERR_ADDRESS_UNREACHABLE: return "AddressUnreachable";
        case ERR_BLOCKED_BY_CLIENT: return "BlockedByClient";
        case ERR_FILE_NOT_FOUND: return "Failed";
        default: return "Failed";
    }
}

// A custom scheme registered as CORS enabled answers cross-origin
// requests itself, for every origin.
// Page fetch() may reach a custom scheme only when it was registered fetch
// enabled (as the browser's own rule for schemes it knows).
bool FetchAllowed(const std::string& scheme)
{
    int options = url::CustomSchemeOptions(scheme);
    return options < 0 || (options & CEF_SCHEME_OPTION_FETCH_ENABLED) != 0;
}

bool AnswersCors(const std::string& scheme)
{
    int options = url::CustomSchemeOptions(scheme);
    return options >= 0 && (options & CEF_SCHEME_OPTION_CORS_ENABLED) != 0;
}

std::string AllowedOrigin(CefRefPtr<CefRequest> request)
{
    std::string origin = request->GetHeaderByName("Origin").ToString();
    return origin.empty() ? "*" : origin;
}

// One request answered by a resource handler, run step by step on the
// worker thread; callbacks from the handler post the next step.
class ResourceJob : public CefCallback, public CefResourceReadCallback {
public:
    // origins: those that may have asked for the body (see AllowLoopback).
    ResourceJob(CefRefPtr<CefBrowserHostCore> host, std::string request_id, CefRefPtr<CefRequest> request,
                CefRefPtr<CefSchemeHandlerFactory> factory, std::string scheme, std::string browser_context_id,
                std::vector<std::string> origins)
        : host_(host), browser_(host->browser()), frame_(host->main_frame()), request_id_(std::move(request_id)),
          request_(request), factory_(factory),
          scheme_(std::move(scheme)), browser_context_id_(std::move(browser_context_id)),
          origins_(std::move(origins)), buffer_(64 * 1024)
    {
    }

    // Drops the response's Set-Cookie headers (a third-party response in a
    // context that refuses third-party cookies).
    void RefuseCookies() { refuse_cookies_ = true; }

    void Begin()
    {
        CefRefPtr<ResourceJob> self(this);
        Context::Get()->PostWorker([self] { self->Open(); });
    }

    // CefCallback: Open finished later.
    void Continue() override { Post([](ResourceJob* j) { j->Headers(); }); }
    void Cancel() override { Post([](ResourceJob* j) { j->Fail(ERR_ABORTED); }); }
    // CefResourceReadCallback: a read finished later.
    void Continue(int bytes_read) override
    {
        Post([bytes_read](ResourceJob* j) { j->ReadDone(bytes_read); });
    }

private:
    void Post(std::function<void(ResourceJob*)> step)
    {
        CefRefPtr<ResourceJob> self(this);
        Context* c = Context::Get();
        if (c) c->PostWorker([self, step] { if (!self->finished_) step(self.get()); });
    }

    void Open()
    {
        handler_ = factory_->Create(browser_, frame_, scheme_, request_);
        if (!handler_) {
            Unhandled();
            return;
        }
        bool handle_now = false;
        if (!handler_->Open(request_, handle_now, this)) {
            Fail(ERR_ABORTED);
            return;
        }
        if (handle_now) Headers();
    }

    void Headers()
    {
        if (headers_done_) return;
        headers_done_ = true;
        response_ = CefResponse::Create();
        int64_t length = -1;
        CefString redirect;
        handler_->GetResponseHeaders(response_, length, redirect);
        if (response_->GetError() != ERR_NONE) {
            Fail(response_->GetError());
            return;
        }
        if (!redirect.empty()) {
            redirect_ = url::MapToBrowser(redirect.ToString());
            Finish();
            return;
        }
        if (!StartRange(length)) return;
        length_ = length;
        ReadMore();
    }

    // A single byte range of a body of known length: skipped to its start
    // by the handler, served as 206. False when the request failed.
    bool StartRange(int64_t length)
    {
        std::string header = request_->GetHeaderByName("Range").ToString();
        std::vector<net::HttpByteRange> ranges;
        if (header.empty() || length <= 0 || !net::ParseRangeHeader(header, &ranges) || ranges.size() != 1) return true;
        net::HttpByteRange range = ranges[0];
        if (!range.ComputeBounds(length)) {
            Fail(ERR_FAILED);
            return false;
        }
        int64_t first = range.first_byte_position();
        if (first > 0) {
            int64_t skipped = 0;
            if (!handler_->Skip(first, skipped, nullptr) || skipped != first) {
                LOG(ERROR) << "resource handler cannot skip to " << first << ": " << request_->GetURL().ToString();
                Fail(ERR_FAILED);
                return false;
            }
        }
        range_first_ = first;
        range_last_ = range.last_byte_position();
        range_total_ = length;
        return true;
    }

    void ReadMore()
    {
        for (;;) {
            int bytes_read = 0;
            bool more = handler_->Read(buffer_.data(), static_cast<int>(buffer_.size()), bytes_read, this);
            if (!more) {
                if (bytes_read < 0) {
                    Fail(static_cast<cef_errorcode_t>(bytes_read));
                } else {
                    Finish();
                }
                return;
            }
            if (bytes_read == 0) return;  // the read callback continues
            if (!Append(bytes_read)) return;
        }
    }

    void ReadDone(int bytes_read)
    {
        if (bytes_read < 0) {
            Fail(static_cast<cef_errorcode_t>(bytes_read));
        } else if (bytes_read == 0) {
            Finish();
        } else if (Append(bytes_read)) {
            ReadMore();
        }
    }

    bool Append(int bytes_read)
    {
        size_t n = std::min(static_cast<size_t>(bytes_read), buffer_.size());
        if (range_first_ >= 0) {
            size_t wanted = static_cast<size_t>(range_last_ - range_first_ + 1);
            body_.append(buffer_.data(), std::min(n, wanted - body_.size()));
            if (body_.size() < wanted) return true;
            Finish();
            return false;
        }
        if (!StreamsAllowed()) {
            if (body_.size() + n > kMaxBodyBytes) {
                LOG(ERROR) << "resource body over " << kMaxBodyBytes << " bytes: " << request_->GetURL().ToString();
                Fail(ERR_FAILED);
                return false;
            }
            body_.append(buffer_.data(), n);
            return true;
        }
        body_.append(buffer_.data(), n);
        if (body_.size() <= kFulfilBytes) return true;
        Stream();
        return false;
    }

    // Reaching the body server takes a loopback grant for the asking
    // origins, which lasts: it is given only to origins whose pages a
    // registered handler factory serves, or that are on loopback already
    // (the grant adds nothing there), never to another site's page that
    // fetched a large resource (it would keep loopback access).
    bool StreamsAllowed() const
    {
        if (origins_.empty()) return false;
        for (const std::string& origin : origins_) {
            std::string scheme, host;
            if (!SchemeAndHost(url::MapFromBrowser(origin), &scheme, &host)) return false;
            std::string name = host.compare(0, 1, "[") == 0 ? host.substr(0, host.find(']') + 1)
                                                             : host.substr(0, host.find(':'));
            bool loopback = (scheme == "http" || scheme == "https") &&
                            (name == "127.0.0.1" || name == "localhost" || name == "[::1]");
            if (!loopback && !FindFactory(scheme, host)) return false;
        }
        return true;
    }

    // The head as the page will see it: status and the handler's headers,
    // with a range, a redirect, CORS and the content type added.
    int ResponseHead(Json* headers)
    {
        int status = response_->GetStatus() > 0 ? response_->GetStatus() : 200;
        if (range_first_ >= 0) {
            status = 206;
            headers->push_back({{"name", "Content-Range"},
                                {"value", "bytes " + std::to_string(range_first_) + "-" + std::to_string(range_last_) +
                                              "/" + std::to_string(range_total_)}});
        }
        if (!redirect_.empty()) {
            status = 302;
            headers->push_back({{"name", "Location"}, {"value", redirect_}});
        }
        CefResponse::HeaderMap map;
        response_->GetHeaderMap(map);
        bool has_type = false;
        bool has_allow_origin = false;
        for (const auto& h : map) {
            std::string name = h.first.ToString();
            if (strcasecmp(name.c_str(), "content-type") == 0) has_type = true;
            if (strcasecmp(name.c_str(), "access-control-allow-origin") == 0) has_allow_origin = true;
            // The browser takes a served response's cookies without its
            // third-party check, so the refusal is applied here.
            if (refuse_cookies_ && strcasecmp(name.c_str(), "set-cookie") == 0) {
                LOG(INFO) << "third-party cookie refused: " << request_->GetURL().ToString();
                continue;
            }
            std::string value = h.second.ToString();
            // Pages of a custom scheme live under mapped https origins, so
            // must the sources their policies name.
            if (strcasecmp(name.c_str(), "content-security-policy") == 0 ||
                strcasecmp(name.c_str(), "content-security-policy-report-only") == 0) {
                value = url::MapPolicySourcesToBrowser(value);
            }
            headers->push_back({{"name", name}, {"value", value}});
        }
        if (!has_allow_origin && AnswersCors(scheme_) && !request_->GetHeaderByName("Origin").empty()) {
            headers->push_back({{"name", "Access-Control-Allow-Origin"}, {"value", AllowedOrigin(request_)}});
        }
        std::string mime = response_->GetMimeType().ToString();
        if (!has_type && !mime.empty()) {
            std::string charset = response_->GetCharset().ToString();
            headers->push_back({{"name", "Content-Type"}, {"value", charset.empty() ? mime : mime + "; charset=" + charset}});
        }
        return status;
    }

    // The rest of the body goes to the browser from the handler as it
    // reads, through a one-time loopback URL the request is continued to.
    void Stream()
    {
        finished_ = true;
        Json headers = Json::array();
        StreamedBody body;
        body.status = ResponseHead(&headers);
        body.phrase = response_->GetStatusText().ToString();
        for (const Json& h : headers) body.headers.emplace_back(h["name"].get<std::string>(), h["value"].get<std::string>());
        body.first_bytes.swap(body_);
        body.length = length_ > 0 ? length_ : -1;
        body.handler = handler_;
        BodyServer* server = BodyServer::Shared();
        std::string url = server ? server->Add(std::move(body)) : "";
        if (url.empty()) {
            LOG(ERROR) << "resource body cannot stream, no body server: " << request_->GetURL().ToString();
            finished_ = false;
            Fail(ERR_FAILED);
            return;
        }
        CefRefPtr<ResourceJob> self(this);
        AllowLoopback(browser_context_id_, origins_, [self, url] {
            self->Reply("Fetch.continueRequest", {{"requestId", self->request_id_}, {"url", url}});
        });
    }

    void Finish()
    {
        finished_ = true;
        Json headers = Json::array();
        int status = ResponseHead(&headers);
        Json params = {{"requestId", request_id_}, {"responseCode", status}, {"responseHeaders", headers},
                       {"body", Base64(body_.data(), body_.size())}};
        std::string phrase = response_->GetStatusText().ToString();
        if (!phrase.empty()) params["responsePhrase"] = phrase;
        Reply("Fetch.fulfillRequest", std::move(params));
    }

    void Fail(cef_errorcode_t error)
    {
        finished_ = true;
        if (handler_) handler_->Cancel();
        Reply("Fetch.failRequest", {{"requestId", request_id_}, {"errorReason", ReasonOf(error)}});
    }

    void Unhandled()
    {
        finished_ = true;
        // An https request with no handler goes to the network; a custom
        // scheme has nowhere else to go.
        if (url::IsCustomScheme(scheme_)) {
            Reply("Fetch.failRequest", {{"requestId", request_id_}, {"errorReason", "Failed"}});
        } else {
            Reply("Fetch.continueRequest", {{"requestId", request_id_}});
        }
    }

    void Reply(const std::string& method, Json params)
    {
        CefRefPtr<CefBrowserHostCore> host = host_;
        auto shared = std::make_shared<Json>(std::move(params));
        Context* c = Context::Get();
        if (c) c->PostUi([host, method, shared] { host->Send(method, std::move(*shared)); });
        handler_ = nullptr;
    }

    CefRefPtr<CefBrowserHostCore> host_;
    // Taken on the UI thread with the request: the page's own are reset
    // there when it closes, while the job runs on a worker.
    CefRefPtr<CefBrowser> browser_;
    CefRefPtr<CefFrame> frame_;
    std::string request_id_;
    CefRefPtr<CefRequest> request_;
    CefRefPtr<CefSchemeHandlerFactory> factory_;
    std::string scheme_;
    std::string browser_context_id_;
    std::vector<std::string> origins_;
    CefRefPtr<CefResourceHandler> handler_;
    CefRefPtr<CefResponse> response_;
    std::vector<char> buffer_;
    std::string body_;
    std::string redirect_;
    bool headers_done_ = false;
    bool finished_ = false;
    bool refuse_cookies_ = false;
    int64_t length_ = -1;  // the length the handler announced, -1 none
    int64_t range_first_ = -1;  // a served byte range, -1 none
    int64_t range_last_ = -1;
    int64_t range_total_ = 0;
    IMPLEMENT_REFCOUNTING(ResourceJob);
};

CefRefPtr<CefRequest> MakeRequest(const Json& request, const std::string& page_url)
{
    CefRefPtr<CefRequest> r = CefRequest::Create();
    r->SetURL(page_url);
    r->SetMethod(request.value("method", "GET"));
    if (request.contains("headers") && request["headers"].is_object()) {
        CefRequest::HeaderMap headers;
        for (auto h = request["headers"].begin(); h != request["headers"].end(); ++h) {
            if (h.value().is_string()) headers.emplace(h.key(), h.value().get<std::string>());
        }
        r->SetHeaderMap(headers);
    }
    std::string body;
    if (request.contains("postDataEntries") && request["postDataEntries"].is_array()) {
        for (const Json& entry : request["postDataEntries"]) {
            std::vector<uint8_t> bytes;
            if (entry.contains("bytes") && entry["bytes"].is_string() &&
                content::DecodeBase64(entry["bytes"].get<std::string>(), &bytes)) {
                body.append(bytes.begin(), bytes.end());
            }
        }
    } else if (request.contains("postData") && request["postData"].is_string()) {
        body = request["postData"].get<std::string>();
    }
    if (!body.empty()) {
        CefRefPtr<CefPostData> post = CefPostData::Create();
        CefRefPtr<CefPostDataElement> element = CefPostDataElement::Create();
        element->SetToBytes(body.size(), body.data());
        post->AddElement(element);
        r->SetPostData(post);
    }
    return r;
}

std::string BodyOf(CefRefPtr<CefRequest> request)
{
    CefRefPtr<CefPostData> post = request->GetPostData();
    if (!post) return "";
    CefPostData::ElementVector elements;
    post->GetElements(elements);
    std::string body;
    for (auto& e : elements) {
        std::string part(e->GetBytesCount(), '\0');
        e->GetBytes(part.size(), &part[0]);
        body += part;
    }
    return body;
}

}  // namespace

void SetRequestAccessCheck(RequestAccessCheck check)
{
    AccessCheck() = std::move(check);
    UpdateAllPages();
}

void SetSyncBridgeHandler(SyncBridgeHandler handler)
{
    BridgeHandler() = std::move(handler);
    UpdateAllPages();
}

void ExpectNavigationRequest(CefBrowserHostCore* host, const std::string& url, const std::string& extra_headers,
                             const std::vector<char>* post_data)
{
    ExpectedNavigation nav;
    nav.url = url;
    nav.headers = ParseHeaderLines(extra_headers);
    if (post_data) {
        nav.has_post = true;
        nav.post_base64 = Base64(post_data->data(), post_data->size());
    }
    Pages()[host].navigations.push_back(std::move(nav));
    UpdateInterception(host);
}

void ExpectNavigationResponse(CefBrowserHostCore* host, const std::string& url, const std::string& content_type,
                              const std::string& body)
{
    ExpectedNavigation nav;
    nav.url = url;
    nav.fulfil = true;
    nav.content_type = content_type;
    nav.body_base64 = Base64(body.data(), body.size());
    Pages()[host].navigations.push_back(std::move(nav));
    UpdateInterception(host);
}

void SetImagesBlocked(CefBrowserHostCore* host, bool blocked)
{
    Pages()[host].block_images = blocked;
    UpdateInterception(host);
}

namespace {

std::mutex g_cookie_controls_mutex;
std::map<std::string, bool>& ThirdPartyBlocked()
{
    static std::map<std::string, bool> blocked;  // by browser context id
    return blocked;
}

bool ThirdPartyCookiesBlocked(const std::string& browser_context_id)
{
    std::lock_guard<std::mutex> lock(g_cookie_controls_mutex);
    auto it = ThirdPartyBlocked().find(browser_context_id);
    return it != ThirdPartyBlocked().end() && it->second;
}

void SendCookieControls(CefBrowserHostCore* host, bool blocked)
{
    if (host->is_closed() || host->is_lost() || host->session_id().empty()) return;
    host->Send("Network.setCookieControls", {{"enableThirdPartyCookieRestriction", blocked},
                                             {"disableThirdPartyCookieMetadata", false},
                                             {"disableThirdPartyCookieHeuristics", false}},
               [](const devtools::Reply& r) {
                   if (!r.ok) LOG(ERROR) << "third-party cookie control not applied: " << r.error;
               });
}

}  // namespace

void SetThirdPartyCookiesBlocked(const std::string& browser_context_id, bool blocked)
{
    {
        std::lock_guard<std::mutex> lock(g_cookie_controls_mutex);
        ThirdPartyBlocked()[browser_context_id] = blocked;
    }
    RunOnUi([browser_context_id, blocked] {
        for (auto& entry : Pages()) {
            if (entry.second.browser_context_id == browser_context_id) SendCookieControls(entry.first, blocked);
        }
    });
}

void ApplyCookieControls(CefBrowserHostCore* host)
{
    bool blocked = false;
    {
        std::lock_guard<std::mutex> lock(g_cookie_controls_mutex);
        auto it = ThirdPartyBlocked().find(Pages()[host].browser_context_id);
        blocked = it != ThirdPartyBlocked().end() && it->second;
    }
    // The browser allows them unless told otherwise.
    if (blocked) SendCookieControls(host, true);
}

void SetPageBrowserContext(CefBrowserHostCore* host, const std::string& browser_context_id)
{
    Pages()[host].browser_context_id = browser_context_id;
}

void UpdateInterception(CefBrowserHostCore* host)
{
    if (host->is_closed() || host->is_lost()) return;
    // Not attached yet: its attach sends the patterns.
    if (host->session_id().empty()) return;
    PageNetwork& page = Pages()[host];
    bool login_wanted = LoginFactory() && LoginWantedCheck() && host->browser() && LoginWantedCheck()(host->browser());
    if (login_wanted != page.login_wanted) {
        LOG(INFO) << "page requests paused for HTTP authentication: " << (login_wanted ? "on" : "off");
        page.login_wanted = login_wanted;
    }
    Json patterns = InterceptionPatterns(page);
    std::string text = patterns.dump();
    if (text == page.patterns) return;
    page.patterns = text;
    if (patterns.empty()) {
        host->Send("Fetch.disable");
    } else {
        // The load sent next waits for it: that load is already intercepted.
        host->SendForNextDocument("Fetch.enable", {{"patterns", patterns}, {"handleAuthRequests", page.login_wanted}},
                                  [host, text](devtools::Reply r) {
                                      if (r.ok) return;
                                      LOG(ERROR) << "request interception not enabled: " << r.error;
                                      auto it = Pages().find(host);
                                      if (it != Pages().end() && it->second.patterns == text) it->second.patterns.clear();
                                  });
    }
}

void SetLoginDelegateFactory(LoginDelegateFactory factory, LoginWanted wanted)
{
    LoginFactory() = std::move(factory);
    LoginWantedCheck() = std::move(wanted);
    UpdateAllPages();
}

void UpdateLoginInterception(CefRefPtr<CefBrowser> browser)
{
    CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
    if (!host) return;
    CefRefPtr<CefBrowserHostCore> core(static_cast<CefBrowserHostCore*>(host.get()));
    RunOnUi([core] { UpdateInterception(core.get()); });
}

static void HandleAuthRequired(CefBrowserHostCore* host, const Json& p)
{
    std::string request_id = p.value("requestId", "");
    Json challenge = p.contains("authChallenge") && p["authChallenge"].is_object() ? p["authChallenge"] : Json::object();
    AuthChallenge c;
    c.origin_url = challenge.value("origin", "");
    c.is_proxy = challenge.value("source", "Server") == "Proxy";
    c.realm = challenge.value("realm", "");
    c.scheme = challenge.value("scheme", "");
    GURL origin(c.origin_url);
    c.host = origin.host();
    c.port = origin.port() >= 0 ? origin.port() : origin.SchemeIs("https") ? 443 : origin.SchemeIs("http") ? 80 : 0;
    const std::deque<std::string>& sent = Pages()[host].credentials_sent;
    c.first_attempt = std::find(sent.begin(), sent.end(), request_id) == sent.end();
    CefRefPtr<CefBrowserHostCore> self(host);
    // Answered once, on the UI thread, where the delegate is then let go.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    LoginAnswer answer = [self, request_id, answered](bool cancelled, const std::string& username,
                                                      const std::string& password) {
        if (answered->exchange(true)) return;
        Json response = cancelled ? Json{{"response", "CancelAuth"}}
                                  : Json{{"response", "ProvideCredentials"}, {"username", username},
                                         {"password", password}};
        auto send = [self, request_id, response] {
            if (self->is_closed() || self->is_lost()) return;
            self->Send("Fetch.continueWithAuth", {{"requestId", request_id}, {"authChallengeResponse", response}});
            auto page = Pages().find(self.get());
            if (page == Pages().end()) return;
            page->second.logins.erase(request_id);
            if (response["response"] != "ProvideCredentials") return;
            std::deque<std::string>& sent = page->second.credentials_sent;
            if (std::find(sent.begin(), sent.end(), request_id) == sent.end()) sent.push_back(request_id);
            if (sent.size() > kCredentialRequestsKept) sent.pop_front();
        };
        Context* context = Context::Get();
        if (context) context->PostUi(send);
    };
    if (!LoginFactory() || !host->browser()) {
        answer(true, std::string(), std::string());
        return;
    }
    std::shared_ptr<void> delegate = LoginFactory()(host->browser(), c, answer);
    if (delegate && !answered->load()) Pages()[host].logins[request_id] = std::move(delegate);
}

// A paused document request of a page whose client answers: its request
// handler decides whether the navigation goes on.
static bool BrowseOverridden(CefBrowserHostCore* host, const Json& p, const Json& request)
{
    CefRefPtr<CefClient> client = host->GetClient();
    CefRefPtr<CefRequestHandler> handler = client ? client->GetRequestHandler() : nullptr;
    if (!handler || !host->browser()) return false;
    std::string browser_url = request.value("url", "") + request.value("urlFragment", "");
    CefRefPtr<CefRequest> r = MakeRequest(request, url::MapFromBrowser(browser_url));
    CefRefPtr<CefFrame> main = host->main_frame();
    std::string frame_id = p.value("frameId", "");
    bool main_frame = !main || frame_id.empty() || main->GetIdentifier().ToString() == frame_id;
    r->SetMainFrame(main_frame);
    bool gesture = host->AnnouncedWithGesture(p.value("networkId", ""));
    bool redirect = !p.value("redirectedRequestId", "").empty();
    CefRefPtr<CefBrowser> browser = host->browser();
    bool cancel = handler->OnBeforeBrowse(browser, main_frame ? main : nullptr, r, gesture, redirect);
    if (cancel) LOG(INFO) << "navigation cancelled by the page's client";
    return cancel;
}

void DispatchServiceEvent(CefBrowserHostCore* host, const devtools::Message& message)
{
    if (message.method == "Fetch.authRequired") {
        HandleAuthRequired(host, message.body);
        return;
    }
    if (message.method != "Fetch.requestPaused") return;
    const Json& p = message.body;
    std::string request_id = p.value("requestId", "");
    Json request = p.contains("request") && p["request"].is_object() ? p["request"] : Json::object();
    std::string browser_url = request.value("url", "") + request.value("urlFragment", "");
    PageNetwork& page = Pages()[host];
    if (AccessCheck() && browser_url.rfind("file:", 0) == 0) {
        int rv = AccessCheck()(host, browser_url);
        if (rv < 0) {
            host->Send("Fetch.failRequest", {{"requestId", request_id}, {"errorReason", ReasonOf(rv)}});
        } else {
            host->Send("Fetch.continueRequest", {{"requestId", request_id}});
        }
        return;
    }
    if (page.block_images && p.value("resourceType", "") == "Image") {
        host->Send("Fetch.failRequest", {{"requestId", request_id}, {"errorReason", "BlockedByClient"}});
        return;
    }
    if (p.value("resourceType", "") == "Document" && page.login_wanted && BrowseOverridden(host, p, request)) {
        host->Send("Fetch.failRequest", {{"requestId", request_id}, {"errorReason", "Aborted"}});
        return;
    }
    if (p.value("resourceType", "") == "Document") {
        for (auto it = page.navigations.begin(); it != page.navigations.end(); ++it) {
            if (it->url != browser_url) continue;
            if (it->fulfil) {
                Json headers = Json::array({{{"name", "Content-Type"}, {"value", it->content_type}},
                                            {{"name", "Cache-Control"}, {"value", "no-store"}}});
                host->Send("Fetch.fulfillRequest", {{"requestId", request_id}, {"responseCode", 200},
                                                    {"responseHeaders", headers}, {"body", it->body_base64}});
                page.navigations.erase(it);
                UpdateInterception(host);
                return;
            }
            Json headers = Json::array();
            if (request.contains("headers") && request["headers"].is_object()) {
                for (auto h = request["headers"].begin(); h != request["headers"].end(); ++h) {
                    if (h.value().is_string()) headers.push_back({{"name", h.key()}, {"value", h.value()}});
                }
            }
            for (const Json& h : it->headers) headers.push_back(h);
            Json params = {{"requestId", request_id}, {"headers", headers}};
            if (it->has_post) {
                params["method"] = "POST";
                params["postData"] = it->post_base64;
            }
            // A factory may also serve this URL: then it sees the headers and body.
            if (!request.contains("headers") || !request["headers"].is_object()) request["headers"] = Json::object();
            for (const Json& h : it->headers) request["headers"][h["name"].get<std::string>()] = h["value"];
            if (it->has_post) {
                request["method"] = "POST";
                request.erase("postData");
                request["postDataEntries"] = Json::array({{{"bytes", it->post_base64}}});
            }
            page.navigations.erase(it);
            UpdateInterception(host);
            std::string scheme, host_name;
            std::string page_url = url::MapFromBrowser(browser_url);
            if (SchemeAndHost(page_url, &scheme, &host_name) && FindFactory(scheme, host_name)) break;
            host->Send("Fetch.continueRequest", params);
            return;
        }
    }
    std::string page_url = url::MapFromBrowser(browser_url);
    if (browser_url.rfind(std::string(kSyncBridgeOrigin) + "/", 0) == 0 && BridgeHandler()) {
        CefRefPtr<CefRequest> r = MakeRequest(request, page_url);
        std::string stated = r->GetHeaderByName("Origin").ToString();
        std::string origin = url::MapFromBrowser(stated);
        // An origin has no path; the mapping back gives custom ones a "/".
        if (origin != stated && !origin.empty() && origin.back() == '/') origin.pop_back();
        if (origin.empty()) origin = "null";
        std::string answer =
            BridgeHandler()(host->browser(), origin, browser_url.substr(std::strlen(kSyncBridgeOrigin)), BodyOf(r));
        Json headers = Json::array({{{"name", "Content-Type"}, {"value", "text/plain; charset=utf-8"}},
                                    {{"name", "Access-Control-Allow-Origin"}, {"value", "*"}},
                                    {{"name", "Cache-Control"}, {"value", "no-store"}}});
        host->Send("Fetch.fulfillRequest", {{"requestId", request_id}, {"responseCode", 200},
                                            {"responseHeaders", headers}, {"body", Base64(answer.data(), answer.size())}});
        return;
    }
    std::string scheme, host_name;
    CefRefPtr<CefSchemeHandlerFactory> factory;
    if (SchemeAndHost(page_url, &scheme, &host_name)) factory = FindFactory(scheme, host_name);
    if (!factory) {
        host->Send("Fetch.continueRequest", {{"requestId", request_id}});
        return;
    }
    // The browser pauses fetch() and XMLHttpRequest alike ("XHR"); the page's
    // own announcement of the request tells them apart, so a request the
    // page has not announced yet waits for it.
    std::string type = p.value("resourceType", "");
    bool fetch_allowed = FetchAllowed(scheme);
    if (type == "XHR" && !fetch_allowed) {
        std::string network_id = p.value("networkId", "");
        std::string announced = host->AnnouncedRequestType(network_id);
        if (announced.empty() && !network_id.empty() && !p.value("announceWaited", false)) {
            page.unannounced[network_id] = message;
            CefRefPtr<CefBrowserHostCore> self(host);
            if (Context* c = Context::Get()) {
                c->PostUi([self, network_id] { ReleaseUnannounced(self.get(), network_id, true); }, kAnnounceWaitMs);
            }
            return;
        }
        if (!announced.empty()) type = announced;
    }
    if (type == "Fetch" && !fetch_allowed) {
        LOG(ERROR) << "fetch refused, scheme " << scheme << " is not fetch enabled: " << page_url;
        host->Send("Fetch.failRequest", {{"requestId", request_id}, {"errorReason", "Failed"}});
        return;
    }
    CefRefPtr<CefRequest> r = MakeRequest(request, page_url);
    if (AnswersCors(scheme) && r->GetMethod().ToString() == "OPTIONS" &&
        !r->GetHeaderByName("Access-Control-Request-Method").empty()) {
        // A preflight to a scheme that allows cross-origin requests: the
        // handler sees only the request it clears the way for.
        Json headers = Json::array({{{"name", "Access-Control-Allow-Origin"}, {"value", AllowedOrigin(r)}},
                                    {{"name", "Access-Control-Allow-Methods"},
                                     {"value", r->GetHeaderByName("Access-Control-Request-Method").ToString()}},
                                    {{"name", "Vary"}, {"value", "Origin"}}});
        std::string asked = r->GetHeaderByName("Access-Control-Request-Headers").ToString();
        if (!asked.empty()) headers.push_back({{"name", "Access-Control-Allow-Headers"}, {"value", asked}});
        host->Send("Fetch.fulfillRequest",
                   {{"requestId", request_id}, {"responseCode", 204}, {"responseHeaders", headers}, {"body", ""}});
        return;
    }
    if (p.value("resourceType", "") == "Document") {
        CefRefPtr<CefFrame> main = host->main_frame();
        std::string frame_id = p.value("frameId", "");
        r->SetMainFrame(!main || frame_id.empty() || main->GetIdentifier().ToString() == frame_id);
    }
    std::vector<std::string> origins;
    std::string origin = r->GetHeaderByName("Origin").ToString();
    if (!origin.empty() && origin != "null") {
        origins.push_back(origin);
    } else {
        // No Origin header: a same-origin read, or the frame's own load.
        origins.push_back(OriginOf(browser_url));
        if (CefRefPtr<CefFrame> main = host->main_frame()) origins.push_back(OriginOf(url::MapToBrowser(main->GetURL().ToString())));
    }
    CefRefPtr<ResourceJob> job = new ResourceJob(host, request_id, r, factory, scheme, page.browser_context_id, origins);
    if (!r->IsMainFrame() || p.value("resourceType", "") != "Document") {
        // Third party: another site than the page's top document.
        CefRefPtr<CefFrame> main = host->main_frame();
        std::string top = main ? SiteOf(url::MapToBrowser(main->GetURL().ToString())) : "";
        if (top != SiteOf(browser_url) && ThirdPartyCookiesBlocked(page.browser_context_id)) job->RefuseCookies();
    }
    job->Begin();
}

void ReleaseUnannounced(CefBrowserHostCore* host, const std::string& network_id, bool waited)
{
    auto page = Pages().find(host);
    if (page == Pages().end()) return;
    auto it = page->second.unannounced.find(network_id);
    if (it == page->second.unannounced.end()) return;
    devtools::Message message = std::move(it->second);
    page->second.unannounced.erase(it);
    if (host->is_closed() || host->is_lost()) return;
    if (waited) message.body["announceWaited"] = true;
    DispatchServiceEvent(host, message);
}

void ForgetPage(CefBrowserHostCore* host) { Pages().erase(host); }

}  // namespace cef_kit

bool CefRegisterSchemeHandlerFactory(const CefString& scheme_name, const CefString& domain_name,
                                     CefRefPtr<CefSchemeHandlerFactory> factory)
{
    std::string scheme = scheme_name.ToString();
    for (char& ch : scheme) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string domain = domain_name.ToString();
    for (char& ch : domain) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    bool web = scheme == "http" || scheme == "https";
    if ((web && domain.empty()) || (!web && !url::IsCustomScheme(scheme))) {
        LOG(ERROR) << "scheme handler factory refused for " << scheme << "://" << domain;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(cef_kit::g_factory_mutex);
        if (factory) {
            cef_kit::Factories()[{scheme, domain}] = factory;
        } else {
            cef_kit::Factories().erase({scheme, domain});
        }
    }
    cef_kit::RunOnUi([] { cef_kit::UpdateAllPages(); });
    return true;
}

bool CefClearSchemeHandlerFactories()
{
    {
        std::lock_guard<std::mutex> lock(cef_kit::g_factory_mutex);
        cef_kit::Factories().clear();
    }
    cef_kit::Context* c = cef_kit::Context::Get();
    if (c && c->OnUiThread()) cef_kit::UpdateAllPages();
    return true;
}
