/*
 * Answers host queries about stored origins, their quotas and their usage from the framework's web
 * storage. Each query hands the framework a new collector, which gathers the answer under its lock
 * and then signals an event or runs a callback. The callback forms return at once; the blocking
 * forms wait on the event for at most BlockingWaitMs and then read the collector, which is why
 * they refuse the UI thread. Only DeleteAllData can reach the incognito storage; the other
 * operations use the normal one.
 */
#include "cef_delegate/pexa_web_storage_delegate.h"

#include <cstdlib>

#include "base/logging.h"
#include "include/cef_task.h"
#include "url/gurl.h"

namespace MIVO {
namespace Pexa {
namespace {

// Positive, unlike the -1 used for a missing storage or a timeout, so a caller that tests only for
// negative results does not notice it.
constexpr int kInvalidOrigin = 17100011;

bool IsValidOrigin(const std::string& origin)
{
    GURL url(origin);
    return url.is_valid() && !url.spec().empty();
}

// A blocking form on the UI thread would wait for an answer delivered there.
bool OnUiThread(const char* operation)
{
    if (!CefCurrentlyOn(TID_UI)) return false;
    LOG(ERROR) << "PexaWebStorageDelegate::" << operation << " must not block the UI thread";
    return true;
}

}  // namespace

OriginsCollector::OriginsCollector(std::shared_ptr<base::WaitableEvent> event,
                                   std::shared_ptr<PexaValueCallback<std::vector<PexaWebStorageOrigin>>> callback)
    : event_(event), callback_(callback)
{
}

OriginsCollector::~OriginsCollector()
{
    // Only OnComplete pairs the lists into result_, so origins gathered before the request was
    // dropped are not reported.
    if (!answered_) Answer();
}

void OriginsCollector::OnOrigins(const std::vector<CefString>& origins)
{
    std::lock_guard<std::mutex> hold(lock_);
    for (const CefString& o : origins) origins_.push_back(o.ToString());
}

void OriginsCollector::OnUsages(const std::vector<CefString>& usages)
{
    std::lock_guard<std::mutex> hold(lock_);
    // Numbers arrive as text; text that does not start with a number counts as 0 and still takes
    // its place, which keeps the lists aligned.
    for (const CefString& u : usages) usages_.push_back(std::atol(u.ToString().c_str()));
}

void OriginsCollector::OnQuotas(const std::vector<CefString>& quotas)
{
    std::lock_guard<std::mutex> hold(lock_);
    for (const CefString& q : quotas) quotas_.push_back(std::atol(q.ToString().c_str()));
}

void OriginsCollector::OnComplete()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (answered_) return;
        // Lists of unequal length are cut to the shortest rather than read past.
        size_t n = std::min(origins_.size(), std::min(usages_.size(), quotas_.size()));
        // Three origins a, b, c with usages 1, 2, 3 and quotas 10, 20 give n = 2: {a, 10, 1} and
        // {b, 20, 2}. Quota stands before usage in the entry.
        for (size_t i = 0; i < n; ++i) result_.push_back({origins_[i], quotas_[i], usages_[i]});
    }
    Answer();
}

void OriginsCollector::Answer()
{
    std::vector<PexaWebStorageOrigin> copy;
    {
        std::lock_guard<std::mutex> hold(lock_);
        answered_ = true;
        copy = result_;
    }
    // Signalled and called back after the lock is released, so a woken waiter can call result() at
    // once and a callback that does the same does not deadlock.
    if (event_) event_->Signal();
    if (callback_) callback_->OnReceiveValue(copy);
}

std::vector<PexaWebStorageOrigin> OriginsCollector::result()
{
    std::lock_guard<std::mutex> hold(lock_);
    return result_;
}

ValueCollector::ValueCollector(std::shared_ptr<base::WaitableEvent> event,
                               std::shared_ptr<PexaValueCallback<int64_t>> callback)
    : event_(event), callback_(callback)
{
}

ValueCollector::~ValueCollector()
{
    // Goes through OnComplete, so a dropped query reaches the waiter or callback on the same path
    // as a real answer.
    if (!answered_) OnComplete(-1);
}

void ValueCollector::OnComplete(int64_t value)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The first answer wins; a later one changes neither value_ nor what the callback has
        // received.
        if (answered_) return;
        answered_ = true;
        value_ = value;
    }
    if (event_) event_->Signal();
    if (callback_) callback_->OnReceiveValue(value);
}

int64_t ValueCollector::value()
{
    std::lock_guard<std::mutex> hold(lock_);
    return value_;
}

int64_t PexaWebStorageDelegate::BlockingWaitMs()
{
    const char* text = std::getenv("MIVO_WEB_STORAGE_WAIT_MS");
    long long ms = text ? std::atoll(text) : 0;
    // "250" gives 250 ms; an unset variable, "abc", "0" and "-5" all give 5000. Read on every
    // call, so a change applies to the next wait.
    return ms > 0 ? ms : 5000;
}

