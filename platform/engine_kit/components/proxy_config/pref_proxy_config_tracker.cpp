#include "components/proxy_config/pref_proxy_config_tracker.h"

#include "base/logging.h"
#include "components/prefs/pref_service.h"
#include "kit/device_emulation.h"

struct PrefProxyConfigTracker::Shared {
    std::mutex lock;
    prefs::PrefService* prefs = nullptr;
};

constexpr char PrefProxyConfigTracker::kModePref[];
constexpr char PrefProxyConfigTracker::kServerPref[];
constexpr char PrefProxyConfigTracker::kBypassListPref[];

void PrefProxyConfigTracker::RegisterPrefs(prefs::PrefRegistrySimple* registry)
{
    registry->RegisterStringPref(kModePref, "");
    registry->RegisterStringPref(kServerPref, "");
    registry->RegisterStringPref(kBypassListPref, "");
}

PrefProxyConfigTracker::PrefProxyConfigTracker(prefs::PrefService* prefs, const CefRequestContext* context)
    : shared_(std::make_shared<Shared>()), context_(context)
{
    shared_->prefs = prefs;
    if (!context_) return;
    // The source holds the shared state, not the tracker: it may be asked
    // while the tracker is being destroyed on another thread.
    std::weak_ptr<Shared> weak = shared_;
    cef_kit::SetBrowserContextProxySource(context_, [weak](std::string* proxy_server, std::string* bypass_list) {
        std::shared_ptr<Shared> shared = weak.lock();
        if (shared) {
            Resolve(*shared, proxy_server, bypass_list);
        } else {
            cef_kit::GetBrowserContextProxy(proxy_server, bypass_list);
        }
    });
}

PrefProxyConfigTracker::~PrefProxyConfigTracker() { DetachFromPrefService(); }

void PrefProxyConfigTracker::GetEffectiveProxyConfig(std::string* proxy_server, std::string* bypass_list) const
{
    Resolve(*shared_, proxy_server, bypass_list);
}

void PrefProxyConfigTracker::DetachFromPrefService()
{
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->prefs = nullptr;
    }
    if (context_) cef_kit::SetBrowserContextProxySource(context_, nullptr);
}

void PrefProxyConfigTracker::Resolve(Shared& shared, std::string* proxy_server, std::string* bypass_list)
{
    std::string mode, server, bypass;
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        if (shared.prefs) {
            mode = shared.prefs->GetString(PrefProxyConfigTracker::kModePref);
            server = shared.prefs->GetString(PrefProxyConfigTracker::kServerPref);
            bypass = shared.prefs->GetString(PrefProxyConfigTracker::kBypassListPref);
        }
    }
    if (mode == "direct") {
        proxy_server->clear();
        bypass_list->clear();
        return;
    }
    if (mode == "fixed_servers" && !server.empty()) {
        *proxy_server = server;
        *bypass_list = bypass;
        return;
    }
    if (mode == "fixed_servers") {
        LOG(ERROR) << "PrefProxyConfigTracker: fixed servers without a server; the platform's proxy is used";
    } else if (!mode.empty() && mode != "system") {
        LOG(ERROR) << "PrefProxyConfigTracker: unknown proxy mode " << mode << "; the platform's proxy is used";
    }
    cef_kit::GetBrowserContextProxy(proxy_server, bypass_list);
}
