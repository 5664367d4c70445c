/*
 * Derives the user agent, pointer kind and cache backend from the platform's device type number,
 * where 0 and 1 count as touch devices and 2 as a PC. BuildDefaultUserAgent joins the pieces: the
 * OS part from the system properties, the product from a switch or the browser's own major
 * version, then the brand.
 */
#include "port/content/common/user_agent_mivo.h"

#include <cstdio>
#include <cstdlib>

#include "include/cef_command_line.h"
#include "mivo_adapter_helper.h"
#include "system_properties_adapter.h"

namespace content {

namespace {

const char kBrandVersion[] = "4.1.6.1";

// The process-wide adapter (its values are still asked at every call).
MIVO::Pexa::SystemPropertiesAdapter* Properties()
{
    // Fetched once, on the first call; a null result is also kept for the rest of the process.
    static MIVO::Pexa::SystemPropertiesAdapter* const properties =
        MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetSystemPropertiesInstance();
    return properties;
}

int32_t QueryProductDeviceType()
{
    MIVO::Pexa::SystemPropertiesAdapter* properties = Properties();
    // Without an adapter the type is 0, so the device is treated as a phone: coarse pointer,
    // simple cache and " Mobile" in the user agent.
    return properties ? static_cast<int32_t>(properties->GetProductDeviceType()) : 0;
}

// The version text's first two numbers ("4.1.0" gives 4 and 1).
void QueryOsVersion(int32_t* major, int32_t* minor)
{
    *major = 0;
    *minor = 0;
    MIVO::Pexa::SystemPropertiesAdapter* properties = Properties();
    if (!properties) return;
    std::string version = properties->GetOsVersion();
    const char* text = version.c_str();
    char* end = nullptr;
    *major = static_cast<int32_t>(std::strtol(text, &end, 10));
    // strtol stops at the first character that is not a digit, so "5" gives 5 and leaves minor at
    // 0, and "beta" gives 0 and 0.
    if (end && *end == '.') *minor = static_cast<int32_t>(std::strtol(end + 1, nullptr, 10));
}

}  // namespace

std::string GetOSVersion()
{
    int32_t type = QueryProductDeviceType();
    // Types other than 1 and 2 read "Phone" here, while " Mobile" in the user agent needs exactly
    // 0.
    const char* label = type == 1 ? "Tablet" : type == 2 ? "PC" : "Phone";
    int32_t major = 0, minor = 0;
    QueryOsVersion(&major, &minor);
    MIVO::Pexa::SystemPropertiesAdapter* properties = Properties();
    std::string name = properties ? properties->GetOsName() : std::string();
    if (name.empty()) name = "Mivora";
    char out[256];
    std::snprintf(out, sizeof(out), "%s; %s %d.%d", label, name.c_str(), major, minor);
    return out;
}

std::string BuildOSCpuInfo() { return GetOSVersion() + ""; }

std::string GetUserAgentPlatform() { return ""; }

std::string BuildUserAgentFromOSAndProduct(const std::string& os_info, const std::string& product)
{
    std::string user_agent;
    user_agent.reserve(os_info.size() + product.size() + 128);
    user_agent.append("Mozilla/5.0 (").append(os_info).append(") AppleWebKit/537.36 (KHTML, like Gecko) ");
    user_agent.append(product).append(" Safari/537.36 ");
    user_agent.append(" LumoWeb/").append(kBrandVersion);
    if (QueryProductDeviceType() == 0) user_agent.append(" Mobile");
    return user_agent;
}

std::string GetProduct(int browser_major_version)
{
    CefCommandLine* command_line = CefCommandLine::GetGlobalCommandLine().get();
    if (command_line && command_line->HasSwitch("user-agent-product"))
        return command_line->GetSwitchValue("user-agent-product").ToString();
    return "Chrome/" + std::to_string(browser_major_version) + ".0.0.0";
}

std::string BuildDefaultUserAgent(const std::string& browser_user_agent)
{
    int major = 0;
    size_t at = browser_user_agent.find("Chrome/");
    if (at != std::string::npos) major = std::atoi(browser_user_agent.c_str() + at + 7);
    return BuildUserAgentFromOSAndProduct(BuildOSCpuInfo(), GetProduct(major));
}

// An unknown type yields POINTER_TYPE_NONE, a bit of its own with value 1, so the result is never
// 0.
int32_t GetAvailablePointerTypes()
{
    int32_t type = QueryProductDeviceType();
    if (type == 0 || type == 1) return POINTER_TYPE_COARSE;
    if (type == 2) return POINTER_TYPE_FINE;
    return POINTER_TYPE_NONE;
}

int32_t GetHttpCacheBackendType()
{
    return QueryProductDeviceType() == 0 ? CACHE_BACKEND_SIMPLE : CACHE_BACKEND_BLOCKFILE;
}

}  // namespace content
