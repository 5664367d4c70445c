// Saved HTTP-auth credentials and per-origin permission decisions.
#ifndef MIVO_PEXA_WEB_DATA_BASE_ADAPTER_H
#define MIVO_PEXA_WEB_DATA_BASE_ADAPTER_H

#include <cstdint>
#include <string>
#include <vector>

namespace MIVO {
namespace Pexa {

class MivoWebDataBaseAdapter {
public:
    virtual ~MivoWebDataBaseAdapter() = default;
    virtual bool ExistHttpAuthCredentials() = 0;
    virtual void DeleteHttpAuthCredentials() = 0;
    // Replaces any credential of (host, realm). Nothing stored when host or
    // username is empty or password is null.
    virtual void SaveHttpAuthCredentials(const std::string& host, const std::string& realm,
                                         const std::string& username, const char* password) = 0;
    // Fills username and up to maxlen - 1 password bytes, always followed by
    // a NUL within maxlen. Without a credential username becomes empty and
    // the buffer an empty string.
    virtual void GetHttpAuthCredentials(const std::string& host, const std::string& realm, std::string& username,
                                        char* password, uint32_t passwordSize) = 0;
};

class WebPermissionDataBaseAdapter {
public:
    enum WebPermissionType : int32_t { NONE_TYPE = 0, GEOLOCATION = 1 };
    virtual ~WebPermissionDataBaseAdapter() = default;
    virtual bool ExistPermissionByOrigin(const std::string& origin, const WebPermissionType& key) = 0;
    // True and result set when a decision is stored.
    virtual bool GetPermissionResultByOrigin(const std::string& origin, const WebPermissionType& key,
                                             bool& result) = 0;
    virtual void SetPermissionByOrigin(const std::string& origin, const WebPermissionType& key, bool result) = 0;
    virtual void ClearPermissionByOrigin(const std::string& origin, const WebPermissionType& key) = 0;
    virtual void ClearAllPermission(const WebPermissionType& key) = 0;
    virtual void GetOriginsByPermission(const WebPermissionType& key, std::vector<std::string>& origins) = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_WEB_DATA_BASE_ADAPTER_H
