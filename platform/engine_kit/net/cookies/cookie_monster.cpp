#include "net/cookies/cookie_monster.h"

#include <algorithm>
#include <utility>

#include "base/time.h"
#include "net/cookie_line.h"

namespace net {
namespace {

double NowSeconds()
{
    return base::Time::Now().InSecondsFSinceUnixEpoch();
}

bool DomainMatchesHost(const std::string& domain, const std::string& host)
{
    std::string d = !domain.empty() && domain[0] == '.' ? domain.substr(1) : domain;
    return d == host ||
           (host.size() > d.size() && host.compare(host.size() - d.size(), d.size(), d) == 0 &&
            host[host.size() - d.size() - 1] == '.');
}

}  // namespace

CookieMonster::CookieMonster(std::shared_ptr<PersistentCookieStore> store)
    : store_(std::move(store)), schemes_({"http", "https", "ws", "wss"})
{
}

CookieMonster::~CookieMonster() = default;

void CookieMonster::SetCookieableSchemes(const std::vector<std::string>& schemes)
{
    schemes_ = schemes;
}

void CookieMonster::SetCookieAccessDelegate(std::unique_ptr<CookieAccessDelegate> delegate)
{
    access_delegate_ = std::move(delegate);
}

bool CookieMonster::IsCookieableScheme(const std::string& scheme) const
{
    return std::find(schemes_.begin(), schemes_.end(), scheme) != schemes_.end();
}

void CookieMonster::InitializeWith(std::vector<std::unique_ptr<CanonicalCookie>> cookies)
{
    loaded_ = true;
    cookies_ = std::move(cookies);
}

void CookieMonster::EnsureLoaded()
{
    if (loaded_) return;
    loaded_ = true;
    if (!store_) return;
    for (auto& cookie : store_->Load()) {
        if (!cookie) continue;
        auto same = std::find_if(cookies_.begin(), cookies_.end(),
                                 [&](const std::unique_ptr<CanonicalCookie>& c) { return c->IsEquivalent(*cookie); });
        if (same != cookies_.end()) {
            *same = std::move(cookie);
        } else {
            cookies_.push_back(std::move(cookie));
        }
    }
}

void CookieMonster::DropExpired(double now)
{
    for (auto it = cookies_.begin(); it != cookies_.end();) {
        if ((*it)->IsExpired(now)) {
            if (store_) store_->DeleteCookie(**it);
            it = cookies_.erase(it);
        } else {
            ++it;
        }
    }
}

void CookieMonster::SetCanonicalCookie(std::unique_ptr<CanonicalCookie> cookie, const GURL& source_url,
                                       const CookieOptions& options, SetCookiesCallback callback)
{
    EnsureLoaded();
    CookieInclusionStatus status;
    if (!cookie) {
        status.AddExclusionReason(CookieInclusionStatus::EXCLUDE_FAILURE_TO_STORE);
    } else if (!source_url.is_valid() || !IsCookieableScheme(source_url.scheme())) {
        status.AddExclusionReason(CookieInclusionStatus::EXCLUDE_NONCOOKIEABLE_SCHEME);
    } else {
        std::string host, path;
        bool secure = false;
        if (!HostAndPathOf(CookieUrlForMatching(source_url), &host, &path, &secure)) {
            status.AddExclusionReason(CookieInclusionStatus::EXCLUDE_NONCOOKIEABLE_SCHEME);
        } else {
            if (!DomainMatchesHost(cookie->Domain(), host)) {
                status.AddExclusionReason(CookieInclusionStatus::EXCLUDE_INVALID_DOMAIN);
            }
            if (cookie->IsSecure() && !secure) status.AddExclusionReason(CookieInclusionStatus::EXCLUDE_SECURE_ONLY);
            if (cookie->IsHttpOnly() && options.exclude_httponly()) {
                status.AddExclusionReason(CookieInclusionStatus::EXCLUDE_HTTP_ONLY);
            }
        }
    }
    if (status.IsInclude()) {
        auto same = std::find_if(cookies_.begin(), cookies_.end(),
                                 [&](const std::unique_ptr<CanonicalCookie>& c) { return c->IsEquivalent(*cookie); });
        if (same != cookies_.end() && (*same)->IsHttpOnly() && options.exclude_httponly()) {
            status.AddExclusionReason(CookieInclusionStatus::EXCLUDE_OVERWRITE_HTTP_ONLY);
        } else {
            if (same != cookies_.end()) {
                if (store_) store_->DeleteCookie(**same);
                cookies_.erase(same);
            }
            double now = NowSeconds();
            if (!cookie->IsExpired(now)) {
                if (store_ && (cookie->IsPersistent() || persist_session_)) store_->AddCookie(*cookie);
                cookies_.push_back(std::move(cookie));
            }
        }
    }
    if (callback) callback(status);
}

void CookieMonster::GetCookieListWithOptions(const GURL& url, const CookieOptions& options,
                                             GetCookieListCallback callback)
{
    EnsureLoaded();
    double now = NowSeconds();
    DropExpired(now);
    CookieList list;
    if (url.is_valid() && IsCookieableScheme(url.scheme())) {
        for (auto& c : cookies_) {
            if (c->IncludeForRequestURL(url, options).IsInclude()) {
                c->SetLastAccessDate(now);
                list.push_back(*c);
            }
        }
    }
    std::stable_sort(list.begin(), list.end(), [](const CanonicalCookie& a, const CanonicalCookie& b) {
        if (a.Path().size() != b.Path().size()) return a.Path().size() > b.Path().size();
        return a.CreationDate() < b.CreationDate();
    });
    if (callback) callback(list);
}

void CookieMonster::GetAllCookies(GetCookieListCallback callback)
{
    EnsureLoaded();
    DropExpired(NowSeconds());
    CookieList list;
    for (auto& c : cookies_) list.push_back(*c);
    if (callback) callback(list);
}

void CookieMonster::DeleteAllMatchingInfo(const CookieDeletionInfo& info, DeleteCallback callback)
{
    EnsureLoaded();
    GURL url(info.url);
    uint32_t deleted = 0;
    for (auto it = cookies_.begin(); it != cookies_.end();) {
        const CanonicalCookie& c = **it;
        bool match = (!info.session_only || !c.IsPersistent()) &&
                     (info.cookie_name.empty() || c.Name() == info.cookie_name) &&
                     (info.host.empty() || DomainMatchesHost(c.Domain(), info.host)) &&
                     (info.url.empty() ||
                      c.IncludeForRequestURL(url, CookieOptions::MakeAllInclusive()).IsInclude());
        if (match) {
            if (store_) store_->DeleteCookie(c);
            it = cookies_.erase(it);
            ++deleted;
        } else {
            ++it;
        }
    }
    if (callback) callback(deleted);
}

void CookieMonster::FlushStore(std::function<void()> callback)
{
    if (store_ && loaded_) {
        store_->Flush(std::move(callback));
    } else if (callback) {
        callback();
    }
}

}  // namespace net
