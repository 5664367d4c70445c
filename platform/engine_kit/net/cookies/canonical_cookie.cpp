#include "net/cookies/canonical_cookie.h"

#include <utility>

#include "net/cookie_line.h"

namespace net {

std::string CookieInclusionStatus::GetDebugString() const
{
    static const std::pair<uint32_t, const char*> kNames[] = {
        {EXCLUDE_HTTP_ONLY, "EXCLUDE_HTTP_ONLY"},
        {EXCLUDE_SECURE_ONLY, "EXCLUDE_SECURE_ONLY"},
        {EXCLUDE_DOMAIN_MISMATCH, "EXCLUDE_DOMAIN_MISMATCH"},
        {EXCLUDE_NOT_ON_PATH, "EXCLUDE_NOT_ON_PATH"},
        {EXCLUDE_FAILURE_TO_STORE, "EXCLUDE_FAILURE_TO_STORE"},
        {EXCLUDE_NONCOOKIEABLE_SCHEME, "EXCLUDE_NONCOOKIEABLE_SCHEME"},
        {EXCLUDE_USER_PREFERENCES, "EXCLUDE_USER_PREFERENCES"},
        {EXCLUDE_OVERWRITE_HTTP_ONLY, "EXCLUDE_OVERWRITE_HTTP_ONLY"},
        {EXCLUDE_INVALID_DOMAIN, "EXCLUDE_INVALID_DOMAIN"},
        {EXCLUDE_THIRD_PARTY, "EXCLUDE_THIRD_PARTY"},
    };
    if (IsInclude()) return "INCLUDE";
    std::string text;
    for (const auto& entry : kNames) {
        if (exclusions_ & entry.first) text += (text.empty() ? "" : ", ") + std::string(entry.second);
    }
    return text;
}

CookieOptions CookieOptions::MakeAllInclusive()
{
    CookieOptions options;
    options.set_include_httponly();
    options.set_same_site_inclusive();
    return options;
}

CanonicalCookie::CanonicalCookie(std::string name, std::string value, std::string domain, std::string path,
                                 double creation, double expiry, double last_access, bool secure, bool httponly,
                                 cef_cookie_same_site_t same_site, std::string partition_key)
    : name_(std::move(name)),
      value_(std::move(value)),
      domain_(std::move(domain)),
      path_(std::move(path)),
      creation_(creation),
      expiry_(expiry),
      last_access_(last_access),
      secure_(secure),
      httponly_(httponly),
      same_site_(same_site),
      partition_key_(std::move(partition_key))
{
}

std::string CookieUrlForMatching(const GURL& url)
{
    if (url.SchemeIs("ws")) return "http" + url.spec().substr(2);
    if (url.SchemeIs("wss")) return "https" + url.spec().substr(3);
    return url.spec();
}

std::unique_ptr<CanonicalCookie> CanonicalCookie::Create(const GURL& url, const std::string& line, double now,
                                                         const std::string& partition_key,
                                                         CookieInclusionStatus* status)
{
    CookieInclusionStatus local;
    CookieInclusionStatus* s = status ? status : &local;
    CefCookie parsed;
    if (!url.is_valid() || !ParseCookieLine(line, CookieUrlForMatching(url), now, &parsed)) {
        s->AddExclusionReason(CookieInclusionStatus::EXCLUDE_FAILURE_TO_STORE);
        return nullptr;
    }
    double expiry = parsed.has_expires ? parsed.expires : 0;
    // An expiry in the past (Max-Age=0) is kept as "already expired": the
    // store deletes the slot it names.
    if (parsed.has_expires && expiry <= 0) expiry = 1;
    return std::make_unique<CanonicalCookie>(parsed.name.ToString(), parsed.value.ToString(),
                                             parsed.domain.ToString(), parsed.path.ToString(), now, expiry, now,
                                             parsed.secure != 0, parsed.httponly != 0, parsed.same_site,
                                             partition_key);
}

std::unique_ptr<CanonicalCookie> CanonicalCookie::FromCefCookie(const CefCookie& c, double creation, double last_access)
{
    if (c.name.empty() || c.domain.empty()) return nullptr;
    return std::make_unique<CanonicalCookie>(c.name.ToString(), c.value.ToString(), c.domain.ToString(),
                                             c.path.empty() ? "/" : c.path.ToString(), creation,
                                             c.has_expires ? c.expires : 0, last_access, c.secure != 0,
                                             c.httponly != 0, c.same_site);
}

CefCookie CanonicalCookie::ToCefCookie() const
{
    CefCookie c;
    c.name = name_;
    c.value = value_;
    c.domain = domain_;
    c.path = path_;
    c.secure = secure_;
    c.httponly = httponly_;
    c.has_expires = expiry_ > 0;
    c.expires = expiry_;
    c.same_site = same_site_;
    return c;
}

bool CanonicalCookie::IsEquivalent(const CanonicalCookie& other) const
{
    return name_ == other.name_ && domain_ == other.domain_ && path_ == other.path_;
}

CookieInclusionStatus CanonicalCookie::IncludeForRequestURL(const GURL& url, const CookieOptions& options) const
{
    CookieInclusionStatus status;
    if (httponly_ && options.exclude_httponly()) status.AddExclusionReason(CookieInclusionStatus::EXCLUDE_HTTP_ONLY);
    std::string host, path;
    bool secure = false;
    if (!HostAndPathOf(CookieUrlForMatching(url), &host, &path, &secure)) {
        status.AddExclusionReason(CookieInclusionStatus::EXCLUDE_NONCOOKIEABLE_SCHEME);
        return status;
    }
    if (secure_ && !secure) status.AddExclusionReason(CookieInclusionStatus::EXCLUDE_SECURE_ONLY);
    CefCookie c = ToCefCookie();
    c.secure = 0;
    CefCookie domain_only = c;
    domain_only.path = "/";
    if (!CookieMatches(domain_only, host, "/", false)) {
        status.AddExclusionReason(CookieInclusionStatus::EXCLUDE_DOMAIN_MISMATCH);
    } else if (!CookieMatches(c, host, path, false)) {
        status.AddExclusionReason(CookieInclusionStatus::EXCLUDE_NOT_ON_PATH);
    }
    return status;
}

std::string CanonicalCookieLine(const CookieList& cookies)
{
    std::string line;
    for (const CanonicalCookie& c : cookies) {
        if (!line.empty()) line += "; ";
        line += c.Name().empty() ? c.Value() : c.Name() + "=" + c.Value();
    }
    return line;
}

}  // namespace net
