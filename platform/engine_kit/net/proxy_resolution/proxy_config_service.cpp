/*
 * Chooses the proxy for a request from a ProxyConfig and tells registered observers when the
 * configuration changes.
 */
#include "net/proxy_resolution/proxy_config_service.h"

#include <algorithm>

namespace net {

ProxyServer ProxyConfig::ProxyFor(const std::string& scheme, const std::string& host, int port) const
{
    ProxyServer direct = ProxyServer::FromURI("direct://");
    if (bypass_rules.Matches(scheme, host, port)) return direct;
    const ProxyServer* chosen = &single_proxy;
    // A valid single proxy wins over the per-scheme ones; without it, a scheme such as ftp yields
    // null here and so goes direct.
    if (!single_proxy.is_valid()) chosen = scheme == "https" ? &proxy_for_https : scheme == "http" ? &proxy_for_http : nullptr;
    return chosen && chosen->is_valid() ? *chosen : direct;
}

void ProxyConfigService::AddObserver(Observer* observer)
{
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void ProxyConfigService::RemoveObserver(Observer* observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void ProxyConfigService::NotifyObservers(const ProxyConfig& config, ConfigAvailability availability)
{
    // Walks a copy because a callback may add or remove observers; the lookup in the live list
    // skips one that an earlier callback removed.
    std::vector<Observer*> observers = observers_;
    for (Observer* o : observers) {
        if (std::find(observers_.begin(), observers_.end(), o) != observers_.end())
            o->OnProxyConfigChanged(config, availability);
    }
}

}  // namespace net
