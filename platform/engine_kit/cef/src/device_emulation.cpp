/*
 * Keeps one process-wide set of emulated device values (position, time zone, offline, battery) and
 * applies it to pages with DevTools commands. A setter stores its value under the mutex, then
 * Broadcast sends just that part to the registered pages on the UI thread. ApplyDeviceEmulation
 * registers a new page and sends it whatever has been set so far. Commands are built from a copy
 * of the state after the lock is released, because sending the battery takes the same lock again.
 * The proxy settings share the state and the mutex, but are only stored and read back, not sent to
 * pages.
 */
#include "kit/device_emulation.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "base/logging.h"
#include "kit/browser_host_core.h"
#include "src/kit_context.h"

using devtools::Json;

namespace cef_kit {

namespace {

// The _set flags tell a value that was given from one that was never given, so pages keep the
// browser's own behaviour for parts nobody has touched. The struct is copied whole to be used
// outside the lock.
struct State {
    bool position_set = false;  // false: none told yet (the browser's own)
    // Read together with position_set: set but not known means that pages are told the position is
    // unavailable.
    bool position_known = false;
    EmulatedPosition position;
    bool zone_set = false;
    std::string zone;
    bool offline = false;
    bool offline_set = false;
    std::string proxy_server, proxy_bypass;
    // The pointers are keys only: they are neither owned nor dereferenced here. An entry stays
    // until an empty source is set for its context, so that has to happen before the address can
    // be reused.
    std::map<const CefRequestContext*, BrowserContextProxySource> proxy_sources;
    bool battery_set = false;
    EmulatedBattery battery;
    // The new-document battery script of each session, to replace.
    std::map<std::string, std::string> battery_scripts;
    // Pages told so far, by session, with their browser context.
    std::vector<std::pair<std::string, std::string>> pages;
};

// Guards everything in Shared(). It is not recursive, so code that holds it must not call
// SendBattery or a setter.
std::mutex g_mutex;
State& Shared()
{
    static State state;
    return state;
}

// Installs, once a document, a manager whose attributes read a state the
// later calls update; each update fires the events of what changed.
constexpr char kBatteryShim[] = R"JS((function (next) {
  const key = Symbol.for('mivo.battery');
  let b = navigator[key];
  if (!b) {
    const state = Object.assign({}, next);
    class BatteryManager extends EventTarget {}
    const m = new BatteryManager();
    for (const name of ['charging', 'chargingTime', 'dischargingTime', 'level'])
      Object.defineProperty(m, name, {get: () => state[name], enumerable: true});
    for (const type of ['chargingchange', 'chargingtimechange', 'dischargingtimechange', 'levelchange']) {
      let handler = null;
      Object.defineProperty(m, 'on' + type, {
        get: () => handler,
        set: v => {
          if (handler) m.removeEventListener(type, handler);
          handler = typeof v === 'function' ? v : null;
          if (handler) m.addEventListener(type, handler);
        }
      });
    }
    const promise = Promise.resolve(m);
    Object.defineProperty(Navigator.prototype, 'getBattery',
                          {value: function getBattery() { return promise; }, configurable: true, writable: true});
    Object.defineProperty(navigator, key, {value: {state, m}});
    return;
  }
  const events = {charging: 'chargingchange', chargingTime: 'chargingtimechange',
                  dischargingTime: 'dischargingtimechange', level: 'levelchange'};
  const changed = Object.keys(events).filter(k => b.state[k] !== next[k]);
  Object.assign(b.state, next);
  for (const k of changed) b.m.dispatchEvent(new Event(events[k]));
}))JS";

// Writes a double as a JavaScript literal; printf's "inf" and "nan" would be undefined names in
// the script. Seventeen digits bring back the same double: 0.1 becomes 0.10000000000000001. The
// longest result has about 24 characters, so the buffer suffices.
std::string JsNumber(double value)
{
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char text[40];
    std::snprintf(text, sizeof(text), "%.17g", value);
    return text;
}

