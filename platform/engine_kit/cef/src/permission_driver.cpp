#include "kit/permission_driver.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "base/logging.h"
#include "base/task.h"
#include "content/browser/media_stream_request.h"
#include "include/cef_command_line.h"
#include "kit/browser_host_core.h"
#include "include/cef_task.h"
#include "src/random_hex.h"
#include "third_party/webrtc/desktop_capturer.h"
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

std::string DesktopMediaID::ToString() const
{
    const char* name = type == TYPE_SCREEN ? "screen" : type == TYPE_WINDOW ? "window" : nullptr;
    return name ? std::string(name) + ":" + std::to_string(id) + ":0" : "";
}

DesktopMediaID DesktopMediaID::Parse(const std::string& text)
{
    // type:id or type:id:window, the numbers decimal (the id may be -1).
    size_t first = text.find(':');
    if (first == std::string::npos) return {};
    std::string name = text.substr(0, first);
    Type type = name == "screen" ? TYPE_SCREEN : name == "window" ? TYPE_WINDOW : TYPE_NONE;
    if (type == TYPE_NONE) return {};
    size_t second = text.find(':', first + 1);
    std::string number = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    auto decimal = [](const std::string& t, bool sign) {
        size_t start = sign && !t.empty() && t[0] == '-' ? 1 : 0;
        if (t.size() <= start || t.size() - start > 18) return false;
        for (size_t i = start; i < t.size(); ++i) {
            if (t[i] < '0' || t[i] > '9') return false;
        }
        return true;
    };
    if (!decimal(number, true)) return {};
    if (second != std::string::npos && !decimal(text.substr(second + 1), false)) return {};
    DesktopMediaID parsed;
    parsed.type = type;
    parsed.id = std::stoll(number);
    return parsed;
}

namespace {
std::mutex g_capturer_mutex;
DesktopCapturerFactory& CapturerFactory()
{
    static DesktopCapturerFactory factory;
    return factory;
}
}  // namespace

void SetDesktopCapturerFactory(DesktopCapturerFactory factory)
{
    std::lock_guard<std::mutex> lock(g_capturer_mutex);
    CapturerFactory() = std::move(factory);
}

