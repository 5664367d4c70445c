#ifndef CEF_INCLUDE_CEF_DATA_BASE_H_
#define CEF_INCLUDE_CEF_DATA_BASE_H_

#include <cstdint>
#include <vector>

#include "include/cef_base.h"
#include "include/cef_string.h"

// Saved HTTP-auth credentials per (host, realm) and per-origin permission
// decisions (kind 0, geolocation, is the only kind stored). Calls are
// synchronous on the caller's thread.
class CefDataBase : public CefBaseRefCounted {
public:
    // Null before the framework is initialised; a new object on every call,
    // each seeing the same store.
    static CefRefPtr<CefDataBase> GetGlobalDataBase();
    // The off-the-record data base (memory only, one per process).
    static CefRefPtr<CefDataBase> GetGlobalIncognitoDataBase();

    virtual void ClearHttpAuthCredentials() = 0;
    virtual bool HasHttpAuthCredentials() = 0;
    virtual void StoreHttpAuthCredentials(const CefString& host, const CefString& realm, const CefString& username,
                                          const char* password) = 0;
    virtual void LoadHttpAuthCredentials(const CefString& host, const CefString& realm, CefString& username,
                                         char* password, uint32_t password_size) = 0;
    virtual bool HasOriginPermission(const CefString& origin, int type) = 0;
    virtual bool GetOriginPermission(const CefString& origin, int type, bool& result) = 0;
    virtual void SetOriginPermission(const CefString& origin, int type, bool result) = 0;
    virtual void ClearOriginPermission(const CefString& origin, int type) = 0;
    virtual void ClearAllOriginPermissions(int type) = 0;
    virtual void ListPermissionOrigins(int type, std::vector<CefString>& origins) = 0;
};

#endif
