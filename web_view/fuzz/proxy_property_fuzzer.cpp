// Proxy host, port and exclusions as the proxy adapter hands them over, into
// the start-up and change configurations: either a valid proxy with rules
// the kit parses, or direct; never a crash.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "port/net/proxy_resolution/proxy_config_service_mivo.h"

// The same fields go through both builders: as named properties for the start-up configuration,
// and as direct arguments for a change.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Fields separated by NUL: host, port text, PAC URL, then exclusions.
    std::vector<std::string> fields(1);
    // At most 64 fields; the separator that opens the last one ends the loop, so that field stays
    // empty and the rest of the input is ignored.
    for (size_t i = 0; i < size && fields.size() < 64; ++i) {
        if (data[i] == 0)
            fields.emplace_back();
        else
            fields.back() += static_cast<char>(data[i]);
    }
    while (fields.size() < 3) fields.emplace_back();
    const std::string& host = fields[0];
    const std::string& port_text = fields[1];
    // The padding to three fields keeps this range valid; exactly three give no exclusions.
    std::vector<std::string> exclusions(fields.begin() + 3, fields.end());
    std::string joined;
    // "a" and "b" become "a,b,", with a trailing comma.
    for (const auto& e : exclusions) joined += e + ",";

    std::map<std::string, std::string> properties = {
        {"http.proxyHost", host}, {"https.proxyHost", host}, {"http.proxyPort", port_text},
        {"https.proxyPort", port_text}, {"http.nonProxyHosts", joined}, {"https.nonProxyHosts", joined},
        {"ws.nonProxyHosts", joined}, {"wss.nonProxyHosts", joined}};
    net::ProxyConfigMivo initial = net::ProxyConfigServiceMIVO::BuildInitialConfig([&](const std::string& name) {
        auto it = properties.find(name);
        return it == properties.end() ? std::string() : it->second;
    });
    if (initial.config.bypass_rules.size() != initial.bypass_rules.size()) std::abort();
    bool any = initial.config.proxy_for_http.is_valid() || initial.config.proxy_for_https.is_valid();
    // Without a valid proxy there must be no bypass rules left over.
    if (!any && !initial.bypass_rules.empty()) std::abort();

    // Text without a number gives 0 and "65537" wraps to 1. The check below compares with this
    // narrowed value.
    uint16_t port = static_cast<uint16_t>(std::strtoul(port_text.c_str(), nullptr, 10));
    net::ProxyConfigMivo changed = net::ProxyConfigServiceMIVO::BuildStaticProxyConfig(host, port, fields[2], exclusions);
    if (changed.config.bypass_rules.size() != changed.bypass_rules.size()) std::abort();
    // A PAC URL takes precedence: it is kept unchanged and no single proxy may be set beside it,
    // whatever the host.
    if (!fields[2].empty() && (changed.config.pac_url != fields[2] || changed.config.single_proxy.is_valid())) std::abort();
    if (changed.config.single_proxy.is_valid() && changed.config.single_proxy.port() != port) std::abort();
    changed.config.ProxyFor("https", "example.test", 443);
    return 0;
}
