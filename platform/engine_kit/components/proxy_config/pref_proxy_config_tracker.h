// The proxy settings of a browser context from its preferences, handed to
// the context's network when its browser context is made. "proxy.mode" is
// "system" (or unset: the platform's proxy), "direct" (none) or
// "fixed_servers" ("proxy.server" in the browser's proxy-server form,
// "proxy.bypass_list" its bypass list). The browser takes a context's proxy
// only when it makes the context, so a change applies to browser contexts
// made afterwards.
#ifndef COMPONENTS_PROXY_CONFIG_PREF_PROXY_CONFIG_TRACKER_H_
#define COMPONENTS_PROXY_CONFIG_PREF_PROXY_CONFIG_TRACKER_H_

#include <memory>
#include <mutex>
#include <string>

class CefRequestContext;

namespace prefs {
class PrefRegistrySimple;
class PrefService;
}  // namespace prefs

class PrefProxyConfigTracker {
public:
    static constexpr char kModePref[] = "proxy.mode";
    static constexpr char kServerPref[] = "proxy.server";
    static constexpr char kBypassListPref[] = "proxy.bypass_list";
    static void RegisterPrefs(prefs::PrefRegistrySimple* registry);

    // Reads prefs (not owned) and becomes context's proxy source until
    // detached; context may be null (a tracker that only answers).
    PrefProxyConfigTracker(prefs::PrefService* prefs, const CefRequestContext* context);
    ~PrefProxyConfigTracker();
    PrefProxyConfigTracker(const PrefProxyConfigTracker&) = delete;
    PrefProxyConfigTracker& operator=(const PrefProxyConfigTracker&) = delete;

    // The settings the context's network is made with; proxy_server "" for
    // direct. A mode it does not know, or fixed servers without a server,
    // is logged and falls back to the platform's proxy.
    void GetEffectiveProxyConfig(std::string* proxy_server, std::string* bypass_list) const;
    // Stops reading the preferences (their service is going away) and gives
    // the context back to the platform's proxy.
    void DetachFromPrefService();

private:
    struct Shared;
    static void Resolve(Shared& shared, std::string* proxy_server, std::string* bypass_list);
    std::shared_ptr<Shared> shared_;
    const CefRequestContext* context_;
};

#endif
