#include "kit/browser_host_base.h"

#include "base/time.h"

#include <cctype>
#include <cmath>
#include <map>
#include <mutex>

#include "base/logging.h"
#include "include/cef_render_handler.h"
#include "include/cef_task.h"
#include "kit/kit.h"
#include "kit/page_bridge.h"
#include "kit/render_shim.h"
#include "kit_context.h"
#include "third_party/blink/v8_script_runner.h"

namespace {

std::vector<std::function<void(CefBrowserHostBase*)>>& PageCreatedHooks()
{
    static std::vector<std::function<void(CefBrowserHostBase*)>> hooks;
    return hooks;
}

void RunPageCreatedHooks(CefBrowserHostBase* host)
{
    for (const auto& hook : PageCreatedHooks()) {
        if (host->is_closed()) return;
        hook(host);
    }
}

CefBrowserHostBase::ReportHooks& Hooks()
{
    static CefBrowserHostBase::ReportHooks hooks;
    return hooks;
}

// The renderers named by traces so far, by their script isolate (one a
// renderer process): a commit in one of them needs no trace. UI thread.
std::map<std::string, int32_t>& RendererPidsByIsolate()
{
    static auto* pids = new std::map<std::string, int32_t>();
    return *pids;
}

// The page's classic scripts that ran, each reported once through a main-world
// binding taken out of the page's sight before its first script. Only the
// main world hears of a page script's errors, which tell one that did not
// compile (a compile error's stack has no frames). External scripts count
// at their load event, inline ones when inserted with text, checked a task
// later; what the page cannot see is not told apart: an inline script put in
// by markup assignment (never run) counts, and a cross-origin script whose
// error is muted counts as compiled.
constexpr char kScriptRanBinding[] = "__kitScriptRan";
const char kScriptObserverSource[] = R"JS(
(() => {
  const report = window.__kitScriptRan;
  delete window.__kitScriptRan;
  if (typeof report !== 'function') return;
  const seen = new WeakSet(), failed = new WeakSet(), blocked = new WeakSet();
  let inline = [];
  const js = /^(?:(?:application|text)\/(?:x-)?(?:ecma|java)script|text\/javascript1\.[0-5]|text\/(?:jscript|livescript))$/i;
  const isScript = (n) => n instanceof HTMLScriptElement || n instanceof SVGScriptElement;
  const classic = (s) => {
    let type = s.getAttribute('type');
    if (type === null || type === '') {
      const language = s.getAttribute('language');
      type = language === null || language === '' ? 'text/javascript' : 'text/' + language;
    }
    return js.test(type.trim()) && !s.hasAttribute('nomodule');
  };
  const external = (s) => s.hasAttribute('src') || s.hasAttribute('href') || s.hasAttributeNS('http://www.w3.org/1999/xlink', 'href');
  const flush = () => {
    const ran = inline;
    inline = [];
    for (const s of ran) if (!failed.has(s) && !blocked.has(s)) report('');
  };
  const consider = (s) => {
    if (seen.has(s) || !s.isConnected || external(s) || s.textContent === '' || !classic(s)) return;
    seen.add(s);
    if (inline.push(s) === 1) setTimeout(flush, 0);
  };
  new MutationObserver((records) => {
    for (const r of records) {
      if (isScript(r.target)) consider(r.target);
      for (const n of r.addedNodes) {
        if (isScript(n)) consider(n);
        else if (n.querySelectorAll) for (const s of n.querySelectorAll('script')) consider(s);
      }
    }
  }).observe(document, {childList: true, subtree: true});
  addEventListener('error', (e) => {
    const s = document.currentScript;
    if (e.target !== window || !s || !e.error || e.error.name !== 'SyntaxError') return;
    if (!/\n\s+at /.test(String(e.error.stack))) failed.add(s);
  }, true);
  // A load event never reaches the window from an element.
  document.addEventListener('load', (e) => {
    const s = e.target;
    if (!isScript(s) || seen.has(s) || !classic(s)) return;
    seen.add(s);
    if (!failed.has(s)) report('');
  }, true);
  document.addEventListener('securitypolicyviolation', (e) => { if (isScript(e.target)) blocked.add(e.target); }, true);
})();
)JS";

}  // namespace

