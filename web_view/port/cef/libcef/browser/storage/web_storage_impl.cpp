/*
 * Answers web storage requests by passing them to the kit's storage functions on the UI thread.
 * The public getters check that the framework is initialised and build an object around either the
 * global or the off-the-record request context; from then on that context decides which storage is
 * touched. Each request copies what it needs into a step, OnUi runs the step, and listings and
 * values come back through the caller's callback.
 */
#include "port/cef/libcef/browser/storage/web_storage_impl.h"

#include <string>

#include "base/logging.h"
#include "content/storage_partition.h"
#include "include/cef_task.h"
#include "pexa_application.h"
#include "port/cef/libcef/browser/alloy/alloy_off_the_record_browser_context.h"
#include "url/gurl.h"

namespace {

// Removal kinds: file systems, IndexedDB and WebSQL; everything also local storage.
constexpr uint32_t kDeleteOriginMask = 0x4C;
// Differs from the origin mask by the one bit 0x10, which adds local storage.
constexpr uint32_t kDeleteAllMask = 0x5C;

}  // namespace

CefWebStorageImpl::CefWebStorageImpl(CefRefPtr<CefRequestContext> context) : context_(context) {}

// The guarded step carries a reference to this object, so a caller may drop its last one right
// after the call and the posted task still has a live object to check.
void CefWebStorageImpl::OnUi(std::function<void()> step)
{
    std::weak_ptr<bool> alive = alive_;
    CefRefPtr<CefWebStorageImpl> self(this);
    auto guarded = [self, alive, step] {
        if (alive.lock()) step();
    };
    if (CefCurrentlyOn(TID_UI)) {
        guarded();
    } else {
        CefPostTask(TID_UI, guarded);
    }
}

// The completion passed to ClearStorage is empty, so the caller gets no sign of when the removal
// has ended. The same holds for DeleteOrigin.
void CefWebStorageImpl::DeleteAllData()
{
    CefRefPtr<CefRequestContext> context = context_;
    OnUi([context] { content::ClearStorage(context, "", kDeleteAllMask, [] {}); });
}

void CefWebStorageImpl::DeleteOrigin(const CefString& origin)
{
    std::string text = origin.ToString();
    GURL url(text);
    // Text that does not parse as a URL is dropped here, silently and before any task is posted.
    if (!text.empty() && !url.is_valid()) return;
    CefRefPtr<CefRequestContext> context = context_;
    std::string target = url.Origin();
    OnUi([context, target] { content::ClearStorage(context, target, kDeleteOriginMask, [] {}); });
}

void CefWebStorageImpl::GetOrigins(CefRefPtr<CefWebStorageOriginsCallback> callback)
{
    CefRefPtr<CefRequestContext> context = context_;
    OnUi([context, callback] {
        // The callback is tested only once the listing has arrived, so a call with a null callback
        // still reads the origins and logs their number.
        content::GetStorageOrigins(context, [callback](std::vector<content::OriginUsage> found) {
            LOG(INFO) << "OnStorageKeysObtained storage_keys size: " << found.size();
            // The three lists are filled in one pass and stay parallel: index i means the same
            // origin in each. Usage and quota travel as decimal strings, so 2048 becomes "2048".
            std::vector<CefString> origins, usages, quotas;
            for (const content::OriginUsage& o : found) {
                origins.push_back(o.origin);
                usages.push_back(std::to_string(o.usage));
                quotas.push_back(std::to_string(o.quota));
            }
            if (!callback) return;
            // OnComplete comes last and tells the receiver that all three lists are in. With no
            // origins found, the lists arrive empty and OnComplete still follows.
            callback->OnOrigins(origins);
            callback->OnQuotas(quotas);
            callback->OnUsages(usages);
            callback->OnComplete();
        });
    });
}

// One query yields both numbers and quota picks the one to report, so GetOriginQuota and
// GetOriginUsage differ in this flag alone.
void CefWebStorageImpl::GetOriginValue(const CefString& origin, bool quota,
                                       CefRefPtr<CefWebStorageValueCallback> callback)
{
    CefRefPtr<CefRequestContext> context = context_;
    std::string target = GURL(origin.ToString()).Origin();
    OnUi([context, target, quota, callback] {
        content::GetUsageAndQuota(context, target, [quota, callback](int64_t usage, int64_t limit) {
            // A read that fails answers 0.
            int64_t value = quota ? limit : usage;
            // A negative number marks a failed read: -1 is reported as 0, which the receiver
            // cannot tell from a real 0.
            if (callback) callback->OnComplete(value < 0 ? 0 : value);
        });
    });
}

void CefWebStorageImpl::GetOriginQuota(const CefString& origin, CefRefPtr<CefWebStorageValueCallback> callback)
{
    GetOriginValue(origin, true, callback);
}

void CefWebStorageImpl::GetOriginUsage(const CefString& origin, CefRefPtr<CefWebStorageValueCallback> callback)
{
    GetOriginValue(origin, false, callback);
}

namespace {

CefRefPtr<CefWebStorage> Make(CefRefPtr<CefRequestContext> context, CefRefPtr<CefCompletionCallback> callback)
{
    if (!context) return nullptr;
    CefRefPtr<CefWebStorage> storage = new CefWebStorageImpl(context);
    // Posted even when the caller is already on the UI thread, so there the callback runs only
    // after the getter has returned the object. Without a context the result is null and the
    // callback is never called.
    if (callback) CefPostTask(TID_UI, [callback] { callback->OnComplete(); });
    return storage;
}

}  // namespace

CefRefPtr<CefWebStorage> CefWebStorage::GetGlobalManager(CefRefPtr<CefCompletionCallback> callback)
{
    if (!MIVO::Pexa::PexaApplication::IsCefInitialized()) return nullptr;
    return Make(CefRequestContext::GetGlobalContext(), callback);
}

CefRefPtr<CefWebStorage> CefWebStorage::GetGlobalIncognitoManager(CefRefPtr<CefCompletionCallback> callback)
{
    LOG(INFO) << "CefWebStorage::GetGlobalIncognitoManager.";
    if (!MIVO::Pexa::PexaApplication::IsCefInitialized()) return nullptr;
    return Make(AlloyOffTheRecordBrowserContext::GlobalRequestContext(), callback);
}

CefWebStorage* cef_web_storage_get_global_manager(CefCompletionCallback* callback)
{
    CefRefPtr<CefWebStorage> storage = CefWebStorage::GetGlobalManager(callback);
    // The local CefRefPtr releases its reference on return. This extra one passes to the caller,
    // who must release it; without it the returned pointer could refer to a deleted object.
    if (storage) storage->AddRef();
    return storage.get();
}

CefWebStorage* cef_web_storage_get_global_incognito_manager(CefCompletionCallback* callback)
{
    CefRefPtr<CefWebStorage> storage = CefWebStorage::GetGlobalIncognitoManager(callback);
    if (storage) storage->AddRef();
    return storage.get();
}
