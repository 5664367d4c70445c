// GetWebStorage's work: the framework web storages reached lazily, origins
// checked, and the collectors that gather the framework's answers.
#ifndef MIVO_PEXA_WEB_STORAGE_DELEGATE_H
#define MIVO_PEXA_WEB_STORAGE_DELEGATE_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/synchronization.h"
#include "include/cef_web_storage.h"
#include "pexa_web_storage.h"

namespace MIVO {
namespace Pexa {

// One origin listing. Released unanswered (the framework dropped the
// request), it answers an empty list.
class OriginsCollector : public CefWebStorageOriginsCallback {
public:
    // The blocking form passes an event and no callback, the asynchronous form a callback and no
    // event; Answer skips whichever is null.
    OriginsCollector(std::shared_ptr<base::WaitableEvent> event,
                     std::shared_ptr<PexaValueCallback<std::vector<PexaWebStorageOrigin>>> callback);
    ~OriginsCollector() override;
    // The three lists are matched by position: entry i of each describes the same origin. Each
    // call appends, so a list may arrive in pieces, but all of them must be in before OnComplete.
    void OnOrigins(const std::vector<CefString>& origins) override;
    void OnUsages(const std::vector<CefString>& usages) override;
    void OnQuotas(const std::vector<CefString>& quotas) override;
    void OnComplete() override;
    std::vector<PexaWebStorageOrigin> result();

private:
    // Takes lock_ itself, and the mutex is not recursive, so it must be called with the lock
    // released.
    void Answer();
    std::shared_ptr<base::WaitableEvent> event_;
    std::shared_ptr<PexaValueCallback<std::vector<PexaWebStorageOrigin>>> callback_;
    // Guards the lists and the result, since the framework may fill them on one thread while a
    // blocked caller reads on another.
    std::mutex lock_;
    std::vector<std::string> origins_;
    std::vector<int64_t> usages_;
    std::vector<int64_t> quotas_;
    std::vector<PexaWebStorageOrigin> result_;
    // Set once the answer goes out; it keeps the destructor from answering a second time.
    bool answered_ = false;
    IMPLEMENT_REFCOUNTING(OriginsCollector);
};

// One quota or usage query. Released unanswered, it answers -1.
class ValueCollector : public CefWebStorageValueCallback {
public:
    ValueCollector(std::shared_ptr<base::WaitableEvent> event, std::shared_ptr<PexaValueCallback<int64_t>> callback);
    ~ValueCollector() override;
    void OnComplete(int64_t value) override;
    int64_t value();

private:
    std::shared_ptr<base::WaitableEvent> event_;
    std::shared_ptr<PexaValueCallback<int64_t>> callback_;
    std::mutex lock_;
    // Also what value() returns as long as no answer has come.
    int64_t value_ = -1;
    bool answered_ = false;
    IMPLEMENT_REFCOUNTING(ValueCollector);
};

// Holds one reference to each of the two storages and nothing per query; the state of a query
// lives in its collector.
class PexaWebStorageDelegate {
public:
    virtual ~PexaWebStorageDelegate() = default;
    void DeleteAllData(bool incognito_mode);
    // Returns 0 when passed on, 17100011 for an invalid origin and -1 when there is no storage.
    int DeleteOrigin(const std::string& origin);
    void GetOrigins(std::shared_ptr<PexaValueCallback<std::vector<PexaWebStorageOrigin>>> callback);
    std::vector<PexaWebStorageOrigin> GetOrigins();
    void GetOriginQuota(const std::string& origin, std::shared_ptr<PexaValueCallback<int64_t>> callback);
    // Returns the quota, or 17100011 for an invalid origin, or -1 for no storage, a call on the UI
    // thread or no answer in time. GetOriginUsage answers the same way.
    int64_t GetOriginQuota(const std::string& origin);
    void GetOriginUsage(const std::string& origin, std::shared_ptr<PexaValueCallback<int64_t>> callback);
    int64_t GetOriginUsage(const std::string& origin);

    // How long a blocking form waits (MIVO_WEB_STORAGE_WAIT_MS, 5000 ms).
    static int64_t BlockingWaitMs();

private:
    // May return null, so every caller checks before use.
    CefRefPtr<CefWebStorage> GetWebStorage(bool incognito_mode);
    int64_t GetOriginValue(const std::string& origin, bool quota);

    // Empty until the first operation that needs it.
    CefRefPtr<CefWebStorage> web_storage_;
    CefRefPtr<CefWebStorage> incognito_web_storage_;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_WEB_STORAGE_DELEGATE_H