void CefBrowserHostBase::SetReportHooks(ReportHooks hooks) { Hooks() = std::move(hooks); }

void CefBrowserHostBase::WasHidden(bool hidden)
{
    CefBrowserHostCore::WasHidden(hidden);  // WasOccluded comes here too
    if (is_closed()) return;
    report_hidden_ = hidden;
    if (Hooks().visibility_changed) Hooks().visibility_changed(this);
}

void CefBrowserHostBase::SendKeyEvent(const CefKeyEvent& event)
{
    if (CefCurrentlyOn(TID_UI) && event.type == KEYEVENT_RAWKEYDOWN && Hooks().raw_key_down) Hooks().raw_key_down(this);
    // Off the UI thread the core posts the event back here.
    CefBrowserHostCore::SendKeyEvent(event);
}

void CefBrowserHostBase::RendererProcessDied()
{
    if (Hooks().renderer_died) Hooks().renderer_died(this);
}

void CefBrowserHostBase::FindRendererPid()
{
    if (is_closed()) return;
    if (tracing_) {
        trace_again_ = true;
        return;
    }
    tracing_ = true;
    traced_isolate_ = renderer_isolate_;
    // The browser names each frame's process in the trace's first event;
    // the trace is ended at once, its events arrive on the page's session.
    Send("Tracing.start", {{"traceConfig", {{"includedCategories", {"disabled-by-default-devtools.timeline"}},
                                            {"excludedCategories", {"*"}}}},
                           {"transferMode", "ReportEvents"}},
         [self = CefRefPtr<CefBrowserHostBase>(this)](devtools::Reply reply) {
             if (reply.ok) {
                 self->trace_retries_ = 0;
                 if (!self->is_closed()) self->Send("Tracing.end");
                 return;
             }
             self->tracing_ = false;
             // One trace runs at a time in the browser: another page's
             // ends soon.
             constexpr int kMaxRetries = 50;
             if (reply.error.find("already") != std::string::npos && self->trace_retries_ < kMaxRetries) {
                 ++self->trace_retries_;
                 CefPostDelayedTask(TID_UI, CefCreateClosureTask([self] { self->FindRendererPid(); }), 20);
                 return;
             }
             self->trace_retries_ = 0;
             LOG(WARNING) << "renderer trace refused: " << reply.error;
         });
}

void CefBrowserHostBase::KeepScriptEvents()
{
    if (!blink::V8ScriptRunner::WantsClassicScriptEvents() || is_closed()) return;
    keeps_script_events_ = true;
    WatchScripts();
}

void CefBrowserHostBase::WatchScripts()
{
    // Sent with the page's set-up, so the next document has both.
    AddBinding(kScriptRanBinding, [](const std::string&) { blink::V8ScriptRunner::ClassicScriptParsed(); });
    script_observer_ = AddDocumentStartScript(kScriptObserverSource);
}

void CefBrowserHostBase::LearnRenderer()
{
    if (is_closed()) return;
    ++renderer_queries_;
    CefRefPtr<CefBrowserHostBase> self(this);
    Send("Runtime.getIsolateId", devtools::Json::object(), [self](devtools::Reply reply) {
        --self->renderer_queries_;
        // Unanswered, the renderer counts as a new one.
        self->OnRendererIsolate(reply.ok ? reply.result.value("id", "") : "");
    });
}

