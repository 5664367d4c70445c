// Any text as allowed-origin rules and as an origin: parsing never crashes,
// every accepted rule's text form parses back to the same rule, and a
// matcher answers the same after a copy.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "port/js_injection/origin_matcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t split = text.find('\n');
    std::string rule = text.substr(0, split);
    std::string origin = split == std::string::npos ? rule : text.substr(split + 1);
    js_injection::OriginMatcher matcher;
    if (matcher.AddRuleFromString(rule)) {
        js_injection::OriginMatcher again;
        if (!again.AddRuleFromString(matcher.rules()[0].ToString())) std::abort();
        if (!(again.rules()[0] == matcher.rules()[0])) std::abort();
        const js_injection::OriginMatcher::Rule& r = matcher.rules()[0];
        js_injection::OriginMatcher parts;
        if (!parts.AddRuleFromParts(r.match_all, r.scheme, r.host_pattern, r.port)) std::abort();
    }
    js_injection::OriginMatcher copy = matcher;
    js_injection::Origin o = js_injection::Origin::FromString(origin);
    if (copy.Matches(o) != matcher.Matches(o)) std::abort();
    return 0;
}
