// The system proxy configuration from the platform's proxy adapter: read at
// creation, followed on every change, told to the observers on the
// service's sequence.
#ifndef MIVO_PORT_PROXY_CONFIG_SERVICE_MIVO_H
#define MIVO_PORT_PROXY_CONFIG_SERVICE_MIVO_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/proxy_resolution/proxy_config_service.h"

namespace base {
class TaskRunner;
}

namespace net {

// A configuration and the bypass rules it was given, in order (the kit's
// rule set keeps no texts).
struct ProxyConfigMivo {
    ProxyConfig config;
    std::vector<std::string> bypass_rules;
};

class ProxyConfigServiceMIVO : public ProxyConfigService {
public:
    using PropertyReader = std::function<std::string(const std::string& name)>;

    // Made on the sequence the observers live on.
    explicit ProxyConfigServiceMIVO(std::shared_ptr<base::TaskRunner> runner);
    ~ProxyConfigServiceMIVO() override;
    ConfigAvailability GetLatestProxyConfig(ProxyConfig* config) override;
    // The bypass rules of the latest configuration, in order.
    std::vector<std::string> GetLatestBypassRules();

    // A system property by its name ("http.proxyHost", ...).
    static std::string GetProxyProperty(const std::string& name);
    // The start-up configuration the properties give.
    static ProxyConfigMivo BuildInitialConfig(const PropertyReader& property);
    // What a change notification gives.
    static ProxyConfigMivo BuildStaticProxyConfig(const std::string& host, uint16_t port, const std::string& pac_url,
                                                  const std::vector<std::string>& exclusions);

    // Service's sequence: stores the configuration and tells the observers.
    void ApplyNewConfig(const ProxyConfigMivo& config);
    // Called once per applied configuration, before the observers, with the
    // bypass rules' texts.
    void SetApplyHook(std::function<void(const ProxyConfigMivo&)> hook) { apply_hook_ = std::move(hook); }

    class Delegate;

private:
    std::shared_ptr<Delegate> delegate_;
    std::function<void(const ProxyConfigMivo&)> apply_hook_;
};

}  // namespace net

#endif
