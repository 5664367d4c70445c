// The local cookie store: cookies in memory, loaded once from and written
// back to a persistent store. Every operation runs on the calling sequence
// and answers before it returns (the persistent store's file work runs on
// its own runner).
#ifndef ENGINE_KIT_NET_COOKIES_COOKIE_MONSTER_H
#define ENGINE_KIT_NET_COOKIES_COOKIE_MONSTER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/cookies/canonical_cookie.h"
#include "url/gurl.h"

namespace net {

// Encrypts cookie values before they reach the disk.
class CookieCryptoDelegate {
public:
    virtual ~CookieCryptoDelegate() = default;
    virtual bool ShouldEncrypt() = 0;
    virtual bool EncryptString(const std::string& plaintext, std::string* ciphertext) = 0;
    virtual bool DecryptString(const std::string& ciphertext, std::string* plaintext) = 0;
};

enum class CookieAccessSemantics { UNKNOWN, NONLEGACY, LEGACY };

class CookieAccessDelegate {
public:
    virtual ~CookieAccessDelegate() = default;
    virtual CookieAccessSemantics GetAccessSemantics(const CanonicalCookie& cookie) const = 0;
};

// Where the cookies live between processes.
class PersistentCookieStore {
public:
    virtual ~PersistentCookieStore() = default;
    // Every stored cookie (decrypted); rows that cannot be read are left out.
    virtual std::vector<std::unique_ptr<CanonicalCookie>> Load() = 0;
    virtual void AddCookie(const CanonicalCookie& cookie) = 0;
    virtual void DeleteCookie(const CanonicalCookie& cookie) = 0;
    // done runs once everything before it is on disk (on the store's runner).
    virtual void Flush(std::function<void()> done) = 0;
};

// What DeleteAllMatchingInfo removes: every field that is set must match.
struct CookieDeletionInfo {
    std::string host;         // the cookie's domain is the host, or a parent domain of it
    std::string url;          // cookies a request to url would send
    std::string cookie_name;  // exact name
    bool session_only = false;
};

class CookieMonster {
public:
    using SetCookiesCallback = std::function<void(CookieInclusionStatus)>;
    using GetCookieListCallback = std::function<void(const CookieList&)>;
    using DeleteCallback = std::function<void(uint32_t)>;

    // store may be null (memory only). Schemes: "http", "https", "ws",
    // "wss" until SetCookieableSchemes.
    explicit CookieMonster(std::shared_ptr<PersistentCookieStore> store);
    ~CookieMonster();

    void SetCookieableSchemes(const std::vector<std::string>& schemes);
    const std::vector<std::string>& cookieable_schemes() const { return schemes_; }
    void SetCookieAccessDelegate(std::unique_ptr<CookieAccessDelegate> delegate);
    // Session cookies are written to the persistent store too.
    void SetPersistSessionCookies(bool persist) { persist_session_ = persist; }

    void SetCanonicalCookie(std::unique_ptr<CanonicalCookie> cookie, const GURL& source_url,
                            const CookieOptions& options, SetCookiesCallback callback);
    // The cookies a request to url sends, longest path first, then oldest.
    void GetCookieListWithOptions(const GURL& url, const CookieOptions& options, GetCookieListCallback callback);
    void GetAllCookies(GetCookieListCallback callback);
    void DeleteAllMatchingInfo(const CookieDeletionInfo& info, DeleteCallback callback);
    void FlushStore(std::function<void()> callback);

    bool IsCookieableScheme(const std::string& scheme) const;
    // Starts from these cookies instead of the persistent store's (a view
    // of another jar).
    void InitializeWith(std::vector<std::unique_ptr<CanonicalCookie>> cookies);

private:
    void EnsureLoaded();
    void DropExpired(double now);

    std::shared_ptr<PersistentCookieStore> store_;
    std::vector<std::string> schemes_;
    std::unique_ptr<CookieAccessDelegate> access_delegate_;
    std::vector<std::unique_ptr<CanonicalCookie>> cookies_;
    bool loaded_ = false;
    bool persist_session_ = true;
};

}  // namespace net

#endif
