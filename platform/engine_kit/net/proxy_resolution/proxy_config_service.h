// The proxy configuration and the service that tells its changes. A
// platform derives from ProxyConfigService; the kit's own is fixed.
#ifndef ENGINE_KIT_NET_PROXY_RESOLUTION_PROXY_CONFIG_SERVICE_H
#define ENGINE_KIT_NET_PROXY_RESOLUTION_PROXY_CONFIG_SERVICE_H

#include <string>
#include <vector>

#include "net/proxy_resolution/proxy_config.h"

namespace net {

struct ProxyConfig {
    bool auto_detect = false;
    std::string pac_url;  // empty: none
    // One proxy for every scheme, or per scheme when the single one is
    // invalid. An invalid server means "direct".
    ProxyServer single_proxy;
    ProxyServer proxy_for_http, proxy_for_https;
    ProxyBypassRules bypass_rules;

    static ProxyConfig CreateDirect() { return ProxyConfig(); }
    bool HasAutomaticSettings() const { return auto_detect || !pac_url.empty(); }
    // The proxy for a request by these rules (direct when bypassed or none).
    ProxyServer ProxyFor(const std::string& scheme, const std::string& host, int port) const;
};

class ProxyConfigService {
public:
    enum ConfigAvailability { CONFIG_PENDING, CONFIG_VALID, CONFIG_UNSET };
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void OnProxyConfigChanged(const ProxyConfig& config, ConfigAvailability availability) = 0;
    };
    virtual ~ProxyConfigService() = default;
    void AddObserver(Observer* observer);
    void RemoveObserver(Observer* observer);
    virtual ConfigAvailability GetLatestProxyConfig(ProxyConfig* config) = 0;

protected:
    // Same thread as the observers.
    void NotifyObservers(const ProxyConfig& config, ConfigAvailability availability);

private:
    std::vector<Observer*> observers_;
};

class ProxyConfigServiceFixed : public ProxyConfigService {
public:
    explicit ProxyConfigServiceFixed(ProxyConfig config) : config_(std::move(config)) {}
    ConfigAvailability GetLatestProxyConfig(ProxyConfig* config) override
    {
        *config = config_;
        return CONFIG_VALID;
    }

private:
    ProxyConfig config_;
};

}  // namespace net

#endif
