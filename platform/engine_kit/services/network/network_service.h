// The kit's network service: the settings the engine gives it, carried to
// the browser at its launch (the browser reads its secure-DNS settings once,
// from its local state, so a later change applies at the next launch).
#ifndef ENGINE_KIT_SERVICES_NETWORK_NETWORK_SERVICE_H
#define ENGINE_KIT_SERVICES_NETWORK_NETWORK_SERVICE_H

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "net/dns/dns_over_https_server_config.h"

namespace network {

class NetworkService {
public:
    struct StubResolverConfig {
        bool recorded = false;
        bool insecure_dns_client_enabled = false;
        net::SecureDnsMode secure_dns_mode = net::SecureDnsMode::kOff;
        net::DnsOverHttpsConfig dns_over_https_config;
        bool additional_dns_types_enabled = false;
    };

    void ConfigureStubHostResolver(bool insecure_dns_client_enabled, net::SecureDnsMode secure_dns_mode,
                                   const net::DnsOverHttpsConfig& dns_over_https_config,
                                   bool additional_dns_types_enabled);
    StubResolverConfig stub_resolver_config();
    void SetConnectionTimeout(int32_t seconds);
    int32_t connection_timeout();
    // The browser's "Local State" text for the recorded settings ("" when
    // nothing was recorded).
    std::string LocalStateJson();

private:
    std::mutex lock_;
    StubResolverConfig stub_;
    int32_t connection_timeout_ = 30;
};

}  // namespace network

namespace content {

// The network service; made on first use. The created hook (set by the
// embedder) runs with it at every browser launch, before the launch.
network::NetworkService* GetNetworkService();
void SetNetworkServiceCreatedHook(std::function<void(network::NetworkService*)> hook);
// Runs the hook (the kit, before each launch).
void NotifyNetworkServiceStarting();

}  // namespace content

#endif