void CefBrowserHostBase::OnRendererIsolate(const std::string& isolate)
{
    if (is_closed()) return;
    bool changed = isolate.empty() || isolate != renderer_isolate_;
    renderer_isolate_ = isolate;
    if (!changed && renderer_pid_ > 0) return;
    auto known = isolate.empty() ? RendererPidsByIsolate().end() : RendererPidsByIsolate().find(isolate);
    if (known == RendererPidsByIsolate().end()) {
        FindRendererPid();
        return;
    }
    bool found = known->second != renderer_pid_;
    renderer_pid_ = known->second;
    if (found && Hooks().renderer_found) Hooks().renderer_found(this);
}

void CefBrowserHostBase::RenewScriptEvents()
{
    if (!keeps_script_events_ || is_closed()) return;
    bool wanted = blink::V8ScriptRunner::WantsClassicScriptEvents();
    if (wanted == !script_observer_.empty()) return;
    if (wanted) {
        WatchScripts();  // the clock was set back into the window
        return;
    }
    // While no script can boost, new documents go without the observer.
    RemoveDocumentStartScript(script_observer_);
    script_observer_.clear();
    RemoveBinding(kScriptRanBinding);
}

void CefBrowserHostBase::OnProtocolEvent(const devtools::Message& message)
{
    if (message.method == "Tracing.dataCollected") {
        for (const devtools::Json& event : message.body.value("value", devtools::Json::array())) {
            if (!event.is_object() || event.value("name", "") != "TracingStartedInBrowser") continue;
            devtools::Json data = event.value("args", devtools::Json::object()).value("data", devtools::Json::object());
            for (const devtools::Json& frame : data.value("frames", devtools::Json::array())) {
                if (frame.is_object() && frame.value("frame", "") == target_id() && frame.value("processId", 0) > 0) {
                    traced_pid_ = frame.value("processId", -1);
                }
            }
        }
        return;
    }
    if (message.method == "Tracing.tracingComplete") {
        tracing_ = false;
        // A new renderer is a view that became ready.
        bool found = traced_pid_ > 0 && traced_pid_ != renderer_pid_;
        if (traced_pid_ > 0) {
            renderer_pid_ = traced_pid_;
            if (!traced_isolate_.empty()) RendererPidsByIsolate()[traced_isolate_] = traced_pid_;
        }
        if (found && Hooks().renderer_found) Hooks().renderer_found(this);
        if (trace_again_ && !is_closed()) {
            trace_again_ = false;
            FindRendererPid();
        }
        return;
    }
    CefBrowserHostCore::OnProtocolEvent(message);
}

CefRefPtr<CefBrowserHostBase> CefBrowserHostBase::FromHost(CefRefPtr<CefBrowserHost> host)
{
    return host ? CefRefPtr<CefBrowserHostBase>(dynamic_cast<CefBrowserHostBase*>(host.get())) : nullptr;
}

void CefBrowserHostBase::InstallBrowserHostBase()
{
    cef_kit::SetBrowserHostFactory([](const CefBrowserHostCore::CreateParams& params) -> CefRefPtr<CefBrowserHostCore> {
        return new CefBrowserHostBase(params);
    });
}

bool CefBrowserHostBase::Attach(const std::string& browser_context_id, const std::string& url)
{
    // The preferences wait for their replies on the UI thread: sent once a
    // navigation is under way, they would wait for a page whose handler's
    // request waits for the UI thread. They also belong to the first page.
    if (!CefBrowserHostCore::Attach(browser_context_id, "")) return false;
    KeepScriptEvents();
    ApplyWebPreferences();
    RunPageCreatedHooks(this);
    if (!url.empty() && !is_closed()) Navigate(url);
    return !is_closed();
}

bool CefBrowserHostBase::AttachPopup(const std::string& target_id, const std::string& browser_context_id)
{
    if (!CefBrowserHostCore::AttachPopup(target_id, browser_context_id)) return false;
    KeepScriptEvents();
    RunPageCreatedHooks(this);
    return !is_closed();
}

namespace {

std::function<void(bool, CefBrowserHostBase*)>& RemoteDebuggingSwitch()
{
    static auto* on_change = new std::function<void(bool, CefBrowserHostBase*)>();
    return *on_change;
}

}  // namespace

