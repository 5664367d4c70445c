// How a database file is opened. Every setting is kept; what the store
// applies is listed in README.md.
#ifndef MIVO_PLATFORM_RDB_RDB_STORE_CONFIG_H
#define MIVO_PLATFORM_RDB_RDB_STORE_CONFIG_H

#include <cstdint>
#include <string>
#include <vector>

namespace MIVO {
namespace NativeRdb {

enum StorageMode { MODE_MEMORY = 101, MODE_DISK = 102 };

enum class SecurityLevel : int32_t { S1 = 1, S2, S3, S4, LAST };

class RdbStoreConfig {
public:
    explicit RdbStoreConfig(std::string path, StorageMode storageMode = MODE_DISK, bool readOnly = false,
                            std::vector<uint8_t> encryptKey = {}, std::string journalMode = "WAL",
                            std::string syncMode = "", std::string databaseFileType = "",
                            SecurityLevel securityLevel = SecurityLevel::LAST, bool isCreateNecessary = true,
                            bool autoCheck = false, int journalSize = 1048576, int pageSize = 4096,
                            std::string encryptAlgo = "sha256");

    const std::string& GetPath() const { return path_; }
    StorageMode GetStorageMode() const { return storageMode_; }
    bool IsReadOnly() const { return readOnly_; }
    const std::vector<uint8_t>& GetEncryptKey() const { return encryptKey_; }
    const std::string& GetJournalMode() const { return journalMode_; }
    const std::string& GetSyncMode() const { return syncMode_; }
    const std::string& GetDatabaseFileType() const { return databaseFileType_; }
    SecurityLevel GetSecurityLevel() const { return securityLevel_; }
    bool IsCreateNecessary() const { return isCreateNecessary_; }
    bool IsAutoCheck() const { return autoCheck_; }
    int GetJournalSize() const { return journalSize_; }
    int GetPageSize() const { return pageSize_; }
    const std::string& GetEncryptAlgo() const { return encryptAlgo_; }
    bool IsEncrypt() const { return isEncrypt_; }

    void SetSecurityLevel(SecurityLevel level) { securityLevel_ = level; }
    // Plain SQLite cannot encrypt: the flag is kept and opening warns once.
    void SetEncryptStatus(bool status) { isEncrypt_ = status; }

private:
    std::string path_;
    StorageMode storageMode_;
    bool readOnly_;
    std::vector<uint8_t> encryptKey_;
    std::string journalMode_;
    std::string syncMode_;
    std::string databaseFileType_;
    SecurityLevel securityLevel_;
    bool isCreateNecessary_;
    bool autoCheck_;
    int journalSize_;
    int pageSize_;
    std::string encryptAlgo_;
    bool isEncrypt_ = false;
};

}  // namespace NativeRdb
}  // namespace MIVO

#endif  // MIVO_PLATFORM_RDB_RDB_STORE_CONFIG_H
