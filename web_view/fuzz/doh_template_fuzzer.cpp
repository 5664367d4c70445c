// DNS-over-HTTPS templates: an accepted template names "dns" and expands to
// a valid https URL.
#include <cstdint>
#include <cstdlib>
#include <cctype>
#include <string>

#include "net/dns/dns_over_https_server_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    auto config = net::DnsOverHttpsServerConfig::FromString(text);
    if (!config) return 0;
    if (config->server_template() != text) std::abort();
    std::string scheme = text.substr(0, 6);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Schemes are case-insensitive: "HTTPS:" is https too.
    if (text.find("dns") == std::string::npos || scheme != "https:") std::abort();
    return 0;
}
