// Allowed-origin rules of injected scripts: "*" (every origin, opaque ones
// too) or scheme://host-pattern[:port], where the pattern may begin with
// "*." for any subdomain (http and https only; other schemes take no host).
#ifndef MIVO_PORT_JS_INJECTION_ORIGIN_MATCHER_H
#define MIVO_PORT_JS_INJECTION_ORIGIN_MATCHER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace js_injection {

// An origin as a document has it: opaque (data: pages, sandboxes) or a
// scheme, host and port (-1 when the scheme has no default and none is
// written).
struct Origin {
    bool opaque = true;
    std::string scheme;
    std::string host;
    int32_t port = -1;
    // "null" is opaque; otherwise scheme://host[:port] ("file://" for files).
    static Origin FromString(const std::string& text);
};

int32_t DefaultPortForScheme(const std::string& scheme);

class OriginMatcher {
public:
    struct Rule {
        bool match_all = false;
        std::string scheme;
        std::string host_pattern;
        int32_t port = -1;  // -1: any port
        std::string ToString() const;
        bool operator==(const Rule& other) const
        {
            return match_all == other.match_all && scheme == other.scheme && host_pattern == other.host_pattern &&
                   port == other.port;
        }
    };

    OriginMatcher() = default;
    OriginMatcher(const OriginMatcher& other);
    OriginMatcher& operator=(const OriginMatcher& other);

    // Adds one rule; false (nothing added) when the text is not a rule.
    bool AddRuleFromString(const std::string& raw);
    // Parses all rules into a fresh matcher; on the first invalid one stops
    // with "allowedOriginRules <rule> is invalid" in error.
    static bool Parse(const std::vector<std::string>& rules, OriginMatcher* out, std::string* error);
    // Rebuilds from received rules, checking each as a parsed one would be.
    bool AddRuleFromParts(bool match_all, const std::string& scheme, const std::string& host, int32_t port);

    bool Matches(const Origin& origin) const;
    const std::vector<Rule>& rules() const { return rules_; }
    std::vector<std::string> Serialize() const;

private:
    std::vector<Rule> rules_;
};

// The scheme-and-host check of a rule (schemes compare case-sensitively).
bool IsValidSchemeAndHost(const std::string& scheme, const std::string& host);

}  // namespace js_injection

#endif
