// The framework data bases: the persistent one over the platform's web
// data-base adapters, and the off-the-record one in memory.
#ifndef MIVO_PEXA_PORT_CEF_BROWSER_DATA_BASE_IMPL_H
#define MIVO_PEXA_PORT_CEF_BROWSER_DATA_BASE_IMPL_H

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "include/cef_data_base.h"

class CefDataBaseImpl : public CefDataBase {
public:
    void ClearHttpAuthCredentials() override;
    bool HasHttpAuthCredentials() override;
    void StoreHttpAuthCredentials(const CefString& host, const CefString& realm, const CefString& username,
                                  const char* password) override;
    void LoadHttpAuthCredentials(const CefString& host, const CefString& realm, CefString& username, char* password,
                                 uint32_t password_size) override;
    bool HasOriginPermission(const CefString& origin, int type) override;
    bool GetOriginPermission(const CefString& origin, int type, bool& result) override;
    void SetOriginPermission(const CefString& origin, int type, bool result) override;
    void ClearOriginPermission(const CefString& origin, int type) override;
    void ClearAllOriginPermissions(int type) override;
    void ListPermissionOrigins(int type, std::vector<CefString>& origins) override;

private:
    IMPLEMENT_REFCOUNTING(CefDataBaseImpl);
};

// Decisions of incognito web views, for the process only. Credentials are
// never kept here.
class CefIncognitoDataBaseImpl : public CefDataBase {
public:
    static CefRefPtr<CefIncognitoDataBaseImpl> GetInstance();

    void ClearHttpAuthCredentials() override {}
    bool HasHttpAuthCredentials() override { return false; }
    void StoreHttpAuthCredentials(const CefString&, const CefString&, const CefString&, const char*) override {}
    void LoadHttpAuthCredentials(const CefString&, const CefString&, CefString& username, char*, uint32_t) override
    {
        username = CefString();
    }
    bool HasOriginPermission(const CefString& origin, int type) override;
    bool GetOriginPermission(const CefString& origin, int type, bool& result) override;
    // The first decision stored for an origin is kept.
    void SetOriginPermission(const CefString& origin, int type, bool result) override;
    void ClearOriginPermission(const CefString& origin, int type) override;
    void ClearAllOriginPermissions(int type) override;
    void ListPermissionOrigins(int type, std::vector<CefString>& origins) override;

private:
    std::mutex lock_;
    std::vector<std::pair<std::string, bool>> decisions_;  // in storing order
    IMPLEMENT_REFCOUNTING(CefIncognitoDataBaseImpl);
};

extern "C" {
// The data bases for C callers, each with one reference for the caller; null
// before the framework is initialised.
CefDataBase* cef_data_base_get_global();
CefDataBase* cef_data_base_get_global_incognito();
}

#endif  // MIVO_PEXA_PORT_CEF_BROWSER_DATA_BASE_IMPL_H
