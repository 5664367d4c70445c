// The process-wide web data base a host reaches through GetDataBase: saved
// HTTP-auth credentials and per-origin permission decisions (kind 0,
// geolocation). Set and clear answer 0, -1 (no data base: the engine is not
// started) or 17100011 (invalid origin).
#ifndef MIVO_PEXA_DATA_BASE_H
#define MIVO_PEXA_DATA_BASE_H

#include <cstdint>
#include <string>
#include <vector>

namespace MIVO {
namespace Pexa {

class PexaDataBase {
public:
    virtual ~PexaDataBase() = default;
    virtual bool HasHttpAuthCredentials() const = 0;
    virtual void ClearHttpAuthCredentials() = 0;
    virtual void StoreHttpAuthCredentials(const std::string& host, const std::string& realm,
                                          const std::string& username, const char* password) = 0;
    // password: the caller's buffer of password_size bytes, written NUL-terminated.
    virtual void LoadHttpAuthCredentials(const std::string& host, const std::string& realm, std::string& username,
                                         char* password, uint32_t password_size) const = 0;
    virtual bool HasOriginPermission(const std::string& origin, int type, bool incognito) const = 0;
    virtual bool GetOriginPermission(const std::string& origin, int type, bool& result, bool incognito) const = 0;
    virtual int SetOriginPermission(const std::string& origin, int type, bool result, bool incognito) = 0;
    virtual int ClearOriginPermission(const std::string& origin, int type, bool incognito) = 0;
    virtual void ClearAllOriginPermissions(int type, bool incognito) = 0;
    virtual std::vector<std::string> ListPermissionOrigins(int type, bool incognito) const = 0;
};

}  // namespace Pexa
}  // namespace MIVO

extern "C" {
MIVO::Pexa::PexaDataBase* GetDataBase();
}

#endif  // MIVO_PEXA_DATA_BASE_H
