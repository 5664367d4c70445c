/*
 * Defines the process-wide network settings with their starting values; the atomics are read and
 * written singly without a lock, while the doh_config string needs doh_lock.
 */
#include "services/network/net_helpers.h"

namespace net_service {

std::atomic<bool> NetHelpers::accept_cookies{true};
std::atomic<bool> NetHelpers::third_party_cookies{false};
std::atomic<bool> NetHelpers::allow_file_access{false};
std::atomic<bool> NetHelpers::allow_content_access{false};
std::atomic<bool> NetHelpers::is_network_blocked{false};
std::atomic<int32_t> NetHelpers::cache_mode{0};
std::atomic<int32_t> NetHelpers::connection_timeout{30};
// Lies outside 0 to 2, so it reads as automatic until a mode is stored.
std::atomic<int32_t> NetHelpers::doh_mode{-1};
std::string NetHelpers::doh_config;
std::mutex NetHelpers::doh_lock;

}  // namespace net_service
