// A cookie as the local store keeps it, the inclusion status of a store or
// read, and the options a read or write is made with.
#ifndef ENGINE_KIT_NET_COOKIES_CANONICAL_COOKIE_H
#define ENGINE_KIT_NET_COOKIES_CANONICAL_COOKIE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "include/cef_cookie.h"
#include "url/gurl.h"

namespace net {

// Why a cookie was not stored or not sent (bits); none means included.
class CookieInclusionStatus {
public:
    enum ExclusionReason : uint32_t {
        EXCLUDE_HTTP_ONLY = 1u << 0,
        EXCLUDE_SECURE_ONLY = 1u << 1,
        EXCLUDE_DOMAIN_MISMATCH = 1u << 2,
        EXCLUDE_NOT_ON_PATH = 1u << 3,
        EXCLUDE_FAILURE_TO_STORE = 1u << 4,
        EXCLUDE_NONCOOKIEABLE_SCHEME = 1u << 5,
        EXCLUDE_USER_PREFERENCES = 1u << 6,
        EXCLUDE_OVERWRITE_HTTP_ONLY = 1u << 7,
        EXCLUDE_INVALID_DOMAIN = 1u << 8,
        EXCLUDE_THIRD_PARTY = 1u << 9,
    };
    bool IsInclude() const { return exclusions_ == 0; }
    bool HasExclusionReason(ExclusionReason reason) const { return (exclusions_ & reason) != 0; }
    void AddExclusionReason(ExclusionReason reason) { exclusions_ |= reason; }
    uint32_t exclusions() const { return exclusions_; }
    // "INCLUDE" or the reasons' names joined by ", " ("EXCLUDE_HTTP_ONLY, EXCLUDE_SECURE_ONLY").
    std::string GetDebugString() const;

private:
    uint32_t exclusions_ = 0;
};

class CookieOptions {
public:
    void set_include_httponly() { include_httponly_ = true; }
    void set_exclude_httponly() { include_httponly_ = false; }
    bool exclude_httponly() const { return !include_httponly_; }
    void set_same_site_inclusive() { same_site_inclusive_ = true; }
    bool same_site_inclusive() const { return same_site_inclusive_; }
    // HttpOnly included and the same-site context inclusive.
    static CookieOptions MakeAllInclusive();

private:
    bool include_httponly_ = false;
    bool same_site_inclusive_ = false;
};

class CanonicalCookie {
public:
    // The cookie of a Set-Cookie line for url (creation and last access
    // now, seconds since the epoch); null with the reason in status when
    // the line is not a cookie or its domain does not fit the URL.
    // partition_key is kept, not used to narrow reads.
    static std::unique_ptr<CanonicalCookie> Create(const GURL& url, const std::string& line, double now,
                                                   const std::string& partition_key, CookieInclusionStatus* status);
    static std::unique_ptr<CanonicalCookie> FromCefCookie(const CefCookie& cookie, double creation, double last_access);

    CefCookie ToCefCookie() const;
    const std::string& Name() const { return name_; }
    const std::string& Value() const { return value_; }
    const std::string& Domain() const { return domain_; }
    const std::string& Path() const { return path_; }
    const std::string& PartitionKey() const { return partition_key_; }
    double CreationDate() const { return creation_; }
    double LastAccessDate() const { return last_access_; }
    double ExpiryDate() const { return expiry_; }  // 0: a session cookie
    bool IsSecure() const { return secure_; }
    bool IsHttpOnly() const { return httponly_; }
    cef_cookie_same_site_t SameSite() const { return same_site_; }
    bool IsPersistent() const { return expiry_ > 0; }
    bool IsExpired(double now) const { return expiry_ > 0 && expiry_ <= now; }
    void SetLastAccessDate(double t) { last_access_ = t; }
    void SetValue(const std::string& v) { value_ = v; }
    // Same name, domain and path (one slot of the store).
    bool IsEquivalent(const CanonicalCookie& other) const;
    // Whether a request to url with the options sends it.
    CookieInclusionStatus IncludeForRequestURL(const GURL& url, const CookieOptions& options) const;

    CanonicalCookie(std::string name, std::string value, std::string domain, std::string path, double creation,
                    double expiry, double last_access, bool secure, bool httponly, cef_cookie_same_site_t same_site,
                    std::string partition_key = std::string());

private:
    std::string name_;
    std::string value_;
    std::string domain_;
    std::string path_;
    double creation_;
    double expiry_;
    double last_access_;
    bool secure_;
    bool httponly_;
    cef_cookie_same_site_t same_site_;
    std::string partition_key_;
};

using CookieList = std::vector<CanonicalCookie>;

// "name=value; name2=value2" in list order.
std::string CanonicalCookieLine(const CookieList& cookies);

// The http(s) form of a cookieable URL ("ws" as "http", "wss" as
// "https"); the URL itself otherwise.
std::string CookieUrlForMatching(const GURL& url);

}  // namespace net

#endif
