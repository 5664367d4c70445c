// The engine's queries over the process-wide network settings, the URL
// loader's blocking and load-flag checks, and the DNS-over-HTTPS settings
// given to the network service.
#include "services/network/net_helpers.h"

#include <map>
#include <mutex>

#include "base/logging.h"
#include "base/path_service.h"
#include "port/base/base_paths_mivo.h"
#include "port/cef/libcef/browser/net_service/net_helpers_mivo.h"
#include "port/chrome/browser/predictors/visited_url_store.h"
#include "services/network/network_service.h"
#include "url/gurl.h"

namespace net_service {
namespace {

constexpr int32_t kCacheBits = 0xF;
// Only from the cache, without validation.
constexpr int32_t kBlockNetworkFlags = 0xC;

bool Inside(const std::string& path, const std::string& dir)
{
    if (dir.empty()) return false;
    return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/');
}

}  // namespace

bool NetHelpers::ShouldBlockContentUrls() { return !allow_content_access; }

bool NetHelpers::ShouldBlockFileUrls(NetHelperSetting setting) { return !setting.file_access; }

bool NetHelpers::ShouldBlockFileUrls() { return !allow_file_access; }

bool NetHelpers::IsAllowAcceptCookies() { return accept_cookies; }

bool NetHelpers::IsThirdPartyCookieAllowed() { return third_party_cookies; }

int NetHelpers::DnsOverHttpMode()
{
    int32_t mode = doh_mode;
    if (static_cast<uint32_t>(mode) <= 2) return mode;
    LOG(WARNING) << "DnsOverHttpMode" << " User input mal mode:" << mode;
    return 1;
}

std::string NetHelpers::DnsOverHttpServerConfig()
{
    std::lock_guard<std::mutex> hold(doh_lock);
    return doh_config;
}

bool NetHelpers::HasValidDnsOverHttpConfig()
{
    int32_t mode = doh_mode;
    return !DnsOverHttpServerConfig().empty() && mode >= 0 && mode <= 2;
}

bool NetHelpers::ShouldBlockURL(const GURL& url, NetHelperSetting setting)
{
    if (url.SchemeIs("content")) return !allow_content_access;
    if (url.SchemeIsFile() && ShouldBlockFileUrls(setting)) {
        if (!url.has_path()) return true;
        base::FilePath data_dir, bundle_dir;
        bool have_data = base::PathService::Get(base::DIR_LOCAL_DATA_MIVO, &data_dir);
        bool have_bundle = base::PathService::Get(base::DIR_APP_BUNDLE_MIVO, &bundle_dir);
        LOG(INFO) << "app_data_path:" << data_dir.value() << ", app_bundle_path:" << bundle_dir.value();
        if (have_data && Inside(url.path(), data_dir.value())) return false;
        if (have_bundle && Inside(url.path(), bundle_dir.value())) return false;
        return true;
    }
    if (setting.is_network_blocked && url.SchemeIs("ftp")) return true;
    return false;
}

int32_t NetHelpers::UpdateLoadFlags(int32_t load_flags, NetHelperSetting setting)
{
    if (setting.is_network_blocked) {
        LOG(INFO) << "Update cache control flag to block network.";
        return (load_flags & ~kCacheBits) | kBlockNetworkFlags;
    }
    if (setting.cache_mode != 0) return (load_flags & ~kCacheBits) | setting.cache_mode;
    return load_flags;
}

void ApplyDnsOverHttpsConfig(network::NetworkService* service)
{
    auto server = net::DnsOverHttpsServerConfig::FromString(NetHelpers::DnsOverHttpServerConfig());
    if (!server) {
        LOG(INFO) << "CefApplyHttpDns" << "server config is invalid";
        return;
    }
    net::DnsOverHttpsConfig config;
    config.servers.push_back(*server);
    service->ConfigureStubHostResolver(true, static_cast<net::SecureDnsMode>(NetHelpers::DnsOverHttpMode()), config,
                                       true);
}

void OnNetworkServiceCreated(network::NetworkService* service)
{
    if (NetHelpers::HasValidDnsOverHttpConfig()) {
        if (net::DnsOverHttpsServerConfig::FromString(NetHelpers::DnsOverHttpServerConfig())) {
            ApplyDnsOverHttpsConfig(service);
        } else {
            LOG(INFO) << "doh server invalid";
        }
    }
    // A new network service (at each browser launch) starts with
    // connections to the sites the last run visited most.
    predictors::PreconnectVisitedUrls();
    service->SetConnectionTimeout(NetHelpers::connection_timeout);
}

void InstallNetworkServiceCreatedHook()
{
    content::SetNetworkServiceCreatedHook(&OnNetworkServiceCreated);
}

NetworkContextParams MakeNetworkContextParams(bool off_the_record, const std::string& context_path, int32_t device_type)
{
    constexpr int64_t kSmallDeviceCacheBytes = 20 * 1024 * 1024;
    NetworkContextParams params;
    if (off_the_record || context_path.empty()) return params;
    base::FilePath cache;
    if (!base::PathService::Get(base::DIR_CACHE_MIVO, &cache)) return params;
    params.http_cache_enabled = true;
    params.data_directory = cache.value();
    params.cookie_database = "cookie.db";
    if (device_type == 0) params.http_cache_max_size = kSmallDeviceCacheBytes;
    return params;
}

namespace {

std::mutex g_params_lock;
std::map<std::string, NetworkContextParams>& RecordedParams()
{
    static auto* recorded = new std::map<std::string, NetworkContextParams>();
    return *recorded;
}

}  // namespace

void RecordNetworkContextParams(const std::string& browser_context_id, const NetworkContextParams& params)
{
    std::lock_guard<std::mutex> hold(g_params_lock);
    RecordedParams()[browser_context_id] = params;
}

bool GetNetworkContextParams(const std::string& browser_context_id, NetworkContextParams* params)
{
    std::lock_guard<std::mutex> hold(g_params_lock);
    auto it = RecordedParams().find(browser_context_id);
    if (it == RecordedParams().end()) return false;
    if (params) *params = it->second;
    return true;
}

}  // namespace net_service

void CefApplyHttpDns()
{
    if (!net_service::NetHelpers::HasValidDnsOverHttpConfig()) {
        LOG(WARNING) << "CefApplyHttpDns" << " User input mal mode:" << net_service::NetHelpers::doh_mode;
        return;
    }
    net_service::ApplyDnsOverHttpsConfig(content::GetNetworkService());
}

extern "C" void cef_apply_http_dns(void*)
{
    CefApplyHttpDns();
}
