#include "url/scheme_url_map.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace url {
namespace {

std::mutex g_mutex;
std::map<std::string, int>& Registry()
{
    static std::map<std::string, int> registry;
    return registry;
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool IsBuiltIn(const std::string& scheme)
{
    static const char* const kBuiltIn[] = {"http", "https", "file", "data", "about", "blob", "javascript",
                                           "ws", "wss", "ftp", "chrome", "devtools", "filesystem"};
    for (const char* b : kBuiltIn) {
        if (scheme == b) return true;
    }
    return false;
}

bool ValidHostChars(const std::string& host)
{
    if (host.empty()) return false;
    for (char c : host) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_')) return false;
    }
    return host.front() != '.' && host.back() != '.' && host.find("..") == std::string::npos;
}

}  // namespace

bool RegisterCustomScheme(const std::string& scheme_in, int options)
{
    std::string scheme = Lower(scheme_in);
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0])) || IsBuiltIn(scheme)) return false;
    for (char c : scheme) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    return Registry().emplace(scheme, options).second;
}

bool IsCustomScheme(const std::string& scheme)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return Registry().count(Lower(scheme)) != 0;
}

int CustomSchemeOptions(const std::string& scheme)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Registry().find(Lower(scheme));
    return it == Registry().end() ? -1 : it->second;
}

std::vector<std::string> CustomSchemes()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<std::string> out;
    for (const auto& e : Registry()) out.push_back(e.first);
    return out;
}

void ClearCustomSchemesForTesting()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Registry().clear();
}

std::string MapToBrowser(const std::string& url)
{
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return url;
    std::string scheme = Lower(url.substr(0, colon));
    if (!IsCustomScheme(scheme)) return url;
    std::string rest = url.substr(colon + 1);
    std::string host;
    std::string tail;  // path, query and fragment
    if (rest.compare(0, 2, "//") == 0) {
        size_t end = rest.find_first_of("/?#", 2);
        host = Lower(rest.substr(2, end == std::string::npos ? std::string::npos : end - 2));
        tail = end == std::string::npos ? "" : rest.substr(end);
    } else {
        tail = rest;  // no authority: the whole rest is the path
    }
    if (host.empty()) {
        host = kEmptyHostLabel;
    } else if (host == kEmptyHostLabel || !ValidHostChars(host) || host.size() > 200) {
        return "";
    }
    if (tail.empty() || tail[0] != '/') tail = "/" + tail;
    return "https://" + host + "." + scheme + kSchemeHostSuffix + tail;
}

std::string MapFromBrowser(const std::string& url)
{
    static const std::string kHttps = "https://";
    if (url.compare(0, kHttps.size(), kHttps) != 0) return url;
    size_t end = url.find_first_of("/?#", kHttps.size());
    std::string host = url.substr(kHttps.size(), end == std::string::npos ? std::string::npos : end - kHttps.size());
    std::string tail = end == std::string::npos ? "/" : url.substr(end);
    const std::string suffix = kSchemeHostSuffix;
    if (host.size() <= suffix.size() || host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return url;
    }
    std::string labels = host.substr(0, host.size() - suffix.size());
    size_t dot = labels.rfind('.');
    if (dot == std::string::npos) return url;
    std::string scheme = labels.substr(dot + 1);
    std::string original_host = labels.substr(0, dot);
    if (!IsCustomScheme(scheme) || original_host.empty()) return url;
    if (tail[0] != '/') tail = "/" + tail;
    if (original_host == kEmptyHostLabel) return scheme + "://" + tail;
    return scheme + "://" + original_host + tail;
}

std::string MapPolicySourcesToBrowser(const std::string& policy)
{
    std::string out;
    size_t i = 0;
    while (i < policy.size()) {
        size_t end = policy.find_first_of(" \t;,", i);
        if (end == i) {
            out += policy[i++];
            continue;
        }
        std::string token = policy.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? policy.size() : end;
        size_t colon = token.find(':');
        if (colon == std::string::npos || colon == 0 || !IsCustomScheme(token.substr(0, colon))) {
            out += token;
            continue;
        }
        std::string scheme = Lower(token.substr(0, colon));
        if (colon + 1 == token.size()) {
            // A scheme source: every host of the scheme.
            out += "https://*." + scheme + kSchemeHostSuffix;
            continue;
        }
        // A source that cannot be a URL is dropped: it matched nothing.
        out += MapToBrowser(token);
    }
    return out;
}

}  // namespace url
