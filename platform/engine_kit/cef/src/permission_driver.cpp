#include "kit/permission_driver.h"

#include <map>
#include <memory>
#include <mutex>

#include "base/logging.h"
#include "content/browser/media_stream_request.h"
#include "include/cef_command_line.h"
#include "kit/browser_host_core.h"
#include "src/random_hex.h"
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

namespace {

std::mutex g_media_mutex;
MediaAccessHook& MediaHook()
{
    static MediaAccessHook hook;
    return hook;
}

bool MediaStreamsAllowed()
{
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    return command_line && command_line->HasSwitch("enable-media-stream");
}

}  // namespace

void SetMediaAccessHook(MediaAccessHook hook)
{
    std::lock_guard<std::mutex> lock(g_media_mutex);
    MediaHook() = std::move(hook);
}

MediaAccessHook GetMediaAccessHook()
{
    std::lock_guard<std::mutex> lock(g_media_mutex);
    return MediaHook();
}

// The browser's fake capture devices (one of each kind).
std::vector<MediaStreamDevice> MediaCaptureDevices::GetAudioCaptureDevices()
{
    if (!MediaStreamsAllowed()) return {};
    return {{blink::mojom::MediaStreamType::DEVICE_AUDIO_CAPTURE, "default", "Fake Default Audio Input"}};
}

std::vector<MediaStreamDevice> MediaCaptureDevices::GetVideoCaptureDevices()
{
    if (!MediaStreamsAllowed()) return {};
    return {{blink::mojom::MediaStreamType::DEVICE_VIDEO_CAPTURE, "fake_device_0", "fake_device_0"}};
}

const MediaStreamDevice* MediaCaptureDevices::FindDevice(blink::mojom::MediaStreamType type, const std::string& id)
{
    static std::vector<MediaStreamDevice> audio, video;
    bool is_audio = type == blink::mojom::MediaStreamType::DEVICE_AUDIO_CAPTURE;
    std::vector<MediaStreamDevice>& list = is_audio ? audio : video;
    list = is_audio ? GetAudioCaptureDevices() : GetVideoCaptureDevices();
    for (const MediaStreamDevice& d : list) {
        if (id.empty() || d.id == id) return &d;
    }
    return nullptr;
}

}  // namespace content

namespace cef_kit {
namespace {

using blink::PermissionType;

const char kSource[] = R"JS((() => {
  const bind = globalThis[BINDING], key = KEY;
  if (typeof bind !== 'function') return;
  try { delete globalThis[BINDING]; } catch (e) {}
  const waiting = new Map();
  let next = 0;
  // Only the kit knows the key: a page cannot answer its own requests.
  Object.defineProperty(globalThis, ANSWER, {value: (id, refusal, k) => {
    const w = waiting.get(id);
    if (!w || k !== key) return;
    waiting.delete(id);
    if (refusal) w.reject(new DOMException('Permission denied', refusal)); else w.resolve();
  }});
  const send = body => new Promise((resolve, reject) => {
    const id = ++next;
    waiting.set(id, {resolve: resolve, reject: reject});
    body.id = id;
    bind(JSON.stringify(body));
  });
  const ask = kinds => send({kinds: kinds});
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
  if (self.MediaDevices) {
    const user = MediaDevices.prototype.getUserMedia;
    const id = c => {
      const d = c && typeof c === 'object' ? c.deviceId : undefined;
      const v = d && typeof d === 'object' ? (d.exact ?? d.ideal) : d;
      return typeof v === 'string' ? v : (Array.isArray(v) && typeof v[0] === 'string' ? v[0] : '');
    };
    MediaDevices.prototype.getUserMedia = function(constraints) {
      const c = constraints || {};
      const media = {audio: !!c.audio, video: !!c.video, audio_id: id(c.audio), video_id: id(c.video)};
      if (!media.audio && !media.video) return user.call(this, constraints);
      return send({media: media}).then(() => user.call(this, constraints));
    };
  }
})())JS";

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

