#ifndef CEF_INCLUDE_CEF_WEB_STORAGE_H_
#define CEF_INCLUDE_CEF_WEB_STORAGE_H_

#include <cstdint>
#include <vector>

#include "include/cef_base.h"
#include "include/cef_callback.h"
#include "include/cef_string.h"

// Answers of an origin listing, in this order: origins, quotas, usages
// (decimal text, equal lengths), completion. UI thread.
class CefWebStorageOriginsCallback : public CefBaseRefCounted {
public:
    virtual void OnOrigins(const std::vector<CefString>& origins) = 0;
    virtual void OnUsages(const std::vector<CefString>& usages) = 0;
    virtual void OnQuotas(const std::vector<CefString>& quotas) = 0;
    virtual void OnComplete() = 0;
};

class CefWebStorageValueCallback : public CefBaseRefCounted {
public:
    virtual void OnComplete(int64_t value) = 0;
};

// The quota-managed storage of the global (or off-the-record) context.
class CefWebStorage : public CefBaseRefCounted {
public:
    // Null before the framework is initialised.
    static CefRefPtr<CefWebStorage> GetGlobalManager(CefRefPtr<CefCompletionCallback> callback);
    static CefRefPtr<CefWebStorage> GetGlobalIncognitoManager(CefRefPtr<CefCompletionCallback> callback);

    virtual void DeleteAllData() = 0;
    virtual void DeleteOrigin(const CefString& origin) = 0;
    virtual void GetOrigins(CefRefPtr<CefWebStorageOriginsCallback> callback) = 0;
    virtual void GetOriginQuota(const CefString& origin, CefRefPtr<CefWebStorageValueCallback> callback) = 0;
    virtual void GetOriginUsage(const CefString& origin, CefRefPtr<CefWebStorageValueCallback> callback) = 0;
};

#endif
