#include "port/js_injection/origin_matcher.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace js_injection {

namespace {

std::string TrimAscii(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

bool ParsePort(const std::string& text, int32_t* port)
{
    if (text.empty() || text.size() > 5) return false;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > 65535) return false;
    *port = value;
    return true;
}

// host[:port] or [v6][:port]; no user information.
bool ParseHostAndPort(const std::string& authority, std::string* host, int32_t* port)
{
    if (authority.find('@') != std::string::npos) return false;
    std::string port_text;
    bool has_port = false;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        *host = authority.substr(1, close - 1);
        in6_addr address;
        if (inet_pton(AF_INET6, host->c_str(), &address) != 1) return false;
        std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return false;
            has_port = true;
            port_text = rest.substr(1);
        }
    } else {
        size_t colon = authority.find(':');
        *host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            has_port = true;
            port_text = authority.substr(colon + 1);
        }
    }
    if (host->empty()) return false;
    *port = -1;
    if (has_port && !ParsePort(port_text, port)) return false;
    return true;
}

// The canonical text of an IP literal, IPv6 in brackets; false for names.
bool CanonicalIp(const std::string& host, std::string* out)
{
    char buffer[INET6_ADDRSTRLEN];
    in_addr v4;
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1 && inet_ntop(AF_INET, &v4, buffer, sizeof(buffer))) {
        *out = buffer;
        return true;
    }
    in6_addr v6;
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1 && inet_ntop(AF_INET6, &v6, buffer, sizeof(buffer))) {
        *out = std::string("[") + buffer + "]";
        return true;
    }
    return false;
}

// '*' matches any run of characters, dots included (iterative: hosts may
// be long).
bool MatchPattern(const std::string& pattern, const std::string& text)
{
    size_t p = 0, t = 0, star = std::string::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

int32_t DefaultPortForScheme(const std::string& scheme)
{
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return -1;
}

Origin Origin::FromString(const std::string& text)
{
    Origin origin;
    size_t sep = text.find("://");
    if (text == "null" || sep == std::string::npos || sep == 0) return origin;
    origin.opaque = false;
    origin.scheme = text.substr(0, sep);
    std::string rest = text.substr(sep + 3);
    size_t slash = rest.find('/');
    if (slash != std::string::npos) rest = rest.substr(0, slash);
    std::string host;
    int32_t port = -1;
    if (rest.empty() || !ParseHostAndPort(rest, &host, &port)) {
        origin.host = rest;
    } else {
        origin.host = host;
        std::string canonical;
        if (host.find(':') != std::string::npos && CanonicalIp(host, &canonical)) origin.host = canonical;
        origin.port = port;
    }
    if (origin.port == -1) origin.port = DefaultPortForScheme(origin.scheme);
    return origin;
}

bool IsValidSchemeAndHost(const std::string& scheme, const std::string& host)
{
    if (scheme == "http" || scheme == "https") {
        if (host.empty() || host.find('/') != std::string::npos) return false;
        size_t stars = std::count(host.begin(), host.end(), '*');
        if (stars == 0) return true;
        return stars == 1 && host.compare(0, 2, "*.") == 0;
    }
    return host.empty();
}

std::string OriginMatcher::Rule::ToString() const
{
    if (match_all) return "*";
    std::string text = scheme + "://" + host_pattern;
    if (port != -1) text += ":" + std::to_string(port);
    return text;
}

OriginMatcher::OriginMatcher(const OriginMatcher& other) { *this = other; }

OriginMatcher& OriginMatcher::operator=(const OriginMatcher& other)
{
    if (this == &other) return *this;
    // A copy goes through the text form, as the rules travel.
    rules_.clear();
    for (const Rule& rule : other.rules_) AddRuleFromString(rule.ToString());
    return *this;
}

bool OriginMatcher::AddRuleFromString(const std::string& raw)
{
    std::string text = TrimAscii(raw);
    if (text == "*") {
        rules_.push_back(Rule{true, "", "", -1});
        return true;
    }
    size_t sep = text.find("://");
    if (sep == std::string::npos) return false;
    std::string scheme = text.substr(0, sep);
    if (scheme.empty() || scheme.find('*') != std::string::npos) return false;
    std::string rest = text.substr(sep + 3);
    if (rest.empty()) {
        if (!IsValidSchemeAndHost(scheme, "")) return false;
        rules_.push_back(Rule{false, scheme, "", -1});
        return true;
    }
    std::string host;
    int32_t port = -1;
    if (!ParseHostAndPort(rest, &host, &port) || !IsValidSchemeAndHost(scheme, host)) return false;
    if (port == -1) {
        if (scheme == "http") port = 80;
        if (scheme == "https") port = 443;
    }
    std::string canonical;
    if (CanonicalIp(host, &canonical)) host = canonical;
    rules_.push_back(Rule{false, scheme, host, port});
    return true;
}

bool OriginMatcher::AddRuleFromParts(bool match_all, const std::string& scheme, const std::string& host, int32_t port)
{
    if (match_all) {
        rules_.push_back(Rule{true, "", "", -1});
        return true;
    }
    if (scheme.empty() || scheme.find('*') != std::string::npos) return false;
    // An IPv6 host is kept in brackets; the check sees it without them.
    std::string bare = host.size() > 1 && host.front() == '[' && host.back() == ']' ? host.substr(1, host.size() - 2)
                                                                                       : host;
    if (!IsValidSchemeAndHost(scheme, bare)) return false;
    // Matchers are copied through the text form: a rule must survive it.
    Rule rule{false, scheme, host, port};
    OriginMatcher check;
    if (!check.AddRuleFromString(rule.ToString()) || !(check.rules_[0] == rule)) return false;
    rules_.push_back(rule);
    return true;
}

bool OriginMatcher::Parse(const std::vector<std::string>& rules, OriginMatcher* out, std::string* error)
{
    OriginMatcher matcher;
    for (const std::string& rule : rules) {
        if (!matcher.AddRuleFromString(rule)) {
            if (error) *error = "allowedOriginRules " + rule + " is invalid";
            return false;
        }
    }
    *out = matcher;
    return true;
}

bool OriginMatcher::Matches(const Origin& origin) const
{
    for (const Rule& rule : rules_) {
        if (rule.match_all) return true;
        if (origin.opaque) continue;
        if (rule.port != -1 && rule.port != origin.port) continue;
        if (rule.scheme != origin.scheme) continue;
        if (MatchPattern(rule.host_pattern, origin.host)) return true;
    }
    return false;
}

std::vector<std::string> OriginMatcher::Serialize() const
{
    std::vector<std::string> out;
    for (const Rule& rule : rules_) out.push_back(rule.ToString());
    return out;
}

}  // namespace js_injection
