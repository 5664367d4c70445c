// GetDataBase's object: the host's calls forwarded to the delegate.
#include <memory>

#include "cef_delegate/pexa_data_base_delegate.h"
#include "pexa_log.h"

namespace MIVO {
namespace Pexa {
namespace {

// Sits in an unnamed namespace, so other source files can reach it only as a PexaDataBase through
// GetDataBase. It stores nothing itself: credentials and permissions are kept behind the delegate,
// and each method tests that pointer before forwarding.
class PexaDataBaseImpl : public PexaDataBase {
public:
    bool HasHttpAuthCredentials() const override { return delegate_ && delegate_->HasHttpAuthCredentials(); }
    void ClearHttpAuthCredentials() override
    {
        if (delegate_) delegate_->ClearHttpAuthCredentials();
    }
    void StoreHttpAuthCredentials(const std::string& host, const std::string& realm, const std::string& username,
                                  const char* password) override
    {
        if (delegate_) delegate_->StoreHttpAuthCredentials(host, realm, username, password);
    }
    // The caller provides the password buffer and its size in password_size. Without a delegate
    // neither username nor password is written, so the caller should initialise both beforehand.
    void LoadHttpAuthCredentials(const std::string& host, const std::string& realm, std::string& username,
                                 char* password, uint32_t password_size) const override
    {
        if (delegate_) delegate_->LoadHttpAuthCredentials(host, realm, username, password, password_size);
    }
    bool HasOriginPermission(const std::string& origin, int type, bool incognito) const override
    {
        return delegate_ && delegate_->HasOriginPermission(origin, type, incognito);
    }
    // The permission comes back through result, while the return value is the delegate's own
    // answer. Without a delegate the call returns false and leaves result as it was.
    bool GetOriginPermission(const std::string& origin, int type, bool& result, bool incognito) const override
    {
        return delegate_ && delegate_->GetOriginPermission(origin, type, result, incognito);
    }
    int SetOriginPermission(const std::string& origin, int type, bool result, bool incognito) override
    {
        // -1 marks a missing delegate; other codes are the delegate's.
        return delegate_ ? delegate_->SetOriginPermission(origin, type, result, incognito) : -1;
    }
    int ClearOriginPermission(const std::string& origin, int type, bool incognito) override
    {
        return delegate_ ? delegate_->ClearOriginPermission(origin, type, incognito) : -1;
    }
    void ClearAllOriginPermissions(int type, bool incognito) override
    {
        if (delegate_) delegate_->ClearAllOriginPermissions(type, incognito);
    }
    std::vector<std::string> ListPermissionOrigins(int type, bool incognito) const override
    {
        return delegate_ ? delegate_->ListPermissionOrigins(type, incognito) : std::vector<std::string>();
    }

private:
    // Built together with the object, so it exists before the first forwarded call.
    std::shared_ptr<PexaDataBaseDelegate> delegate_ = std::make_shared<PexaDataBaseDelegate>();
};

}  // namespace
}  // namespace Pexa
}  // namespace MIVO

MIVO::Pexa::PexaDataBase* GetDataBase()
{
    WVLOG_I("webdatabase get pexa data base instance");
    // Built once on the first call and shared by later callers, who must not delete it.
    static MIVO::Pexa::PexaDataBaseImpl data_base;
    return &data_base;
}