CefRefPtr<CefWebStorage> PexaWebStorageDelegate::GetWebStorage(bool incognito_mode)
{
    // A reference to the member, so the storage fetched below is kept for later calls. If the
    // framework returns null the slot stays empty and the next call tries again.
    CefRefPtr<CefWebStorage>& slot = incognito_mode ? incognito_web_storage_ : web_storage_;
    if (!slot) {
        slot = incognito_mode ? CefWebStorage::GetGlobalIncognitoManager(nullptr)
                              : CefWebStorage::GetGlobalManager(nullptr);
    }
    return slot;
}

void PexaWebStorageDelegate::DeleteAllData(bool incognito_mode)
{
    if (CefRefPtr<CefWebStorage> storage = GetWebStorage(incognito_mode)) storage->DeleteAllData();
}

int PexaWebStorageDelegate::DeleteOrigin(const std::string& origin)
{
    if (!IsValidOrigin(origin)) return kInvalidOrigin;
    CefRefPtr<CefWebStorage> storage = GetWebStorage(false);
    if (!storage) return -1;
    storage->DeleteOrigin(origin);
    // 0 says that the request was passed on; no outcome is read from the framework.
    return 0;
}

void PexaWebStorageDelegate::GetOrigins(
    std::shared_ptr<PexaValueCallback<std::vector<PexaWebStorageOrigin>>> callback)
{
    CefRefPtr<CefWebStorage> storage = GetWebStorage(false);
    if (!storage) return;
    // No reference is kept here, so once the framework lets go of the collector unanswered, its
    // destructor runs the callback.
    storage->GetOrigins(new OriginsCollector(nullptr, callback));
}

std::vector<PexaWebStorageOrigin> PexaWebStorageDelegate::GetOrigins()
{
    CefRefPtr<CefWebStorage> storage = GetWebStorage(false);
    if (!storage || OnUiThread("GetOrigins")) return {};
    auto event = std::make_shared<base::WaitableEvent>(base::WaitableEvent::ResetPolicy::AUTOMATIC);
    // This reference keeps the collector readable after the wait. It also holds off the
    // destructor, so a request the framework drops ends by the timeout.
    CefRefPtr<OriginsCollector> collector = new OriginsCollector(event, nullptr);
    storage->GetOrigins(collector);
    // An answer that arrives before the wait starts is not lost, since the event stays signalled
    // until a wait consumes it. One that arrives after the timeout still finds a live event,
    // because the collector shares it.
    if (!event->TimedWait(base::TimeDelta::FromMilliseconds(BlockingWaitMs()))) {
        LOG(ERROR) << "PexaWebStorageDelegate::GetOrigins no answer in time";
        return {};
    }
    return collector->result();
}

void PexaWebStorageDelegate::GetOriginQuota(const std::string& origin,
                                            std::shared_ptr<PexaValueCallback<int64_t>> callback)
{
    if (CefRefPtr<CefWebStorage> storage = GetWebStorage(false)) {
        storage->GetOriginQuota(origin, new ValueCollector(nullptr, callback));
    }
}

void PexaWebStorageDelegate::GetOriginUsage(const std::string& origin,
                                            std::shared_ptr<PexaValueCallback<int64_t>> callback)
{
    if (CefRefPtr<CefWebStorage> storage = GetWebStorage(false)) {
        storage->GetOriginUsage(origin, new ValueCollector(nullptr, callback));
    }
}

int64_t PexaWebStorageDelegate::GetOriginValue(const std::string& origin, bool quota)
{
    CefRefPtr<CefWebStorage> storage = GetWebStorage(false);
    // Storage is checked before the origin, so without storage even a malformed origin gives -1;
    // DeleteOrigin checks in the opposite order.
    if (!storage) return -1;
    if (!IsValidOrigin(origin)) return kInvalidOrigin;
    if (OnUiThread(quota ? "GetOriginQuota" : "GetOriginUsage")) return -1;
    auto event = std::make_shared<base::WaitableEvent>(base::WaitableEvent::ResetPolicy::AUTOMATIC);
    CefRefPtr<ValueCollector> collector = new ValueCollector(event, nullptr);
    if (quota) {
        storage->GetOriginQuota(origin, collector);
    } else {
        storage->GetOriginUsage(origin, collector);
    }
    if (!event->TimedWait(base::TimeDelta::FromMilliseconds(BlockingWaitMs()))) {
        LOG(ERROR) << "PexaWebStorageDelegate::GetOriginValue no answer in time";
        return -1;
    }
    return collector->value();
}

int64_t PexaWebStorageDelegate::GetOriginQuota(const std::string& origin) { return GetOriginValue(origin, true); }

int64_t PexaWebStorageDelegate::GetOriginUsage(const std::string& origin) { return GetOriginValue(origin, false); }

}  // namespace Pexa
}  // namespace MIVO
