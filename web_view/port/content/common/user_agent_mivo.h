// The user agent, the pointer kinds and the HTTP cache backend as the
// platform's device type and system properties give them. Values are asked
// afresh at each call.
#ifndef MIVO_PORT_USER_AGENT_MIVO_H
#define MIVO_PORT_USER_AGENT_MIVO_H

#include <cstdint>
#include <string>

namespace content {

// "Phone; Mivora 4.1": device label, system name, major and minor version.
std::string GetOSVersion();
// The OS part followed by an empty CPU part.
std::string BuildOSCpuInfo();
// Nothing goes before the OS part inside the parentheses.
std::string GetUserAgentPlatform();
std::string BuildUserAgentFromOSAndProduct(const std::string& os_info, const std::string& product);
// "user-agent-product" when given, else "Chrome/<major>.0.0.0".
std::string GetProduct(int browser_major_version);
// The default user agent over the browser's own (the major version is read
// from its "Chrome/" token).
std::string BuildDefaultUserAgent(const std::string& browser_user_agent);

enum PointerType : int32_t { POINTER_TYPE_NONE = 1, POINTER_TYPE_COARSE = 2, POINTER_TYPE_FINE = 4 };
int32_t GetAvailablePointerTypes();

enum HttpCacheBackendType : int32_t { CACHE_BACKEND_BLOCKFILE = 2, CACHE_BACKEND_SIMPLE = 3 };
int32_t GetHttpCacheBackendType();

}  // namespace content

#endif
