/*
 * Accepts or rejects a DNS-over-HTTPS URI template and turns a list of accepted ones back into
 * text. FromString walks the template once, copying literal characters and dropping each
 * {expression}, while it notes whether a variable called dns occurs and whether it sits in a query
 * expression. What remains must still parse as an https URL with a host. Callers get either a
 * filled config or nullopt, and ToString joins the stored templates unchanged.
 */
#include "net/dns/dns_over_https_server_config.h"

#include <cctype>

#include "url/gurl.h"

namespace net {

std::optional<DnsOverHttpsServerConfig> DnsOverHttpsServerConfig::FromString(const std::string& server_template)
{
    if (server_template.empty() || server_template.size() > 2048) return std::nullopt;
    // The scheme and the "//" are literal: no expression may make them.
    std::string head = server_template.substr(0, 8);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head != "https://") return std::nullopt;
    // Expand every expression to nothing and look for "dns" among the names.
    std::string expanded;
    bool has_dns = false;
    bool dns_in_query = false;
    for (size_t i = 0; i < server_template.size(); ++i) {
        char c = server_template[i];
        if (c == '}') return std::nullopt;
        if (c != '{') {
            if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;
            expanded.push_back(c);
            continue;
        }
        size_t close = server_template.find('}', i + 1);
        if (close == std::string::npos) return std::nullopt;
        std::string expression = server_template.substr(i + 1, close - i - 1);
        // Resuming at the closing brace lets the loop's ++i step past it, so a '}' met at the top
        // of the loop is a stray one.
        i = close;
        if (expression.empty() || expression.find('{') != std::string::npos) return std::nullopt;
        char op = expression[0];
        bool query = op == '?' || op == '&';
        // The operator is removed before the names are split: "{?dns}" leaves "dns", and "{?}"
        // leaves an empty name, which is rejected below.
        if (std::string("+#./;?&").find(op) != std::string::npos) expression = expression.substr(1);
        size_t start = 0;
        while (true) {
            size_t comma = expression.find(',', start);
            std::string name = expression.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            // The star goes before the colon is looked for, so "dns:3*" becomes "dns:3" and then
            // "dns".
            if (!name.empty() && name.back() == '*') name.pop_back();
            size_t colon = name.find(':');
            if (colon != std::string::npos) name = name.substr(0, colon);
            if (name.empty()) return std::nullopt;
            for (unsigned char n : name) {
                if (!std::isalnum(n) && n != '_' && n != '.' && n != '%') return std::nullopt;
            }
            if (name == "dns") {
                has_dns = true;
                dns_in_query = dns_in_query || query;
            }
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    if (!has_dns) return std::nullopt;
    GURL url(expanded);
    if (!url.is_valid() || !url.SchemeIs("https") || url.host().empty()) return std::nullopt;
    DnsOverHttpsServerConfig config;
    config.template_ = server_template;
    config.use_post_ = !dns_in_query;
    return config;
}

std::string DnsOverHttpsConfig::ToString() const
{
    std::string text;
    for (const DnsOverHttpsServerConfig& server : servers) {
        if (!text.empty()) text += ' ';
        text += server.server_template();
    }
    return text;
}

}  // namespace net
