#include "kit/permission_driver.h"

#include <openssl/rand.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "base/logging.h"
#include "kit/browser_host_core.h"
#include "url/scheme_url_map.h"

using devtools::Json;
using devtools::Reply;

namespace content {
namespace {

std::mutex g_delegates_mutex;
PermissionControllerDelegateFactory& Factory()
{
    static PermissionControllerDelegateFactory factory;
    return factory;
}
// Kept to the end of the process: a delegate may hold pages' hosts.
std::map<std::string, std::unique_ptr<PermissionControllerDelegate>>& Delegates()
{
    static auto* delegates = new std::map<std::string, std::unique_ptr<PermissionControllerDelegate>>;
    return *delegates;
}

}  // namespace

void SetPermissionControllerDelegateFactory(PermissionControllerDelegateFactory factory)
{
    std::lock_guard<std::mutex> lock(g_delegates_mutex);
    Factory() = std::move(factory);
    Delegates().clear();
}

PermissionControllerDelegate* GetPermissionControllerDelegate(const std::string& browser_context_id)
{
    std::lock_guard<std::mutex> lock(g_delegates_mutex);
    auto it = Delegates().find(browser_context_id);
    if (it != Delegates().end()) return it->second.get();
    if (!Factory()) return nullptr;
    std::unique_ptr<PermissionControllerDelegate> made = Factory()();
    PermissionControllerDelegate* delegate = made.get();
    Delegates()[browser_context_id] = std::move(made);
    return delegate;
}

}  // namespace content

namespace cef_kit {
namespace {

using blink::PermissionType;

const char kSource[] = R"JS((() => {
  const bind = globalThis[BINDING];
  if (typeof bind !== 'function') return;
  try { delete globalThis[BINDING]; } catch (e) {}
  const waiting = new Map();
  let next = 0;
  Object.defineProperty(globalThis, ANSWER, {value: id => {
    const resolve = waiting.get(id);
    if (resolve) { waiting.delete(id); resolve(); }
  }});
  const ask = kinds => new Promise(resolve => {
    const id = ++next;
    waiting.set(id, resolve);
    bind(JSON.stringify({id: id, kinds: kinds}));
  });
  const wrap = (owner, name, kinds) => {
    if (!owner || typeof owner[name] !== 'function') return;
    const original = owner[name];
    const f = {[name](...args) {
      const k = kinds(args);
      return k ? ask(k).then(() => original.apply(this, args)) : original.apply(this, args);
    }}[name];
    Object.defineProperty(owner, name, {value: f, writable: true, configurable: true, enumerable: true});
  };
  if (self.Geolocation) {
    const g = Geolocation.prototype, once = g.getCurrentPosition, watch = g.watchPosition, clear = g.clearWatch;
    const watches = new Map();
    let last = 0;
    g.getCurrentPosition = function(...args) { ask([4]).then(() => once.apply(this, args)); };
    g.watchPosition = function(...args) {
      const id = ++last;
      watches.set(id, null);
      ask([4]).then(() => { if (watches.has(id)) watches.set(id, watch.apply(this, args)); });
      return id;
    };
    g.clearWatch = function(id) {
      const real = watches.get(id);
      watches.delete(id);
      if (real != null) clear.call(this, real);
    };
  }
  if (self.Navigator) wrap(Navigator.prototype, 'requestMIDIAccess', a => a[0] && a[0].sysex ? [1] : null);
  if (self.Clipboard) {
    for (const n of ['read', 'readText']) wrap(Clipboard.prototype, n, () => [23]);
    for (const n of ['write', 'writeText']) wrap(Clipboard.prototype, n, () => [24]);
  }
  if (self.WakeLock) wrap(WakeLock.prototype, 'request', () => [20]);
  if (self.Notification) wrap(Notification, 'requestPermission', () => [2]);
})())JS";

std::string RandomName(const char* prefix)
{
    unsigned char bytes[12];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) {
        static std::atomic<unsigned> fallback{0x5eed};
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(fallback.fetch_add(0x9e37) >> 3);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string name = prefix;
    for (unsigned char b : bytes) name += kHex[b >> 4], name += kHex[b & 15];
    return name;
}

bool Known(int kind)
{
    switch (static_cast<PermissionType>(kind)) {
        case PermissionType::MIDI_SYSEX:
        case PermissionType::NOTIFICATIONS:
        case PermissionType::GEOLOCATION:
        case PermissionType::WAKE_LOCK_SCREEN:
        case PermissionType::CLIPBOARD_READ_WRITE:
        case PermissionType::CLIPBOARD_SANITIZED_WRITE: return true;
        default: return false;
    }
}

