/*
 * Parses proxy server addresses and bypass lists, and decides whether a request skips the proxy.
 * FromURI and ParseFromString share the host and port splitter and the address parser; ToURI
 * writes a parsed server back in canonical form. Bypass entries become rules of three kinds: local
 * names, address blocks and wildcard patterns. Matches checks loopback hosts first, then tries the
 * rules in order until one fits. Hosts and schemes are lowercased on both sides, so comparison
 * ignores case.
 */
#include "net/proxy_resolution/proxy_config.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "base/logging.h"

namespace net {
namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

bool ParsePort(const std::string& s, int* port)
{
    // Five digits at most keep v at 99999 or below, so the sum cannot overflow before the range
    // check.
    if (s.empty() || s.size() > 5) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > 65535) return false;
    *port = v;
    return true;
}

// Splits "host[:port]" or "[v6][:port]"; the host keeps no brackets.
bool SplitHostPort(const std::string& text, std::string* host, int* port)
{
    *port = -1;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string::npos) return false;
        *host = text.substr(1, close - 1);
        std::string rest = text.substr(close + 1);
        if (rest.empty()) return true;
        return rest[0] == ':' && ParsePort(rest.substr(1), port);
    }
    size_t colon = text.rfind(':');
    // Exactly one colon separates host and port, as in "proxy:8080". With two or more, as in
    // "::1", the whole text is the host and the port stays -1.
    if (colon != std::string::npos && text.find(':') == colon) {
        *host = text.substr(0, colon);
        return ParsePort(text.substr(colon + 1), port);
    }
    *host = text;
    return true;
}

bool ValidHostName(const std::string& host)
{
    if (host.empty() || host.size() > 253) return false;
    for (char c : host) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_')) return false;
    }
    return true;
}

// Returns the address family, or 0 for text that is no address. IPv4 fills just the first four
// bytes of out.
int ParseAddress(const std::string& text, uint8_t out[16])
{
    if (inet_pton(AF_INET, text.c_str(), out) == 1) return AF_INET;
    if (inet_pton(AF_INET6, text.c_str(), out) == 1) return AF_INET6;
    return 0;
}

bool PrefixMatches(const uint8_t* a, const uint8_t* b, int bits)
{
    int bytes = bits / 8, rest = bits % 8;
    if (std::memcmp(a, b, bytes) != 0) return false;
    // Needed for whole-byte prefixes: with /128 the comparison below would read a[16], past the
    // end of the address.
    if (rest == 0) return true;
    uint8_t mask = static_cast<uint8_t>(0xff << (8 - rest));
    return (a[bytes] & mask) == (b[bytes] & mask);
}

bool IsLoopback(const std::string& host)
{
    std::string h = Lower(host);
    // The length test requires something before ".localhost", so "app.localhost" counts and the
    // bare suffix does not.
    if (h == "localhost" || (h.size() > 10 && h.compare(h.size() - 10, 10, ".localhost") == 0)) return true;
    uint8_t a[16];
    int family = ParseAddress(h, a);
    if (family == AF_INET) return a[0] == 127;
    if (family == AF_INET6) {
        static const uint8_t kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        return std::memcmp(a, kLoopback, 16) == 0;
    }
    return false;
}

