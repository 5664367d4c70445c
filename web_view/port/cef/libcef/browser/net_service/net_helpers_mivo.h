// The engine's hooks into the kit's network service.
#ifndef MIVO_PEXA_PORT_CEF_BROWSER_NET_HELPERS_MIVO_H
#define MIVO_PEXA_PORT_CEF_BROWSER_NET_HELPERS_MIVO_H

namespace network {
class NetworkService;
}

namespace net_service {

// The stored DNS-over-HTTPS settings as the service's stub-resolver configuration.
void ApplyDnsOverHttpsConfig(network::NetworkService* service);
// The created hook: connection time-out and secure DNS at every launch.
void OnNetworkServiceCreated(network::NetworkService* service);
void InstallNetworkServiceCreatedHook();

}  // namespace net_service

// Applies the stored DNS-over-HTTPS settings now (they reach the browser at
// its next launch).
void CefApplyHttpDns();
extern "C" void cef_apply_http_dns(void* ignored);

#endif  // MIVO_PEXA_PORT_CEF_BROWSER_NET_HELPERS_MIVO_H