// Negative values mark fields that are not given, and these are left out. Heading 0 is sent,
// heading -1 is not. An altitude may itself be negative, so its accuracy decides: altitude -5 with
// accuracy 10 is sent, with accuracy -1 both are dropped.
Json PositionParams(const State& state)
{
    if (!state.position_known) return Json::object();  // position unavailable
    Json p = {{"latitude", state.position.latitude}, {"longitude", state.position.longitude},
              {"accuracy", state.position.accuracy}};
    if (state.position.altitude_accuracy >= 0) {
        p["altitude"] = state.position.altitude;
        p["altitudeAccuracy"] = state.position.altitude_accuracy;
    }
    if (state.position.heading >= 0) p["heading"] = state.position.heading;
    if (state.position.speed >= 0) p["speed"] = state.position.speed;
    return p;
}

// Replaces the session's new-document script and updates its document.
void SendBattery(CefBrowserHostCore* host, const EmulatedBattery& battery)
{
    std::string script = BatteryScript(battery);
    std::string session = host->session_id();
    std::string old;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        auto it = Shared().battery_scripts.find(session);
        if (it != Shared().battery_scripts.end()) old = it->second;
    }
    // The old script goes first, so that later documents do not run it beside the new one. Its
    // identifier is known only from the reply to an earlier add.
    if (!old.empty()) host->Send("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", old}});
    host->Send("Page.addScriptToEvaluateOnNewDocument", {{"source", script}}, [session](devtools::Reply reply) {
        if (!reply.ok) {
            LOG(ERROR) << "battery script not added: " << reply.error;
            return;
        }
        std::lock_guard<std::mutex> guard(g_mutex);
        Shared().battery_scripts[session] = reply.result.value("identifier", "");
    });
    // A new-document script does not run in the document already loaded, so the same text is
    // evaluated there. If the manager exists, it is updated in place: a level going from 0.5 to
    // 0.4 with the rest unchanged fires just levelchange.
    host->Send("Runtime.evaluate", {{"expression", script}});
}

void Send(CefBrowserHostCore* host, const std::string& browser_context_id, const State& state, bool position, bool zone,
          bool offline, bool battery = false)
{
    if (battery && state.battery_set) SendBattery(host, state.battery);
    if (position && state.position_set) {
        Context* c = Context::Get();
        // The permission is granted before the override is sent, and only when there is a position
        // to give. The command belongs to the browser, not to a page, so it goes out on the
        // connection without a session.
        if (state.position_known && c && c->connection()) {
            Json grant = {{"permissions", Json::array({"geolocation"})}};
            if (!browser_context_id.empty()) grant["browserContextId"] = browser_context_id;
            c->connection()->Send("Browser.grantPermissions", grant, "", nullptr);
        }
        host->Send("Emulation.setGeolocationOverride", PositionParams(state));
    }
    if (zone && state.zone_set) host->Send("Emulation.setTimezoneOverride", {{"timezoneId", state.zone}});
    if (offline && state.offline_set) host->SetNetworkOffline(state.offline);
}

// Sends the changed part to every live page, on the UI thread.
void Broadcast(bool position, bool zone, bool offline, bool battery = false)
{
    Context* c = Context::Get();
    // Without a context the value is merely stored; pages that come later get it from
    // ApplyDeviceEmulation.
    if (!c) return;
    c->PostUi([position, zone, offline, battery] {
        Context* ctx = Context::Get();
        if (!ctx) return;
        // The state is copied when the task runs, not when it is posted. If offline is set to true
        // and then to false before the tasks run, both tasks send false, so a page cannot end up
        // with the older value.
        State state;
        {
            std::lock_guard<std::mutex> guard(g_mutex);
            State& shared = Shared();
            std::vector<std::pair<std::string, std::string>> live;
            for (const auto& page : shared.pages)
                if (ctx->FindBySession(page.first)) live.push_back(page);
            // Closed pages are dropped here, under the lock, as are their battery scripts below.
            // Nothing else takes entries out of these two containers.
            shared.pages.swap(live);
            for (auto it = shared.battery_scripts.begin(); it != shared.battery_scripts.end();) {
                it = ctx->FindBySession(it->first) ? std::next(it) : shared.battery_scripts.erase(it);
            }
            state = shared;
        }
        for (const auto& page : state.pages) {
            // Looked up again for each page; the reference keeps the host alive while its commands
            // are sent.
            CefRefPtr<CefBrowserHostCore> host = ctx->FindBySession(page.first);
            if (host) Send(host.get(), page.second, state, position, zone, offline, battery);
        }
    });
}

}  // namespace