// '*' matches any run of characters. Greedy with one backtrack point, so
// time stays linear in pattern times text whatever the stars.
bool WildcardMatch(const std::string& pattern, const std::string& text)
{
    size_t p = 0, t = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            // On a mismatch the last star takes in one more character and matching restarts just
            // after it. With "*.b" and "a.c.b", the try at ".c" fails, mark moves on to the second
            // dot, and ".b" then matches to the end.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

ProxyServer ProxyServer::FromURI(const std::string& uri, Scheme default_scheme)
{
    // Starts out as SCHEME_INVALID, so the early returns below report failure without further
    // work.
    ProxyServer server;
    std::string text = Trim(uri);
    Scheme scheme = default_scheme;
    size_t sep = text.find("://");
    if (sep != std::string::npos) {
        std::string name = Lower(text.substr(0, sep));
        text = text.substr(sep + 3);
        if (name == "direct") {
            if (text.empty()) server.scheme_ = SCHEME_DIRECT;
            return server;
        }
        if (name == "http") scheme = SCHEME_HTTP;
        else if (name == "https") scheme = SCHEME_HTTPS;
        else if (name == "socks4") scheme = SCHEME_SOCKS4;
        else if (name == "socks5" || name == "socks") scheme = SCHEME_SOCKS5;
        else return server;
    }
    // A bare host needs a real proxy scheme; a default of direct or invalid gives it none.
    if (scheme == SCHEME_INVALID || scheme == SCHEME_DIRECT) return server;
    std::string host;
    int port;
    if (!SplitHostPort(text, &host, &port)) return server;
    uint8_t address[16];
    if (!ParseAddress(host, address) && !ValidHostName(host)) return server;
    if (port < 0) port = scheme == SCHEME_HTTP ? 80 : scheme == SCHEME_HTTPS ? 443 : 1080;
    server.scheme_ = scheme;
    server.host_ = Lower(host);
    server.port_ = static_cast<uint16_t>(port);
    return server;
}

std::string ProxyServer::ToURI() const
{
    // Indexed by the Scheme enum, so the names must stay in the enum's order.
    static const char* const kNames[] = {"", "direct", "http", "https", "socks4", "socks5"};
    if (scheme_ == SCHEME_INVALID) return "";
    if (scheme_ == SCHEME_DIRECT) return "direct://";
    // The host is stored without brackets; a colon marks it as IPv6, and the brackets must return
    // so that FromURI can read the result.
    std::string host = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
    return std::string(kNames[scheme_]) + "://" + host + ":" + std::to_string(port_);
}

bool ProxyBypassRules::ParseFromString(const std::string& text)
{
    std::vector<Rule> rules;
    bool bypass_loopback = true;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(",;", start);
        std::string item = Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // Going one past the size ends the loop after the last item. A start equal to the size, as
        // after the comma in "a,", is still allowed and yields an empty item that is skipped.
        start = end == std::string::npos ? text.size() + 1 : end + 1;
        if (item.empty()) continue;
        Rule rule;
        std::string lowered = Lower(item);
        if (lowered == "<local>") {
            rule.kind = Rule::LOCAL;
            rules.push_back(rule);
            continue;
        }
        if (lowered == "<-loopback>") {
            // Applies to the whole list, wherever the entry stands in it.
            bypass_loopback = false;
            continue;
        }
        size_t sep = lowered.find("://");
        if (sep != std::string::npos) {
            rule.scheme = lowered.substr(0, sep);
            lowered = lowered.substr(sep + 3);
            if (rule.scheme.empty()) {
                LOG(WARNING) << "proxy bypass rule without a scheme name: " << item;
                return false;
            }
        }
        size_t slash = lowered.find('/');
        if (slash != std::string::npos) {
            std::string address = lowered.substr(0, slash), bits = lowered.substr(slash + 1);
            rule.kind = Rule::CIDR;
            rule.family = ParseAddress(address, rule.address);
            int prefix = -1;
            // The digit and length checks come first, so std::stoi cannot throw. A value such as
            // 33 for IPv4 is refused by the range check that follows.
            if (!bits.empty() && bits.size() <= 3 && bits.find_first_not_of("0123456789") == std::string::npos)
                prefix = std::stoi(bits);
            if (!rule.family || prefix < 0 || prefix > (rule.family == AF_INET ? 32 : 128)) {
                LOG(WARNING) << "malformed proxy bypass block: " << item;
                return false;
            }
            rule.prefix = prefix;
            rules.push_back(rule);
            continue;
        }
        std::string host;
        if (!SplitHostPort(lowered, &host, &rule.port) || host.empty()) {
            LOG(WARNING) << "malformed proxy bypass rule: " << item;
            return false;
        }
        // ".example.com" becomes "*.example.com", which matches "a.example.com" but not
        // "example.com" itself.
        if (host[0] == '.') host = "*" + host;
        uint8_t address[16];
        bool is_address = ParseAddress(host, address) != 0;
        // Addresses skip the character check because an IPv6 address contains colons, which it
        // would refuse.
        if (!is_address) {
            for (char c : host) {
                if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '*')) {
                    LOG(WARNING) << "malformed proxy bypass rule: " << item;
                    return false;
                }
            }
        }
        rule.pattern = host;
        rules.push_back(rule);
    }
    // The members are replaced after the whole text has parsed, so a list is taken over complete.
    rules_ = std::move(rules);
    bypass_loopback_ = bypass_loopback;
    return true;
}

bool ProxyBypassRules::Matches(const std::string& scheme, const std::string& host_in, int port) const
{
    std::string host = Lower(host_in);
    // Patterns are stored without brackets, so a host given as "[::1]" must lose them before
    // comparison.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) return false;
    // Comes before the rules, so scheme and port play no part for loopback hosts.
    if (bypass_loopback_ && IsLoopback(host)) return true;
    std::string lowered_scheme = Lower(scheme);
    uint8_t address[16];
    int family = ParseAddress(host, address);
    for (const Rule& rule : rules_) {
        if (!rule.scheme.empty() && rule.scheme != lowered_scheme) continue;
        switch (rule.kind) {
            case Rule::LOCAL:
                // An IPv6 address has no dot either; the family test keeps it from passing as a
                // local name.
                if (!family && host.find('.') == std::string::npos) return true;
                break;
            case Rule::CIDR:
                // A host name has family 0, which no stored block has, so the unfilled address
                // bytes are not compared.
                if (family == rule.family && PrefixMatches(address, rule.address, rule.prefix)) return true;
                break;
            case Rule::HOST_PATTERN:
                // This break leaves the switch, not the loop; the next rule is tried.
                if (rule.port != -1 && rule.port != port) break;
                if (WildcardMatch(rule.pattern, host)) return true;
                break;
        }
    }
    return false;
}

}  // namespace net
