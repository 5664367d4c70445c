// One DNS-over-HTTPS server: an https URI template (RFC 6570) that names
// the "dns" variable, e.g. "https://dns.example/dns-query{?dns}".
#ifndef ENGINE_KIT_NET_DNS_DNS_OVER_HTTPS_SERVER_CONFIG_H
#define ENGINE_KIT_NET_DNS_DNS_OVER_HTTPS_SERVER_CONFIG_H

#include <optional>
#include <string>
#include <vector>

namespace net {

enum class SecureDnsMode : int { kOff = 0, kAutomatic = 1, kSecure = 2 };

class DnsOverHttpsServerConfig {
public:
    // None when the text is no such template.
    static std::optional<DnsOverHttpsServerConfig> FromString(const std::string& server_template);
    const std::string& server_template() const { return template_; }
    // Whether the template sends the query as a GET ("dns" in a query expression).
    bool use_post() const { return use_post_; }

private:
    std::string template_;
    bool use_post_ = false;
};

struct DnsOverHttpsConfig {
    std::vector<DnsOverHttpsServerConfig> servers;
    // The templates joined by spaces, as the browser's settings keep them.
    std::string ToString() const;
};

}  // namespace net

#endif
