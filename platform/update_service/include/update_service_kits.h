// Recording fake of the update service kit.
#ifndef MIVO_PLATFORM_UPDATE_SERVICE_KITS_H
#define MIVO_PLATFORM_UPDATE_SERVICE_KITS_H

#include <cstdint>
#include <string>
#include <vector>

namespace MIVO {
namespace UpdateEngine {

struct ErrorMessage {
    int32_t errorCode = 0;
    std::string errorMessage;
};

struct BusinessError {
    std::string message;
    int32_t errorNum = 0;
    std::vector<ErrorMessage> data;
};

class UpdateServiceKits {
public:
    static UpdateServiceKits& GetInstance();
    // 0 when accepted; a refusal fills error.
    int32_t FactoryReset(BusinessError& error);

private:
    UpdateServiceKits() = default;
};

}  // namespace UpdateEngine
}  // namespace MIVO

#endif