DesktopCapturerFactory GetDesktopCapturerFactory()
{
    std::lock_guard<std::mutex> lock(g_capturer_mutex);
    return CapturerFactory();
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
    if (refusal) w.reject(new DOMException('Permission denied', refusal)); else w.resolve(id);
  }});
  const send = (body, before) => new Promise((resolve, reject) => {
    const id = ++next;
    waiting.set(id, {resolve: resolve, reject: reject});
    if (before) before(id);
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
  // Screen capture: the kit grants through the host and pushes the
  // platform capturer's frames; the track is a canvas stream of them.
  if (self.MediaDevices && MediaDevices.prototype.getDisplayMedia && self.HTMLCanvasElement) {
    const display = MediaDevices.prototype.getDisplayMedia, shown = new Map();
    Object.defineProperty(globalThis, FRAME, {value: (id, k, width, height, data) => {
      const s = shown.get(id);
      if (!s || k !== key) return false;
      if (s.canvas.width !== width || s.canvas.height !== height) {
        s.canvas.width = width;
        s.canvas.height = height;
      }
      const text = atob(data), pixels = new Uint8ClampedArray(text.length);
      for (let i = 0; i < text.length; ++i) pixels[i] = text.charCodeAt(i);
      s.context.putImageData(new ImageData(pixels, width, height), 0, 0);
      return true;
    }});
    MediaDevices.prototype.getDisplayMedia = function(options) {
      const o = options || {};
      if (o.video === false) return display.call(this, options);
      const canvas = document.createElement('canvas');
      const s = {canvas: canvas, context: canvas.getContext('2d')};
      const stream = canvas.captureStream();
      const track = stream.getVideoTracks()[0];
      const sent = send({media: {display: true, audio: !!o.audio}}, id => shown.set(id, s));
      return sent.then(id => {
        const stop = track.stop;
        track.stop = function() {
          if (shown.delete(id)) bind(JSON.stringify({display_stop: id}));
          return stop.call(this);
        };
        return stream;
      }, e => {
        for (const [id, v] of shown) if (v === s) shown.delete(id);
        track.stop();
        throw e;
      });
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

namespace {

std::string Base64(const uint8_t* data, size_t size)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < size; i += 3) {
        uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    if (i < size) {
        uint32_t v = uint32_t(data[i]) << 16;
        if (i + 1 < size) v |= uint32_t(data[i + 1]) << 8;
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < size ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The platform capturer of one page's screen capture, on a thread of its
// own (a capturer posts to the task runner it is made on, which the UI
// thread does not have): a frame asked for every kFrameMs, encoded there
// and handed to the UI thread while the page is not still taking the last.
class CaptureWorker : public webrtc::DesktopCapturer::Callback, public std::enable_shared_from_this<CaptureWorker> {
public:
    static constexpr int64_t kFrameMs = 40;
    // frame: a frame's size and base64 pixels; failed: the capturer cannot go on.
    using FrameSink = std::function<void(webrtc::DesktopSize size, std::string data)>;
    CaptureWorker(FrameSink frame, std::function<void()> failed)
        : frame_(std::move(frame)), failed_(std::move(failed))
    {
    }
    CaptureWorker(const CaptureWorker&) = delete;
    CaptureWorker& operator=(const CaptureWorker&) = delete;

    // Capture thread, from here on.
    void Begin(const content::DesktopMediaID& source, std::shared_ptr<base::TaskRunner> runner)
    {
        runner_ = std::move(runner);
        content::DesktopCapturerFactory factory = content::GetDesktopCapturerFactory();
        capturer_ = factory ? factory(source) : nullptr;
        if (!capturer_) {
            LOG(ERROR) << "no screen capturer for " << source.ToString();
            failed_();
            return;
        }
        capturer_->Start(this);
        Tick();
    }
    // Capture thread: the capturer goes; nothing is delivered after.
    void End()
    {
        ended_ = true;
        capturer_.reset();
    }
    // Any thread: the page took the last frame.
    void FrameTaken() { busy_ = false; }

    void OnCaptureResult(webrtc::DesktopCapturer::Result result, std::unique_ptr<webrtc::DesktopFrame> frame) override
    {
        if (ended_) return;
        if (result == webrtc::DesktopCapturer::Result::ERROR_PERMANENT) {
            LOG(ERROR) << "screen capture for the page failed";
            ended_ = true;
            failed_();
            return;
        }
        if (result != webrtc::DesktopCapturer::Result::SUCCESS || !frame || !frame->data() || busy_) return;
        const webrtc::DesktopSize size = frame->size();
        if (size.width <= 0 || size.height <= 0) return;
        std::string pixels;
        pixels.reserve(static_cast<size_t>(size.width) * size.height * 4);
        for (int32_t row = 0; row < size.height; ++row) {
            pixels.append(reinterpret_cast<const char*>(frame->data() + static_cast<int64_t>(row) * frame->stride()),
                          static_cast<size_t>(size.width) * 4);
        }
        busy_ = true;
        frame_(size, Base64(reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size()));
    }

private:
    void Tick()
    {
        if (ended_ || !capturer_) return;
        capturer_->CaptureFrame();
        if (ended_) return;
        std::weak_ptr<CaptureWorker> weak = shared_from_this();
        runner_->PostDelayedTask(
            [weak] {
                if (std::shared_ptr<CaptureWorker> self = weak.lock()) self->Tick();
            },
            base::TimeDelta::FromMilliseconds(kFrameMs));
    }

    FrameSink frame_;
    std::function<void()> failed_;
    std::shared_ptr<base::TaskRunner> runner_;
    std::unique_ptr<webrtc::DesktopCapturer> capturer_;
    std::atomic<bool> busy_{false};
    bool ended_ = false;  // capture thread
};

// One granted screen capture of a page (UI thread): the newest frame goes
// to the page's canvas once the previous push has landed, so a slow page
// skips frames instead of queueing them.
class DisplayCapture : public std::enable_shared_from_this<DisplayCapture> {
public:
    DisplayCapture(CefRefPtr<CefBrowserHostCore> host, std::string frame_call, int context_id, int64_t id,
                   std::function<void(const std::string&)> resume)
        : host_(host), frame_call_(std::move(frame_call)), context_id_(context_id), id_(id), resume_(std::move(resume))
    {
    }
    ~DisplayCapture() { StopThread(); }
    DisplayCapture(const DisplayCapture&) = delete;
    DisplayCapture& operator=(const DisplayCapture&) = delete;

    using Key = std::pair<CefBrowserHostCore*, int64_t>;
    static std::map<Key, std::shared_ptr<DisplayCapture>>& Running()
    {
        static auto* running = new std::map<Key, std::shared_ptr<DisplayCapture>>;
        return *running;
    }

    // Ends at a stop from the page, a closed host, a context gone or a
    // capturer that fails for good.
    static void Begin(std::shared_ptr<DisplayCapture> capture, const content::DesktopMediaID& source)
    {
        Running()[{capture->host_.get(), capture->id_}] = capture;
        std::weak_ptr<DisplayCapture> weak = capture;
        auto on_ui = [weak](std::function<void(DisplayCapture*)> f) {
            CefPostTask(TID_UI, CefCreateClosureTask([weak, f] {
                            if (std::shared_ptr<DisplayCapture> self = weak.lock()) f(self.get());
                        }));
        };
        capture->worker_ = std::make_shared<CaptureWorker>(
            [on_ui](webrtc::DesktopSize size, std::string data) {
                auto shared = std::make_shared<std::string>(std::move(data));
                on_ui([size, shared](DisplayCapture* self) { self->Push(size, std::move(*shared)); });
            },
            [on_ui] { on_ui([](DisplayCapture* self) { self->End("NotReadableError"); }); });
        capture->thread_ = std::make_unique<base::Thread>("DisplayCapture");
        if (!capture->thread_->Start()) {
            LOG(ERROR) << "screen capture thread not started";
            capture->End("NotReadableError");
            return;
        }
        std::shared_ptr<CaptureWorker> worker = capture->worker_;
        std::shared_ptr<base::TaskRunner> runner = capture->thread_->task_runner();
        runner->PostTask([worker, source, runner] { worker->Begin(source, runner); });
        capture->Watch();
    }

    // The page stopped its track (only the context that asked may stop it).
    static void Stop(CefBrowserHostCore* host, int64_t id, int context_id)
    {
        auto it = Running().find({host, id});
        if (it == Running().end() || it->second->context_id_ != context_id) return;
        it->second->End("");
    }

private:
    static constexpr int64_t kWatchMs = 500;
    // A closed page ends its capture even while no frame comes.
    void Watch()
    {
        if (ended_) return;
        if (host_->is_closed() || host_->is_lost()) {
            End("");
            return;
        }
        std::weak_ptr<DisplayCapture> weak = shared_from_this();
        CefPostDelayedTask(TID_UI, CefCreateClosureTask([weak] {
                               if (std::shared_ptr<DisplayCapture> self = weak.lock()) self->Watch();
                           }),
                           kWatchMs);
    }

    void Push(webrtc::DesktopSize size, std::string data)
    {
        if (ended_) return;
        if (host_->is_closed() || host_->is_lost()) {
            End("");
            return;
        }
        std::string expression = frame_call_ + "(" + std::to_string(id_) + ", " + std::to_string(size.width) + ", " +
                                 std::to_string(size.height) + ", \"" + data + "\")";
        std::weak_ptr<DisplayCapture> weak = shared_from_this();
        host_->Send("Runtime.evaluate", {{"expression", std::move(expression)}, {"contextId", context_id_}},
                    [weak](devtools::Reply r) {
                        std::shared_ptr<DisplayCapture> self = weak.lock();
                        if (!self || self->ended_) return;
                        bool shown = r.ok && r.result.contains("result") && r.result["result"].contains("value") &&
                                     r.result["result"]["value"].is_boolean() &&
                                     r.result["result"]["value"].get<bool>();
                        if (!shown) {
                            // The document went or dropped the stream.
                            self->End("NotReadableError");
                            return;
                        }
                        if (self->resume_) {
                            // The page's promise settles with its first frame shown.
                            auto resume = std::move(self->resume_);
                            self->resume_ = nullptr;
                            resume("");
                        }
                        self->worker_->FrameTaken();
                    });
    }

    // refusal: what a page still waiting for its stream is rejected with.
    void End(const std::string& refusal)
    {
        if (ended_) return;
        ended_ = true;
        if (resume_ && !refusal.empty()) resume_(refusal);
        resume_ = nullptr;
        std::shared_ptr<DisplayCapture> keep = shared_from_this();
        Running().erase({host_.get(), id_});
        // Joined on a later task: End may run inside the reply of a push.
        CefPostTask(TID_UI, CefCreateClosureTask([keep] { keep->StopThread(); }));
    }

    void StopThread()
    {
        if (!thread_) return;
        std::shared_ptr<CaptureWorker> worker = worker_;
        thread_->task_runner()->PostTask([worker] { worker->End(); });
        thread_->Stop();
        thread_.reset();
    }

    CefRefPtr<CefBrowserHostCore> host_;
    std::string frame_call_;
    int context_id_;
    int64_t id_;
    std::function<void(const std::string&)> resume_;
    std::shared_ptr<CaptureWorker> worker_;
    std::unique_ptr<base::Thread> thread_;
    bool ended_ = false;
};

}  // namespace

// Screen capture: a granted request with a device the platform can capture
// starts the page's stream; the page's promise settles at its first frame.
void AnswerDisplay(CefRefPtr<CefBrowserHostCore> host, const std::string& answer_name, const std::string& frame_call,
                   int context_id, int64_t id, const std::vector<content::MediaStreamDevice>& devices,
                   blink::mojom::MediaStreamRequestResult result)
{
    if (host->is_closed() || host->is_lost()) return;
    auto resume = [host, answer_name, context_id, id](const std::string& refusal) {
        Resume(host, answer_name, context_id, id, refusal);
    };
    if (result != blink::mojom::MediaStreamRequestResult::OK) {
        resume(result == blink::mojom::MediaStreamRequestResult::NO_HARDWARE ? "NotFoundError" : "NotAllowedError");
        return;
    }
    content::DesktopMediaID source;
    for (const content::MediaStreamDevice& d : devices) {
        if (d.type == blink::mojom::MediaStreamType::DISPLAY_VIDEO_CAPTURE ||
            d.type == blink::mojom::MediaStreamType::GUM_DESKTOP_VIDEO_CAPTURE) {
            source = content::DesktopMediaID::Parse(d.id);
        }
    }
    if (source.is_null()) {
        LOG(ERROR) << "screen capture granted without a source";
        resume("NotFoundError");
        return;
    }
    DisplayCapture::Begin(std::make_shared<DisplayCapture>(host, frame_call, context_id, id, resume), source);
}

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
    if (flag("display")) {
        request->video_type = MediaStreamType::DISPLAY_VIDEO_CAPTURE;
        request->audio_type = flag("audio") ? MediaStreamType::DISPLAY_AUDIO_CAPTURE : MediaStreamType::NO_SERVICE;
        return true;
    }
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
    std::string binding, answer_name, frame_name, key;
    if (!RandomHex(12, "__kp", &binding) || !RandomHex(12, "__ka", &answer_name) ||
        !RandomHex(12, "__kf", &frame_name) || !RandomHex(12, "", &key)) {
        LOG(ERROR) << "permission driver not installed: no random bytes for its names";
        return;
    }
    std::string answer = answer_name + " " + key;
    // The page's frame function with the key bound in.
    std::string frame_call = "((i, w, h, d) => globalThis[" + Json(frame_name).dump() + "](i, " + Json(key).dump() +
                             ", w, h, d))";
    CefBrowserHostCore* raw = host;
    bool added = host->AddContextBinding(binding, [raw, browser_context_id, answer, frame_call](
                                                      const std::string& payload, int context_id,
                                                      const CefBrowserHostCore::PageContext& context) {
        Json asked = payload.size() <= 1024 ? Json::parse(payload, nullptr, false) : Json();
        if (asked.is_object() && asked.contains("display_stop")) {
            if (asked["display_stop"].is_number_integer()) {
                DisplayCapture::Stop(raw, asked["display_stop"].get<int64_t>(), context_id);
            }
            return;
        }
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
                [host, browser_context_id, answer, frame_call, context_id, media_id, browser_origin, request](
                    const std::vector<content::MediaStreamDevice>& devices,
                    blink::mojom::MediaStreamRequestResult result, std::unique_ptr<content::MediaStreamUI>) {
                    if (request.video_type == blink::mojom::MediaStreamType::DISPLAY_VIDEO_CAPTURE) {
                        AnswerDisplay(host, answer, frame_call, context_id, media_id, devices, result);
                    } else {
                        AnswerMedia(host, browser_context_id, answer, context_id, media_id, browser_origin, request,
                                    devices, result);
                    }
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
                             std::make_pair(std::string("ANSWER"), answer_name),
                             std::make_pair(std::string("FRAME"), frame_name), std::make_pair(std::string("KEY"), key)}) {
        std::string quoted = Json(name.second).dump();
        for (size_t at = source.find(name.first); at != std::string::npos; at = source.find(name.first, at + quoted.size())) {
            source.replace(at, name.first.size(), quoted);
        }
    }
    host->AddDocumentStartScript(source);
}

}  // namespace cef_kit
