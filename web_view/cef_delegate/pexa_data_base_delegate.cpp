#include "cef_delegate/pexa_data_base_delegate.h"

#include "url/gurl.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr int kInvalidOrigin = 17100011;

}  // namespace

bool IsValidPermissionOrigin(const std::string& origin)
{
    GURL url(origin);
    return url.is_valid() && !url.spec().empty();
}

CefRefPtr<CefDataBase> PexaDataBaseDelegate::GetDataBase(bool incognito)
{
    CefRefPtr<CefDataBase>& slot = incognito ? incognito_data_base_ : data_base_;
    if (!slot) slot = incognito ? CefDataBase::GetGlobalIncognitoDataBase() : CefDataBase::GetGlobalDataBase();
    return slot;
}

bool PexaDataBaseDelegate::HasHttpAuthCredentials()
{
    CefRefPtr<CefDataBase> db = GetDataBase(false);
    return db && db->HasHttpAuthCredentials();
}

void PexaDataBaseDelegate::ClearHttpAuthCredentials()
{
    if (CefRefPtr<CefDataBase> db = GetDataBase(false)) db->ClearHttpAuthCredentials();
}

void PexaDataBaseDelegate::StoreHttpAuthCredentials(const std::string& host, const std::string& realm,
                                                    const std::string& username, const char* password)
{
    if (CefRefPtr<CefDataBase> db = GetDataBase(false)) db->StoreHttpAuthCredentials(host, realm, username, password);
}

void PexaDataBaseDelegate::LoadHttpAuthCredentials(const std::string& host, const std::string& realm,
                                                   std::string& username, char* password, uint32_t password_size)
{
    CefString name;
    if (CefRefPtr<CefDataBase> db = GetDataBase(false)) {
        db->LoadHttpAuthCredentials(host, realm, name, password, password_size);
    }
    username = name.ToString();
}

bool PexaDataBaseDelegate::HasOriginPermission(const std::string& origin, int type, bool incognito)
{
    CefRefPtr<CefDataBase> db = GetDataBase(incognito);
    return db && db->HasOriginPermission(origin, type);
}

bool PexaDataBaseDelegate::GetOriginPermission(const std::string& origin, int type, bool& result, bool incognito)
{
    CefRefPtr<CefDataBase> db = GetDataBase(incognito);
    return db && db->GetOriginPermission(origin, type, result);
}

int PexaDataBaseDelegate::SetOriginPermission(const std::string& origin, int type, bool result, bool incognito)
{
    if (!IsValidPermissionOrigin(origin)) return kInvalidOrigin;
    CefRefPtr<CefDataBase> db = GetDataBase(incognito);
    if (!db) return -1;
    db->SetOriginPermission(origin, type, result);
    return 0;
}

int PexaDataBaseDelegate::ClearOriginPermission(const std::string& origin, int type, bool incognito)
{
    if (!IsValidPermissionOrigin(origin)) return kInvalidOrigin;
    CefRefPtr<CefDataBase> db = GetDataBase(incognito);
    if (!db) return -1;
    db->ClearOriginPermission(origin, type);
    return 0;
}

void PexaDataBaseDelegate::ClearAllOriginPermissions(int type, bool incognito)
{
    if (CefRefPtr<CefDataBase> db = GetDataBase(incognito)) db->ClearAllOriginPermissions(type);
}

std::vector<std::string> PexaDataBaseDelegate::ListPermissionOrigins(int type, bool incognito)
{
    std::vector<std::string> result;
    CefRefPtr<CefDataBase> db = GetDataBase(incognito);
    if (!db) return result;
    std::vector<CefString> origins;
    db->ListPermissionOrigins(type, origins);
    for (const CefString& origin : origins) result.push_back(origin.ToString());
    return result;
}

}  // namespace Pexa
}  // namespace MIVO
