/*
 * Stores the DNS and timeout settings under one lock and renders the DNS part as JSON for the
 * browser's launch. One service serves the whole process. At each launch a hook, if set, is called
 * with that service, which lets the embedder record settings before they are read.
 */
#include "services/network/network_service.h"

#include <nlohmann/json.hpp>

namespace network {

void NetworkService::ConfigureStubHostResolver(bool insecure_dns_client_enabled, net::SecureDnsMode secure_dns_mode,
                                               const net::DnsOverHttpsConfig& dns_over_https_config,
                                               bool additional_dns_types_enabled)
{
    std::lock_guard<std::mutex> hold(lock_);
    // Tells settings that were given from mere defaults; LocalStateJson stays empty until this is
    // set.
    stub_.recorded = true;
    stub_.insecure_dns_client_enabled = insecure_dns_client_enabled;
    stub_.secure_dns_mode = secure_dns_mode;
    stub_.dns_over_https_config = dns_over_https_config;
    stub_.additional_dns_types_enabled = additional_dns_types_enabled;
}

NetworkService::StubResolverConfig NetworkService::stub_resolver_config()
{
    std::lock_guard<std::mutex> hold(lock_);
    return stub_;
}

void NetworkService::SetConnectionTimeout(int32_t seconds)
{
    std::lock_guard<std::mutex> hold(lock_);
    connection_timeout_ = seconds;
}

int32_t NetworkService::connection_timeout()
{
    std::lock_guard<std::mutex> hold(lock_);
    return connection_timeout_;
}

std::string NetworkService::LocalStateJson()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!stub_.recorded) return std::string();
    static const char* const kModes[] = {"off", "automatic", "secure"};
    int mode = static_cast<int>(stub_.secure_dns_mode);
    // The mode indexes kModes, so the array must keep the order of the enum's values. Value 2
    // gives "secure"; a value outside 0 to 2, such as 3, gives "off".
    nlohmann::json state = {{"dns_over_https",
                             {{"mode", kModes[mode >= 0 && mode <= 2 ? mode : 0]},
                              {"templates", stub_.dns_over_https_config.ToString()}}}};
    return state.dump();
}

}  // namespace network

namespace content {
namespace {

std::mutex g_hook_lock;
std::function<void(network::NetworkService*)> g_hook;

}  // namespace

network::NetworkService* GetNetworkService()
{
    // Never deleted, so the pointer stays valid until the process ends.
    static network::NetworkService* service = new network::NetworkService;
    return service;
}

void SetNetworkServiceCreatedHook(std::function<void(network::NetworkService*)> hook)
{
    std::lock_guard<std::mutex> hold(g_hook_lock);
    g_hook = std::move(hook);
}

void NotifyNetworkServiceStarting()
{
    std::function<void(network::NetworkService*)> hook;
    {
        std::lock_guard<std::mutex> hold(g_hook_lock);
        // The hook is copied and then run with the lock released, so it may itself call
        // SetNetworkServiceCreatedHook without deadlock.
        hook = g_hook;
    }
    if (hook) hook(GetNetworkService());
}

}  // namespace content
