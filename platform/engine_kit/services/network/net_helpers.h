// Process-wide settings of the network layer that the web views write.
#ifndef ENGINE_KIT_SERVICES_NETWORK_NET_HELPERS_H
#define ENGINE_KIT_SERVICES_NETWORK_NET_HELPERS_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class GURL;

namespace net_service {

// The requesting browser's view of the settings.
struct NetHelperSetting {
    bool file_access = false;
    bool is_network_blocked = false;
    int32_t cache_mode = 0;  // load-flag bits of the cache behaviour, 0: default
};

// The statics live in the kit; the queries and checks are the engine's
// (its port defines them).
class NetHelpers {
public:
    static bool ShouldBlockContentUrls();
    static bool ShouldBlockFileUrls(NetHelperSetting setting);
    static bool ShouldBlockFileUrls();
    static bool IsAllowAcceptCookies();
    static bool IsThirdPartyCookieAllowed();
    // 0 off, 1 automatic, 2 secure; any other stored mode counts as 1.
    static int DnsOverHttpMode();
    static std::string DnsOverHttpServerConfig();
    static bool HasValidDnsOverHttpConfig();
    // Whether the framework's URL loader must fail the request.
    static bool ShouldBlockURL(const GURL& url, NetHelperSetting setting);
    static int32_t UpdateLoadFlags(int32_t load_flags, NetHelperSetting setting);

    static std::atomic<bool> accept_cookies;
    static std::atomic<bool> third_party_cookies;
    static std::atomic<bool> allow_file_access;
    static std::atomic<bool> allow_content_access;
    static std::atomic<bool> is_network_blocked;
    static std::atomic<int32_t> cache_mode;
    static std::atomic<int32_t> connection_timeout;
    static std::atomic<int32_t> doh_mode;
    // Guarded by doh_lock.
    static std::string doh_config;
    static std::mutex doh_lock;
};

}  // namespace net_service

#endif
