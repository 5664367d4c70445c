// GetWebStorage's object: the host's calls forwarded to the delegate.
#include <memory>

#include "cef_delegate/pexa_web_storage_delegate.h"
#include "pexa_log.h"

namespace MIVO {
namespace Pexa {
namespace {

// Each override tests delegate_ first, then passes its arguments on unchanged, so storage policy
// stays in the delegate. Without a delegate, calls that return a number give -1 and the
// synchronous GetOrigins gives an empty vector. The callback forms then return without invoking
// the callback.
class PexaWebStorageImpl : public PexaWebStorage {
public:
    void DeleteAllData(bool incognito_mode) override
    {
        if (delegate_) delegate_->DeleteAllData(incognito_mode);
    }
    int DeleteOrigin(const std::string& origin) override { return delegate_ ? delegate_->DeleteOrigin(origin) : -1; }
    void GetOrigins(std::shared_ptr<PexaValueCallback<std::vector<PexaWebStorageOrigin>>> callback) override
    {
        if (delegate_) delegate_->GetOrigins(callback);
    }
    std::vector<PexaWebStorageOrigin> GetOrigins() override
    {
        return delegate_ ? delegate_->GetOrigins() : std::vector<PexaWebStorageOrigin>();
    }
    void GetOriginQuota(const std::string& origin, std::shared_ptr<PexaValueCallback<int64_t>> callback) override
    {
        if (delegate_) delegate_->GetOriginQuota(origin, callback);
    }
    int64_t GetOriginQuota(const std::string& origin) override
    {
        return delegate_ ? delegate_->GetOriginQuota(origin) : -1;
    }
    void GetOriginUsage(const std::string& origin, std::shared_ptr<PexaValueCallback<int64_t>> callback) override
    {
        if (delegate_) delegate_->GetOriginUsage(origin, callback);
    }
    int64_t GetOriginUsage(const std::string& origin) override
    {
        return delegate_ ? delegate_->GetOriginUsage(origin) : -1;
    }

private:
    // Made together with the object, so a first request can be forwarded at once with no set-up
    // call.
    std::shared_ptr<PexaWebStorageDelegate> delegate_ = std::make_shared<PexaWebStorageDelegate>();
};

}  // namespace
}  // namespace Pexa
}  // namespace MIVO

MIVO::Pexa::PexaWebStorage* GetWebStorage()
{
    WVLOG_I("GetWebStorage");
    // Constructed on the first call, with initialization that C++ makes thread-safe. Later calls
    // return the same pointer, and callers must not delete it because the object has static
    // storage.
    static MIVO::Pexa::PexaWebStorageImpl storage;
    return &storage;
}
