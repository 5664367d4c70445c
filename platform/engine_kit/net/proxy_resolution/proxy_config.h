// A proxy server ("socks5://host:1080") and the rules for hosts that go
// direct ("*.example.com, 10.0.0.0/8, <local>").
#ifndef ENGINE_KIT_NET_PROXY_RESOLUTION_PROXY_CONFIG_H
#define ENGINE_KIT_NET_PROXY_RESOLUTION_PROXY_CONFIG_H

#include <cstdint>
#include <string>
#include <vector>

namespace net {

class ProxyServer {
public:
    enum Scheme { SCHEME_INVALID, SCHEME_DIRECT, SCHEME_HTTP, SCHEME_HTTPS, SCHEME_SOCKS4, SCHEME_SOCKS5 };

    // "[scheme://]host[:port]" or "direct://"; the scheme defaults to
    // default_scheme and the port to the scheme's own. Anything else, a bad
    // port or a host that is not a name or address, gives SCHEME_INVALID.
    static ProxyServer FromURI(const std::string& uri, Scheme default_scheme = SCHEME_HTTP);

    Scheme scheme() const { return scheme_; }
    bool is_valid() const { return scheme_ != SCHEME_INVALID; }
    bool is_direct() const { return scheme_ == SCHEME_DIRECT; }
    const std::string& host() const { return host_; }  // IPv6 without brackets
    uint16_t port() const { return port_; }
    // The canonical "scheme://host:port" ("direct://" for direct).
    std::string ToURI() const;

private:
    Scheme scheme_ = SCHEME_INVALID;
    std::string host_;
    uint16_t port_ = 0;
};

class ProxyBypassRules {
public:
    // Rules separated by ',' or ';': a host pattern with '*' wildcards
    // (".example.com" meaning "*.example.com") and an optional scheme and
    // port, an address or CIDR block, "<local>" (names without a dot) and
    // "<-loopback>" (stop bypassing loopback hosts implicitly). Returns
    // false and keeps no rule when any rule is malformed.
    bool ParseFromString(const std::string& rules);
    // Whether a request to scheme://host:port goes direct. Loopback hosts
    // (localhost, 127/8, ::1) always do unless "<-loopback>" was given.
    bool Matches(const std::string& scheme, const std::string& host, int port) const;
    size_t size() const { return rules_.size(); }

private:
    struct Rule {
        enum Kind { HOST_PATTERN, CIDR, LOCAL } kind = HOST_PATTERN;
        std::string scheme;  // empty: any
        std::string pattern;
        int port = -1;  // -1: any
        uint8_t address[16] = {};
        int family = 0;
        int prefix = 0;
    };
    std::vector<Rule> rules_;
    bool bypass_loopback_ = true;
};

}  // namespace net

#endif
