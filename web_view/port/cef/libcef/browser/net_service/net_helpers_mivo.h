// The engine's hooks into the kit's network service.
#ifndef MIVO_PEXA_PORT_CEF_BROWSER_NET_HELPERS_MIVO_H
#define MIVO_PEXA_PORT_CEF_BROWSER_NET_HELPERS_MIVO_H

#include <cstdint>
#include <string>

namespace network {
class NetworkService;
}

namespace net_service {

// What a browser context's network is given: where its cookie database and
// HTTP cache live, and the cache's limit (0: none of the engine's). The
// headless browser keeps its own store in its own profile, so these are
// recorded; only the cache's limit reaches it, as a launch switch
// (PexaApplication).
struct NetworkContextParams {
    bool http_cache_enabled = false;
    std::string data_directory;  // empty with the cache off
    std::string cookie_database;
    int64_t http_cache_max_size = 0;
};

// An off-the-record context, or one without a path, has no HTTP cache;
// any other keeps its data in the platform's cache directory, and device
// type 0 limits its cache to 20 MiB.
NetworkContextParams MakeNetworkContextParams(bool off_the_record, const std::string& context_path, int32_t device_type);
void RecordNetworkContextParams(const std::string& browser_context_id, const NetworkContextParams& params);
// False when no network was made for that context ("" is the default one).
bool GetNetworkContextParams(const std::string& browser_context_id, NetworkContextParams* params);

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
