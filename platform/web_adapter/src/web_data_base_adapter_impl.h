/*
 * Declares the shared SQLite connection and the two adapters that use it, one for HTTP auth
 * credentials and one for web permissions. The adapters hold no state of their own; they reach the
 * database through WebDataBase::With, which serialises access with one mutex and opens the file on
 * first use. A path change is picked up at the next With call.
 */
#ifndef MIVO_PEXA_SRC_WEB_DATA_BASE_ADAPTER_IMPL_H
#define MIVO_PEXA_SRC_WEB_DATA_BASE_ADAPTER_IMPL_H

#include <sqlite3.h>

#include <mutex>

#include "web_data_base_adapter.h"

namespace MIVO {
namespace Pexa {

// One SQLite file (MIVO_WEB_DATABASE_FILE) with the credential and the
// permission tables; every value is a bound parameter.
class WebDataBase {
public:
    static WebDataBase* Get();
    WebDataBase(const WebDataBase&) = delete;
    WebDataBase& operator=(const WebDataBase&) = delete;
    // Runs fn with the open connection under the lock; false when the file
    // cannot be opened.
    template <typename Fn>
    bool With(Fn fn)
    {
        // The mutex is not recursive, so fn must not call With again, directly or through an
        // adapter method: it would deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!EnsureOpen()) {
            return false;
        }
        // The connection is lent for the call only. Keeping the pointer would be wrong, since a
        // later EnsureOpen may close it.
        fn(db_);
        return true;
    }

private:
    WebDataBase() = default;
    // Expects mutex_ to be held, as it reads and replaces db_ and path_.
    bool EnsureOpen();
    std::mutex mutex_;
    // Null until an open has fully succeeded, and again after a failed reopen.
    sqlite3* db_ = nullptr;
    // The path db_ was opened with, compared with the configured one on each call.
    std::string path_;
};

class MivoWebDataBaseAdapterImpl : public MivoWebDataBaseAdapter {
public:
    static MivoWebDataBaseAdapterImpl& GetInstance();
    bool ExistHttpAuthCredentials() override;
    void DeleteHttpAuthCredentials() override;
    void SaveHttpAuthCredentials(const std::string& host, const std::string& realm, const std::string& username,
                                 const char* password) override;
    void GetHttpAuthCredentials(const std::string& host, const std::string& realm, std::string& username,
                                char* password, uint32_t passwordSize) override;

private:
    MivoWebDataBaseAdapterImpl() = default;
};

class WebPermissionDataBaseAdapterImpl : public WebPermissionDataBaseAdapter {
public:
    static WebPermissionDataBaseAdapterImpl& GetInstance();
    bool ExistPermissionByOrigin(const std::string& origin, const WebPermissionType& key) override;
    bool GetPermissionResultByOrigin(const std::string& origin, const WebPermissionType& key, bool& result) override;
    void SetPermissionByOrigin(const std::string& origin, const WebPermissionType& key, bool result) override;
    void ClearPermissionByOrigin(const std::string& origin, const WebPermissionType& key) override;
    void ClearAllPermission(const WebPermissionType& key) override;
    void GetOriginsByPermission(const WebPermissionType& key, std::vector<std::string>& origins) override;

private:
    WebPermissionDataBaseAdapterImpl() = default;
};

// The keystore alias the passwords are sealed under.
constexpr const char* HTTP_AUTH_KEY_ALIAS = "pexa_http_auth_credentials";

}  // namespace Pexa
}  // namespace MIVO

#endif
