#include "kit/web_message_port.h"

#include <map>
#include <mutex>
#include <set>

#include "base/logging.h"
#include "devtools/connection.h"
#include "include/cef_task.h"
#include "kit/browser_host_core.h"
#include "kit/render_shim.h"

using devtools::Json;

namespace blink {

struct WebMessagePort::Core {
    std::mutex lock;
    std::weak_ptr<Core> peer;
    std::shared_ptr<MessageReceiver> receiver;
    Runner runner;
    bool closed = false;
    bool errored = false;
    // Set when this end went to a page: the page's port of the channel.
    CefRefPtr<CefBrowserHostCore> page_host;
    std::string page_id;
};

namespace {

// The render shim's world: a world once used in a frame is made again in
// each of its later documents, and the port shim shares no names with the
// render shim.
const char* const kPortWorld = cef_kit::kRenderShimWorld;
const char kPortBinding[] = "__kitPortMessage";

// The page-side ends by id, and the pages whose binding is installed (UI
// thread).
std::map<std::string, std::shared_ptr<WebMessagePort::Core>>& PageEnds()
{
    static auto* ends = new std::map<std::string, std::shared_ptr<WebMessagePort::Core>>();
    return *ends;
}
std::set<int>& BoundPages()
{
    static auto* pages = new std::set<int>();
    return *pages;
}
uint64_t g_next_page_id = 1;  // UI thread

const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const std::vector<uint8_t>& data)
{
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3) {
        uint32_t n = data[i] << 16;
        if (i + 1 < data.size()) n |= data[i + 1] << 8;
        if (i + 2 < data.size()) n |= data[i + 2];
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < data.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < data.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

bool Unbase64(const std::string& text, std::vector<uint8_t>* out)
{
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        const char* at = std::char_traits<char>::find(kDigits, 64, c);
        if (!at) return false;
        buffer = (buffer << 6) | static_cast<uint32_t>(at - kDigits);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out->push_back(static_cast<uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    return true;
}

// Gives a message to an end's receiver where it wants it.
void Deliver(const std::shared_ptr<WebMessagePort::Core>& core, WebMessagePort::Message message)
{
    std::shared_ptr<WebMessagePort::MessageReceiver> receiver;
    WebMessagePort::Runner runner;
    {
        std::lock_guard<std::mutex> guard(core->lock);
        if (core->closed) return;
        receiver = core->receiver;
        runner = core->runner;
    }
    if (!receiver) return;
    auto shared = std::make_shared<WebMessagePort::Message>(std::move(message));
    auto run = [receiver, shared]() { receiver->OnMessage(std::move(*shared)); };
    if (runner) {
        runner(run);
    } else {
        run();
    }
}

void PipeError(const std::shared_ptr<WebMessagePort::Core>& core)
{
    std::shared_ptr<WebMessagePort::MessageReceiver> receiver;
    WebMessagePort::Runner runner;
    {
        std::lock_guard<std::mutex> guard(core->lock);
        if (core->errored || core->closed) return;
        core->errored = true;
        receiver = core->receiver;
        runner = core->runner;
    }
    if (!receiver) return;
    if (runner) {
        runner([receiver]() { receiver->OnPipeError(); });
    } else {
        receiver->OnPipeError();
    }
}

// What page script posts on its port arrives here (UI thread).
void OnPagePayload(const std::string& payload)
{
    Json body = Json::parse(payload, nullptr, false);
    if (!body.is_object() || !body.contains("id") || !body["id"].is_string()) {
        LOG(ERROR) << "malformed port message from the page";
        return;
    }
    auto it = PageEnds().find(body["id"].get<std::string>());
    std::shared_ptr<WebMessagePort::Core> page_end = it == PageEnds().end() ? nullptr : it->second;
    if (!page_end) return;
    WebMessagePort::Message message;
    if (!DecodePortMessage(payload, &message)) {
        LOG(ERROR) << "malformed port message from the page";
        return;
    }
    std::shared_ptr<WebMessagePort::Core> native_end;
    {
        std::lock_guard<std::mutex> guard(page_end->lock);
        native_end = page_end->peer.lock();
    }
    if (native_end) Deliver(native_end, std::move(message));
}

// The page's side of the channel, in the kit's world: encoders both ways.
const char kPortShim[] =
    "(() => { if (window.__kitPortsReady) return; window.__kitPortsReady = true; window.__kitPorts = {};"
    " const b64 = (buf) => { let s = ''; for (const x of new Uint8Array(buf)) s += String.fromCharCode(x);"
    "  return btoa(s); };"
    " window.__kitEncode = (d) => {"
    "  if (typeof d === 'boolean') return {kind: 1, v: d};"
    "  if (typeof d === 'number') return Number.isInteger(d) ? {kind: 2, v: d} : {kind: 3, v: d};"
    "  if (typeof d === 'string') return {kind: 4, v: d};"
    "  if (d instanceof ArrayBuffer) return {kind: 5, v: b64(d)};"
    "  if (d instanceof Error) return {kind: 8, v: {name: String(d.name), message: String(d.message)}};"
    "  if (Array.isArray(d) && d.length) {"
    "   if (d.every(x => typeof x === 'string')) return {kind: 9, v: d};"
    "   if (d.every(x => typeof x === 'boolean')) return {kind: 10, v: d};"
    "   if (d.every(x => typeof x === 'number')) return {kind: d.every(Number.isInteger) ? 12 : 11, v: d}; }"
    "  return {kind: 0}; };"
    " window.__kitDecode = (m) => { const v = m.v;"
    "  switch (m.kind) { case 5: { const s = atob(v), a = new Uint8Array(s.length);"
    "    for (let i = 0; i < s.length; ++i) a[i] = s.charCodeAt(i); return a.buffer; }"
    "   case 8: { const e = new Error(v.message); e.name = v.name; return e; }"
    "   case 0: return undefined; default: return v; } }; })()";

void InstallShim(CefBrowserHostCore* host)
{
    if (BoundPages().insert(host->identifier()).second) {
        host->AddBinding(kPortBinding, OnPagePayload, kPortWorld);
        host->AddDocumentStartScript(kPortShim, kPortWorld);
    }
}

}  // namespace

WebMessagePort::WebMessagePort() = default;
WebMessagePort::~WebMessagePort() { Close(); }
WebMessagePort::WebMessagePort(WebMessagePort&& other) noexcept : core_(std::move(other.core_)) {}
WebMessagePort& WebMessagePort::operator=(WebMessagePort&& other) noexcept
{
    if (this != &other) {
        Close();
        core_ = std::move(other.core_);
    }
    return *this;
}

std::pair<WebMessagePort, WebMessagePort> WebMessagePort::CreatePair()
{
    std::pair<WebMessagePort, WebMessagePort> pair;
    pair.first.core_ = std::make_shared<Core>();
    pair.second.core_ = std::make_shared<Core>();
    pair.first.core_->peer = pair.second.core_;
    pair.second.core_->peer = pair.first.core_;
    return pair;
}

bool WebMessagePort::CanPostMessage() const
{
    if (!core_) return false;
    std::lock_guard<std::mutex> guard(core_->lock);
    return !core_->closed && !core_->errored && core_->receiver != nullptr && !core_->page_host;
}

bool WebMessagePort::HasReceiver() const
{
    if (!core_) return false;
    std::lock_guard<std::mutex> guard(core_->lock);
    return core_->receiver != nullptr;
}

void WebMessagePort::SetReceiver(std::shared_ptr<MessageReceiver> receiver, Runner runner)
{
    if (!core_) return;
    std::lock_guard<std::mutex> guard(core_->lock);
    core_->receiver = std::move(receiver);
    core_->runner = std::move(runner);
}

void WebMessagePort::ClearReceiver()
{
    if (!core_) return;
    std::lock_guard<std::mutex> guard(core_->lock);
    core_->receiver.reset();
    core_->runner = nullptr;
}

void WebMessagePort::Close()
{
    if (!core_) return;
    std::shared_ptr<Core> peer;
    {
        std::lock_guard<std::mutex> guard(core_->lock);
        core_->closed = true;
        core_->receiver.reset();
        core_->runner = nullptr;
        peer = core_->peer.lock();
    }
    // The entangled end can no longer be answered.
    if (peer) PipeError(peer);
    core_.reset();
}

bool WebMessagePort::PostMessage(Message message)
{
    if (!CanPostMessage()) return false;
    std::shared_ptr<Core> peer;
    {
        std::lock_guard<std::mutex> guard(core_->lock);
        peer = core_->peer.lock();
    }
    if (!peer) return false;
    CefRefPtr<CefBrowserHostCore> host;
    std::string id;
    {
        std::lock_guard<std::mutex> guard(peer->lock);
        if (peer->closed || peer->errored) return false;
        host = peer->page_host;
        id = peer->page_id;
    }
    if (!host) {
        Deliver(peer, std::move(message));
        return true;
    }
    // The page's port gets it from the kit's end of the channel, in order.
    std::string text = EncodePortMessage(message);
    std::shared_ptr<Core> self = core_;
    CefPostTask(TID_UI, [host, id, text, peer, self]() {
        if (host->is_closed() || host->is_lost()) return;
        Json args = Json::array({id, Json::parse(text)});
        host->CallFunction(
            "function(id, m) { const p = window.__kitPorts && window.__kitPorts[id];"
            " if (!p) return false; p.postMessage(window.__kitDecode(m)); return true; }",
            args,
            [peer, self, id](CefRefPtr<CefValue> result, const std::string&) {
                if (result && result->GetType() == VTYPE_BOOL && result->GetBool()) return;
                // The page's side went with its document: both ends are done.
                PageEnds().erase(id);
                PipeError(peer);
                PipeError(self);
            },
            kPortWorld);
    });
    return true;
}

bool PostMessageToPage(CefBrowserHostCore* host, const std::string& message, std::vector<WebMessagePort> ports,
                       const std::string& target_origin)
{
    if (!host || host->is_closed() || host->is_lost() || ports.empty()) return false;
    InstallShim(host);
    Json ids = Json::array();
    for (WebMessagePort& port : ports) {
        if (!port.core_) continue;
        std::string id = std::to_string(host->identifier()) + "-" + std::to_string(g_next_page_id++);
        {
            std::lock_guard<std::mutex> guard(port.core_->lock);
            port.core_->page_host = host;
            port.core_->page_id = id;
        }
        PageEnds()[id] = port.core_;
        ids.push_back(id);
    }
    // The shim may not run yet in this document (it was added after it
    // started): it is run here too, then the channels are made.
    std::vector<std::shared_ptr<WebMessagePort::Core>> cores;
    for (WebMessagePort& port : ports) cores.push_back(port.core_);
    std::string function = std::string("function(ids, data, target) { ") + "(" + kPortShim +
                           ");"
                           " if (target && location.origin !== target) return false;"
                           " const out = [];"
                           " for (const id of ids) { const c = new MessageChannel(); window.__kitPorts[id] = c.port1;"
                           "  c.port1.onmessage = (e) => " + kPortBinding +
                           "(JSON.stringify(Object.assign({id}, window.__kitEncode(e.data))));"
                           "  out.push(c.port2); }"
                           " dispatchEvent(new MessageEvent('message', {data, origin: '', ports: out}));"
                           " return true; }";
    host->CallFunction(function, Json::array({ids, message, target_origin}),
                       [cores, ids](CefRefPtr<CefValue> result, const std::string& exception) {
                           if (result && result->GetType() == VTYPE_BOOL && result->GetBool()) return;
                           LOG(ERROR) << "message not posted to the page: "
                                      << (exception.empty() ? "other origin" : exception);
                           for (const auto& id : ids) PageEnds().erase(id.get<std::string>());
                           for (const auto& core : cores) {
                               std::shared_ptr<WebMessagePort::Core> native_end;
                               {
                                   std::lock_guard<std::mutex> guard(core->lock);
                                   native_end = core->peer.lock();
                               }
                               PipeError(core);
                               if (native_end) PipeError(native_end);
                           }
                       },
                       kPortWorld);
    // The page holds the ends now: the moved-in ports must not close them.
    for (WebMessagePort& port : ports) port.core_.reset();
    return true;
}

std::string EncodePortMessage(const WebMessagePort::Message& m)
{
    Json out = {{"kind", m.kind}};
    switch (m.kind) {
        case 1: out["v"] = m.boolean; break;
        case 2: out["v"] = m.integer; break;
        case 3: out["v"] = m.number; break;
        case 4: out["v"] = m.string; break;
        case 5: out["v"] = Base64(m.bytes); break;
        case 8: out["v"] = {{"name", m.error_name}, {"message", m.error_message}}; break;
        case 9: out["v"] = m.strings; break;
        case 10: out["v"] = m.bools; break;
        case 11: out["v"] = m.doubles; break;
        case 12: out["v"] = m.integers; break;
        default: out["kind"] = 0; break;
    }
    return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool DecodePortMessage(const std::string& text, WebMessagePort::Message* m)
{
    Json in = Json::parse(text, nullptr, false);
    if (!in.is_object() || !in.contains("kind") || !in["kind"].is_number_integer()) return false;
    *m = WebMessagePort::Message();
    int kind = in["kind"].get<int>();
    const Json v = in.contains("v") ? in["v"] : Json();
    auto all = [&](auto test) {
        if (!v.is_array()) return false;
        for (const Json& e : v) {
            if (!test(e)) return false;
        }
        return true;
    };
    switch (kind) {
        case 0: break;
        case 1:
            if (!v.is_boolean()) return false;
            m->boolean = v.get<bool>();
            break;
        case 2:
            if (!v.is_number()) return false;
            // A page number beyond int64 saturates rather than wrapping.
            if (v.is_number_integer()) {
                m->integer = v.get<int64_t>();
            } else {
                double d = v.get<double>();
                m->integer = d >= 9.2e18 ? INT64_MAX : d <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(d);
            }
            break;
        case 3:
            if (!v.is_number() && !v.is_null()) return false;
            m->number = v.is_number() ? v.get<double>() : 0;
            break;
        case 4:
            if (!v.is_string()) return false;
            m->string = v.get<std::string>();
            break;
        case 5:
            if (!v.is_string() || !Unbase64(v.get<std::string>(), &m->bytes)) return false;
            break;
        case 8:
            if (!v.is_object() || !v.contains("name") || !v.contains("message") || !v["name"].is_string() ||
                !v["message"].is_string()) {
                return false;
            }
            m->error_name = v["name"].get<std::string>();
            m->error_message = v["message"].get<std::string>();
            break;
        case 9:
            if (!all([](const Json& e) { return e.is_string(); })) return false;
            for (const Json& e : v) m->strings.push_back(e.get<std::string>());
            break;
        case 10:
            if (!all([](const Json& e) { return e.is_boolean(); })) return false;
            for (const Json& e : v) m->bools.push_back(e.get<bool>());
            break;
        case 11:
            if (!all([](const Json& e) { return e.is_number() || e.is_null(); })) return false;
            for (const Json& e : v) m->doubles.push_back(e.is_number() ? e.get<double>() : 0);
            break;
        case 12:
            if (!all([](const Json& e) { return e.is_number_integer(); })) return false;
            for (const Json& e : v) m->integers.push_back(e.get<int64_t>());
            break;
        default:
            return false;
    }
    m->kind = kind;
    return true;
}

}  // namespace blink