void SetEmulatedPosition(const EmulatedPosition& position)
{
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        Shared().position_set = true;
        Shared().position_known = true;
        Shared().position = position;
    }
    // Called after the inner block has released the mutex, which the broadcast task takes itself.
    Broadcast(true, false, false);
}

// Appends a call to the shim's function expression, giving text that ends like ({charging: true,
// chargingTime: 0, dischargingTime: Infinity, level: 0.5}); and can be run repeatedly in one
// document.
std::string BatteryScript(const EmulatedBattery& battery)
{
    return std::string(kBatteryShim) + "({charging: " + (battery.charging ? "true" : "false") +
           ", chargingTime: " + JsNumber(battery.charging_time) + ", dischargingTime: " +
           JsNumber(battery.discharging_time) + ", level: " + JsNumber(battery.level) + "});";
}

void SetEmulatedBattery(const EmulatedBattery& battery)
{
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        Shared().battery_set = true;
        Shared().battery = battery;
    }
    Broadcast(false, false, false, true);
}

void ClearEmulatedPosition()
{
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        // Stays true, so pages are told that the position is unavailable rather than left with the
        // one sent before.
        Shared().position_set = true;
        Shared().position_known = false;
    }
    Broadcast(true, false, false);
}

void SetEmulatedTimeZone(const std::string& zone_id)
{
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        Shared().zone_set = true;
        Shared().zone = zone_id;
    }
    Broadcast(false, true, false);
}

void SetEmulatedOffline(bool offline)
{
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        Shared().offline_set = true;
        Shared().offline = offline;
    }
    Broadcast(false, false, true);
}

void SetBrowserContextProxy(const std::string& proxy_server, const std::string& bypass_list)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    Shared().proxy_server = proxy_server;
    // A bypass list means nothing without a server, so it is dropped with it.
    Shared().proxy_bypass = proxy_server.empty() ? std::string() : bypass_list;
}

void GetBrowserContextProxy(std::string* proxy_server, std::string* bypass_list)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    *proxy_server = Shared().proxy_server;
    *bypass_list = Shared().proxy_bypass;
}

// An empty source removes the context's entry, after which the process-wide proxy applies to it
// again.
void SetBrowserContextProxySource(const CefRequestContext* context, BrowserContextProxySource source)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    if (source) {
        Shared().proxy_sources[context] = std::move(source);
    } else {
        Shared().proxy_sources.erase(context);
    }
}

void GetBrowserContextProxyFor(const CefRequestContext* context, std::string* proxy_server, std::string* bypass_list)
{
    BrowserContextProxySource source;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        auto found = Shared().proxy_sources.find(context);
        if (found == Shared().proxy_sources.end()) {
            *proxy_server = Shared().proxy_server;
            *bypass_list = Shared().proxy_bypass;
            return;
        }
        // The copy keeps the function alive if another thread replaces or removes the entry during
        // the call.
        source = found->second;
    }
    // Asked outside the lock: a source may read the platform's proxy.
    proxy_server->clear();
    // A source that writes nothing thus means no proxy; it does not fall back to the process-wide
    // one.
    bypass_list->clear();
    source(proxy_server, bypass_list);
}

void ApplyDeviceEmulation(CefBrowserHostCore* host, const std::string& browser_context_id)
{
    State state;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        // Registering and copying share one lock. A change made by another thread is either in
        // this copy already, or its broadcast finds the page in the list.
        Shared().pages.emplace_back(host->session_id(), browser_context_id);
        state = Shared();
    }
    Send(host, browser_context_id, state, true, true, true, true);
}

}  // namespace cef_kit