void CefBrowserHostBase::SetRemoteDebuggingSwitch(std::function<void(bool on, CefBrowserHostBase* host)> on_change)
{
    RemoteDebuggingSwitch() = std::move(on_change);
}

void CefBrowserHostBase::SetWebDebuggingAccess(bool on)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (on == web_debugging_access_) return;
    web_debugging_access_ = on;
    if (RemoteDebuggingSwitch()) RemoteDebuggingSwitch()(on, this);
}

bool CefBrowserHostBase::GetWebDebuggingAccess()
{
    std::lock_guard<std::mutex> hold(lock_);
    return web_debugging_access_;
}

void CefBrowserHostBase::AddPageCreatedHook(std::function<void(CefBrowserHostBase* host)> hook)
{
    PageCreatedHooks().push_back(std::move(hook));
}

void CefBrowserHostBase::SetWebPreferences(const CefBrowserSettings& settings)
{
    settings_ = settings;
    ApplyWebPreferences();
}

void CefBrowserHostBase::ApplyWebPreferences()
{
    const CefBrowserSettings& s = settings_;
    devtools::Json families = devtools::Json::object();
    auto family = [&](const char* key, const CefString& value) {
        if (!value.empty()) families[key] = value.ToString();
    };
    family("standard", s.standard_font_family);
    family("fixed", s.fixed_font_family);
    family("serif", s.serif_font_family);
    family("sansSerif", s.sans_serif_font_family);
    family("cursive", s.cursive_font_family);
    family("fantasy", s.fantasy_font_family);
    if (!families.empty()) SendForNextDocument("Page.setFontFamilies", {{"fontFamilies", families}});
    devtools::Json sizes = devtools::Json::object();
    if (s.default_font_size > 0) sizes["standard"] = s.default_font_size;
    if (s.default_fixed_font_size > 0) sizes["fixed"] = s.default_fixed_font_size;
    if (!sizes.empty()) SendForNextDocument("Page.setFontSizes", {{"fontSizes", sizes}});
    SendForNextDocument("Emulation.setScriptExecutionDisabled", {{"value", s.javascript == STATE_DISABLED}});
    cef_kit::SetImagesBlocked(this, s.image_loading == STATE_DISABLED);
    uint32_t c = s.background_color;
    SendForNextDocument(
        "Emulation.setDefaultBackgroundColorOverride",
        {{"color", {{"r", (c >> 16) & 0xFF}, {"g", (c >> 8) & 0xFF}, {"b", c & 0xFF}, {"a", ((c >> 24) & 0xFF) / 255.0}}}});
}

void CefBrowserHostBase::SetBlockNetwork(bool blocked)
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        block_network_ = blocked;
    }
    SetNetworkOffline(blocked);
}

bool CefBrowserHostBase::GetBlockNetwork()
{
    std::lock_guard<std::mutex> lock(lock_);
    return block_network_;
}

void CefBrowserHostBase::SetCacheMode(int32_t flags)
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (flags == cache_mode_) return;
        cache_mode_ = flags;
    }
    Send("Network.setCacheDisabled", {{"cacheDisabled", flags == 2}});
}

int32_t CefBrowserHostBase::GetCacheMode()
{
    std::lock_guard<std::mutex> lock(lock_);
    return cache_mode_;
}

void CefBrowserHostBase::SetFileAccessFlag(bool allowed)
{
    std::lock_guard<std::mutex> lock(lock_);
    file_access_ = allowed;
}

bool CefBrowserHostBase::GetFileAccessFlag()
{
    std::lock_guard<std::mutex> lock(lock_);
    return file_access_;
}

void CefBrowserHostBase::SetUserAgent(const std::string& user_agent) { SetUserAgentOverride(user_agent); }