// The browser's permission descriptors a kind's answer sets.
std::vector<Json> DescriptorsOf(PermissionType kind)
{
    switch (kind) {
        case PermissionType::MIDI_SYSEX: return {{{"name", "midi"}, {"sysex", true}}};
        case PermissionType::NOTIFICATIONS: return {{{"name", "notifications"}}};
        case PermissionType::GEOLOCATION: return {{{"name", "geolocation"}}};
        case PermissionType::WAKE_LOCK_SCREEN: return {{{"name", "screen-wake-lock"}}};
        case PermissionType::CLIPBOARD_READ_WRITE:
            return {{{"name", "clipboard-read"}}, {{"name", "clipboard-write"}, {"allowWithoutSanitization", true}}};
        case PermissionType::CLIPBOARD_SANITIZED_WRITE: return {{{"name", "clipboard-write"}}};
        default: return {};
    }
}

void Answer(CefRefPtr<CefBrowserHostCore> host, const std::string& browser_context_id, const std::string& answer_name,
            int context_id, int64_t id, const std::string& browser_origin, const std::vector<PermissionType>& kinds,
            const std::vector<blink::mojom::PermissionStatus>& statuses)
{
    if (host->is_closed() || host->is_lost()) return;
    std::vector<Json> settings;
    for (size_t i = 0; i < kinds.size(); ++i) {
        bool granted = i < statuses.size() && statuses[i] == blink::mojom::PermissionStatus::GRANTED;
        for (Json& descriptor : DescriptorsOf(kinds[i])) {
            Json params = {{"permission", descriptor}, {"setting", granted ? "granted" : "denied"},
                           {"origin", browser_origin}};
            if (!browser_context_id.empty()) params["browserContextId"] = browser_context_id;
            settings.push_back(std::move(params));
        }
    }
    auto resume = [host, answer_name, context_id, id] {
        if (host->is_closed() || host->is_lost()) return;
        Json call = {{"expression", "globalThis[" + Json(answer_name).dump() + "](" + std::to_string(id) + ")"},
                     {"contextId", context_id}};
        host->Send("Runtime.evaluate", call);
    };
    if (settings.empty()) {
        resume();
        return;
    }
    // Browser commands: the settings in order, then the page goes on.
    auto left = std::make_shared<size_t>(settings.size());
    for (Json& params : settings) {
        host->Send("Browser.setPermission", params, [left, resume](Reply r) {
            if (!r.ok) LOG(ERROR) << "permission not applied: " << r.error;
            if (--*left == 0) resume();
        });
    }
}

}  // namespace

bool ParsePermissionAsk(const std::string& payload, int64_t* id, std::vector<PermissionType>* kinds)
{
    if (payload.size() > 1024) return false;
    Json o = Json::parse(payload, nullptr, false);
    if (!o.is_object() || !o.contains("id") || !o["id"].is_number_integer() || !o.contains("kinds") ||
        !o["kinds"].is_array() || o["kinds"].empty() || o["kinds"].size() > 8) {
        return false;
    }
    int64_t n = o["id"].get<int64_t>();
    if (n < 1 || n > (INT64_C(1) << 53)) return false;
    std::vector<PermissionType> out;
    for (const Json& k : o["kinds"]) {
        if (!k.is_number_integer() || !Known(k.get<int>())) return false;
        out.push_back(static_cast<PermissionType>(k.get<int>()));
    }
    *id = n;
    *kinds = std::move(out);
    return true;
}

void InstallPermissionDriver(CefBrowserHostCore* host, const std::string& browser_context_id)
{
    if (!content::GetPermissionControllerDelegate(browser_context_id)) return;
    std::string binding = RandomName("__kp");
    std::string answer = RandomName("__ka");
    CefBrowserHostCore* raw = host;
    bool added = host->AddContextBinding(binding, [raw, browser_context_id, answer](const std::string& payload,
                                                                                      int context_id,
                                                                                      const CefBrowserHostCore::PageContext& context) {
        int64_t id = 0;
        std::vector<PermissionType> kinds;
        if (!ParsePermissionAsk(payload, &id, &kinds)) {
            LOG(ERROR) << "malformed permission request from the page";
            return;
        }
        content::PermissionControllerDelegate* delegate = content::GetPermissionControllerDelegate(browser_context_id);
        if (!delegate || context.origin.empty()) return;
        CefRefPtr<CefBrowserHostCore> host(raw);
        std::string browser_origin = context.origin;
        delegate->RequestPermissions(
            kinds, {raw, context.frame_id}, url::MapFromBrowser(browser_origin), false,
            [host, browser_context_id, answer, context_id, id, browser_origin,
             kinds](const std::vector<blink::mojom::PermissionStatus>& statuses) {
                Answer(host, browser_context_id, answer, context_id, id, browser_origin, kinds, statuses);
            });
    });
    if (!added) return;
    std::string source = kSource;
    for (const auto& name : {std::make_pair(std::string("BINDING"), binding), std::make_pair(std::string("ANSWER"), answer)}) {
        std::string quoted = Json(name.second).dump();
        for (size_t at = source.find(name.first); at != std::string::npos; at = source.find(name.first, at + quoted.size())) {
            source.replace(at, name.first.size(), quoted);
        }
    }
    host->AddDocumentStartScript(source);
}

}  // namespace cef_kit
