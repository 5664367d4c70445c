#include "port/cef/libcef/browser/data_base_impl.h"

#include <algorithm>

#include "mivo_adapter_helper.h"
#include "pexa_application.h"

namespace {

constexpr int kGeolocation = 0;

MIVO::Pexa::MivoWebDataBaseAdapter* Credentials()
{
    return MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetMivoWebDataBaseAdapterInstance();
}

MIVO::Pexa::WebPermissionDataBaseAdapter* Permissions()
{
    return MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetWebPermissionDataBaseInstance();
}

// Kind 0 here is the adapter's geolocation kind 1; other kinds are not stored.
bool AdapterKind(const CefString& origin, int type, bool needs_origin,
                 MIVO::Pexa::WebPermissionDataBaseAdapter::WebPermissionType* kind)
{
    if ((needs_origin && origin.empty()) || type != kGeolocation) return false;
    *kind = MIVO::Pexa::WebPermissionDataBaseAdapter::GEOLOCATION;
    return true;
}

}  // namespace

void CefDataBaseImpl::ClearHttpAuthCredentials()
{
    if (auto* adapter = Credentials()) adapter->DeleteHttpAuthCredentials();
}

bool CefDataBaseImpl::HasHttpAuthCredentials()
{
    auto* adapter = Credentials();
    return adapter && adapter->ExistHttpAuthCredentials();
}

void CefDataBaseImpl::StoreHttpAuthCredentials(const CefString& host, const CefString& realm, const CefString& username,
                                               const char* password)
{
    if (host.empty() || username.empty() || !password) return;
    if (auto* adapter = Credentials()) {
        adapter->SaveHttpAuthCredentials(host.ToString(), realm.ToString(), username.ToString(), password);
    }
}

void CefDataBaseImpl::LoadHttpAuthCredentials(const CefString& host, const CefString& realm, CefString& username,
                                              char* password, uint32_t password_size)
{
    if (host.empty()) return;
    auto* adapter = Credentials();
    if (!adapter) return;
    std::string name;
    adapter->GetHttpAuthCredentials(host.ToString(), realm.ToString(), name, password, password_size);
    username = name;
}

bool CefDataBaseImpl::HasOriginPermission(const CefString& origin, int type)
{
    MIVO::Pexa::WebPermissionDataBaseAdapter::WebPermissionType kind;
    auto* adapter = Permissions();
    return AdapterKind(origin, type, true, &kind) && adapter && adapter->ExistPermissionByOrigin(origin.ToString(), kind);
}

bool CefDataBaseImpl::GetOriginPermission(const CefString& origin, int type, bool& result)
{
    MIVO::Pexa::WebPermissionDataBaseAdapter::WebPermissionType kind;
    auto* adapter = Permissions();
    return AdapterKind(origin, type, true, &kind) && adapter &&
           adapter->GetPermissionResultByOrigin(origin.ToString(), kind, result);
}

void CefDataBaseImpl::SetOriginPermission(const CefString& origin, int type, bool result)
{
    MIVO::Pexa::WebPermissionDataBaseAdapter::WebPermissionType kind;
    auto* adapter = Permissions();
    if (AdapterKind(origin, type, true, &kind) && adapter) adapter->SetPermissionByOrigin(origin.ToString(), kind, result);
}

void CefDataBaseImpl::ClearOriginPermission(const CefString& origin, int type)
{
    MIVO::Pexa::WebPermissionDataBaseAdapter::WebPermissionType kind;
    auto* adapter = Permissions();
    if (AdapterKind(origin, type, true, &kind) && adapter) adapter->ClearPermissionByOrigin(origin.ToString(), kind);
}

void CefDataBaseImpl::ClearAllOriginPermissions(int type)
{
    MIVO::Pexa::WebPermissionDataBaseAdapter::WebPermissionType kind;
    auto* adapter = Permissions();
    if (AdapterKind(CefString(), type, false, &kind) && adapter) adapter->ClearAllPermission(kind);
}

void CefDataBaseImpl::ListPermissionOrigins(int type, std::vector<CefString>& origins)
{
    MIVO::Pexa::WebPermissionDataBaseAdapter::WebPermissionType kind;
    auto* adapter = Permissions();
    if (!AdapterKind(CefString(), type, false, &kind) || !adapter) return;
    std::vector<std::string> found;
    adapter->GetOriginsByPermission(kind, found);
    origins.clear();
    for (const std::string& origin : found) origins.push_back(origin);
}

CefRefPtr<CefIncognitoDataBaseImpl> CefIncognitoDataBaseImpl::GetInstance()
{
    static CefIncognitoDataBaseImpl* instance = [] {
        auto* db = new CefIncognitoDataBaseImpl;
        db->AddRef();
        return db;
    }();
    return instance;
}

bool CefIncognitoDataBaseImpl::HasOriginPermission(const CefString& origin, int type)
{
    bool ignored;
    return GetOriginPermission(origin, type, ignored);
}

bool CefIncognitoDataBaseImpl::GetOriginPermission(const CefString& origin, int type, bool& result)
{
    if (origin.empty() || type != kGeolocation) return false;
    std::lock_guard<std::mutex> hold(lock_);
    std::string key = origin.ToString();
    for (const auto& d : decisions_) {
        if (d.first == key) {
            result = d.second;
            return true;
        }
    }
    return false;
}

void CefIncognitoDataBaseImpl::SetOriginPermission(const CefString& origin, int type, bool result)
{
    if (origin.empty() || type != kGeolocation) return;
    std::lock_guard<std::mutex> hold(lock_);
    std::string key = origin.ToString();
    for (const auto& d : decisions_) {
        if (d.first == key) return;
    }
    decisions_.emplace_back(key, result);
}

void CefIncognitoDataBaseImpl::ClearOriginPermission(const CefString& origin, int type)
{
    if (origin.empty() || type != kGeolocation) return;
    std::lock_guard<std::mutex> hold(lock_);
    std::string key = origin.ToString();
    decisions_.erase(std::remove_if(decisions_.begin(), decisions_.end(), [&](const auto& d) { return d.first == key; }),
                     decisions_.end());
}

void CefIncognitoDataBaseImpl::ClearAllOriginPermissions(int type)
{
    if (type != kGeolocation) return;
    std::lock_guard<std::mutex> hold(lock_);
    decisions_.clear();
}

void CefIncognitoDataBaseImpl::ListPermissionOrigins(int type, std::vector<CefString>& origins)
{
    if (type != kGeolocation) return;
    std::lock_guard<std::mutex> hold(lock_);
    origins.clear();
    for (const auto& d : decisions_) origins.push_back(d.first);
}

CefRefPtr<CefDataBase> CefDataBase::GetGlobalDataBase()
{
    if (!MIVO::Pexa::PexaApplication::IsCefInitialized()) return nullptr;
    return new CefDataBaseImpl;
}

CefRefPtr<CefDataBase> CefDataBase::GetGlobalIncognitoDataBase()
{
    if (!MIVO::Pexa::PexaApplication::IsCefInitialized()) return nullptr;
    return CefIncognitoDataBaseImpl::GetInstance().get();
}

CefDataBase* cef_data_base_get_global()
{
    CefRefPtr<CefDataBase> db = CefDataBase::GetGlobalDataBase();
    if (db) db->AddRef();
    return db.get();
}

CefDataBase* cef_data_base_get_global_incognito()
{
    CefRefPtr<CefDataBase> db = CefDataBase::GetGlobalIncognitoDataBase();
    if (db) db->AddRef();
    return db.get();
}