// answer: the answer function's name and the page script's key, "name key".
// refusal: "" lets the page's call run; else the error it is rejected with.
void Resume(CefRefPtr<CefBrowserHostCore> host, const std::string& answer, int context_id, int64_t id,
            const std::string& refusal = "")
{
    if (host->is_closed() || host->is_lost()) return;
    size_t space = answer.find(' ');
    Json name = answer.substr(0, space), key = answer.substr(space + 1), why = refusal;
    Json call = {{"expression", "globalThis[" + name.dump() + "](" + std::to_string(id) + ", " + why.dump() + ", " +
                                    key.dump() + ")"},
                 {"contextId", context_id}};
    host->Send("Runtime.evaluate", call);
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
    auto resume = [host, answer_name, context_id, id] { Resume(host, answer_name, context_id, id); };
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

// Camera and microphone: granted for the devices the answer gives, denied
// otherwise, then the page's own call runs.
void AnswerMedia(CefRefPtr<CefBrowserHostCore> host, const std::string& browser_context_id,
                 const std::string& answer_name, int context_id, int64_t id, const std::string& browser_origin,
                 const content::MediaStreamRequest& request, const std::vector<content::MediaStreamDevice>& devices,
                 blink::mojom::MediaStreamRequestResult result)
{
    if (host->is_closed() || host->is_lost()) return;
    using blink::mojom::MediaStreamType;
    bool ok = result == blink::mojom::MediaStreamRequestResult::OK;
    auto has = [&](MediaStreamType type) {
        for (const auto& d : devices) {
            if (d.type == type) return true;
        }
        return false;
    };
    std::vector<Json> settings;
    auto set = [&](const char* name, bool granted) {
        Json params = {{"permission", {{"name", name}}}, {"setting", granted ? "granted" : "denied"},
                       {"origin", browser_origin}};
        if (!browser_context_id.empty()) params["browserContextId"] = browser_context_id;
        settings.push_back(std::move(params));
    };
    if (request.video_type == MediaStreamType::DEVICE_VIDEO_CAPTURE) set("camera", ok && has(MediaStreamType::DEVICE_VIDEO_CAPTURE));
    if (request.audio_type == MediaStreamType::DEVICE_AUDIO_CAPTURE) set("microphone", ok && has(MediaStreamType::DEVICE_AUDIO_CAPTURE));
    // The browser gives capture to any page (it has no prompt of its own):
    // a refusal is the page script's to make.
    std::string refusal = ok ? "" : result == blink::mojom::MediaStreamRequestResult::NO_HARDWARE ? "NotFoundError"
                                                                                                 : "NotAllowedError";
    auto left = std::make_shared<size_t>(settings.size());
    if (settings.empty()) {
        Resume(host, answer_name, context_id, id, refusal);
        return;
    }
    for (Json& params : settings) {
        host->Send("Browser.setPermission", params, [left, host, answer_name, context_id, id, refusal](Reply r) {
            if (!r.ok) LOG(ERROR) << "capture permission not applied: " << r.error;
            if (--*left == 0) Resume(host, answer_name, context_id, id, refusal);
        });
    }
}

bool ParseMediaAsk(const Json& o, content::MediaStreamRequest* request)
{
    if (!o.contains("media") || !o["media"].is_object()) return false;
    const Json& m = o["media"];
    auto flag = [&](const char* name) { return m.contains(name) && m[name].is_boolean() && m[name].get<bool>(); };
    auto text = [&](const char* name) -> std::string {
        return m.contains(name) && m[name].is_string() && m[name].get_ref<const std::string&>().size() <= 256
                   ? m[name].get<std::string>()
                   : "";
    };
    using blink::mojom::MediaStreamType;
    request->audio_type = flag("audio") ? MediaStreamType::DEVICE_AUDIO_CAPTURE : MediaStreamType::NO_SERVICE;
    request->video_type = flag("video") ? MediaStreamType::DEVICE_VIDEO_CAPTURE : MediaStreamType::NO_SERVICE;
    request->requested_audio_device_id = text("audio_id");
    request->requested_video_device_id = text("video_id");
    return request->audio_type != MediaStreamType::NO_SERVICE || request->video_type != MediaStreamType::NO_SERVICE;
}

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
    // Names a page cannot guess, so it can neither call the binding nor
    // answer its own requests.
    std::string binding, answer_name, key;
    if (!RandomHex(12, "__kp", &binding) || !RandomHex(12, "__ka", &answer_name) || !RandomHex(12, "", &key)) {
        LOG(ERROR) << "permission driver not installed: no random bytes for its names";
        return;
    }
    std::string answer = answer_name + " " + key;
    CefBrowserHostCore* raw = host;
    bool added = host->AddContextBinding(binding, [raw, browser_context_id, answer](const std::string& payload,
                                                                                      int context_id,
                                                                                      const CefBrowserHostCore::PageContext& context) {
        Json asked = payload.size() <= 1024 ? Json::parse(payload, nullptr, false) : Json();
        if (asked.is_object() && asked.contains("media")) {
            content::MediaStreamRequest request;
            int64_t media_id = asked.contains("id") && asked["id"].is_number_integer() ? asked["id"].get<int64_t>() : 0;
            if (media_id < 1 || !ParseMediaAsk(asked, &request) || context.origin.empty()) {
                LOG(ERROR) << "malformed capture request from the page";
                return;
            }
            request.security_origin = url::MapFromBrowser(context.origin);
            request.frame_id = context.frame_id;
            CefRefPtr<CefBrowserHostCore> host(raw);
            std::string browser_origin = context.origin;
            content::MediaResponseCallback respond =
                [host, browser_context_id, answer, context_id, media_id, browser_origin, request](
                    const std::vector<content::MediaStreamDevice>& devices,
                    blink::mojom::MediaStreamRequestResult result, std::unique_ptr<content::MediaStreamUI>) {
                    AnswerMedia(host, browser_context_id, answer, context_id, media_id, browser_origin, request,
                                devices, result);
                };
            content::MediaAccessHook hook = content::GetMediaAccessHook();
            if (hook) {
                hook(raw, request, std::move(respond));
            } else {
                respond({}, blink::mojom::MediaStreamRequestResult::PERMISSION_DENIED, nullptr);
            }
            return;
        }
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
    for (const auto& name : {std::make_pair(std::string("BINDING"), binding),
                             std::make_pair(std::string("ANSWER"), answer_name), std::make_pair(std::string("KEY"), key)}) {
        std::string quoted = Json(name.second).dump();
        for (size_t at = source.find(name.first); at != std::string::npos; at = source.find(name.first, at + quoted.size())) {
            source.replace(at, name.first.size(), quoted);
        }
    }
    host->AddDocumentStartScript(source);
}

}  // namespace cef_kit
