// The framework web storage over the kit's storage partition of a request
// context: listings, one origin's usage or quota, and removal.
#ifndef MIVO_PEXA_PORT_CEF_BROWSER_STORAGE_WEB_STORAGE_IMPL_H
#define MIVO_PEXA_PORT_CEF_BROWSER_STORAGE_WEB_STORAGE_IMPL_H

#include <functional>
#include <memory>

#include "include/cef_request_context.h"
#include "include/cef_web_storage.h"

class CefWebStorageImpl : public CefWebStorage {
public:
    explicit CefWebStorageImpl(CefRefPtr<CefRequestContext> context);

    void DeleteAllData() override;
    void DeleteOrigin(const CefString& origin) override;
    void GetOrigins(CefRefPtr<CefWebStorageOriginsCallback> callback) override;
    void GetOriginQuota(const CefString& origin, CefRefPtr<CefWebStorageValueCallback> callback) override;
    void GetOriginUsage(const CefString& origin, CefRefPtr<CefWebStorageValueCallback> callback) override;

private:
    // Runs step on the UI thread (at once when already there).
    void OnUi(std::function<void()> step);
    void GetOriginValue(const CefString& origin, bool quota, CefRefPtr<CefWebStorageValueCallback> callback);

    CefRefPtr<CefRequestContext> context_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    IMPLEMENT_REFCOUNTING(CefWebStorageImpl);
};

extern "C" {
// Each with one reference for the caller; null before the framework is initialised.
CefWebStorage* cef_web_storage_get_global_manager(CefCompletionCallback* callback);
CefWebStorage* cef_web_storage_get_global_incognito_manager(CefCompletionCallback* callback);
}

#endif  // MIVO_PEXA_PORT_CEF_BROWSER_STORAGE_WEB_STORAGE_IMPL_H
