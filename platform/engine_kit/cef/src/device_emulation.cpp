#include "kit/device_emulation.h"

#include <mutex>
#include <vector>

#include "base/logging.h"
#include "kit/browser_host_core.h"
#include "src/kit_context.h"

using devtools::Json;

namespace cef_kit {

namespace {

struct State {
    bool position_set = false;  // false: none told yet (the browser's own)
    bool position_known = false;
    EmulatedPosition position;
    bool zone_set = false;
    std::string zone;
    bool offline = false;
    bool offline_set = false;
    std::string proxy_server, proxy_bypass;
    // Pages told so far, by session, with their browser context.
    std::vector<std::pair<std::string, std::string>> pages;
};

std::mutex g_mutex;
State& Shared()
{
    static State state;
    return state;
}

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

void Send(CefBrowserHostCore* host, const std::string& browser_context_id, const State& state, bool position, bool zone,
          bool offline)
{
    if (position && state.position_set) {
        Context* c = Context::Get();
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
void Broadcast(bool position, bool zone, bool offline)
{
    Context* c = Context::Get();
    if (!c) return;
    c->PostUi([position, zone, offline] {
        Context* ctx = Context::Get();
        if (!ctx) return;
        State state;
        {
            std::lock_guard<std::mutex> guard(g_mutex);
            State& shared = Shared();
            std::vector<std::pair<std::string, std::string>> live;
            for (const auto& page : shared.pages)
                if (ctx->FindBySession(page.first)) live.push_back(page);
            shared.pages.swap(live);
            state = shared;
        }
        for (const auto& page : state.pages) {
            CefRefPtr<CefBrowserHostCore> host = ctx->FindBySession(page.first);
            if (host) Send(host.get(), page.second, state, position, zone, offline);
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
    Broadcast(true, false, false);
}

void ClearEmulatedPosition()
{
    {
        std::lock_guard<std::mutex> guard(g_mutex);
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
    Shared().proxy_bypass = proxy_server.empty() ? std::string() : bypass_list;
}

void GetBrowserContextProxy(std::string* proxy_server, std::string* bypass_list)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    *proxy_server = Shared().proxy_server;
    *bypass_list = Shared().proxy_bypass;
}

void ApplyDeviceEmulation(CefBrowserHostCore* host, const std::string& browser_context_id)
{
    State state;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        Shared().pages.emplace_back(host->session_id(), browser_context_id);
        state = Shared();
    }
    Send(host, browser_context_id, state, true, true, true);
}

}  // namespace cef_kit
