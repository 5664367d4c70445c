// GetDataBase's work: the framework data bases reached lazily, origins
// checked before a decision is stored or cleared.
#ifndef MIVO_PEXA_DATA_BASE_DELEGATE_H
#define MIVO_PEXA_DATA_BASE_DELEGATE_H

#include <string>
#include <vector>

#include "include/cef_data_base.h"
#include "pexa_data_base.h"

namespace MIVO {
namespace Pexa {

class PexaDataBaseDelegate {
public:
    bool HasHttpAuthCredentials();
    void ClearHttpAuthCredentials();
    void StoreHttpAuthCredentials(const std::string& host, const std::string& realm, const std::string& username,
                                  const char* password);
    void LoadHttpAuthCredentials(const std::string& host, const std::string& realm, std::string& username,
                                 char* password, uint32_t password_size);
    bool HasOriginPermission(const std::string& origin, int type, bool incognito);
    bool GetOriginPermission(const std::string& origin, int type, bool& result, bool incognito);
    int SetOriginPermission(const std::string& origin, int type, bool result, bool incognito);
    int ClearOriginPermission(const std::string& origin, int type, bool incognito);
    void ClearAllOriginPermissions(int type, bool incognito);
    std::vector<std::string> ListPermissionOrigins(int type, bool incognito);

private:
    CefRefPtr<CefDataBase> GetDataBase(bool incognito);

    CefRefPtr<CefDataBase> data_base_;
    CefRefPtr<CefDataBase> incognito_data_base_;
};

// A parse of the origin as a URL with non-empty text.
bool IsValidPermissionOrigin(const std::string& origin);

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_DATA_BASE_DELEGATE_H