std::string CefBrowserHostBase::GetDefaultUserAgent()
{
    if (!default_user_agent_.empty()) return default_user_agent_;
    // The browser's own, the same for each of its pages: asked once per
    // browser process, not once per new view.
    static std::mutex mutex;
    static pid_t known_browser = -1;
    static std::string known_agent;
    cef_kit::Context* c = cef_kit::Context::Get();
    pid_t browser = c && c->connection() ? c->connection()->browser_pid() : -1;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (browser > 0 && browser == known_browser) default_user_agent_ = known_agent;
    }
    if (!default_user_agent_.empty()) return default_user_agent_;
    devtools::Reply r = Call("Browser.getVersion");
    if (r.ok) default_user_agent_ = r.result.value("userAgent", "");
    if (!default_user_agent_.empty() && browser > 0) {
        std::lock_guard<std::mutex> lock(mutex);
        known_browser = browser;
        known_agent = default_user_agent_;
    }
    return default_user_agent_;
}

int32_t CefBrowserHostBase::PageLoadProgress()
{
    if (is_closed()) return 0;
    if (!is_loading()) return 100;
    // A load that reached its load event is at 100 before the frame stops.
    return static_cast<int32_t>(std::lround(load_progress() * 100));
}

std::string CefBrowserHostBase::Title() { return is_closed() ? "" : title(); }

namespace {

// A MIME type or charset goes into the URL as it is: only token characters.
bool IsToken(const std::string& text)
{
    for (unsigned char c : text) {
        if (!(std::isalnum(c) || c == '/' || c == '-' || c == '+' || c == '.' || c == '_')) return false;
    }
    return true;
}

}  // namespace

std::string CefBrowserHostBase::DataUrlOf(const std::string& data, const std::string& mime_type,
                                          const std::string& encoding)
{
    // A MIME type that is no token (a "," or ";" in it) would change the
    // URL's meaning: the default stands in.
    std::string url = "data:" + (mime_type.empty() || !IsToken(mime_type) ? std::string("text/html") : mime_type);
    if (encoding == "base64") {
        url += ";base64";
    } else if (!encoding.empty() && IsToken(encoding)) {
        // Without its charset the browser would read the text as Latin-1.
        url += ";charset=" + encoding;
    }
    url += ",";
    // The data stays as it is but for what the URL parser would take: "#"
    // would start a fragment, "%" an escape, tabs and line ends vanish.
    static const char kHex[] = "0123456789ABCDEF";
    for (char c : data) {
        if (c == '#' || c == '%' || c == '\t' || c == '\n' || c == '\r') {
            url += '%';
            url += kHex[(static_cast<unsigned char>(c) >> 4) & 15];
            url += kHex[static_cast<unsigned char>(c) & 15];
        } else {
            url += c;
        }
    }
    return url;
}

void CefBrowserHostBase::LoadWithData(const std::string& data, const std::string& mime_type, const std::string& encoding)
{
    LOG(INFO) << "load data";
    Navigate(DataUrlOf(data, mime_type, encoding));
}

void CefBrowserHostBase::SlideScroll(float velocity_x, float velocity_y)
{
    // The gesture stage asks the render handler first: it may take the fling.
    CefRefPtr<CefRenderHandler> render = render_handler();
    if (render && render->FilterScrollEvent(browser(), 0, 0, velocity_x, velocity_y)) return;
    fling_.Start(velocity_x, velocity_y);
    CheckOverscrollFling();
    FlingStep(fling_.generation());
}

void CefBrowserHostBase::OnPageEdgesChanged() { CheckOverscrollFling(); }

