#include "kit/page_security.h"

#include <algorithm>
#include <cctype>

#include "include/cef_ssl_status.h"

namespace cef_kit {
namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The host of scheme://[user@]host[:port]/..., brackets kept for IPv6.
std::string HostOf(const std::string& url, size_t after_scheme)
{
    size_t start = after_scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    if (!authority.empty() && authority[0] == '[') return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.find(':'));
}

bool IsThisMachine(const std::string& host)
{
    if (host == "localhost" || EndsWith(host, ".localhost") || host == "[::1]") return true;
    // 127.0.0.0/8, written out in dotted digits.
    if (host.compare(0, 4, "127.") != 0) return false;
    return std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || std::isdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

SecurityLevel SecurityLevelOf(const std::string& url, bool tls, bool certificate_error)
{
    std::string lower = Lower(url);
    size_t colon = lower.find("://");
    if (colon == std::string::npos) return kSecurityNone;
    std::string scheme = lower.substr(0, colon);
    if (scheme == "https" || scheme == "wss") {
        if (!tls) return kSecurityNone;
        return certificate_error ? kSecurityDangerous : kSecuritySecure;
    }
    if (scheme == "http" || scheme == "ws") return IsThisMachine(HostOf(lower, colon)) ? kSecurityNone : kSecurityWarning;
    return kSecurityNone;
}

}  // namespace cef_kit

CefRefPtr<CefX509Certificate> CefX509Certificate::Create(const std::vector<std::string>& chain)
{
    if (chain.empty()) return nullptr;
    CefRefPtr<CefX509Certificate> certificate(new CefX509Certificate());
    certificate->certificate_ = CefBinaryValue::Create(chain[0].data(), chain[0].size());
    for (size_t i = 1; i < chain.size(); ++i) {
        certificate->issuers_.push_back(CefBinaryValue::Create(chain[i].data(), chain[i].size()));
    }
    return certificate;
}
