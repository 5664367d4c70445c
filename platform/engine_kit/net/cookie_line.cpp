#include "net/cookie_line.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>

namespace net {
namespace {

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool HasControl(const std::string& s)
{
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// "Wed, 21 Oct 2015 07:28:00 GMT" and the like; false when unreadable.
bool ParseHttpDate(const std::string& text, double* out)
{
    struct tm tm = {};
    const char* formats[] = {"%a, %d %b %Y %H:%M:%S", "%a, %d-%b-%Y %H:%M:%S", "%a, %d-%b-%y %H:%M:%S",
                             "%d %b %Y %H:%M:%S"};
    for (const char* f : formats) {
        tm = {};
        const char* end = strptime(text.c_str(), f, &tm);
        if (end) {
            time_t t = timegm(&tm);
            if (t == static_cast<time_t>(-1)) return false;
            *out = static_cast<double>(t);
            return true;
        }
    }
    return false;
}

}  // namespace

bool HostAndPathOf(const std::string& url, std::string* host, std::string* path, bool* secure)
{
    std::string lower = Lower(url.substr(0, 8));
    size_t start;
    if (lower.rfind("https://", 0) == 0) {
        start = 8;
        *secure = true;
    } else if (lower.rfind("http://", 0) == 0) {
        start = 7;
        *secure = false;
    } else {
        return false;
    }
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    size_t colon = authority.find(':');
    *host = Lower(authority.substr(0, colon));
    if (host->empty()) return false;
    std::string rest = end == std::string::npos ? "/" : url.substr(end);
    size_t q = rest.find_first_of("?#");
    *path = rest.substr(0, q);
    if (path->empty() || (*path)[0] != '/') *path = "/";
    return true;
}

bool ParseCookieLine(const std::string& line, const std::string& url, double now, CefCookie* out)
{
    if (line.size() > 8192 || HasControl(line)) return false;
    std::string host, url_path;
    bool secure_url = false;
    if (!HostAndPathOf(url, &host, &url_path, &secure_url)) return false;
    size_t semi = line.find(';');
    std::string pair = line.substr(0, semi);
    size_t eq = pair.find('=');
    if (eq == std::string::npos) return false;
    std::string name = Trim(pair.substr(0, eq));
    std::string value = Trim(pair.substr(eq + 1));
    if (name.empty() || name.size() + value.size() > 4096) return false;
    CefCookie c;
    c.name = name;
    c.value = value;
    c.domain = host;
    // The default path is the URL's directory.
    size_t slash = url_path.rfind('/');
    c.path = slash == 0 || slash == std::string::npos ? "/" : url_path.substr(0, slash);
    bool have_max_age = false;
    while (semi != std::string::npos) {
        size_t next = line.find(';', semi + 1);
        std::string attr = line.substr(semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1);
        semi = next;
        size_t aeq = attr.find('=');
        std::string key = Lower(Trim(attr.substr(0, aeq)));
        std::string val = aeq == std::string::npos ? "" : Trim(attr.substr(aeq + 1));
        if (key == "domain" && !val.empty()) {
            std::string d = Lower(val[0] == '.' ? val.substr(1) : val);
            // A cookie may only name the request's host or a parent of it.
            bool ok = d == host || (host.size() > d.size() && host.compare(host.size() - d.size(), d.size(), d) == 0 &&
                                    host[host.size() - d.size() - 1] == '.');
            if (!ok || d.find('.') == std::string::npos) return false;
            c.domain = "." + d;
        } else if (key == "path" && !val.empty() && val[0] == '/') {
            c.path = val;
        } else if (key == "secure") {
            c.secure = 1;
        } else if (key == "httponly") {
            c.httponly = 1;
        } else if (key == "max-age") {
            char* end = nullptr;
            long long seconds = std::strtoll(val.c_str(), &end, 10);
            if (!val.empty() && end && *end == '\0') {
                have_max_age = true;
                c.has_expires = 1;
                // Browsers keep a cookie at most 400 days, whatever it asks.
                constexpr long long kMaxAge = 400LL * 24 * 3600;
                c.expires = seconds <= 0 ? 0 : now + static_cast<double>(std::min(seconds, kMaxAge));
            }
        } else if (key == "expires" && !have_max_age) {
            double t;
            if (ParseHttpDate(val, &t)) {
                c.has_expires = 1;
                c.expires = t;
            }
        } else if (key == "samesite") {
            std::string v = Lower(val);
            c.same_site = v == "lax" ? CEF_COOKIE_SAME_SITE_LAX_MODE
                          : v == "strict" ? CEF_COOKIE_SAME_SITE_STRICT_MODE
                          : v == "none" ? CEF_COOKIE_SAME_SITE_NO_RESTRICTION
                                        : CEF_COOKIE_SAME_SITE_UNSPECIFIED;
        }
    }
    if (c.secure && !secure_url) return false;  // only secure origins may set secure cookies
    *out = c;
    return true;
}

std::string CookieToLine(const CefCookie& c)
{
    std::string line = c.name.ToString() + "=" + c.value.ToString();
    if (!c.domain.empty() && c.domain.ToString()[0] == '.') line += "; Domain=" + c.domain.ToString().substr(1);
    if (!c.path.empty()) line += "; Path=" + c.path.ToString();
    if (c.has_expires) {
        char buf[64];
        // Out-of-range times (from a caller's cookie) are clamped, not converted blindly.
        double e = c.expires < 0 ? 0 : (c.expires > 253402300799.0 ? 253402300799.0 : c.expires);
        time_t t = static_cast<time_t>(e);
        struct tm tm;
        gmtime_r(&t, &tm);
        strftime(buf, sizeof(buf), "%a, %d %b %Y %H:%M:%S GMT", &tm);
        line += std::string("; Expires=") + buf;
    }
    if (c.secure) line += "; Secure";
    if (c.httponly) line += "; HttpOnly";
    if (c.same_site == CEF_COOKIE_SAME_SITE_LAX_MODE) line += "; SameSite=Lax";
    if (c.same_site == CEF_COOKIE_SAME_SITE_STRICT_MODE) line += "; SameSite=Strict";
    if (c.same_site == CEF_COOKIE_SAME_SITE_NO_RESTRICTION) line += "; SameSite=None";
    return line;
}

bool CookieMatches(const CefCookie& cookie, const std::string& host, const std::string& path, bool secure)
{
    if (cookie.secure && !secure) return false;
    std::string d = Lower(cookie.domain.ToString());
    if (!d.empty() && d[0] == '.') {
        std::string base = d.substr(1);
        bool ok = host == base || (host.size() > base.size() &&
                                   host.compare(host.size() - base.size(), base.size(), base) == 0 &&
                                   host[host.size() - base.size() - 1] == '.');
        if (!ok) return false;
    } else if (d != host) {
        return false;
    }
    std::string p = cookie.path.empty() ? "/" : cookie.path.ToString();
    if (path.compare(0, p.size(), p) != 0) return false;
    return path.size() == p.size() || p.back() == '/' || path[p.size()] == '/';
}

}  // namespace net
