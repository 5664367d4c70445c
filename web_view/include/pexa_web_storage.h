// The process-wide web storage a host reaches through GetWebStorage. The
// blocking forms must not be called on the engine's UI thread (they answer
// -1 or an empty list there at once) and wait at most
// MIVO_WEB_STORAGE_WAIT_MS (5000) for the answer.
#ifndef MIVO_PEXA_WEB_STORAGE_H
#define MIVO_PEXA_WEB_STORAGE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pexa_value_callback.h"

namespace MIVO {
namespace Pexa {

struct PexaWebStorageOrigin {
    std::string origin;
    int64_t quota = 0;
    int64_t usage = 0;
};

class PexaWebStorage {
public:
    virtual ~PexaWebStorage() = default;
    virtual void DeleteAllData(bool incognito_mode) = 0;
    // 0, -1 (no web storage) or 17100011 (invalid origin).
    virtual int DeleteOrigin(const std::string& origin) = 0;
    virtual void GetOrigins(std::shared_ptr<PexaValueCallback<std::vector<PexaWebStorageOrigin>>> callback) = 0;
    virtual std::vector<PexaWebStorageOrigin> GetOrigins() = 0;
    virtual void GetOriginQuota(const std::string& origin, std::shared_ptr<PexaValueCallback<int64_t>> callback) = 0;
    virtual int64_t GetOriginQuota(const std::string& origin) = 0;
    virtual void GetOriginUsage(const std::string& origin, std::shared_ptr<PexaValueCallback<int64_t>> callback) = 0;
    virtual int64_t GetOriginUsage(const std::string& origin) = 0;
};

}  // namespace Pexa
}  // namespace MIVO

extern "C" {
MIVO::Pexa::PexaWebStorage* GetWebStorage();
}

#endif  // MIVO_PEXA_WEB_STORAGE_H