void CefBrowserHostBase::CheckOverscrollFling()
{
    // Velocities as the kit's fling takes them: positive scrolls towards the
    // content's end. The browser flings a touch scroll out of sight of the
    // kit, so its release speed stands for its velocity at the edge.
    double vx = 0, vy = 0;
    int* reported = nullptr;
    int fling = 0;
    if (fling_.active()) {
        vx = fling_.velocity_x();
        vy = fling_.velocity_y();
        reported = &overscroll_reported_fling_;
        fling = fling_.generation();
    } else if (scroll_gestures_.flinging()) {
        vx = -scroll_gestures_.fling_velocity_x();
        vy = -scroll_gestures_.fling_velocity_y();
        reported = &overscroll_reported_touch_fling_;
        fling = touch_fling_generation_;
    } else {
        return;
    }
    if (*reported == fling) return;
    int edges = page_edges();
    // Only the axes that run into an edge overscroll.
    bool x = (vx < 0 && (edges & cef_kit::kPageEdgeLeft)) || (vx > 0 && (edges & cef_kit::kPageEdgeRight));
    bool y = (vy < 0 && (edges & cef_kit::kPageEdgeTop)) || (vy > 0 && (edges & cef_kit::kPageEdgeBottom));
    if (!x && !y) return;
    *reported = fling;
    CefRefPtr<CefRenderHandler> render = render_handler();
    if (render) {
        render->OnOverscrollFlingVelocity(browser(), true, x ? static_cast<float>(vx) : 0.0f,
                                          y ? static_cast<float>(vy) : 0.0f);
    }
}

void CefBrowserHostBase::FlingStep(int generation)
{
    if (!fling_.Step(generation)) {
        // The curve ran out (not a newer fling or a cancel).
        CefRefPtr<CefRenderHandler> render = render_handler();
        if (generation == fling_.generation() && !fling_.active() && render) render->OnFlingEnd(browser());
        return;
    }
    // The task keeps the host alive until the step ran or was dropped; a
    // newer fling or a cancel makes it a no-op.
    CefRefPtr<CefBrowserHostBase> self(this);
    CefPostDelayedTask(TID_UI, CefCreateClosureTask([self, generation] { self->FlingStep(generation); }),
                       cef_kit::FlingController::kStepMs);
}

void CefBrowserHostBase::OnTouchGesture(cef_kit::Gesture gesture, int64_t now_nanos)
{
    CefBrowserHostCore::OnTouchGesture(gesture, now_nanos);
    if (gesture != cef_kit::Gesture::kFlingStart) return;
    // The browser flings a touch scroll itself and tells nothing of its end:
    // the scroll is taken as ended after the longest curve, unless a press
    // cancelled it first or a newer fling runs.
    int generation = ++touch_fling_generation_;
    CheckOverscrollFling();
    CefRefPtr<CefBrowserHostBase> self(this);
    CefPostDelayedTask(TID_UI, CefCreateClosureTask([self, generation] {
                           if (generation != self->touch_fling_generation_) return;
                           self->scroll_gestures_.OnFlingEnd(base::TimeTicks::Now().ToInternalValue() * 1000);
                       }),
                       kTouchFlingMs);
}

namespace {
std::mutex g_touch_press_mutex;
CefBrowserHostBase::TouchPressHook& TouchPress()
{
    static CefBrowserHostBase::TouchPressHook hook;
    return hook;
}
}  // namespace

void CefBrowserHostBase::SetTouchPressHook(TouchPressHook hook)
{
    std::lock_guard<std::mutex> lock(g_touch_press_mutex);
    TouchPress() = std::move(hook);
}

void CefBrowserHostBase::SendTouchEvent(const CefTouchEvent& event)
{
    if (!CefCurrentlyOn(TID_UI)) {
        CefRefPtr<CefBrowserHostBase> self(this);
        CefPostTask(TID_UI, [self, event] { self->SendTouchEvent(event); });
        return;
    }
    if (event.type == CEF_TET_PRESSED) {
        fling_.Cancel();
        TouchPressHook hook;
        {
            std::lock_guard<std::mutex> lock(g_touch_press_mutex);
            hook = TouchPress();
        }
        if (hook) hook(this, event);
    }
    CefBrowserHostCore::SendTouchEvent(event);
}

void CefBrowserHostBase::DeliverFrame(const void* bgra, int width, int height)
{
    if (cef_kit::GetFlingHooks().on_frame) cef_kit::GetFlingHooks().on_frame();
    CefBrowserHostCore::DeliverFrame(bgra, width, height);
}

