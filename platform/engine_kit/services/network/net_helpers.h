// Process-wide settings of the network layer that the web views write.
#ifndef ENGINE_KIT_SERVICES_NETWORK_NET_HELPERS_H
#define ENGINE_KIT_SERVICES_NETWORK_NET_HELPERS_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace net_service {

class NetHelpers {
public:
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
