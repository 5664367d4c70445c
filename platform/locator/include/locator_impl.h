// Recording fake of the locator client.
#ifndef MIVO_PLATFORM_LOCATOR_IMPL_H
#define MIVO_PLATFORM_LOCATOR_IMPL_H

#include <cstdint>
#include <memory>

namespace MIVO {
namespace Location {

class LocatorImpl {
public:
    // Null while "locator.missing" is scripted true.
    static std::shared_ptr<LocatorImpl> GetInstance();
    // 0 when switched.
    int32_t EnableAbility(bool enable);
};

}  // namespace Location
}  // namespace MIVO

#endif