void CefBrowserHostBase::Find(const CefString& search_text, bool forward, bool match_case, bool find_next,
                              bool new_search)
{
    std::string text = search_text.ToString();
    if (text.empty()) return;
    if (new_search || !find_next) {
        ++find_identifier_;
        find_ordinal_ = 0;
    }
    int identifier = find_identifier_;
    // Counted in the text the page shows; window.find moves the selection.
    devtools::Json args = devtools::Json::array({text, match_case, !forward, new_search || !find_next});
    CefRefPtr<CefBrowserHostBase> self(this);
    CallFunction(
        "function(text, matchCase, backwards, restart) {"
        " const body = document.body ? document.body.innerText : '';"
        " const hay = matchCase ? body : body.toLowerCase(); const needle = matchCase ? text : text.toLowerCase();"
        " let n = 0; for (let i = hay.indexOf(needle); i >= 0; i = hay.indexOf(needle, i + needle.length)) ++n;"
        " if (restart) { const s = window.getSelection(); if (s) s.removeAllRanges(); }"
        " if (n > 0) window.find(text, matchCase, backwards, true);"
        " return n; }",
        args,
        [self, identifier, forward, new_search, find_next](CefRefPtr<CefValue> result, const std::string& exception) {
            if (identifier != self->find_identifier_) return;
            int count = result && result->GetType() == VTYPE_INT ? result->GetInt() : 0;
            if (!exception.empty()) LOG(WARNING) << "find failed: " << exception;
            if (count == 0) {
                self->find_ordinal_ = 0;
            } else if (new_search || !find_next || self->find_ordinal_ == 0) {
                self->find_ordinal_ = 1;
            } else {
                self->find_ordinal_ = forward ? self->find_ordinal_ % count + 1
                                              : (self->find_ordinal_ + count - 2) % count + 1;
            }
            self->find_count_ = count;
            CefRefPtr<CefClient> client = self->GetClient();
            CefRefPtr<CefFindHandler> handler = client ? client->GetFindHandler() : nullptr;
            if (!handler) return;
            handler->OnFindResult(self->browser(), identifier, count, CefRect(), self->find_ordinal_, false);
            handler->OnFindResult(self->browser(), identifier, count, CefRect(), self->find_ordinal_, true);
        });
}

void CefBrowserHostBase::ExitFullScreen()
{
    // In the main frame's main world, where the page's fullscreen lives.
    int context = cef_kit::MainWorldContextOf(this);
    if (context <= 0) {
        ExecuteJavaScript("if (document.fullscreenElement) document.exitFullscreen();", "", 0);
        return;
    }
    Send("Runtime.callFunctionOn",
         {{"functionDeclaration", "function() { if (document.fullscreenElement) document.exitFullscreen(); }"},
          {"executionContextId", context},
          {"silent", true}});
}

void CefBrowserHostBase::HandleUnhandledKey(const CefKeyEvent& event)
{
    if (event.type != KEYEVENT_RAWKEYDOWN || !(event.modifiers & EVENTFLAG_CONTROL_DOWN)) {
        LOG(DEBUG) << "not control key down";
        return;
    }
    // The page reports the key by its Windows code: minus, keypad minus,
    // equals, keypad plus.
    bool zoom_in;
    switch (event.windows_key_code) {
        case 189:
        case 109: zoom_in = false; break;
        case 187:
        case 107: zoom_in = true; break;
        default: return;
    }
    LOG(DEBUG) << "ContentsZoomChange when HandleKeyboardEvent";
    ContentsZoomChange(zoom_in);
}

void CefBrowserHostBase::ContentsZoomChange(bool zoom_in)
{
    double level = GetZoomLevel() + (zoom_in ? 2 : -2);
    if (level < -10 || level > 10) {
        LOG(ERROR) << "The mouse wheel event can no longer be zoomed in or out.";
        return;
    }
    SetZoomLevel(level);
}
