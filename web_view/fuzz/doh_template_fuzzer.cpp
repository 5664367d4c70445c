// DNS-over-HTTPS templates: an accepted template names "dns" and expands to
// a valid https URL.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/dns/dns_over_https_server_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    auto config = net::DnsOverHttpsServerConfig::FromString(text);
    if (!config) return 0;
    if (config->server_template() != text) std::abort();
    if (text.find("dns") == std::string::npos || text.rfind("https:", 0) != 0) std::abort();
    return 0;
}
