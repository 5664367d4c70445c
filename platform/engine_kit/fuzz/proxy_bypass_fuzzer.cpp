// Any bypass rule list and host: refused or parsed, and matching returns
// for any host without a crash or a long stall on wildcards.
#include <cstdint>
#include <string>

#include "net/proxy_resolution/proxy_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t split = text.find('\n');
    std::string rules_text = text.substr(0, split);
    std::string host = split == std::string::npos ? "www.example.com" : text.substr(split + 1);
    net::ProxyBypassRules rules;
    if (rules.ParseFromString(rules_text)) rules.Matches("http", host, 80);
    net::ProxyServer::FromURI(rules_text).ToURI();
    return 0;
}
